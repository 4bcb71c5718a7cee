// Fuzz target of the game-data loader: both passes over an arbitrary image,
// as start-up runs them, with the tables released after each input the way a
// restart releases them. Built with libFuzzer by scripts/fuzz, and as a plain
// program (GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
#include <cstdint>
#include <cstring>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

// Any texture page "uploads" as texture 1, so the page-entry patching runs.
constexpr int32_t kFuzzTextureId = 1;

int32_t CreateTexture(const uint8_t*, uint32_t, uint32_t)
{
    return kFuzzTextureId;
}

void ReleaseTables()
{
    GameData_FreeTextures();
    GameDataCode_Free();
    GameHeader_Reset();
    Options_Free();
    Language_Free();
    Script_Init();
    Builtin_FreeAll();
    Variable_FreeTables();
    FrameTimer_Init(&g_GameTimer, 0);
    g_GameDataImage = {nullptr, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    g_RunnerOptions.audioOn = true;
    g_GameDataTextureServices.createTexture = CreateTexture;
    GameHeader_Reset();
    Variable_InitTables(0, 0);
    // An exact-size copy: the loaders patch the image, and a read one byte
    // past it is a reported overflow.
    auto* image = new uint8_t[size == 0 ? 1 : size];
    if (size != 0)
        memcpy(image, data, size);
    if (GameData_FirstPass(image, uint32_t(size)))
        LoadGameData(image, uint32_t(size));
    ReleaseTables();
    delete[] image;
    return 0;
}
