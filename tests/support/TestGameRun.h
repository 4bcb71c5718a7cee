// Game data for the test game programs (tests/games/<name>) and one run of
// such a program on it: the object records' event addresses, events bound to
// the game's units, the room parts every test game lays out, and a run under
// a private X server that reads back the log and the PNG files the game
// saved.
#pragma once

#include "support/GameFixture.h"
#include "tests/Files/Graphics/PngReadback.h"
#include "tools/gamedata/GameDataWriter.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Event addresses as the object records store them: the number of event
// types, the types the test games use, and the Draw event's numbers.
constexpr int32_t kTestGameEventTypes = 15;
constexpr int32_t kTestGameCreate = 0;
constexpr int32_t kTestGameStep = 3;
constexpr int32_t kTestGameDraw = 8;
constexpr int32_t kTestGameDrawNumber = 0;
constexpr int32_t kTestGameDrawGUIEnd = 75;

// An event of number `number` run by the game's unit "vls_Object_<unit>".
GameDataObjectEvent TestGame_On(int32_t number, const char* unit);
// An object with that name and room for every event type.
GameDataObject TestGame_Object(const char* name);
// A texture page entry cut at (x, y), drawn and framed at its own size.
GameDataTexturePageEntry TestGame_PageEntry(const char* name, int16_t x, int16_t y, int16_t width, int16_t height);
GameDataRoomInstance TestGame_Placement(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0);
GameDataRoomLayer TestGame_Layer(const char* name, int32_t id, int32_t type, int32_t depth);
// A room of that size holding one instance (id 100001) of object 0 at
// (0, 0) on an instance layer "Instances" at depth 0.
GameDataRoom TestGame_OneInstanceRoom(const char* name, int32_t width, int32_t height);
// A pixel word as eight hex digits, for messages that show both words.
std::string TestGame_Hex(uint32_t word);

// A header of that window size and room order whose last instance id
// (100100) lies above every placement a test game makes.
GameDataHeader TestGame_Header(int32_t windowWidth, int32_t windowHeight, std::vector<int32_t> roomOrder);
// A writer holding `header`, `options` and the game's compiled units (in
// table order) with a code entry for each and no variables: what every test
// game's image starts with.
CGameDataWriter TestGame_Writer(const GameDataHeader& header, const std::vector<std::string>& units,
                                const GameDataOptions& options = GameDataOptions{});

struct TestGameRunSetup
{
    std::vector<std::string> arguments;                         // before "-debugoutput"
    std::chrono::milliseconds limit = std::chrono::seconds(90); // the child is killed after it
    std::vector<std::pair<std::string, std::string>> files;     // more files: path under the game's directory, bytes
    std::vector<std::string> savedPngs;                         // save-area PNG files read back after the run
    std::vector<std::string> savedFiles;                        // save-area files read back whole after the run
};

struct TestGameRun
{
    GameRunResult result;
    std::map<std::string, PngPicture> saved; // by file name; not ok when the game did not save it
    std::map<std::string, std::string> savedFiles; // by file name; "" when the game did not save it

    // Whether the standard output holds the whole line.
    bool Logged(const std::string& line) const;
    const PngPicture& Saved(const std::string& name) const;
};

// Runs tests/games/<game> once on the game data `image`. A program that could
// not be copied, or data that could not be written, leaves the result not
// started with the reason in its error.
TestGameRun TestGame_Run(const std::string& game, const std::vector<uint8_t>& image, const TestGameRunSetup& setup);

// The save area's directory under the game's directory, for files a run
// starts with (TestGameRunSetup::files).
constexpr const char* kTestGameSaveArea = "home/.config/game.unx/";

// The run started, ended by itself with `exitStatus` and the sanitizers
// reported nothing of the project's own.
void TestGame_ExpectEndedCleanly(const GameRunResult& result, int exitStatus = 0);
