// The whole registry after InitVLSFunctions, name and argument count in id
// order, for data of the older and of the newer major version. Compiled game
// code reaches built-ins by name and byte code by id, so a family that moves,
// a row that changes place or a registrar that changes its rows shows here.
#include <gtest/gtest.h>

#include "tests/Files/Run/BuiltinRegistryLists.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/GameDataChunkAt.h"

#include "Files/Base/Console.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Graphics/CameraBuiltins.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace
{

// Reads a header of that major version, as loading game data does first.
void ReadHeader(uint32_t majorVersion)
{
    GameDataHeader header;
    header.majorVersion = majorVersion;
    CGameDataWriter writer;
    writer.SetHeader(header);
    static std::vector<uint8_t> image;
    image = writer.Build();
    const GameDataImage saved = g_GameDataImage;
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    CapturingConsole quiet;
    tagIConsole* const console = g_pConsole;
    g_pConsole = &quiet;
    const bool read = GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8")));
    g_pConsole = console;
    g_GameDataImage = saved;
    ASSERT_TRUE(read) << quiet.text;
}

// Every family registered from an empty registry, as the runner does.
void RegisterEverything()
{
    CapturingConsole quiet;
    tagIConsole* const startup = g_pStartupConsole;
    tagIConsole* const console = g_pConsole;
    g_pStartupConsole = &quiet;
    g_pConsole = &quiet;
    Builtin_FreeAll();
    Camera_RegisterBuiltins();
    InitVLSFunctions();
    g_pStartupConsole = startup;
    g_pConsole = console;
}

// The first difference, as "id N: name/count" pairs, or empty.
std::string FirstDifference(std::span<const ExpectedBuiltinRow> expected)
{
    const int32_t count = Builtin_Count();
    for (int32_t id = 0; id < count || id < int32_t(expected.size()); ++id)
    {
        BuiltinRecord* entry = nullptr;
        const bool have = Builtin_Get(id, &entry, nullptr, nullptr);
        const bool want = id < int32_t(expected.size());
        if (have && want && std::string(entry->name) == expected[id].name &&
            entry->argumentCount == expected[id].argumentCount)
            continue;
        std::string text = "id " + std::to_string(id) + ": registered ";
        text += have ? std::string(entry->name) + "/" + std::to_string(entry->argumentCount) : "nothing";
        text += ", expected ";
        text += want ? std::string(expected[id].name) + "/" + std::to_string(expected[id].argumentCount) : "nothing";
        return text;
    }
    return "";
}

// The rows data of that major version registers.
std::vector<ExpectedBuiltinRow> RowsOfVersion(uint32_t majorVersion)
{
    std::vector<ExpectedBuiltinRow> rows;
    for (const ExpectedBuiltinRow& row : kExpectedBuiltinRows)
        if (majorVersion >= 2 || !row.newerOnly)
            rows.push_back(row);
    return rows;
}

TEST(BuiltinRegistryList, EveryBuiltinKeepsItsIdNameAndArgumentCount)
{
    for (const uint32_t majorVersion : {1u, 2u})
    {
        SCOPED_TRACE("major version " + std::to_string(majorVersion));
        const std::vector<ExpectedBuiltinRow> rows = RowsOfVersion(majorVersion);
        ReadHeader(majorVersion);
        ASSERT_EQ(GameData_IsMajorVersion2(), majorVersion >= 2);
        RegisterEverything();
        EXPECT_EQ(Builtin_Count(), int32_t(rows.size()));
        EXPECT_EQ(FirstDifference(rows), "");
    }
    ReadHeader(1);
    Builtin_FreeAll();
}

} // namespace
