/*
 * Splits paths into parts, creates directories level by level, and reworks text in place for line
 * handling. The path functions find the last separator through the UTF-8 helpers and return fresh
 * copies, so the result outlives the caller's text. Path_GetDirectory cuts the parent out of a
 * file path and passes it to Support_CreateDirectories. The one piece of shared state,
 * g_fNewerGameData, switches the newline conversion off and has to be set before text is
 * converted.
 */
#include "Files/Support/Support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

bool g_fNewerGameData = false;

namespace
{

// Testing single bytes is enough: in UTF-8 the bytes of a multi-byte character are 0x80 or above
// and cannot equal a separator.
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// A new engine text holding the first `length` bytes of `text`.
char* CopyBytes(const char* text, size_t length)
{
    char* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* CopyText(const char* text)
{
    return CopyBytes(text, std::strlen(text));
}

const char* LastSeparator(const char* path)
{
    return Utf8_FindLastOf(path, '/', '\\');
}

// Makes one directory level; an existing directory counts as made.
bool MakeDirectory(const char* path)
{
    if (Support_DirectoryExists(path))
        return true;
    if (mkdir(path, kSupportDirectoryMode) == 0)
        return true;
    // The directory may have appeared between the check and mkdir. EEXIST is also the answer when
    // a plain file has that name, so the path is checked again.
    return errno == EEXIST && Support_DirectoryExists(path);
}

} // namespace

char* Support_GetEnv(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* value = std::getenv(name);
    // getenv returns storage owned by the environment, which a later change may overwrite, hence
    // the copy. A variable set to nothing gives an empty text, not null.
    return value != nullptr ? CopyText(value) : nullptr;
}

char* Support_GetDirectory(const char* path, bool keepSeparator)
{
    if (path == nullptr)
        return CopyText("");
    const char* separator = LastSeparator(path);
    if (separator == nullptr || (separator == path && !keepSeparator))
        return CopyText("");
    // For "a/b/c.txt" the separator is at offset 3: the result is "a/b", or "a/b/" with length 4
    // when the separator is kept.
    const size_t length = static_cast<size_t>(separator - path) + (keepSeparator ? 1 : 0);
    return CopyBytes(path, length);
}

char* Support_GetFileName(const char* path)
{
    if (path == nullptr)
        return CopyText("");
    const char* separator = LastSeparator(path);
    return CopyText(separator != nullptr ? separator + 1 : path);
}

char* Support_GetExtension(const char* name)
{
    if (name == nullptr)
        return CopyText("");
    // The same character is passed twice because only one is wanted. The search covers the whole
    // text, so "a.b/c" gives ".b/c"; pass a bare file name.
    const char* dot = Utf8_FindLastOf(name, '.', '.');
    return CopyText(dot != nullptr ? dot : "");
}

char* Support_CopyPath(const char* path)
{
    return path != nullptr ? CopyText(path) : nullptr;
}

bool Support_DirectoryExists(const char* path)
{
    if (path == nullptr)
        return false;
    struct stat info
    {
    };
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int Support_CreateDirectories(char* path)
{
    if (path == nullptr || *path == 0)
        return 0;
    size_t length = std::strlen(path);
    // The length test keeps a lone "/" intact. One separator is removed, even when the directory
    // turns out to exist already.
    if (length >= 2 && IsSeparator(path[length - 1]))
        path[--length] = 0;
    if (Support_DirectoryExists(path))
        return 1;
    // Make every level from the top down, cutting a private copy at each
    // separator. Working forwards keeps the depth of the walk independent of
    // the number of levels a (script-given) path has.
    char* work = CopyBytes(path, length);
    if (work == nullptr)
        return 0;
    bool ok = true;
    // Starting at 1 avoids cutting at a leading "/", which would leave an empty name. "/a/b/c" is
    // cut at 2 and 4, making "/a" and "/a/b"; the call after the loop makes the full path.
    for (size_t i = 1; i < length && ok; ++i)
    {
        // In a run of separators only the first one cuts, so "a//b" makes "a" once.
        if (!IsSeparator(work[i]) || IsSeparator(work[i - 1]))
            continue;
        work[i] = 0;
        ok = MakeDirectory(work);
        work[i] = path[i];
    }
    ok = ok && MakeDirectory(work);
    ZK_FREE(work);
    return ok ? 1 : 0;
}

void Support_RemoveDirectory(const char* path)
{
    (void)path;
}

bool Support_FileExists(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

char* Support_GetTempDirectory()
{
    return nullptr;
}

// Run this once per text: a second pass would turn the "#" that came from "\#" into a line feed.
// For example, "a#b\#c" becomes a, line feed, b, #, c, and the result is 5.
int String_ConvertLegacyNewlines(char* text)
{
    if (text == nullptr)
        return 0;
    if (!g_fNewerGameData)
    {
        // The text only shrinks, so writing behind the read cursor is safe.
        const char* read = text;
        char* write = text;
        while (*read != 0)
        {
            if (read[0] == '\\' && read[1] == '#')
            {
                *write++ = '#';
                read += 2;
            }
            else if (read[0] == '#')
            {
                *write++ = '\n';
                ++read;
            }
            else
            {
                const char* start = read;
                Utf8_DecodeChar(&read);
                // Source and destination can overlap once the text has shrunk by a byte, so this
                // must be memmove. Whole characters are copied at a time.
                std::memmove(write, start, static_cast<size_t>(read - start));
                write += read - start;
            }
        }
        *write = 0;
    }
    return Utf8_Length(text);
}

// The pointers point into `text`, so it must outlive the array, and text[length] must be a
// terminator to end the last line. When maxLines is reached, the last line keeps its remaining
// line breaks.
char** Support_SplitLines(char* text, int maxLines, int64_t length)
{
    if (maxLines < 1)
        return nullptr;
    auto** lines = static_cast<char**>(ZK_ALLOC_ZEROED(sizeof(char*) * static_cast<size_t>(maxLines)));
    if (lines == nullptr || text == nullptr)
        return lines;
    int count = 0;
    lines[count++] = text;
    int64_t i = 0;
    while (i < length && count < maxLines)
    {
        if (!IsLineBreak(text[i]))
        {
            ++i;
            continue;
        }
        // For "a\r\nb" both break bytes are zeroed here and the next line starts at offset 3.
        while (i < length && IsLineBreak(text[i]))
            text[i++] = 0;
        lines[count++] = text + i;
    }
    return lines;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n == 0)
        return 0;
    // Subtracting first keeps exact powers unchanged. The shifts then copy the highest set bit
    // into every lower one: 37 becomes 36, then 63, and the result is 64.
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

bool Platform_IsBigEndian()
{
    return false;
}

int Path_GetDirectory(const char* path)
{
    if (path == nullptr)
        return 1;
    // A backslash wins even when a "/" comes later: "a\b/c" gives "a". Support_GetDirectory
    // instead takes whichever separator is last.
    const char* separator = Utf8_FindLastOf(path, '\\', '\\');
    if (separator == nullptr)
        separator = Utf8_FindLastOf(path, '/', '/');
    if (separator == nullptr || separator == path)
        return 1;
    // Support_CreateDirectories may shorten the text it is given, so it gets a private copy.
    char* directory = CopyBytes(path, static_cast<size_t>(separator - path));
    if (directory == nullptr)
        return 0;
    const int result = Support_CreateDirectories(directory);
    ZK_FREE(directory);
    return result;
}
