/*
 * Builds the small records that a test game's data image is made of and runs the game's program on
 * a finished image. The builder functions share no state: each returns a fresh value that the
 * caller may change before giving it to the writer. TestGame_Run puts the image and the extra
 * files in place before the program starts and reads the save area only after the run has
 * returned. A failed setup comes back as an error text in the result, which
 * TestGame_ExpectEndedCleanly prints with its first check.
 */
#include "support/TestGameRun.h"

#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// What a failed check shows of the output.
constexpr size_t kShownOutput = 4000;

} // namespace

GameDataObjectEvent TestGame_On(int32_t number, const char* unit)
{
    return GameDataObjectEvent{number, GameDataCodeRef::Unit(std::string("vls_Object_") + unit)};
}

GameDataObject TestGame_Object(const char* name)
{
    GameDataObject object;
    object.name = std::string(name);
    // Indices 0 to 14 exist from here on, so a test can reach a type such as kTestGameDraw (8)
    // without growing the list first.
    object.events.resize(kTestGameEventTypes);
    return object;
}

GameDataTexturePageEntry TestGame_PageEntry(const char* name, int16_t x, int16_t y, int16_t width, int16_t height)
{
    GameDataTexturePageEntry entry;
    entry.name = name;
    entry.x = x;
    entry.y = y;
    entry.width = entry.drawnWidth = entry.frameWidth = width;
    entry.height = entry.drawnHeight = entry.frameHeight = height;
    return entry;
}

GameDataRoomInstance TestGame_Placement(int32_t object, int32_t id, int32_t x, int32_t y)
{
    GameDataRoomInstance placement;
    placement.object = object;
    placement.id = id;
    placement.x = x;
    placement.y = y;
    return placement;
}

GameDataRoomLayer TestGame_Layer(const char* name, int32_t id, int32_t type, int32_t depth)
{
    GameDataRoomLayer layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

GameDataRoom TestGame_OneInstanceRoom(const char* name, int32_t width, int32_t height)
{
    constexpr int32_t kInstanceId = 100001;
    GameDataRoom room;
    room.name = std::string(name);
    room.width = width;
    room.height = height;
    room.instances = {TestGame_Placement(0, kInstanceId)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    // The layer names its instance by id, so this must be the same id as the placement above.
    instances.instances = {kInstanceId};
    room.layers = {instances};
    return room;
}

std::string TestGame_Hex(uint32_t word)
{
    // Eight digits and the terminator fit with room to spare. Short values are padded: 0xff
    // becomes "000000ff".
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", word);
    return text;
}

GameDataHeader TestGame_Header(int32_t windowWidth, int32_t windowHeight, std::vector<int32_t> roomOrder)
{
    constexpr uint32_t kLastInstanceId = 100100;
    GameDataHeader header;
    header.windowWidth = windowWidth;
    header.windowHeight = windowHeight;
    header.lastInstanceId = kLastInstanceId;
    header.roomOrder = std::move(roomOrder);
    return header;
}

CGameDataWriter TestGame_Writer(const GameDataHeader& header, const std::vector<std::string>& units,
                                const GameDataOptions& options)
{
    CGameDataWriter writer;
    writer.SetHeader(header);
    writer.SetOptions(options);
    writer.SetCodeUnits(units);
    writer.SetVariables(GameDataVariables::Compiled(0, 0));
    writer.SetCodeFromUnits();
    return writer;
}

bool TestGameRun::Logged(const std::string& line) const
{
    // The added newline fixes where the match ends, so asking for "score 1" does not find "score
    // 10".
    return result.output.find(line + "\n") != std::string::npos;
}

const PngPicture& TestGameRun::Saved(const std::string& name) const
{
    // Static, because the function returns a reference that has to outlive the call. A name that
    // was never asked for in savedPngs gets this picture too.
    static const PngPicture kNone;
    const auto found = saved.find(name);
    return found != saved.end() ? found->second : kNone;
}

TestGameRun TestGame_Run(const std::string& game, const std::vector<uint8_t>& image, const TestGameRunSetup& setup)
{
    TestGameRun run;
    TestGameDirectory directory;
    if (!directory.Create(std::string(ZK_TEST_GAMES_DIR) + "/" + game))
    {
        run.result.error = directory.Error();
        return run;
    }
    bool written = directory.WriteGameData(image);
    // WriteFile stands before the && so that it runs for each file even after an earlier write
    // failed, while one failure still keeps `written` false.
    for (const auto& [path, bytes] : setup.files)
        written = directory.WriteFile(path, bytes) && written;
    if (!written)
    {
        run.result.error = "could not write the game's files in " + directory.Directory().string();
        return run;
    }
    run.result = directory.Run(setup.arguments, setup.limit);
    const std::filesystem::path saves = directory.Directory() / kTestGameSaveArea;
    // Read whatever the outcome of the run, so each requested name has an entry even when the
    // program failed or was killed.
    for (const std::string& name : setup.savedPngs)
        run.saved[name] = ReadPngFile((saves / name).string());
    for (const std::string& name : setup.savedFiles)
        run.savedFiles[name] = GameFixture_ReadFile(saves / name);
    return run;
}

void TestGame_ExpectEndedCleanly(const GameRunResult& result, int exitStatus)
{
    // These are EXPECT checks, so a run that goes wrong in several ways reports them all at once.
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_TRUE(result.exited) << "the game did not end by itself\n" << result.output.substr(0, kShownOutput);
    EXPECT_EQ(result.exitStatus, exitStatus) << result.output.substr(0, kShownOutput) << result.errors;
    EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
}
