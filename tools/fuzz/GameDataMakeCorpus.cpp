// Writes the seed corpus of the game-data fuzz target: the writer-made seeds
// of GameDataSeeds.h and, when a built game.unx is given, that image without
// its texture and audio chunks ("built-game.unx"), which keeps it small.
// Usage: gamedata_make_corpus <directory> [game.unx].
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/fuzz/CorpusFile.h"
#include "tools/fuzz/GameDataSeeds.h"

namespace
{

constexpr uint32_t kFormHead = 8;
constexpr uint32_t kChunkHead = 8;

uint32_t WordAt(const std::vector<uint8_t>& image, size_t at)
{
    return uint32_t(image[at]) | (uint32_t(image[at + 1]) << 8) | (uint32_t(image[at + 2]) << 16) |
           (uint32_t(image[at + 3]) << 24);
}

bool Write(const std::string& directory, const GameDataSeed& seed)
{
    const std::string path = directory + "/" + seed.name;
    if (!FuzzCorpus_WriteFile(path, seed.bytes))
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// `image` without the chunks whose tags are in `drop`. Chunk offsets count
// from the start of the file, so only chunks after every kept chunk can go:
// the image is cut before the first of them and its FORM length mended.
// False, with the reason in `error`, when the image is no FORM container or a
// chunk to drop lies before a kept one.
bool WithoutChunks(const std::vector<uint8_t>& image, const std::set<std::string>& drop, std::vector<uint8_t>* out,
                   std::string* error)
{
    if (image.size() < kFormHead || std::string(image.begin(), image.begin() + 4) != "FORM")
    {
        *error = "not a FORM container";
        return false;
    }
    size_t cut = image.size();
    for (size_t at = kFormHead; at + kChunkHead <= image.size();)
    {
        const std::string tag(image.begin() + long(at), image.begin() + long(at) + 4);
        const size_t next = at + kChunkHead + WordAt(image, at + 4);
        if (drop.count(tag) != 0)
            cut = std::min(cut, at);
        else if (cut < at)
        {
            *error = "chunk " + tag + " follows a chunk to drop";
            return false;
        }
        at = next;
    }
    out->assign(image.begin(), image.begin() + long(cut));
    const uint32_t formLength = uint32_t(cut - kFormHead);
    for (uint32_t i = 0; i < 4; ++i)
        (*out)[4 + i] = uint8_t(formLength >> (8 * i));
    return true;
}

bool BuiltGameSeed(const char* path, GameDataSeed* seed)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    seed->name = "built-game.unx";
    if (WithoutChunks(image, {"TXTR", "AUDO"}, &seed->bytes, &error))
        return true;
    fprintf(stderr, "%s: %s\n", path, error.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        fprintf(stderr, "usage: %s <directory> [game.unx]\n", argv[0]);
        return 1;
    }
    try
    {
        std::vector<GameDataSeed> seeds;
        for (auto family : {GameDataSeeds_Code, GameDataSeeds_Assets, GameDataSeeds_World, GameDataSeeds_Media,
                            GameDataSeeds_Sequences})
        {
            std::vector<GameDataSeed> made = family();
            seeds.insert(seeds.end(), made.begin(), made.end());
        }
        if (argc == 3)
        {
            seeds.emplace_back();
            if (!BuiltGameSeed(argv[2], &seeds.back()))
                return 1;
        }
        for (const GameDataSeed& seed : seeds)
            if (!Write(argv[1], seed))
                return 1;
        return 0;
    }
    catch (const GameDataWriterError& error)
    {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
