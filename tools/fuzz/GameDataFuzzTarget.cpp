// Fuzz target of the game-data loader: both passes over an arbitrary image,
// as start-up runs them, then everything the load made is released the way
// shutdown releases it, so that each input starts from nothing. Built with
// libFuzzer by scripts/fuzz, and as a plain program (GameDataFuzzReplay.cpp)
// that replays the seed corpus in the tests.
#include <cstdint>
#include <cstring>

#include "Files/Animation/SkeletonServices.h"
#include "Files/Background/Background.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Path/Path.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/Shader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Tags/Tags.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceSprite.h"
#include "Files/TimeLine/TimeLine.h"

namespace
{

// Any texture page "uploads" as texture 1, so the page-entry patching runs.
constexpr int32_t kFuzzTextureId = 1;

int32_t CreateTexture(const uint8_t*, uint32_t, uint32_t)
{
    return kFuzzTextureId;
}

// The resource tables, first: their records point into the image (names,
// layer names, placements), so they go while it is still the image.
void ReleaseResources()
{
    Room_FreeAll();
    RoomLayers_FreePools();
    ObjectEventLists_Free();
    Object_FreeAll();
    Sprite_Init();
    Background_Clear();
    Font_Reset();
    Path_FreeAll();
    TimeLine_FreeAll();
    Sequences_FreeAll();
    Tags_Free();
    Shader_FreeAll();
    EffectsManager_FreeTypes();
    EmbeddedImages_Free();
    TextureGroups_Free();
    Audio_ResetForTest();
    GameData_FreeTextures();
    Extension_Init();
}

// Then the code, the header, options and languages, the variables and the
// global object the binding made.
void ReleaseTables()
{
    ReleaseResources();
    Script_Free();
    Script_SetGlobalInitCodes(nullptr, 0);
    GameDataCode_Free();
    GameHeader_Reset();
    Options_Free();
    Language_Free();
    Builtin_FreeAll();
    Variable_FreeTables();
    // The plain-struct prototype goes with the roots: the next input makes
    // its own (kept, it would point at the object the collection frees).
    Object_ReleasePlainStructPrototype();
    GC_ReleaseGlobalRoots();
    GC_CollectAndDispose();
    FrameTimer_Init(&g_GameTimer, 0);
    g_GameDataImage = {nullptr, 0};
}

// Both passes, with runtime errors suppressed. A runtime error a loader
// raises for bad data (an effect description that is no JSON, a number
// property that is no number) ends a real start-up with its report; unwinding
// from it here would leave the record being built unfreed. Suppressed, it
// only sets the raised flag and the loader goes on with its fallback, so the
// loaders' handling of their own errors is fuzzed too. Any exception that is
// thrown all the same ends the load.
void Load(uint8_t* image, uint32_t size)
{
    Error_SetSuppressed(true);
    Error_SetRaised(false);
    try
    {
        if (GameData_FirstPass(image, size))
            LoadGameData(image, size);
    }
    catch (const ZkVLSException&)
    {
    }
    Error_SetSuppressed(false);
    Error_SetRaised(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    g_RunnerOptions.audioOn = true;
    GameDataTextureServices textures = GameData_TextureServices();
    textures.createTexture = CreateTexture;
    GameData_SetTextureServices(&textures);
    // Sprites' own sequences and skeletons are loaded (and freed with their
    // sprites) too.
    SpriteServices sprites = {};
    sprites.loadSequence = Sequence_LoadForSprite;
    sprites.freeSequence = Sequence_FreeForSprite;
    sprites.loadSkeleton = Skeleton_LoadSpriteBody;
    sprites.freeSkeleton = Skeleton_FreeResource;
    Sprite_SetServices(&sprites);
    GameHeader_Reset();
    Variable_InitTables(0, 0);
    // An exact-size copy: the loaders patch the image, and a read one byte
    // past it is a reported overflow.
    auto* image = new uint8_t[size == 0 ? 1 : size];
    if (size != 0)
        memcpy(image, data, size);
    Load(image, uint32_t(size));
    ReleaseTables();
    delete[] image;
    return 0;
}
