// The two passes over the game data's chunks: the first pass (strings,
// variables, code and the header, before the window exists) and the main
// pass, which hands every chunk to the loader of the subsystem that owns it.
#include <cstring>
#include <iterator>

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/Shader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Tags/Tags.h"
#include "Files/TimeLine/SequenceLoad.h"
#include "Files/TimeLine/TimeLine.h"

namespace
{

// Loads a game image by walking its chunks with a callback that picks the work by tag: a short
// chain of comparisons in the first pass, kChunkTable in the main pass. Both passes publish the
// image in g_GameDataImage first, because loaders such as LoadScripts turn a chunk's offset into
// an address through it. The main pass also resets the resource tables, binds compiled code before
// and after its walk and verifies the byte code once all of that succeeded. The reset hooks kept
// here have to be set before LoadGameData, since a null hook is silently skipped.
GameDataTableServices s_GameDataTableServices = {};

} // namespace

void GameData_SetTableServices(const GameDataTableServices* services)
{
    s_GameDataTableServices = services != nullptr ? *services : GameDataTableServices{};
}

const GameDataTableServices& GameData_TableServices()
{
    return s_GameDataTableServices;
}

namespace
{

// Chunk lengths in megabytes for the progress line.
constexpr float kBytesToMegabytes = 1.0f / (1024.0f * 1024.0f);

// What DispatchChunk does with a tag it knows. Only Load uses the row's loader, so rows with
// another action leave it null.
enum class ChunkAction : uint8_t
{
    Load,      // call the loader
    Ignore,    // accepted, nothing to do
    NotBuilt,  // its owner does not exist yet: logged and skipped
    NineSlice, // only a message
};

struct ChunkRow
{
    // Compared with strcmp, so it must match the chunk's tag exactly, including case.
    const char* tag;
    ChunkAction action;
    // Must not be null in a Load row: DispatchChunk calls it without a check.
    GameDataChunkLoader loader;
    bool audioOnly; // skipped when audio is off
};

// Adapts Script_Load to the loader signature: the chunk's file offset becomes an address, and the
// image's base and size go along with it. Without an image this fails the load, whereas LoadTags
// accepts that case.
bool LoadScripts(const GameDataChunk& chunk)
{
    if (g_GameDataImage.base == nullptr)
        return false;
    const uint8_t* data = g_GameDataImage.base + chunk.dataOffset;
    return Script_Load(data, static_cast<int32_t>(chunk.length), g_GameDataImage.base, g_GameDataImage.size);
}

// A TAGS chunk that is unreadable leaves the tag store empty (the loader
// says why on the console); the game runs on without tags.
bool LoadTags(const GameDataChunk& chunk)
{
    if (g_GameDataImage.base != nullptr)
        Tags_Load(g_GameDataImage.base + chunk.dataOffset, chunk.length, g_GameDataImage.base, g_GameDataImage.size);
    // True whatever happened above, so a TAGS chunk cannot make the main pass fail.
    return true;
}

// Only remembers where the entries are; they are patched while TXTR loads, once the texture ids
// exist. TPAG therefore has to come before TXTR in the walk, or PatchEntries finds nothing to
// patch.
bool RememberTexturePages(const GameDataChunk& chunk)
{
    GameData_RememberTexturePageEntries(chunk);
    return true;
}

// Every tag the main pass knows, with what it does. A later subsystem turns
// its NotBuilt rows into Load rows with its loader.
constexpr ChunkRow kChunkTable[] = {
    {"GEN8", ChunkAction::Load, GameHeader_LoadGen8, false},
    {"GEN7", ChunkAction::Load, GameHeader_LoadGen7, false},
    {"GENL", ChunkAction::Load, GameHeader_LoadGen7, false},
    {"OPTN", ChunkAction::Load, Options_Load, false},
    {"LANG", ChunkAction::Load, Language_Load, false},
    {"EXTN", ChunkAction::Load, Extension_Load, false},
    {"SOND", ChunkAction::Load, Audio_LoadChunk, false},
    {"AGRP", ChunkAction::Load, AudioGroup_LoadChunk, true},
    {"AUDO", ChunkAction::Load, Audio_WAVsChunk, false},
    {"SPRT", ChunkAction::Load, Sprite_LoadAll, false},
    {"BGND", ChunkAction::Load, Background_LoadAll, false},
    {"FONT", ChunkAction::Load, Font_LoadAll, false},
    {"TAGS", ChunkAction::Load, LoadTags, false},
    {"PATH", ChunkAction::Load, Path_Load, false},
    {"SCPT", ChunkAction::Load, LoadScripts, false},
    {"GLOB", ChunkAction::Load, GlobalInit_Load, false},
    {"VLEN", ChunkAction::Load, GameEnd_Load, false},
    {"CODE", ChunkAction::Load, Code_Load, false},
    {"FUNC", ChunkAction::Load, Function_LoadReferences, false},
    {"STRG", ChunkAction::Ignore, nullptr, false},
    {"VARI", ChunkAction::Ignore, nullptr, false},
    {"OBJT", ChunkAction::Load, Object_Load, false},
    {"ROOM", ChunkAction::Load, Room_LoadAll, false},
    {"TMLN", ChunkAction::Load, TimeLine_Load, false},
    {"SEQN", ChunkAction::Load, Sequence_Load, false},
    {"ACRV", ChunkAction::Load, AnimCurve_Load, false},
    {"SHDR", ChunkAction::Load, Shader_Load, false},
    {"FEDS", ChunkAction::Load, EffectsManager_LoadChunk, false},
    {"EMBI", ChunkAction::Load, EmbeddedImages_LoadChunk, false},
    {"TGIN", ChunkAction::Load, TextureGroups_LoadChunk, false},
    {"TPAG", ChunkAction::Load, RememberTexturePages, false},
    {"TXTR", ChunkAction::Load, GameData_LoadTextures, false},
    {"DAFL", ChunkAction::Ignore, nullptr, false},
    {"PSPS", ChunkAction::Ignore, nullptr, false},
    {"STAT", ChunkAction::Ignore, nullptr, false},
    {"RASP", ChunkAction::Ignore, nullptr, false},
    {"HELP", ChunkAction::Ignore, nullptr, false},
    {"NINE", ChunkAction::NineSlice, nullptr, false},
};

// Linear search in which the first match wins, so a second row with the same tag would not be
// reached. Null means the tag is unknown, which DispatchChunk treats as a failure.
const ChunkRow* FindRow(const char* tag)
{
    for (const ChunkRow& row : kChunkTable)
        if (strcmp(row.tag, tag) == 0)
            return &row;
    return nullptr;
}

// Packs the four tag characters into one number for the log, first character lowest: "ABCD" gives
// 0x44434241, printed as 1145258561.
int32_t TagValue(const GameDataChunk& chunk)
{
    // Unsigned bytes keep a character of 0x80 or above from being sign-extended over the higher
    // bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.tag);
    return static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                                (uint32_t(bytes[3]) << 24));
}

// Callback of the main walk. It answers false for an unknown tag or when a loader fails; a chunk
// that is ignored or skipped counts as success.
bool DispatchChunk(const GameDataChunk& chunk, void*)
{
    // A chunk of 1572864 bytes shows as 1.50MB, since 1572864 / 1048576 is 1.5.
    g_pStartupConsole->Output("Process Chunk: %s   %d  (%4.2fMB)\n", chunk.tag, static_cast<int>(chunk.length),
                              static_cast<double>(static_cast<float>(chunk.length) * kBytesToMegabytes));
    const ChunkRow* row = FindRow(chunk.tag);
    if (row == nullptr)
    {
        g_pConsole->Output("unknown Chunk %s:%d\n", chunk.tag, TagValue(chunk));
        return false;
    }
    // Only the AGRP row is marked audioOnly; SOND and AUDO still go to their loaders when audio is
    // off.
    if (row->audioOnly && !g_RunnerOptions.audioOn)
        return true;
    switch (row->action)
    {
    case ChunkAction::Load:
        return row->loader(chunk);
    case ChunkAction::Ignore:
        return true;
    case ChunkAction::NotBuilt:
        g_pConsole->Output("chunk %s is not supported yet\n", chunk.tag);
        return true;
    case ChunkAction::NineSlice:
        g_pStartupConsole->Output("Nine-slice resource type not handled yet\n");
        return true;
    }
    // Reached only if the action holds a value outside the enum, as every case above returns.
    return true;
}

// The first pass's loaders write their own progress lines.
bool FirstPassChunk(const GameDataChunk& chunk, void*)
{
    // STRG and VARI are loaded in this pass alone; kChunkTable lists them as Ignore so that the
    // main walk accepts them without loading them twice.
    if (strcmp(chunk.tag, "STRG") == 0)
        return Strings_FirstPass(chunk);
    if (strcmp(chunk.tag, "VARI") == 0)
        return VARI_Load(chunk);
    if (strcmp(chunk.tag, "CODE") == 0)
        return Code_FirstPass(chunk);
    // All three header tags share one loader here, while the main pass gives GEN8 a different
    // loader from GEN7 and GENL.
    if (strcmp(chunk.tag, "GEN8") == 0 || strcmp(chunk.tag, "GEN7") == 0 || strcmp(chunk.tag, "GENL") == 0)
        return GameHeader_FirstPass(chunk);
    // Other tags pass without a look; a tag nobody knows is rejected later, by DispatchChunk.
    return true;
}

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// Has to run before the main walk, never during or after it, because it would throw away what the
// loaders had already stored.
void ResetResourceTables()
{
    Call(s_GameDataTableServices.resetSprites);
    Call(s_GameDataTableServices.resetBackgrounds);
    Call(s_GameDataTableServices.resetPaths);
    Script_Init();
    Call(s_GameDataTableServices.resetFonts);
    Call(s_GameDataTableServices.resetTimelines);
    Call(s_GameDataTableServices.resetObjects);
    Call(s_GameDataTableServices.resetRooms);
    Tags_Reset();
    // Defaults go in before the walk, so they cannot overwrite what an OPTN chunk sets.
    Options_SetDefaults();
    // Besides the page ids this drops the remembered TPAG chunk, the embedded images, the texture
    // groups and the entry handles, which point into the image.
    GameData_FreeTextures();
    // The main walk has not reached a header chunk yet, so this answer rests on what was set
    // earlier, as by the first pass.
    if (GameData_IsMajorVersion2())
        Call(s_GameDataTableServices.startCamerasAndLayers);
}

} // namespace

bool GameData_FirstPass(uint8_t* image, uint32_t size)
{
    g_GameDataImage.base = image;
    // A null image is recorded with size 0 whatever size was passed, so the two fields stay
    // consistent.
    g_GameDataImage.size = image != nullptr ? size : 0;
    if (!GameData_CheckContainer(image, size, GameData_FileName()))
        return false;
    return GameData_WalkChunks(image, size, FirstPassChunk, nullptr);
}

// Runs the main pass over the image that GameData_FirstPass published, so that pass has to come
// first.
bool LoadGameData_Entry()
{
    g_pStartupConsole->Output("LoadGameData()\n");
    return LoadGameData(g_GameDataImage.base, g_GameDataImage.size);
}

bool LoadGameData(uint8_t* image, uint32_t size)
{
    g_pStartupConsole->Output("initialise everything!\n");
    g_GameDataImage.base = image;
    g_GameDataImage.size = image != nullptr ? size : 0;
    ResetResourceTables();
    // Stops before any chunk is dispatched; the binding after the walk is then not attempted
    // either.
    if (!CompiledCode_BindBeforeWalk())
        return false;
    // The walk starts only if the container check passed.
    bool result = GameData_CheckContainer(image, size, GameData_FileName()) &&
                  GameData_WalkChunks(image, size, DispatchChunk, nullptr);
    // Runs even when the walk failed, and can only turn the result to false, never back to true.
    if (!CompiledCode_BindAfterWalk())
        result = false;
    // Every id is patched now, and nothing has run: byte code is checked
    // before any of it can.
    if (result)
        VM_VerifyLoadedCode();
    return result;
}

// Together with GameData_ChunkTag this lets a caller list every tag of the main pass, ignored ones
// included.
int32_t GameData_ChunkTagCount()
{
    return static_cast<int32_t>(std::size(kChunkTable));
}

const char* GameData_ChunkTag(int32_t index)
{
    return index >= 0 && index < GameData_ChunkTagCount() ? kChunkTable[index].tag : nullptr;
}
