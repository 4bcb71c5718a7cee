// Replays inputs through a fuzz target without libFuzzer (the game-data
// target, or an image reader's, whichever it is linked with): every file
// named, and every file of every directory named. Each input runs twice,
// as the fuzzer runs inputs one after another: the second run finds anything
// the first left behind (a record pointing into the freed image is a reported
// use after free). Under AddressSanitizer the second run must also end with
// exactly the heap bytes it started with, so nothing a load makes outlives
// its input. With "--every-chunk" first, the inputs must between them hold
// every chunk tag of the loader's table (the seed corpus's promise).
// Exits 0 when every input passed (a fault aborts under the sanitizers), 1
// when an input kept memory or could not be read, a tag was missing, or
// nothing was given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Files/Runner/GameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define ZK_REPLAY_COUNTS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_REPLAY_COUNTS_HEAP 1
#endif
#endif

#ifdef ZK_REPLAY_COUNTS_HEAP
// AddressSanitizer's count of heap bytes in use (its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{

// Heap bytes in use; 0 without AddressSanitizer, where only faults are found.
size_t HeapBytesInUse()
{
#ifdef ZK_REPLAY_COUNTS_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

// The first run may make what lives for the whole process (lazily created
// tables); the second must give back all it takes.
bool RunTwice(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const size_t before = HeapBytesInUse();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const size_t after = HeapBytesInUse();
    if (after == before)
        return true;
    fprintf(stderr, "%s: the second run ended with %zd heap bytes more than it started with\n", path.c_str(),
            static_cast<ssize_t>(after - before));
    return false;
}

bool NoteTag(const GameDataChunk& chunk, void* tags)
{
    static_cast<std::set<std::string>*>(tags)->insert(chunk.tag);
    return true;
}

// The loader's tags that no input holds, each reported.
bool HoldsEveryChunk(const std::set<std::string>& tags)
{
    bool every = true;
    for (int32_t i = 0; i < GameData_ChunkTagCount(); ++i)
    {
        if (tags.count(GameData_ChunkTag(i)) != 0)
            continue;
        fprintf(stderr, "no input holds the chunk %s\n", GameData_ChunkTag(i));
        every = false;
    }
    return every;
}

bool RunFile(const std::filesystem::path& path, std::set<std::string>* tags)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (tags != nullptr)
        GameData_WalkChunks(bytes.data(), uint32_t(bytes.size()), NoteTag, tags);
    if (!RunTwice(path, bytes))
        return false;
    printf("ran %s (%zu bytes) twice\n", path.c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int inputs = 0;
    const bool everyChunk = argc > 1 && std::string(argv[1]) == "--every-chunk";
    std::set<std::string> tags;
    for (int i = everyChunk ? 2 : 1; i < argc; ++i)
    {
        const std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path))
        {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
            files.push_back(path);
        for (const auto& file : files)
        {
            if (!RunFile(file, everyChunk ? &tags : nullptr))
                return 1;
            ++inputs;
        }
    }
    printf("%d inputs replayed\n", inputs);
    if (everyChunk && !HoldsEveryChunk(tags))
        return 1;
    return inputs > 0 ? 0 : 1;
}
