// Keyboard and mouse events in a whole run: the input_events test program
// under a private X server, fed one frame of input per step from a
// "-playback" file. Its room has no views and the window is the room's size,
// so window points are room points. The log shows which events the input
// raised; the checks use the order of the lines and how often each appears,
// never a step number or a time.
#include "support/GameFixture.h"
#include "support/SanitizerReports.h"
#include "tools/gamedata/GameDataWriter.h"

#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// An upper bound only: the run takes a few seconds.
constexpr auto kRunLimit = 90s;
constexpr int32_t kRoomWidth = 320;
constexpr int32_t kRoomHeight = 240;

// The values are positions in the vector Objects() builds and in the placements' object field.
// KeysFirst must stay below KeysSecond, because the key test expects the lower index to get its
// press first.
enum GameObject : int32_t
{
    kObjButton,
    kObjKeysFirst,
    kObjKeysSecond,
    kObjCounter,
    kGameObjectCount
};

// Each object gets this many event lists, so it must exceed the highest event type used below,
// which is 10.
constexpr int32_t kEventTypes = 15;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kStepBegin = 1;
// Sub-event numbers inside the mouse type. The plain left events need the pointer on the instance,
// while the global release at 56 comes wherever the pointer is.
constexpr int32_t kMouseLeftPressed = 4;
constexpr int32_t kMouseLeftReleased = 7;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseGlobLeftReleased = 56;
// Serves both as the sub-event number of the key events and as the index into the frame's key
// arrays, so the two always agree.
constexpr int32_t kKeyA = 65;

// The button's sprite: a 20 x 20 box at (100, 100).
constexpr int32_t kButtonX = 100;
constexpr int32_t kButtonY = 100;
constexpr int32_t kButtonSize = 20;
// 100 + 20 / 2 = 110, the middle of the button. One number serves for x and y only because the
// button's two coordinates are equal.
constexpr int32_t kInside = kButtonX + kButtonSize / 2;
// Past the button's last pixel at 119 on both axes, yet still inside the 320 x 240 room.
constexpr int32_t kOutside = 200;

// Each name must equal the prefix "vls_Object_" plus the text given to On(), since events refer to
// their code by name.
const std::vector<std::string> kUnits = {
    "vls_Object_Button_LeftPressed", "vls_Object_Button_LeftReleased", "vls_Object_Button_GlobLeftReleased",
    "vls_Object_Button_Enter",       "vls_Object_Button_Leave",        "vls_Object_KeysFirst_Keyboard",
    "vls_Object_KeysFirst_Press",    "vls_Object_KeysFirst_Release",   "vls_Object_KeysSecond_Press",
    "vls_Object_Counter_BeginStep",
};

GameDataObjectEvent On(int32_t number, const char* unit)
{
    return GameDataObjectEvent{number, GameDataCodeRef::Unit(std::string("vls_Object_") + unit)};
}

// A bare object whose event lists already exist but are empty, so a caller can assign events[type]
// directly without resizing first.
GameDataObject Object(const char* name)
{
    GameDataObject object;
    object.name = std::string(name);
    object.visible = false; // nothing to draw
    object.events.resize(kEventTypes);
    return object;
}

GameDataObjects Objects()
{
    GameDataObjects objects(kGameObjectCount);
    GameDataObject button = Object("obj_button");
    // Index of the only sprite that Sprites() returns.
    button.sprite = 0;
    // A solid instance's box is computed at its first test; this one needs
    // no spatial index to have it.
    button.solid = true;
    button.events[kEventMouse] = {On(kMouseLeftPressed, "Button_LeftPressed"),
                                  On(kMouseLeftReleased, "Button_LeftReleased"),
                                  On(kMouseGlobLeftReleased, "Button_GlobLeftReleased"),
                                  On(kMouseEnter, "Button_Enter"), On(kMouseLeave, "Button_Leave")};
    objects[kObjButton] = button;

    // Listens to all three key events, so the same key can be followed from press through hold to
    // release.
    GameDataObject first = Object("obj_keys_first");
    first.events[kEventKeyboard] = {On(kKeyA, "KeysFirst_Keyboard")};
    first.events[kEventKeyPress] = {On(kKeyA, "KeysFirst_Press")};
    first.events[kEventKeyRelease] = {On(kKeyA, "KeysFirst_Release")};
    objects[kObjKeysFirst] = first;

    // The press alone is enough here: this object exists to show which of two objects hears the
    // same press first.
    GameDataObject second = Object("obj_keys_second");
    second.events[kEventKeyPress] = {On(kKeyA, "KeysSecond_Press")};
    objects[kObjKeysSecond] = second;

    GameDataObject counter = Object("obj_counter");
    counter.events[kEventStep] = {On(kStepBegin, "Counter_BeginStep")};
    objects[kObjCounter] = counter;
    return objects;
}

GameDataSprites Sprites()
{
    GameDataSprite sprite;
    sprite.name = std::string("spr_button");
    sprite.width = kButtonSize;
    sprite.height = kButtonSize;
    // The box edges name the last pixel inside, so a size of 20 gives 19, and the button placed at
    // 100 covers 100 to 119.
    sprite.bboxRight = kButtonSize - 1;
    sprite.bboxBottom = kButtonSize - 1;
    sprite.bboxMode = 2; // manual: the whole square
    sprite.frames = {""};
    return {sprite};
}

GameDataRoomInstance Placement(int32_t object, int32_t id, int32_t x, int32_t y)
{
    GameDataRoomInstance placement;
    placement.object = object;
    placement.id = id;
    placement.x = x;
    placement.y = y;
    return placement;
}

// One instance layer holding every placement in order. The second key
// object's instance comes first: the event order must not follow it.
GameDataRoom Room()
{
    GameDataRoom room;
    room.name = std::string("rm_input");
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.instances = {Placement(kObjCounter, 100001, 0, 0), Placement(kObjKeysSecond, 100002, 0, 0),
                      Placement(kObjKeysFirst, 100003, 0, 0), Placement(kObjButton, 100004, kButtonX, kButtonY)};
    GameDataRoomLayer layer;
    layer.name = std::string("Instances");
    layer.id = 1;
    layer.type = kGameDataLayerInstances;
    // The layer names its instances by id, so the ids are taken from the placements themselves and
    // the two lists cannot drift apart.
    for (const GameDataRoomInstance& placement : room.instances)
        layer.instances.push_back(placement.id);
    room.layers = {layer};
    return room;
}

std::vector<uint8_t> GameImage()
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.windowWidth = kRoomWidth;
    header.windowHeight = kRoomHeight;
    header.gameSpeed = 0.0f; // unpaced: the run counts steps
    // Kept above the placed ids, 100001 to 100004, so that they all fall within the range already
    // handed out.
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    writer.SetCodeUnits(kUnits);
    writer.SetVariables(GameDataVariables::Compiled(0, 0));
    writer.SetCodeFromUnits();
    writer.SetSprites(Sprites());
    writer.SetObjects(Objects());
    writer.SetRooms({Room()});
    return writer.Build();
}

// ---- Input frames --------------------------------------------------------------------------

struct Frame
{
    // The default position lies off the button, so frames that only set key states never touch it.
    int32_t x = 10;
    int32_t y = 10;
    // Down is the state during the frame; pressed and released mark the change. None is derived
    // from another, so a test has to spell out a consistent sequence itself.
    bool leftDown = false, leftPressed = false, leftReleased = false;
    bool keyDown = false, keyPressed = false, keyReleased = false;
};

// Encodes the frames back to back as records of one fixed size, in step order, with no header or
// separator between them.
std::string PlaybackFile(const std::vector<Frame>& frames)
{
    std::string bytes;
    for (const Frame& f : frames)
    {
        FrameInput input = {};
        // The position is stored twice, for the first mouse device and in the frame's general
        // pointer fields, and both must agree.
        input.mouse[0].x = input.mouseX = f.x;
        input.mouse[0].y = input.mouseY = f.y;
        input.mouse[0].down[0] = f.leftDown;
        input.mouse[0].pressed[0] = f.leftPressed;
        input.mouse[0].released[0] = f.leftReleased;
        input.keyDown[kKeyA] = f.keyDown;
        input.keyPressed[kKeyA] = f.keyPressed;
        input.keyReleased[kKeyA] = f.keyReleased;
        uint8_t encoded[kInputFileFrameSize];
        InputFile_EncodeFrame(input, encoded);
        // The length is passed explicitly because an encoded record can hold zero bytes, which
        // would end a plain C string early.
        bytes.append(reinterpret_cast<const char*>(encoded), sizeof encoded);
    }
    return bytes;
}

Frame At(int32_t x, int32_t y)
{
    Frame frame;
    frame.x = x;
    frame.y = y;
    return frame;
}

Frame Left(int32_t x, int32_t y, bool down, bool pressed, bool released)
{
    Frame frame = At(x, y);
    frame.leftDown = down;
    frame.leftPressed = pressed;
    frame.leftReleased = released;
    return frame;
}

Frame KeyA(bool down, bool pressed, bool released)
{
    Frame frame;
    frame.keyDown = down;
    frame.keyPressed = pressed;
    frame.keyReleased = released;
    return frame;
}

// ---- Log checks --------------------------------------------------------------------------

std::string FirstMissingInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    // Search position, moved past each match. A line listed twice therefore needs two separate
    // occurrences, as with the two global releases in the click test.
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found + line.size();
    }
    // Empty means every line was found. Otherwise the missing line itself is returned, so a failed
    // comparison prints it.
    return "";
}

// Counts matches that do not overlap. The text sought must not be empty, or the search would never
// advance. Callers include the newline so that a longer line with the same start does not count.
size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}

// The part of the log from `from` up to `to` (both searched after `after`).
std::string Between(const std::string& text, const std::string& from, const std::string& to, size_t after = 0)
{
    const size_t start = text.find(from, after);
    if (start == std::string::npos)
        return "";
    // Without a closing marker the part runs to the end of the log. The opening marker is included
    // in the result, the closing one is not.
    const size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class InputEventsGame : public ::testing::Test
{
  protected:
    GameRunResult Run(const std::vector<Frame>& frames)
    {
        const std::string program = std::string(ZK_TEST_GAMES_DIR) + "/input_events";
        // EXPECT is used throughout, because the ASSERT macros return without a value and cannot
        // stand in a function that returns a result.
        EXPECT_TRUE(m_game.Create(program)) << m_game.Error();
        EXPECT_TRUE(m_game.WriteGameData(GameImage()));
        EXPECT_TRUE(m_game.WriteFile("input.rec", PlaybackFile(frames)));
        const std::string playback = (m_game.Directory() / "input.rec").string();
        // The data and the playback file have to be in the directory before this call, since the
        // game reads them while it runs.
        GameRunResult result = m_game.Run({"-playback", playback}, kRunLimit);
        EXPECT_TRUE(result.started) << result.error;
        EXPECT_TRUE(result.exited) << "the game did not end by itself\n" << result.output;
        EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
        EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
        return result;
    }

    // GoogleTest builds a new fixture for each test, so each one gets its own directory object.
    TestGameDirectory m_game;
};

TEST_F(InputEventsGame, ClicksRaiseButtonEventsOnlyInsideAndGlobalReleaseAlways)
{
    const GameRunResult result = Run({
        At(10, 10), // outside: nothing, not even Mouse Leave
        At(10, 10),
        At(kInside, kInside),                       // comes over the button
        Left(kInside, kInside, true, true, false),  // pressed inside
        Left(kInside, kInside, true, false, false), // held
        Left(kInside, kInside, false, false, true), // released inside
        At(kOutside, kOutside),                     // leaves
        Left(kOutside, kOutside, true, true, false),
        Left(kOutside, kOutside, false, false, true), // released outside
        At(kOutside, kOutside),
    });
    const std::string& log = result.output;
    // The release inside raises the button's own event before the global one. The last global
    // release follows Mouse Leave and comes from the click outside.
    EXPECT_EQ(FirstMissingInOrder(log, {"button: Mouse Enter\n", "button: Left Pressed\n", "button: Left Released\n",
                                        "button: Glob Left Released\n", "button: Mouse Leave\n",
                                        "button: Glob Left Released\n"}),
              "")
        << log;
    // The pointer stays on the button for four frames, but only the first of them counts as
    // entering.
    EXPECT_EQ(CountOf(log, "button: Mouse Enter\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "button: Mouse Leave\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "button: Left Pressed\n"), 1u) << "a press outside reached the button\n" << log;
    EXPECT_EQ(CountOf(log, "button: Left Released\n"), 1u) << "a release outside reached the button\n" << log;
    // One for the release inside and one for the release at (200, 200).
    EXPECT_EQ(CountOf(log, "button: Glob Left Released\n"), 2u) << log;
    // Outside at the first test: no Mouse Leave.
    EXPECT_EQ(Between(log, "step 1\n", "step 2\n").find("button:"), std::string::npos) << log;
}

TEST_F(InputEventsGame, HeldKeyPressesOnceAndReachesObjectsByIndex)
{
    const GameRunResult result = Run({
        KeyA(false, false, false),
        KeyA(true, true, false),
        KeyA(true, false, false),
        KeyA(true, false, false),
        KeyA(true, false, false),
        KeyA(false, false, true),
        KeyA(false, false, false),
    });
    const std::string& log = result.output;
    // The first object leads although the second one's instance is placed earlier in the room. The
    // later Keyboard line shows the key still repeating after its press.
    EXPECT_EQ(
        FirstMissingInOrder(log, {"keys first: Keyboard A\n", "keys first: Key press A\n", "keys second: Key press A\n",
                                  "keys first: Keyboard A\n", "keys first: Key release A\n"}),
        "")
        << log;
    EXPECT_EQ(CountOf(log, "keys first: Key press A\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "keys second: Key press A\n"), 1u) << log;
    // The key is down in frames two to five, which makes four. The release frame has it up and
    // adds none.
    EXPECT_EQ(CountOf(log, "keys first: Keyboard A\n"), 4u) << log;
    EXPECT_EQ(CountOf(log, "keys first: Key release A\n"), 1u) << log;
}

} // namespace
