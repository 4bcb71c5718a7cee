/*
 * Unpacks a zip archive entry by entry into files written through LoadSave_WriteSaveFile.
 * Command_ZipExtract opens the archive once; for each entry the output path is built and the name
 * checked before its data is read, and the data is then held whole in memory, written and freed.
 * One path buffer links the steps: ExtractEntry leaves the output path or the empty text in it,
 * and RecordName then copies it to the caller's list, so the two must run in that order. A failed
 * entry does not stop the loop.
 */
#include "Files/IO/Zip.h"

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <zip.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

constexpr const char kParentComponent[] = "..";
constexpr const char kCurrentComponent[] = ".";

// Closes the archive on every way out.
class Archive
{
  public:
    explicit Archive(const char* path) : m_zip(path != nullptr ? zip_open(path, ZIP_RDONLY, nullptr) : nullptr) {}
    ~Archive()
    {
        if (m_zip != nullptr)
            zip_discard(m_zip);
    }
    // A copy would discard the same zip_t twice.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    zip_t* Get() const { return m_zip; }

  private:
    zip_t* m_zip;
};

bool ComponentIsSafe(const char* begin, size_t length)
{
    // The length test makes this a whole-component match: "..a" passes, and so does the empty
    // component after the slash in "dir/", which strncmp over 0 bytes would call equal.
    if (length == strlen(kParentComponent) && strncmp(begin, kParentComponent, length) == 0)
        return false;
    return !(length == strlen(kCurrentComponent) && strncmp(begin, kCurrentComponent, length) == 0);
}

// Reads the whole entry into a zero-filled block of `size` bytes; a short
// read leaves the rest zero.
uint8_t* ReadEntry(zip_t* zip, zip_uint64_t index, zip_uint64_t size)
{
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr)
        return nullptr;
    auto* data = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(size)));
    zip_uint64_t done = 0;
    while (data != nullptr && done < size)
    {
        // A read may deliver fewer bytes than asked for, so the loop continues from done until the
        // block is full or a read gives 0 or an error.
        const zip_int64_t got = zip_fread(file, data + done, size - done);
        if (got < zip_int64_t(size - done))
            g_pConsole->Output("%s", kZipReadUnderflow);
        if (got <= 0)
            break;
        done += zip_uint64_t(got);
    }
    zip_fclose(file);
    return data;
}

void RecordName(char* names, int32_t nameCapacity, int32_t nameStride, zip_int64_t index, const char* path)
{
    if (names == nullptr || nameStride < 1 || index >= nameCapacity)
        return;
    // With a stride of 64, entry 2 starts at byte 128 and keeps at most 63 characters.
    snprintf(names + index * nameStride, size_t(nameStride), "%s", path);
}

// One entry: its output path made and checked, its bytes read and written.
// `path` keeps the output path, or the empty text for a refused name.
void ExtractEntry(zip_t* zip, zip_uint64_t index, const char* destination, char* path)
{
    path[0] = '\0';
    const char* name = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (name == nullptr)
        return;
    const int written = snprintf(path, kZipPathCapacity, "%s/%s", destination, name);
    // snprintf returns the length it needed, so 1023 characters still fit beside the terminator
    // and 1024 are refused.
    if (written < 0 || written >= kZipPathCapacity || !Zip_EntryNameIsSafe(name))
    {
        g_pConsole->Output(kZipUnsafeEntry, name);
        path[0] = '\0';
        return;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // path stays set here, so a directory entry still shows up in the name list.
    if (zip_stat_index(zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0)
        return;
    // The writer takes an int length, so a larger size must be stopped before the cast below.
    if (stat.size > zip_uint64_t(INT_MAX))
    {
        g_pConsole->Output("%s", kZipWriteFailed);
        return;
    }
    uint8_t* data = ReadEntry(zip, index, stat.size);
    if (data == nullptr)
        return;
    if (LoadSave_WriteSaveFile(path, data, int(stat.size)) == 0)
        g_pConsole->Output("%s", kZipWriteFailed);
    ZK_FREE(data);
}

} // namespace

bool Zip_EntryNameIsSafe(const char* entryName)
{
    if (entryName == nullptr || entryName[0] == '\0' || entryName[0] == '/' || strchr(entryName, '\\') != nullptr)
        return false;
    const char* begin = entryName;
    for (;;)
    {
        const char* end = strchr(begin, '/');
        const size_t length = end != nullptr ? size_t(end - begin) : strlen(begin);
        if (!ComponentIsSafe(begin, length))
            return false;
        if (end == nullptr)
            return true;
        begin = end + 1;
    }
}

int32_t Command_ZipExtract(const char* archivePath, const char* destination, int32_t nameCapacity, int32_t nameStride,
                           char* names)
{
    Archive archive(archivePath);
    if (archive.Get() == nullptr)
    {
        g_pConsole->Output(kZipOpenFailed, archivePath != nullptr ? archivePath : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive.Get(), 0);
    char path[kZipPathCapacity];
    for (zip_int64_t i = 0; i < count; ++i)
    {
        ExtractEntry(archive.Get(), zip_uint64_t(i), destination != nullptr ? destination : "", path);
        RecordName(names, nameCapacity, nameStride, i, path);
    }
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

int32_t Zip_Extract(const char* archivePath, const char* destination)
{
    return Command_ZipExtract(archivePath, destination, 0, 0, nullptr);
}
