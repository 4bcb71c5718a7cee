/*
 * Keeps a small ranking in one static table and moves it to and from a binary file. Loading checks
 * the header, then copies entries one at a time in the order the file gives them. Adding finds a
 * place, shifts the lower entries down and raises a changed flag; saving acts on that flag, builds
 * the whole file in memory and swaps it in by a rename. Each name is a heap copy owned by its
 * entry. A short file fills just the first entries, so the defaults from HighScore_Reset belong in
 * the table before a load.
 */
#include "Files/Run/Run_Score.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

struct ScoreEntry
{
    char* name; // engine-allocated, or null for a missing name
    int32_t value;
};

// Best first.
ScoreEntry g_Table[kHighScoreCount] = {};
bool g_Changed = false;

constexpr size_t kWordSize = 4;
constexpr size_t kHeaderSize = 2 * kWordSize;
// The largest file the writer makes: every name at the longest.
constexpr size_t kMaxFileSize = kHeaderSize + kHighScoreCount * (2 * kWordSize + kHighScoreMaxName);
// The score is printed into a buffer of this size.
constexpr size_t kScoreTextSize = 256;
constexpr int32_t kRows = kHighScoreCount;
constexpr int32_t kDefaultSeparation = -1;
constexpr int32_t kNoWrap = -1;
constexpr const char* kTempSuffix = ".tmp";

size_t Padded(size_t length)
{
    // Rounds up by clearing the low two bits: 5 gives (5 + 3) & ~3 = 8, and 8 stays 8. The mask
    // works because kWordSize is a power of two.
    return (length + kWordSize - 1) & ~(kWordSize - 1);
}

char* CopyPrefix(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The entry takes ownership of the new name, which may be null. It must not be the entry's present
// name, because that is freed first.
void SetName(ScoreEntry& entry, char* name)
{
    ZK_FREE(entry.name);
    entry.name = name;
}

// The longest prefix of at most kHighScoreMaxName bytes that ends between
// two UTF-8 characters.
size_t CutLength(const char* name)
{
    size_t length = strlen(name);
    if (length <= size_t(kHighScoreMaxName))
        return length;
    // A byte of the form 10xxxxxx continues a character, so a cut just before it would split one.
    // If a three-byte character fills bytes 255 to 257, byte 256 is such a byte; the loop steps
    // back to 255, the lead byte, and the whole character is left out.
    length = kHighScoreMaxName;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0u) == 0x80u)
        --length;
    return length;
}

// ---- Reading -----------------------------------------------------------------------------------

uint32_t ReadWord(const uint8_t* at)
{
    // Built byte by byte, so neither the host's byte order nor the alignment of the address
    // matters.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Walks the entries of `data` (`size` bytes, header included) into the table;
// stops at the first entry that does not fit or names too long a name.
void ReadEntries(const uint8_t* data, size_t size)
{
    size_t at = kHeaderSize;
    for (ScoreEntry& entry : g_Table)
    {
        // The unsigned subtraction cannot wrap: HighScore_LoadBytes has made sure of the header,
        // and `at` grows only by entries found to fit.
        if (size - at < kWordSize)
            return;
        const uint32_t length = ReadWord(data + at);
        if (length > uint32_t(kHighScoreMaxName))
            return;
        const size_t entrySize = kWordSize + Padded(length) + kWordSize;
        if (size - at < entrySize)
            return;
        const uint8_t* name = data + at + kWordSize;
        SetName(entry, length == 0 ? nullptr : CopyPrefix(reinterpret_cast<const char*>(name), length));
        entry.value = static_cast<int32_t>(ReadWord(name + Padded(length)));
        at += entrySize;
    }
}

// ---- Writing -----------------------------------------------------------------------------------

uint8_t* PutWord(uint8_t* at, uint32_t word)
{
    for (size_t i = 0; i < kWordSize; ++i)
        at[i] = static_cast<uint8_t>(word >> (8 * i));
    return at + kWordSize;
}

// The file's bytes for the table; returns the length.
size_t Serialise(uint8_t (&out)[kMaxFileSize])
{
    uint8_t* at = PutWord(out, kHighScoreMagic);
    at = PutWord(at, 0);
    for (const ScoreEntry& entry : g_Table)
    {
        const size_t length = entry.name != nullptr ? strlen(entry.name) : 0;
        assert(length <= size_t(kHighScoreMaxName));
        at = PutWord(at, static_cast<uint32_t>(length));
        if (length > 0)
            memcpy(at, entry.name, length);
        memset(at + length, kHighScorePadding, Padded(length) - length);
        at = PutWord(at + Padded(length), static_cast<uint32_t>(entry.value));
    }
    const size_t total = size_t(at - out);
    // The total is known only now, so it overwrites the zero put after the magic. Ten "<nobody>"
    // entries give 8 + 10 * (4 + 8 + 4) = 168.
    PutWord(out + kWordSize, static_cast<uint32_t>(total));
    return total;
}

bool WriteWhole(const char* path, const uint8_t* data, size_t length)
{
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(data, 1, length, file) == length;
    // The file is closed even after a short write, and the result counts because buffered bytes
    // may reach the file only here.
    const bool closed = fclose(file) == 0;
    return written && closed;
}

// Writes the table to `path` through a temporary file beside it.
bool WriteTable(const char* path)
{
    char temp[kLoadSavePathSize];
    const int fits = snprintf(temp, sizeof(temp), "%s%s", path, kTempSuffix);
    // snprintf returns the length it needed without the terminator, so a result equal to the
    // buffer size already means a cut path.
    if (fits < 0 || size_t(fits) >= sizeof(temp))
    {
        errno = ENAMETOOLONG;
        return false;
    }
    Path_GetDirectory(path);
    uint8_t bytes[kMaxFileSize];
    const size_t length = Serialise(bytes);
    if (WriteWhole(temp, bytes, length) && rename(temp, path) == 0)
        return true;
    // remove may change errno, which HighScore_Save prints, so the first error is carried across
    // the clean-up.
    const int error = errno;
    remove(temp);
    errno = error;
    return false;
}

} // namespace

void HighScore_Reset()
{
    for (ScoreEntry& entry : g_Table)
    {
        SetName(entry, MemoryManager_CopyText(kHighScoreNobody));
        entry.value = 0;
    }
}

void HighScore_Add(const char* name, int32_t score)
{
    int32_t place = 0;
    // With scores 50, 40, 40, 30, a new 40 passes both older ones and lands at index 3.
    while (place < kHighScoreCount && g_Table[place].value >= score)
        ++place;
    if (place == kHighScoreCount)
        return;
    ZK_FREE(g_Table[kHighScoreCount - 1].name);
    // The shift hands each name pointer to the next slot, so the slot at `place` is overwritten
    // below without freeing its name. Only the name that falls off the end is freed.
    for (int32_t i = kHighScoreCount - 1; i > place; --i)
        g_Table[i] = g_Table[i - 1];
    g_Table[place] = {CopyPrefix(name, CutLength(name)), score};
    g_Changed = true;
}

int32_t HighScore_Value(int32_t position)
{
    if (position < 1 || position > kHighScoreCount)
        return 0;
    return g_Table[position - 1].value;
}

const char* HighScore_Name(int32_t position)
{
    if (position < 1 || position > kHighScoreCount || g_Table[position - 1].name == nullptr)
        return "";
    // The table still owns this text; the pointer goes stale once the entry's name is replaced or
    // dropped.
    return g_Table[position - 1].name;
}

bool HighScore_Changed()
{
    return g_Changed;
}

void HighScore_Load()
{
    int length = 0;
    char* data = LoadSave_ReadSaveFile(kHighScoreFileName, &length);
    if (data != nullptr && length > 0)
        HighScore_LoadBytes(reinterpret_cast<const uint8_t*>(data), size_t(length));
    // The entries hold their own copies of the names, so the file's buffer can go.
    ZK_FREE(data);
    g_Changed = false;
}

void HighScore_LoadBytes(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize || ReadWord(data) != kHighScoreMagic || size < ReadWord(data + kWordSize))
        return;
    ReadEntries(data, size);
}

void HighScore_Save()
{
    if (!g_Changed)
        return;
    // Cleared before the attempt, so a failed save is not tried again until another insert.
    g_Changed = false;
    char path[kLoadSavePathSize];
    if (!LoadSave_MakeSavePath(path, sizeof(path), kHighScoreFileName) || path[0] == '\0')
    {
        g_pConsole->Output("High scores not saved: no save-area path for %s\n", kHighScoreFileName);
        return;
    }
    if (!WriteTable(path))
        g_pConsole->Output("High scores not saved: could not write %s (%s)\n", path, strerror(errno));
}

void HighScore_Shutdown()
{
    // Saving has to come first: with the names already freed, the file would record them all as
    // missing.
    HighScore_Save();
    for (ScoreEntry& entry : g_Table)
        SetName(entry, nullptr);
}

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Wide enough that no script coordinates overflow.
    const int64_t step = (int64_t(y2) - y1) / kRows;
    int64_t y = y1;
    for (const ScoreEntry& entry : g_Table)
    {
        Text_Draw(entry.name != nullptr ? entry.name : "", kDefaultSeparation, kNoWrap, float(x1), float(y));
        char score[kScoreTextSize];
        snprintf(score, sizeof(score), "%d", entry.value);
        // The width is measured first so that the text can start that far left of x2. For y1 = 0
        // and y2 = 205 the step is 20, and the last row starts at 180.
        const int64_t width = Text_GetWidth(score, kNoWrap);
        Text_Draw(score, kDefaultSeparation, kNoWrap, float(x2 - width), float(y));
        y += step;
    }
}
