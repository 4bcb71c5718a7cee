/*
 * Reads the game's header chunk into one static record and hands its values on to the run
 * settings, the frame timer and the hooks that other subsystems install. The first pass resets the
 * record, reads names and feature values, then sets the version flags before it registers the
 * built-in functions. The main pass enters through the GEN8 or GEN7 loader, keeps what the first
 * pass stored and adds the game name, ids, room order and speed. Both passes read the format
 * version first, because it decides which fields exist and where the room order lies. The
 * accessors return whatever the record holds at that moment.
 */
#include "Files/Runner/GameHeader.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/Variables.h"
#include "Files/Option/Options.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{

// Fields not set here are zero or null, so the text and room-order pointers start out empty and
// the loaded flag starts false.
GameHeaderInfo MakeDefaults()
{
    GameHeaderInfo info = {};
    info.featureMask = kHeaderAllFeatures;
    info.debuggerPort = kHeaderDefaultDebuggerPort;
    info.windowWidth = kHeaderDefaultWindowWidth;
    info.windowHeight = kHeaderDefaultWindowHeight;
    info.windowFlags = kHeaderDefaultWindowFlags;
    return info;
}

GameHeaderInfo s_Header = MakeDefaults();
GameHeaderServices s_Services = {};

// The text must not be null. The extra byte carries the terminator along.
char* CopyText(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

// The slot takes ownership of the text, which must come from ZK_ALLOC or be null. The old text is
// freed first, so the new one must not point into it.
void ReplaceText(char** slot, char* text)
{
    ZK_FREE(*slot);
    *slot = text;
}

// sign-extend(low) | high << 32: a low word with bit 31 set fills the high half.
uint64_t ReadHeader64(GameDataReader* reader, uint32_t offset)
{
    // With low 0x80000000 and high 0 the result is 0xFFFFFFFF80000000. Once the low word has bit
    // 31 set, the high word no longer matters, since its bits are ORed onto ones.
    const int32_t low = GameDataReader_I32(reader, offset);
    const uint32_t high = GameDataReader_U32(reader, offset + 4);
    return static_cast<uint64_t>(static_cast<int64_t>(low)) | (static_cast<uint64_t>(high) << 32);
}

// The window size and flags (format 8 or more), published to the game
// settings the window code reads.
void ReadWindow(GameDataReader* reader)
{
    // Older formats keep the default size and flags already in the record, and the run settings
    // are left as they are.
    if (s_Header.formatVersion < kHeaderFormatWindow)
        return;
    s_Header.windowWidth = GameDataReader_I32(reader, kHeaderWindowWidth);
    s_Header.windowHeight = GameDataReader_I32(reader, kHeaderWindowHeight);
    s_Header.windowFlags = GameDataReader_I32(reader, kHeaderWindowFlags);
    // The bit is cleared before the flags are published, so the record and the run settings agree:
    // flags 3 become 2.
    if (g_RunnerOptions.windowed)
        s_Header.windowFlags &= ~kHeaderWindowFlagFullScreen;
    // A failed read must not reach the run settings, although the record itself may already hold
    // the bad values.
    if (reader->failed)
        return;
    g_run.Settings.windowWidth = s_Header.windowWidth;
    g_run.Settings.windowHeight = s_Header.windowHeight;
    g_run.GameOptionFlags = s_Header.windowFlags;
}

void PublishWindowDefaults()
{
    g_run.Settings.windowWidth = kHeaderDefaultWindowWidth;
    g_run.Settings.windowHeight = kHeaderDefaultWindowHeight;
    g_run.GameOptionFlags = kHeaderDefaultWindowFlags;
}

uint32_t RoomOrderOffset(int32_t formatVersion)
{
    uint32_t offset = kHeaderRoomOrderPositions[0].offset;
    // The last row whose format is not above the given one wins, which is why the rows must stay
    // in ascending order. Format 9 matches rows 0 and 8 and gets offset 100; format 17 matches
    // every row and gets 128.
    for (const HeaderRoomOrderPosition& row : kHeaderRoomOrderPositions)
    {
        if (formatVersion >= row.fromFormat)
            offset = row.offset;
    }
    return offset;
}

// Pointer and count are cleared together, because GameHeader_RoomOrderAt relies on the count alone
// before it indexes.
void FreeRoomOrder()
{
    ZK_FREE(s_Header.roomOrder);
    s_Header.roomOrder = nullptr;
    s_Header.roomOrderCount = 0;
}

// The room order: a count and that many indices, all inside the chunk.
// Returns the chunk offset just after the indices.
uint32_t ReadRoomOrder(GameDataReader* reader)
{
    // Freed before anything is read, so a repeated load does not leak the old order and a failed
    // one leaves it empty.
    FreeRoomOrder();
    const uint32_t countOffset = RoomOrderOffset(s_Header.formatVersion);
    const uint32_t count = GameDataReader_U32(reader, countOffset);
    const uint32_t first = countOffset + 4;
    // The count comes from the data, so it is checked before it sizes the allocation and the loop.
    // The 0 returned here is no usable offset; the caller has to look at the reader's failed flag.
    if (reader->failed || !GameDataReader_CheckCount(reader, first, count, sizeof(int32_t)))
        return 0;
    if (count > 0)
    {
        s_Header.roomOrder = static_cast<int32_t*>(ZK_ALLOC(count * sizeof(int32_t)));
        for (uint32_t i = 0; i < count; ++i)
            s_Header.roomOrder[i] = GameDataReader_I32(reader, first + i * 4);
    }
    s_Header.roomOrderCount = static_cast<int32_t>(count);
    // For format 14 with 3 rooms the count is at 128, the indices start at 132 and the result is
    // 144, which puts the game speed at 184.
    return first + count * 4;
}

// Also stores the format version in the record. It has to run before the other reads, since
// ReadWindow, ReadIdentity and RoomOrderOffset choose by that version.
GameDataReader HeaderReader(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    s_Header.formatVersion = GameDataReader_U8(&reader, kHeaderFormatVersion);
    return reader;
}

// First-pass steps 2 to 5: the names, ids and the values of newer formats.
void ReadIdentity(GameDataReader* reader)
{
    s_Header.debugByte = GameDataReader_U8(reader, kHeaderDebugByte);
    // The header holds an offset to the text, not the text, so each name takes two reads.
    const char* config = GameDataReader_String(reader, GameDataReader_U32(reader, kHeaderConfigName));
    ReplaceText(&s_Header.configName, CopyText(config != nullptr ? config : kHeaderDefaultConfigName));
    const char* project = GameDataReader_String(reader, GameDataReader_U32(reader, kHeaderProjectName));
    ReplaceText(&s_Header.projectName, project != nullptr ? CopyText(project) : nullptr);
    s_Header.gameId = GameDataReader_I32(reader, kHeaderGameId);

    const int32_t format = s_Header.formatVersion;
    if (format >= kHeaderFormatDisplayName)
    {
        const char* display = GameDataReader_String(reader, GameDataReader_U32(reader, kHeaderDisplayName));
        // Without a name the setting stays null after the reset, and GameHeader_DisplayName
        // supplies the default text.
        if (display != nullptr)
            ReplaceText(&g_run.Settings.pDisplayName, CopyText(display));
    }
    if (format >= kHeaderFormatValue104)
        s_Header.value104 = ReadHeader64(reader, kHeaderValue104);
    // Formats below 12 carry no mask and count as using every feature, so GameHeader_UsesPhysics
    // returns true for them.
    s_Header.featureMask =
        format >= kHeaderFormatFeatureMask ? ReadHeader64(reader, kHeaderFeatureMask) : kHeaderAllFeatures;
    if (format >= kHeaderFormatValue120)
        s_Header.value120 = GameDataReader_I32(reader, kHeaderValue120);
    if (format >= kHeaderFormatDebuggerPort)
        s_Header.debuggerPort = GameDataReader_I32(reader, kHeaderDebuggerPort);
}

// The last instance and tile ids the rooms count on from lie in the range
// they hand out.
void CheckIdCounters(GameDataReader* reader)
{
    // After a failed read the ids mean nothing, so no range error is reported on top of the first
    // failure.
    if (reader->failed)
        return;
    if (!IdCounter_FileValueFits(s_Header.lastInstanceId, kInstanceIdCounterFloor))
        GameDataReader_Fail(reader, "last instance id out of range");
    else if (!IdCounter_FileValueFits(s_Header.lastTileId, kTileIdCounterFloor))
        GameDataReader_Fail(reader, "last tile id out of range");
}

} // namespace

// ---- Accessors ------------------------------------------------------------------------

const GameHeaderInfo& GameHeader_Get()
{
    return s_Header;
}

GameHeaderServices& GameHeader_Services()
{
    return s_Services;
}

int32_t GameData_FormatVersion()
{
    return s_Header.formatVersion;
}

bool GameData_IsFormatAbove14()
{
    return s_Header.formatAbove14;
}

bool GameData_IsMajorVersion2()
{
    return s_Header.majorVersion2;
}

int32_t GameHeader_DataGeneration()
{
    return s_Header.dataGeneration;
}

uint8_t GameHeader_DebugByte()
{
    return s_Header.debugByte;
}

uint64_t GameHeader_FeatureMask()
{
    return s_Header.featureMask;
}

bool GameHeader_UsesPhysics()
{
    return ((s_Header.featureMask >> kHeaderFeaturePhysicsBit) & 1u) != 0;
}

int32_t GameHeader_GameId()
{
    return s_Header.gameId;
}

int32_t GameHeader_DebuggerPort()
{
    return s_Header.debuggerPort;
}

// The text stays owned by the record: a pointer kept by the caller dangles after the next reset.
// The same holds for the project and display names.
const char* GameHeader_ConfigName()
{
    return s_Header.configName != nullptr ? s_Header.configName : kHeaderDefaultConfigName;
}

const char* GameHeader_ProjectName()
{
    return s_Header.projectName != nullptr ? s_Header.projectName : "";
}

const char* GameHeader_DisplayName()
{
    return g_run.Settings.pDisplayName != nullptr ? g_run.Settings.pDisplayName : kHeaderDefaultDisplayName;
}

int32_t GameHeader_RoomOrderCount()
{
    return s_Header.roomOrderCount;
}

int32_t GameHeader_RoomOrderAt(int32_t position)
{
    // Also covers an empty order, whose pointer is null: with count 0 no position passes.
    if (position < 0 || position >= s_Header.roomOrderCount)
        return -1;
    return s_Header.roomOrder[position];
}

float GameHeader_GameSpeed()
{
    return s_Header.gameSpeed;
}

bool GameHeader_IsLoaded()
{
    return s_Header.loaded;
}

bool GameHeader_OverlayVersion(const char** name, int* major, int* minor)
{
    // The three outputs are left untouched when the result is false.
    if (!s_Header.loaded)
        return false;
    *name = s_Header.gameName != nullptr ? s_Header.gameName : "";
    *major = Options_VersionMajor();
    *minor = Options_VersionMinor();
    return true;
}

// The owned memory has to be freed before the record is overwritten, or the pointers would be
// lost. The installed hooks in s_Services survive a reset.
void GameHeader_Reset()
{
    ZK_FREE(s_Header.configName);
    ZK_FREE(s_Header.gameName);
    ZK_FREE(s_Header.projectName);
    ZK_FREE(s_Header.roomOrder);
    s_Header = MakeDefaults();
    // Keeps the flag held by the variable code in step with formatAbove14, which the defaults set
    // to false.
    Variable_SetByteCodeVersionFlag(false);
    ReplaceText(&g_run.Settings.pDisplayName, nullptr);
    PublishWindowDefaults();
}

// ---- The passes ------------------------------------------------------------------------

bool GameHeader_FirstPass(const GameDataChunk& chunk)
{
    g_pStartupConsole->Output("Get Header Information\n");
    GameHeader_Reset();
    GameDataReader reader = HeaderReader(chunk);
    ReadIdentity(&reader);
    ReadWindow(&reader);
    // Read before the failure check so that one test covers this field and all reads above it.
    const int32_t majorVersion = GameDataReader_I32(&reader, kHeaderMajorVersion);
    if (reader.failed)
        return false;
    // Formats without window fields do not resize the application surface, although the record
    // holds a default size.
    if (s_Header.formatVersion >= kHeaderFormatWindow && s_Services.applicationSurfaceSetSize != nullptr)
        s_Services.applicationSurfaceSetSize(s_Header.windowWidth, s_Header.windowHeight);

    // The version flags and the data generation are set before InitVLSFunctions, so code it
    // reaches sees this header's values and not the defaults.
    s_Header.formatAbove14 = s_Header.formatVersion > kHeaderFormatNewerCode;
    Variable_SetByteCodeVersionFlag(s_Header.formatAbove14);
    s_Header.dataGeneration = kDataGenerationGen8;

    g_pStartupConsole->Output("InitVLSFunctions\n");
    s_Header.majorVersion2 = majorVersion > kHeaderMajorVersionOld;
    InitVLSFunctions();
    return true;
}

bool GameHeader_Load(const GameDataChunk& chunk)
{
    // There is no reset here: the configuration name, project name, feature mask and debugger port
    // of the first pass must survive.
    s_Header.chunk = chunk;
    GameDataReader reader = HeaderReader(chunk);
    const char* name = GameDataReader_String(&reader, GameDataReader_U32(&reader, kHeaderGameName));
    ReplaceText(&s_Header.gameName, name != nullptr ? CopyText(name) : nullptr);
    s_Header.gameId = GameDataReader_I32(&reader, kHeaderGameId);
    for (int32_t i = 0; i < kHeaderUniqueIdWords; ++i)
        s_Header.uniqueId[i] = GameDataReader_U32(&reader, kHeaderUniqueId + 4 * i);
    s_Header.lastInstanceId = GameDataReader_I32(&reader, kHeaderLastInstanceId);
    s_Header.lastTileId = GameDataReader_I32(&reader, kHeaderLastTileId);
    // Marks the reader as failed when an id is out of range, which stops the later window
    // publishing and makes the load return false before a room hook is called.
    CheckIdCounters(&reader);
    ReadWindow(&reader);
    const uint32_t afterRooms = ReadRoomOrder(&reader);
    const int32_t majorVersion = GameDataReader_I32(&reader, kHeaderMajorVersion);
    // Both conditions must hold: format 14 with major version 1 has no speed read, and neither has
    // format 13 with major version 2.
    const bool readSpeed = s_Header.formatVersion >= kHeaderFormatGameSpeed && majorVersion > kHeaderMajorVersionOld;
    const float speed = readSpeed ? GameDataReader_F32(&reader, afterRooms + kHeaderGameSpeedAfterRooms) : 0.0f;
    if (reader.failed)
        return false;

    if (s_Services.roomSetLastInstanceId != nullptr)
        s_Services.roomSetLastInstanceId(s_Header.lastInstanceId);
    if (s_Services.roomSetLastTileId != nullptr)
        s_Services.roomSetLastTileId(s_Header.lastTileId);
    // The hook receives a pointer into the record's own copy. It becomes invalid when the next
    // load or reset frees the order.
    if (s_Services.roomSetOrder != nullptr)
        s_Services.roomSetOrder(s_Header.roomOrder, s_Header.roomOrderCount);
    s_Header.loaded = true;
    // Otherwise the speed keeps its earlier value, 0 after a reset, and the frame timer is not
    // touched.
    if (readSpeed)
    {
        s_Header.gameSpeed = speed;
        s_Header.gameSpeedSet = true;
        FrameTimer_Init(&g_GameTimer, speed);
    }
    return true;
}

bool GameHeader_LoadGen8(const GameDataChunk& chunk)
{
    // Set before the load and kept even when the load fails.
    s_Header.dataGeneration = kDataGenerationGen8;
    return GameHeader_Load(chunk);
}

bool GameHeader_LoadGen7(const GameDataChunk& chunk)
{
    s_Header.dataGeneration = kDataGenerationGen7;
    return GameHeader_Load(chunk);
}
