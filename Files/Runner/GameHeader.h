// The header chunk (GEN8, GEN7, GENL): the data's layout version, names, ids,
// the default window, the room order, the debugger port and the game speed.
//
// The header is read twice: by the first pass, which also registers the
// built-in functions, and by the main pass. Its values stay here for the
// built-ins and loaders that read them; names are owned copies (engine
// allocator), the room order is an owned copy of the indices.
#pragma once

#include <cstdint>

#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"

// ---- Layout ------------------------------------------------------------------------

constexpr uint32_t kHeaderDebugByte = 0;
constexpr uint32_t kHeaderFormatVersion = 1;
constexpr uint32_t kHeaderGameName = 4;
constexpr uint32_t kHeaderConfigName = 8;
constexpr uint32_t kHeaderLastInstanceId = 12;
constexpr uint32_t kHeaderLastTileId = 16;
constexpr uint32_t kHeaderGameId = 20;
constexpr uint32_t kHeaderUniqueId = 24;
constexpr uint32_t kHeaderProjectName = 40;
constexpr uint32_t kHeaderMajorVersion = 44;
constexpr uint32_t kHeaderWindowWidth = 60;
constexpr uint32_t kHeaderWindowHeight = 64;
constexpr uint32_t kHeaderWindowFlags = 68;
constexpr uint32_t kHeaderDisplayName = 100;
constexpr uint32_t kHeaderValue104 = 104;
constexpr uint32_t kHeaderFeatureMask = 112;
constexpr uint32_t kHeaderValue120 = 120;
constexpr uint32_t kHeaderDebuggerPort = 124;
// After the room indices: 40 unread bytes, then the game speed.
constexpr uint32_t kHeaderGameSpeedAfterRooms = 40;

constexpr int32_t kHeaderUniqueIdWords = 4;

// Formats from which a field is present.
constexpr int32_t kHeaderFormatWindow = 8;
constexpr int32_t kHeaderFormatDisplayName = 10;
constexpr int32_t kHeaderFormatValue104 = 11;
constexpr int32_t kHeaderFormatFeatureMask = 12;
constexpr int32_t kHeaderFormatValue120 = 13;
constexpr int32_t kHeaderFormatDebuggerPort = 14;
constexpr int32_t kHeaderFormatGameSpeed = 14;
// Above this format: the newer VARI, FUNC and CODE layouts.
constexpr int32_t kHeaderFormatNewerCode = 14;
// Above this major version: the newer runtime behaviour.
constexpr int32_t kHeaderMajorVersionOld = 1;

// The position of the room-order count for each range of formats; the
// indices follow the count directly. Rows are ordered by format.
struct HeaderRoomOrderPosition
{
    int32_t fromFormat;
    uint32_t offset;
};
constexpr HeaderRoomOrderPosition kHeaderRoomOrderPositions[] = {
    {0, 36}, {8, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128},
};

// ---- Defaults ------------------------------------------------------------------------

constexpr int32_t kHeaderDefaultWindowWidth = 800;
constexpr int32_t kHeaderDefaultWindowHeight = 480;
constexpr int32_t kHeaderDefaultWindowFlags = 2;
constexpr int32_t kHeaderDefaultDebuggerPort = 6502;
constexpr uint64_t kHeaderAllFeatures = ~0ull;
constexpr const char* kHeaderDefaultConfigName = "Default";
// The display name of a game whose header names none (also the window's
// default caption).
constexpr const char* kHeaderDefaultDisplayName = kDefaultDisplayName;
// Window flag bit 0: start in full screen; "-inawindow" clears it.
constexpr int32_t kHeaderWindowFlagFullScreen = 0x01;
// Feature-mask bit: the game uses physics.
constexpr int32_t kHeaderFeaturePhysicsBit = 57;

constexpr int32_t kDataGenerationGen8 = 800;
constexpr int32_t kDataGenerationGen7 = 700;

// ---- Values --------------------------------------------------------------------------

struct GameHeaderInfo
{
    GameDataChunk chunk; // the header chunk of the main pass (length 0 before it)
    int32_t formatVersion;
    int32_t dataGeneration; // 800 after GEN8, 700 after GEN7 or GENL; 0 before a header
    uint8_t debugByte;      // 0 in a game built for debugging
    bool majorVersion2;     // major version above 1
    bool formatAbove14;
    char* configName;  // "Default" when the header names none
    char* gameName;    // read by the main pass; null when the header names none
    char* projectName; // null when the header names none
    int32_t gameId;
    uint32_t uniqueId[kHeaderUniqueIdWords];
    uint64_t value104; // stored, not otherwise used
    uint64_t featureMask;
    int32_t value120; // stored, not otherwise used
    int32_t debuggerPort;
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t windowFlags; // full-screen bit already cleared under "-inawindow"
    int32_t lastInstanceId;
    int32_t lastTileId;
    int32_t roomOrderCount;
    int32_t* roomOrder; // engine allocator; null when empty
    float gameSpeed;    // frames per second; 0 when the header carries none
    bool gameSpeedSet;
    bool loaded; // the main pass has read the header
};

// The values read so far (defaults before any header).
const GameHeaderInfo& GameHeader_Get();

int32_t GameHeader_DataGeneration();
uint8_t GameHeader_DebugByte();
uint64_t GameHeader_FeatureMask();
bool GameHeader_UsesPhysics();
int32_t GameHeader_GameId();
int32_t GameHeader_DebuggerPort();
// Never null: the configuration name, the project name ("" when none) and
// the display name (the default text when none).
const char* GameHeader_ConfigName();
const char* GameHeader_ProjectName();
const char* GameHeader_DisplayName();
int32_t GameHeader_RoomOrderCount();
// The room at a position of the play order; -1 outside the order.
int32_t GameHeader_RoomOrderAt(int32_t position);
float GameHeader_GameSpeed();
bool GameHeader_IsLoaded();
// The game's name and version as the debug overlay shows them: the header's
// game name ("" when none) and the version the options' "VersionMajor" and
// "VersionMinor" constants give; false until the main pass read the header.
bool GameHeader_OverlayVersion(const char** name, int* major, int* minor);

// Back to the defaults: the names and room order are freed, the window size
// and flags of the game settings return to 800 x 480 with flags 2. The
// header's first pass starts with it; a new run and the shutdown call it.
void GameHeader_Reset();

// Main-pass handling (after the data generation is set); false when the
// header does not hold its fields, or its last instance or tile id lies
// outside the range the rooms hand out (Files/Code/IdCounters.h).
bool GameHeader_Load(const GameDataChunk& chunk);

// ---- Services of neighbouring subsystems ------------------------------------------------

// Hooks the owners install once they exist; a null hook means the service is
// not there, and the header keeps the value only for its own accessors.
struct GameHeaderServices
{
    // Rooms: the play order (the order stays owned here), the last instance
    // id handed out so far and the last tile id.
    void (*roomSetOrder)(const int32_t* rooms, int32_t count);
    void (*roomSetLastInstanceId)(int32_t id);
    void (*roomSetLastTileId)(int32_t id);
    // Surfaces: the application surface takes the header's window size.
    void (*applicationSurfaceSetSize)(int32_t width, int32_t height);
};
GameHeaderServices& GameHeader_Services();

// interface settled
