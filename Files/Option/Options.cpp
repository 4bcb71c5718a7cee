/*
 * Holds the game's options in one static record, s_Options, and pushes the ones other modules act
 * on out to them. Options_SetDefaults comes first, because Options_Load overwrites just what the
 * chunk stores and leaves the rest at its default. A load picks the layout from the sign of the
 * first word, reads that layout's head, then the constants list that follows it, and applies the
 * flags last. The service pointers have to be filled before a load for the colours to reach the
 * window and the drawing state. The Options_ getters then answer from the record.
 */
#include "Files/Option/Options.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/RunnerOptions.h"
#include "Platform/MemoryManager.h"

namespace
{

GameOptions s_Options = {};
OptionsServices s_Services = {};

// The copy takes length + 1 bytes so that the terminator comes along, and the caller owns it. A
// null text stays null, which is how a constant without a text is told apart from one with an
// empty text.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

bool TextIs(const char* text, const char* expected)
{
    return text != nullptr && strcmp(text, expected) == 0;
}

// Decimal numbers of the constants; a missing text reads 0.
long ReadDecimal(const char* text)
{
    return text != nullptr ? strtol(text, nullptr, 10) : 0;
}

// The count bounds the loop, so it is reset last; with it at 0 a second call touches no entries
// and the index checks of the getters refuse every index. Texts handed out earlier by
// Options_ConstantName and Options_ConstantValue dangle after this.
void FreeConstants()
{
    for (int32_t i = 0; i < s_Options.constantCount; ++i)
    {
        ZK_FREE(s_Options.constantNames[i]);
        ZK_FREE(s_Options.constantValues[i]);
    }
    ZK_FREE(s_Options.constantNames);
    ZK_FREE(s_Options.constantValues);
    s_Options.constantNames = nullptr;
    s_Options.constantValues = nullptr;
    s_Options.constantCount = 0;
}

// Both layouts get their defaults, since the layout is not known yet; a load then overwrites the
// words of one and leaves the other's alone.
void SetStoredDefaults()
{
    memset(s_Options.newLayoutWords, 0, sizeof(s_Options.newLayoutWords));
    memset(s_Options.oldLayoutWords, 0, sizeof(s_Options.oldLayoutWords));
    for (const OptionsStoredDefault& row : kOptionsStoredDefaults)
    {
        int32_t* words = row.newLayout ? s_Options.newLayoutWords : s_Options.oldLayoutWords;
        // Offsets are in bytes, the table in words: the row {false, 112, 255} sets
        // oldLayoutWords[28] to 255.
        words[row.offset / 4] = row.value;
    }
}

void ReadHead(GameDataReader* reader, int32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        words[i] = GameDataReader_I32(reader, static_cast<uint32_t>(i) * 4);
}

// The newer layout; answers the offset of its constants count.
uint32_t ReadNewLayout(GameDataReader* reader, bool format5)
{
    ReadHead(reader, s_Options.newLayoutWords, kOptionsNewHeadWords);
    // For format 4 and below bit 23 is masked out of the flags. The raw word in newLayoutWords
    // stays as read, so Options_StoredWord(true, 8) can show bits that s_Options.flags lacks.
    uint32_t stored = kOptionStoredBits;
    if (!format5)
        stored &= ~kOptionFormat5Flag;
    s_Options.flags = GameDataReader_U32(reader, kOptionsNewFlags) & stored;
    s_Options.windowColour = GameDataReader_U32(reader, kOptionsNewWindowColour);
    return kOptionsNewConstantCount;
}

// The older layout, one word per value; bits it has no word for stay off.
uint32_t ReadOldLayout(GameDataReader* reader, bool format5)
{
    // ReadHead overwrites word 34 (offset 136) with the rest of the head, so its earlier value is
    // saved here and put back for formats that do not store it.
    const int32_t keep136 = s_Options.oldLayoutWords[kOptionsOldFlag136 / 4];
    ReadHead(reader, s_Options.oldLayoutWords, kOptionsOldHeadWords);
    if (!format5)
        s_Options.oldLayoutWords[kOptionsOldFlag136 / 4] = keep136;
    // Starts from nothing because the loop can only add bits: without this the default
    // kOptionShowCursor would survive a chunk whose word 16 is 0. Non-zero words at 0 and 16 alone
    // give bits 0 and 4, so 0x11.
    s_Options.flags = 0;
    for (const OptionsOldFlagWord& row : kOptionsOldFlagWords)
    {
        if (s_Options.oldLayoutWords[row.offset / 4] != 0)
            s_Options.flags |= row.flag;
    }
    s_Options.windowColour = GameDataReader_U32(reader, kOptionsOldWindowColour);
    return kOptionsOldConstantCount;
}

// A constant the runner consumes: true when `name` was one of them.
bool ConsumeConstant(const char* name, const char* value)
{
    if (TextIs(name, kOptionsConstantSleepMargin))
    {
        g_RunnerOptions.sleepMargin = static_cast<double>(ReadDecimal(value));
        return true;
    }
    if (TextIs(name, kOptionsConstantDrawColour))
    {
        // C notation: "0x..." and decimal both read.
        s_Options.drawColour = static_cast<uint32_t>(value != nullptr ? strtoul(value, nullptr, 0) : 0);
        // The colour goes out at once, while the constants are still being read, and is kept in
        // s_Options whether or not the service is there.
        if (s_Services.drawSetColour != nullptr)
            s_Services.drawSetColour(s_Options.drawColour);
        return true;
    }
    return false;
}

// Needs tables with a free slot; ReadConstants allocates one for each pair in the chunk, so the
// index cannot run past them. The version constants are kept in the list as well as parsed, and
// when a name occurs twice the later value sets the number.
void KeepConstant(const char* name, const char* value)
{
    const int32_t index = s_Options.constantCount++;
    s_Options.constantNames[index] = CopyText(name);
    s_Options.constantValues[index] = CopyText(value);
    if (TextIs(name, kOptionsConstantVersionMajor))
        s_Options.versionMajor = static_cast<int32_t>(ReadDecimal(value));
    else if (TextIs(name, kOptionsConstantVersionMinor))
        s_Options.versionMinor = static_cast<int32_t>(ReadDecimal(value));
}

// The {name, value} pairs after the count; every pair lies inside the chunk
// and every text inside the image before any of them is used.
bool ReadConstants(GameDataReader* reader, uint32_t countOffset)
{
    // The old list goes before the new one is checked, so a failed read ends with an empty list,
    // not a stale one.
    FreeConstants();
    const uint32_t count = GameDataReader_U32(reader, countOffset);
    const uint32_t first = countOffset + 4;
    if (reader->failed || !GameDataReader_CheckCount(reader, first, count, kOptionsConstantSize))
        return false;
    // A first pass that only checks: the texts are thrown away and reader->failed is looked at
    // afterwards. Consuming constants in this pass would let a chunk with a bad text near its end
    // still change the sleep margin or draw colour.
    for (uint32_t i = 0; i < count; ++i)
    {
        GameDataReader_String(reader, GameDataReader_U32(reader, first + i * kOptionsConstantSize));
        GameDataReader_String(reader, GameDataReader_U32(reader, first + i * kOptionsConstantSize + 4));
    }
    if (reader->failed || count == 0)
        return !reader->failed;

    // Sized for every pair, although consumed ones are not stored. With three pairs of which one
    // is consumed, constantCount ends at 2 and the third slot stays null.
    s_Options.constantNames = static_cast<char**>(ZK_ALLOC_ZEROED(count * sizeof(char*)));
    s_Options.constantValues = static_cast<char**>(ZK_ALLOC_ZEROED(count * sizeof(char*)));
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = GameDataReader_String(reader, GameDataReader_U32(reader, first + i * kOptionsConstantSize));
        const char* value =
            GameDataReader_String(reader, GameDataReader_U32(reader, first + i * kOptionsConstantSize + 4));
        if (!ConsumeConstant(name, value))
            KeepConstant(name, value);
    }
    return true;
}

// What the flags switch in other modules.
void ApplyFlags(bool newLayout)
{
    // The runner's windowed setting beats the stored flag. The bit is cleared in s_Options itself,
    // so Options_IsFullScreen agrees with it.
    if (g_RunnerOptions.windowed)
        s_Options.flags &= ~kOptionFullScreen;
    g_run.Settings.showCursor = (s_Options.flags & kOptionShowCursor) != 0;
    Error_SetAbortOnAllErrors((s_Options.flags & kOptionErrorsEndGame) != 0);
    LoadSave_SetSandboxOff((s_Options.flags & kOptionSandboxOff) != 0);
    // Only the newer layout carries the copy-on-write bit; the older one
    // leaves the switch as the defaults set it.
    if (newLayout)
        g_ArrayCopyOnWrite = (s_Options.flags & kOptionArrayCopyOnWrite) != 0;
    if (s_Services.windowSetColour != nullptr)
        s_Services.windowSetColour(s_Options.windowColour);
}

} // namespace

const GameOptions& Options_Get()
{
    return s_Options;
}

OptionsServices& Options_Services()
{
    return s_Services;
}

void Options_SetDefaults()
{
    FreeConstants();
    s_Options.flags = kOptionsDefaultFlags;
    s_Options.windowColour = kOptionsDefaultWindowColour;
    s_Options.drawColour = kOptionsDefaultDrawColour;
    s_Options.versionMajor = 0;
    s_Options.versionMinor = 0;
    s_Options.newLayout = false;
    SetStoredDefaults();

    // ApplyFlags does not run for the defaults, so the switches it sets are set by hand here. They
    // have to match kOptionsDefaultFlags: cursor shown, errors not ending the game, sandbox on.
    g_run.Settings.showCursor = true;
    // Undoes "-noerrors": only errors raised before the game data loads go
    // without a dialog.
    Error_SetDialogEnabled(true);
    Error_SetAbortOnAllErrors(false);
    LoadSave_SetSandboxOff(false);
    g_ArrayCopyOnWrite = true;
}

bool Options_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const int32_t marker = GameDataReader_I32(&reader, 0);
    if (reader.failed)
        return false;
    // In the older layout this same word is the full-screen value, 0 or more, so a negative one
    // can only mean the newer layout.
    const bool newLayout = marker < 0;
    if (newLayout && GameDataReader_I32(&reader, kOptionsNewVersion) != kOptionsNewLayoutVersion)
        return !reader.failed; // an unknown newer layout keeps the defaults

    const bool format5 = GameData_FormatVersion() > kOptionsFormatWithoutFlag23;
    // The head is stored in s_Options as it is read, before the failure test below. A load that
    // fails there has not reached ApplyFlags, so the switches in other modules keep their earlier
    // state.
    const uint32_t countOffset = newLayout ? ReadNewLayout(&reader, format5) : ReadOldLayout(&reader, format5);
    if (reader.failed || !ReadConstants(&reader, countOffset))
        return false;
    s_Options.newLayout = newLayout;
    ApplyFlags(newLayout);
    return true;
}

bool Options_IsFullScreen()
{
    return (s_Options.flags & kOptionFullScreen) != 0;
}

bool Options_UsesNewAudio()
{
    return (s_Options.flags & kOptionNewAudio) != 0;
}

bool Options_ShowsCursor()
{
    return (s_Options.flags & kOptionShowCursor) != 0;
}

bool Options_ErrorsEndGame()
{
    return (s_Options.flags & kOptionErrorsEndGame) != 0;
}

bool Options_UsesOlderRounding()
{
    return (s_Options.flags & kOptionOlderRounding) != 0;
}

uint32_t Options_WindowColour()
{
    return s_Options.windowColour;
}

uint32_t Options_DrawColour()
{
    return s_Options.drawColour;
}

int32_t Options_VersionMajor()
{
    return s_Options.versionMajor;
}

int32_t Options_VersionMinor()
{
    return s_Options.versionMinor;
}

int32_t Options_StoredWord(bool newLayout, uint32_t offset)
{
    const int32_t words = newLayout ? kOptionsNewHeadWords : kOptionsOldHeadWords;
    // The newer head has 15 words, so offset 56 answers word 14 while 60, the constants count,
    // answers 0. An offset such as 6 that falls inside a word also answers 0.
    if (offset % 4 != 0 || offset / 4 >= static_cast<uint32_t>(words))
        return 0;
    return newLayout ? s_Options.newLayoutWords[offset / 4] : s_Options.oldLayoutWords[offset / 4];
}

int32_t Options_ConstantCount()
{
    return s_Options.constantCount;
}

const char* Options_ConstantName(int32_t index)
{
    // The text still belongs to the list: it lasts until the next load that reaches the constants,
    // Options_SetDefaults or Options_Free.
    return index >= 0 && index < s_Options.constantCount ? s_Options.constantNames[index] : nullptr;
}

const char* Options_ConstantValue(int32_t index)
{
    return index >= 0 && index < s_Options.constantCount ? s_Options.constantValues[index] : nullptr;
}

void Options_Free()
{
    // Only the constants own memory; flags, colours and version numbers stay readable afterwards.
    FreeConstants();
}
