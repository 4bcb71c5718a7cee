// The gamepad built-ins, called by name through the registry: registration
// (with the mappings it loads), control codes with and without a mapping, the
// mapping and GUID queries, the settings' range errors and the options.
// Pads come from a replayed recording under the real device layer.
#include "Files/IO/GamepadMapping.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/Linux/GamepadSourceReplay.h"
#include "Platform/MemoryManager.h"

#include "support/FileAreaSandbox.h"
#include "support/RuntimeErrorOf.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/IO/GamepadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using gamebuiltins::GameCall;

namespace
{

// Drives the gamepad built-ins by name against a scripted device source, so no real hardware takes
// part. A test usually prepares mapping files, the environment variable or a plugged recording,
// calls Register to start the devices and poll once, then reads state back through the built-ins.
// Step moves the recording on by one frame and polls again, which is what makes pressed and
// released edges appear. Some tests skip the device and write values straight into a pad to check
// how script constants are translated. The mapping list, the registry, the device source and the
// environment are global, so the fixture clears or restores them around each test.
constexpr const char* kPadPath = "/dev/input/event0";
// The recorded pad's GUID; the database knows it as an "X360 Controller".
constexpr const char* kPadGuid = "030000005e0400008e02000014010000";
// Registration reads this variable, so tests set it before calling Register.
constexpr const char* kEnvironment = "SDL_GAMECONTROLLERCONFIG";

// Script constants.
constexpr double kFace1 = 32769;
constexpr double kFace2 = 32770;
constexpr double kAxisLH = 32785;

// The result of a call: its kind and text or real. Releases the value.
struct Result
{
    uint32_t kind;
    double real;
    std::string text;
};

// Copies what the tests need out of the returned value before dropping its reference, since the
// text belongs to that value. The real stays NaN for a result of another kind, so an equality
// check on it fails instead of matching a stray 0.
Result Call(const char* name, Args&& args)
{
    RValue value = GameCall(name, std::move(args));
    Result result{RValue_Kind(&value), std::nan(""), ""};
    if (result.kind == kRValueReal)
        result.real = value.val;
    if (result.kind == kRValueString)
        result.text = RValue_StringText(&value);
    // Reference kinds carry a count that has to be given back; a real or undefined result has
    // nothing to release.
    if (RValue_IsRefKind(result.kind))
        RValue_DropRef(&value);
    return result;
}

// The kind check is not fatal: a wrong kind is reported with the built-in's name and the caller
// then gets NaN.
double Real(const char* name, Args&& args)
{
    const Result result = Call(name, std::move(args));
    EXPECT_EQ(result.kind, uint32_t(kRValueReal)) << name;
    return result.real;
}

// A result that is not a string comes back as empty text. Where a test expects empty text, as for
// the description of a bad index, the kind check here is what tells the two apart.
std::string Text(const char* name, Args&& args)
{
    const Result result = Call(name, std::move(args));
    EXPECT_EQ(result.kind, uint32_t(kRValueString)) << name;
    return result.text;
}

// The written text is a fresh allocation from the memory manager, so it is copied and then handed
// back through ZK_FREE rather than free or delete.
std::string WrittenForm(const GamepadMapping* mapping)
{
    char* text = GamepadMapping_ToText(mapping);
    std::string copy = text;
    ZK_FREE(text);
    return copy;
}

// The registry holds the gamepad family alone; the pads read the replay
// source, private file areas and an unset environment variable. Nothing is
// plugged in until a test plugs it.
class GamepadBuiltins : public ::testing::Test
{
  protected:
    // Leaves everything ready for Register but does not call it, because registration is what
    // loads the mappings and starts the devices. A test can therefore still write files, set the
    // variable or plug a pad first.
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("gamepadbuiltins"));
        const char* environment = std::getenv(kEnvironment);
        // Remembers whether the variable existed at all, so that a variable set to empty text is
        // not confused with an unset one on restore.
        m_hadEnvironment = environment != nullptr;
        if (m_hadEnvironment)
            m_oldEnvironment = environment;
        // The old value has been copied into a string by now; the pointer from getenv may not
        // outlive a change to the environment.
        unsetenv(kEnvironment);
        Builtin_FreeAll();
        GamepadMappings_FreeAll();
        // The replay source has to be in place before Register, or the devices would start on the
        // previous source.
        m_oldSource = Gamepad_SetDeviceSource(&m_replay);
    }
    // Undoes the setup in a fixed order. The pads shut down while the replay source is still
    // installed, then the old source returns, and the mapping list is freed only after that,
    // because a connected pad can point at a record in it.
    void TearDown() override
    {
        Gamepad_Shutdown();
        Gamepad_SetDeviceSource(m_oldSource);
        Builtin_FreeAll();
        GamepadMappings_FreeAll();
        // Runs even when the test itself set the variable, so a value made up by a test does not
        // reach the next one.
        if (m_hadEnvironment)
            setenv(kEnvironment, m_oldEnvironment.c_str(), 1);
        else
            unsetenv(kEnvironment);
        m_areas.Leave();
    }

    // Registers the family (which starts the devices) and runs one poll, so
    // a plugged pad is connected.
    void Register()
    {
        // Registration comes first because it loads the mappings and starts the devices; the poll
        // after it then finds a plugged pad and can match it to its mapping.
        Gamepad_RegisterBuiltins();
        Gamepad_Poll();
    }

    // Call this before Register, whose single poll connects the pad. A fatal failure in here ends
    // only this helper, not the calling test, although the test is still marked as failed.
    void PlugPad(const std::string& recording = kWiredPadRecording)
    {
        std::string error;
        ASSERT_TRUE(m_replay.Plug(kPadPath, recording, &error)) << error;
    }

    // The next recorded frame, then a poll.
    void Step()
    {
        // Fails once the recording has no further frame to give, so a test cannot go on polling
        // stale state unnoticed.
        ASSERT_TRUE(m_replay.Step(kPadPath));
        Gamepad_Poll();
    }

    // Captures the console text that the log line checks search.
    GamepadTestScope m_scope;
    TestFileAreas m_areas;
    // Belongs to the fixture, while the device layer holds only its address; TearDown therefore
    // swaps it out before the member is destroyed.
    GamepadReplaySource m_replay;
    GamepadSource* m_oldSource = nullptr;
    bool m_hadEnvironment = false;
    std::string m_oldEnvironment;
};

} // namespace

// Ids are handed out in registration order, so walking them from 0 and comparing with the table
// pins both the order and the recorded argument counts. A new built-in needs its row at the
// matching position.
TEST_F(GamepadBuiltins, RegistersTheFamilyInItsFixedOrder)
{
    Register();
    const struct
    {
        const char* name;
        int32_t argumentCount;
    } rows[] = {
        {"gamepad_is_supported", 0},
        {"gamepad_get_device_count", 0},
        {"gamepad_is_connected", 1},
        {"gamepad_get_description", 1},
        {"gamepad_get_button_threshold", 1},
        {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1},
        {"gamepad_set_axis_deadzone", 2},
        {"gamepad_button_count", 1},
        {"gamepad_button_check", 2},
        {"gamepad_button_check_pressed", 2},
        {"gamepad_button_check_released", 2},
        {"gamepad_button_value", 2},
        {"gamepad_axis_count", 1},
        {"gamepad_axis_value", 2},
        {"gamepad_hat_count", 1},
        {"gamepad_hat_value", 2},
        {"gamepad_remove_mapping", 1},
        {"gamepad_test_mapping", 2},
        {"gamepad_get_mapping", 1},
        {"gamepad_get_guid", 1},
        {"gamepad_set_vibration", 3},
        {"gamepad_add_hardware_mapping_from_string", 1},
        {"gamepad_add_hardware_mapping_from_file", 1},
        {"gamepad_get_hardware_mappings", 0},
        {"gamepad_set_color", 2},
        {"gamepad_set_colour", 2},
        {"gamepad_set_option", 3},
        {"gamepad_get_option", 2},
    };
    // Fatal because the loop below indexes the table by id; a longer registry would read past its
    // end.
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(rows)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, rows[id].name);
        EXPECT_EQ(entry->argumentCount, rows[id].argumentCount) << rows[id].name;
    }
    EXPECT_EQ(Real("gamepad_is_supported", Args{}), 1.0);
    // No pad is plugged in, so this is the size of the pad table and not a number of connected
    // devices.
    EXPECT_EQ(Real("gamepad_get_device_count", Args{}), 32.0);
    EXPECT_NE(m_scope.console.text.find("GAMEPAD: Initialising Ubuntu support\n"), std::string::npos)
        << "registration starts the devices";
}

// New records go to the head of the list, so reading from the head shows the loading order
// backwards: the environment came last, the file before it and the database first.
TEST_F(GamepadBuiltins, RegistrationAddsTheDatabaseThenTheFileThenTheEnvironment)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "gamecontrollerdb.txt", "0301,FromBundle,a:b0\n");
    // The same file name exists in both areas. Only the save area's two records turn up in the
    // list, so its copy takes the place of the bundle's and is not merged with it.
    TestFileAreas::WriteFile(m_areas.SaveDir() / "gamecontrollerdb.txt", "0302,FromSave,a:b0\n0303,FromSave2,a:b0\n");
    setenv(kEnvironment, "0304,FromEnvironment,a:b0", 1);
    Register();
    std::vector<std::string> names;
    for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
        names.push_back(m->name);
    // 138 records come from the database and 3 are added: two from the saved file and one from the
    // environment. The check is fatal because fixed positions are read next.
    ASSERT_EQ(names.size(), 138u + 3u);
    EXPECT_EQ(names[0], "FromEnvironment");
    EXPECT_EQ(names[1], "FromSave2");
    EXPECT_EQ(names[2], "FromSave");
    EXPECT_EQ(names[3], "Nintendo Switch Pro Controller") << "the database's last line";
    // The tail is the record loaded first, which is the start of the database.
    EXPECT_EQ(names.back(), "GameStop Gamepad");
}

TEST_F(GamepadBuiltins, AnUnparsableEnvironmentValueIsLogged)
{
    setenv(kEnvironment, "no commas here", 1);
    Register();
    EXPECT_NE(m_scope.console.text.find("Unable to parse mapping string - no commas here\n"), std::string::npos);
    // The head is still the last database record, so the bad text added nothing to the list.
    EXPECT_STREQ(GamepadMappings_Head()->name, "Nintendo Switch Pro Controller");
}

TEST_F(GamepadBuiltins, IndicesOutsideThePadTableGiveDefaultsSilently)
{
    Register();
    // Covers just below the table, just past its last index 31, and a value too large for a 32-bit
    // integer, which must not turn into a valid index on conversion.
    for (double index : {-1.0, 32.0, 1e12})
    {
        SCOPED_TRACE(index);
        // The two text queries answer with a message as their ordinary result; no runtime error is
        // raised.
        EXPECT_EQ(Text("gamepad_get_mapping", Args{R(index)}), "device index out of range");
        EXPECT_EQ(Text("gamepad_get_guid", Args{R(index)}), "device index out of range");
        EXPECT_EQ(Text("gamepad_get_description", Args{R(index)}), "");
        EXPECT_EQ(Real("gamepad_is_connected", Args{R(index)}), 0.0);
        EXPECT_EQ(Real("gamepad_button_check", Args{R(index), R(kFace1)}), 0.0);
        EXPECT_EQ(Real("gamepad_axis_value", Args{R(index), R(kAxisLH)}), 0.0);
        EXPECT_EQ(Real("gamepad_button_count", Args{R(index)}), 0.0);
        // The value 1.5 would raise an error on a valid pad, so getting none shows that the index
        // is checked before the value. The same goes for the dead zone of -1 in the next check.
        EXPECT_EQ(RuntimeErrorOf([&] { Call("gamepad_set_button_threshold", Args{R(index), R(1.5)}); }), "<no error>");
        EXPECT_EQ(RuntimeErrorOf([&] { Call("gamepad_set_axis_deadzone", Args{R(index), R(-1.0)}); }), "<no error>");
        EXPECT_EQ(Real("gamepad_set_option", Args{R(index), S("light"), R(1)}), 0.0);
        // The getter answers undefined, whereas the setter reports failure as 0.
        EXPECT_EQ(Call("gamepad_get_option", Args{R(index), S("light")}).kind, uint32_t(kRValueUndefined));
    }
    EXPECT_EQ(m_scope.console.text.find("option"), std::string::npos) << "bad pad indices are silent";
}

// Index 3 lies inside the table but nothing is connected there, so the answers differ from those
// for an index out of range: "none" and "no mapping" in place of the range message.
TEST_F(GamepadBuiltins, APadWithoutADeviceHasNoGuidNoMappingAndNoControls)
{
    Register();
    EXPECT_EQ(Text("gamepad_get_guid", Args{R(3)}), "none");
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(3)}), "no mapping");
    EXPECT_EQ(Real("gamepad_is_connected", Args{R(3)}), 0.0);
    EXPECT_EQ(Real("gamepad_button_count", Args{R(3)}), 0.0);
    EXPECT_EQ(Real("gamepad_axis_count", Args{R(3)}), 0.0);
    EXPECT_EQ(Real("gamepad_hat_count", Args{R(3)}), 0.0);
}

// Pad 0 has no device in this test, yet it keeps its settings, so both pairs of built-ins can be
// checked without a recording.
TEST_F(GamepadBuiltins, ThresholdAndDeadZoneOutside0To1RaiseAndKeepTheOldValue)
{
    Register();
    struct
    {
        const char* set;
        const char* get;
        const char* error;
    } settings[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold",
         "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside the accepted range"},
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE(s.set);
        // A known value other than either limit is stored first, so that a rejected call which
        // clamped or cleared the setting would show up afterwards.
        EXPECT_EQ(RuntimeErrorOf([&] { Call(s.set, Args{R(0), R(0.25)}); }), "<no error>");
        EXPECT_FLOAT_EQ(float(Real(s.get, Args{R(0)})), 0.25f);
        // NaN needs its own case: each ordered comparison with it is false, so a test for "below 0
        // or above 1" alone would let it through.
        for (double bad : {1.5, -0.1, std::nan("")})
            EXPECT_EQ(RuntimeErrorOf([&] { Call(s.set, Args{R(0), R(bad)}); }), s.error) << bad;
        EXPECT_FLOAT_EQ(float(Real(s.get, Args{R(0)})), 0.25f);
        // Both limits belong to the accepted range.
        for (double edge : {0.0, 1.0})
            EXPECT_EQ(RuntimeErrorOf([&] { Call(s.set, Args{R(0), R(edge)}); }), "<no error>") << edge;
    }
}

TEST_F(GamepadBuiltins, AConnectedPadReportsItsMappingGuidAndCounts)
{
    // Plugged before registration, so the poll inside Register already connects it as pad 0.
    PlugPad();
    Register();
    EXPECT_EQ(Real("gamepad_is_connected", Args{R(0)}), 1.0);
    EXPECT_EQ(Text("gamepad_get_guid", Args{R(0)}), kPadGuid);
    EXPECT_EQ(Text("gamepad_get_description", Args{R(0)}), "X360 Controller");
    const CGamepad* pad = Gamepad_Get(0);
    ASSERT_NE(pad->Mapping(), nullptr);
    // The whole text is compared with the writer's output for the same record; the prefix check
    // below then pins the actual start, so an error shared by both sides cannot hide there.
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(0)}), WrittenForm(pad->Mapping()));
    const std::string prefix = std::string(kPadGuid) + ",X360 Controller,platform:linux,a:b0,b:b1,";
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(0)}).substr(0, prefix.size()), prefix);
    // The mapping uses 11 buttons, 6 axes and the hat; nothing is left over.
    EXPECT_EQ(Real("gamepad_button_count", Args{R(0)}), 17.0);
    // Four of the six axes remain axes. The other two count as buttons, as do the four hat
    // directions, which gives 11 + 2 + 4 = 17 buttons.
    EXPECT_EQ(Real("gamepad_axis_count", Args{R(0)}), 4.0);
    EXPECT_EQ(Real("gamepad_hat_count", Args{R(0)}), 1.0);
}

// Walks the recording frame by frame. The checks between two steps all see the same poll, so their
// order within a group is free, but the steps themselves must follow the recording.
TEST_F(GamepadBuiltins, MappedControlsFollowTheRecordedSteps)
{
    PlugPad();
    Register();
    Step(); // south down
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(kFace1)}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check_pressed", Args{R(0), R(kFace1)}), 1.0);
    EXPECT_EQ(Real("gamepad_button_value", Args{R(0), R(kFace1)}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(kFace2)}), 0.0);
    Step(); // hat up-left
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(kFace1)}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check_pressed", Args{R(0), R(kFace1)}), 0.0) << "held: pressed only once";
    // Directions add up as bits: up is 1 and left is 8, so up-left reads 9. Once the X part is
    // released, 9 - 8 leaves 1.
    EXPECT_EQ(Real("gamepad_hat_value", Args{R(0), R(0)}), 9.0);
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(32781)}), 1.0) << "d-pad up";
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(32783)}), 1.0) << "d-pad left";
    Step(); // hat X released
    EXPECT_EQ(Real("gamepad_hat_value", Args{R(0), R(0)}), 1.0);
    // The pad has one hat, index 0; a higher index reads 0 and raises nothing.
    EXPECT_EQ(Real("gamepad_hat_value", Args{R(0), R(1)}), 0.0) << "outside the hats";
    Step(); // south up, stick X full right
    // The release edge shows in the poll where the button goes up, in the same frame that moves
    // the stick.
    EXPECT_EQ(Real("gamepad_button_check_released", Args{R(0), R(kFace1)}), 1.0);
    // A tolerance is used because scaling the device's axis range need not land exactly on 1.
    EXPECT_NEAR(Real("gamepad_axis_value", Args{R(0), R(kAxisLH)}), 1.0, 1e-3);
}

TEST_F(GamepadBuiltins, RemovingTheMappingLeavesRawControlsAndKeepsTheDatabaseRecord)
{
    PlugPad();
    Register();
    // Taken before the removal and later compared by address only, so the final check never reads
    // through it.
    const GamepadMapping* databaseRecord = Gamepad_Get(0)->Mapping();
    ASSERT_NE(databaseRecord, nullptr);
    Call("gamepad_remove_mapping", Args{R(0)});
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(0)}), "no mapping");
    Step(); // south down
    // Raw layout: 11 buttons, 6 axes; face 1 is raw button 0.
    EXPECT_EQ(Real("gamepad_button_count", Args{R(0)}), 11.0);
    EXPECT_EQ(Real("gamepad_axis_count", Args{R(0)}), 6.0);
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(kFace1)}), 1.0);
    // The constant and the raw index reach the same button here: 32769 translates to raw button 0,
    // and small numbers are used as they are.
    EXPECT_EQ(Real("gamepad_button_check", Args{R(0), R(0)}), 1.0) << "a raw index";
    bool stillListed = false;
    for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
        stillListed = stillListed || m == databaseRecord;
    // Removing the mapping detaches it from the pad only; the shared record stays available to
    // other pads.
    EXPECT_TRUE(stillListed);
}

// A mapping may name sources the pad does not have, since parsing does not check them against the
// device. Such a control has to read 0 instead of reaching past the pad's 11 buttons, 6 axes and
// one hat.
TEST_F(GamepadBuiltins, ATestMappingNamingControlsBeyondThePadReadsZero)
{
    PlugPad();
    Register();
    // Each entry ties one control to one source: face 1 to button 200, face 2 to button 0, the
    // next two to hat 3 and axis 40, and the stick axes to axis 99 and button 0. Only the sources
    // using button 0 exist.
    const std::string text = std::string(kPadGuid) + ",Test,a:b200,b:b0,x:h3.1,y:a40,leftx:a99,lefty:b0,";
    Call("gamepad_test_mapping", Args{R(0), S(text.c_str())});
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(0)}),
              std::string(kPadGuid) + ",Test,platform:linux,a:b200,b:b0,x:h3.1,y:a40,leftx:a99,lefty:b0,");
    Step(); // south down
    EXPECT_EQ(Real("gamepad_button_value", Args{R(0), R(kFace1)}), 0.0) << "b200 on an 11-button pad";
    // Pressing south moves face 2 and not face 1, which proves that the test mapping has replaced
    // the database one.
    EXPECT_EQ(Real("gamepad_button_value", Args{R(0), R(kFace2)}), 1.0) << "b0 is south";
    EXPECT_EQ(Real("gamepad_button_value", Args{R(0), R(32771)}), 0.0) << "hat 3 on a one-hat pad";
    EXPECT_EQ(Real("gamepad_button_value", Args{R(0), R(32772)}), 0.0) << "axis 40 on a six-axis pad";
    EXPECT_EQ(Real("gamepad_axis_value", Args{R(0), R(kAxisLH)}), 0.0) << "axis 99";
    EXPECT_EQ(Real("gamepad_axis_value", Args{R(0), R(32786)}), 1.0) << "a button read as an axis";
    // The test mapping is the pad's own: it is not in the list.
    for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
        EXPECT_STRNE(m->name, "Test");

    // Text that does not parse leaves the pad with no mapping; the earlier test mapping is not
    // kept as a fallback.
    Call("gamepad_test_mapping", Args{R(0), S("not a mapping")});
    EXPECT_EQ(Text("gamepad_get_mapping", Args{R(0)}), "no mapping");
}

// Pad 1 has no device and no mapping, so its values are written in directly and constants go
// through the table for unmapped pads. No poll follows Register, so nothing overwrites them.
TEST_F(GamepadBuiltins, ConstantsTranslateThroughTheUnmappedTable)
{
    Register();
    CGamepad* pad = Gamepad_Get(1);
    pad->Resize(16, 8, 0);
    std::vector<float> buttons(16), axes = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.7f, -0.8f};
    // Button i holds (i + 1) / 100, so a value names its raw button. Constant 32779 reads 0.10,
    // which is raw button 9, while 32778 reads 0.08, raw button 7: the table skips button 8.
    for (int i = 0; i < 16; ++i)
        buttons[size_t(i)] = float(i + 1) / 100.0f;
    pad->Update(buttons.data(), axes.data(), pad->hats);
    const struct
    {
        double constant;
        float value;
    } cases[] = {
        {32769, 0.01f}, {32770, 0.02f}, {32771, 0.03f}, {32772, 0.04f}, {32773, 0.05f},
        {32774, 0.06f}, {32775, 0.3f},                                                 // axis 2, positive half
        {32776, 0.6f},                                                                 // axis 5, positive half
        {32777, 0.07f}, {32778, 0.08f}, {32779, 0.10f}, {32780, 0.11f}, {32781, 0.8f}, // axis 7, negative half
        {32782, 0.0f},                                                                 // axis 7, positive half
        {32783, 0.7f},                                                                 // axis 6, negative half
        {32784, 0.0f},                                                                 // axis 6, positive half
        {5, 0.06f},                                                                    // a raw index
        {32768, 0.0f}, // below the constants: a raw index beyond the buttons
    };
    // An axis used as a button counts in one direction only. Axis 7 holds -0.8, so the constant on
    // its negative half reads 0.8 and the one on its positive half reads 0.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(float(Real("gamepad_button_value", Args{R(1), R(c.constant)})), c.value) << c.constant;
    // Axis 2 is left out of the axis constants, as it serves as a button above: 32787 goes to axis
    // 3 and reads 0.4. The raw index 2 still reaches it and reads 0.3.
    const struct
    {
        double constant;
        float value;
    } axisCases[] = {{32785, 0.1f}, {32786, 0.2f}, {32787, 0.4f}, {32788, 0.5f}, {2, 0.3f}};
    for (const auto& c : axisCases)
        EXPECT_FLOAT_EQ(float(Real("gamepad_axis_value", Args{R(1), R(c.constant)})), c.value) << c.constant;
}

// With a mapping the pad's arrays are already in layout order, so a constant is just an offset:
// 32769 + i is button i and 32785 + i is axis i. Constant 32779 now reads 0.11, where the unmapped
// table gives 0.10.
TEST_F(GamepadBuiltins, ConstantsOfAMappedPadAreLayoutIndices)
{
    Register();
    CGamepad* pad = Gamepad_Get(1);
    // Naming a single control is enough: having a mapping at all selects the layout numbering, and
    // the values are written in below without going through its entries.
    pad->SetMapping(GamepadMapping_Parse("0301,Own,a:b0"));
    pad->Resize(17, 4, 0);
    std::vector<float> buttons(17), axes = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 17; ++i)
        buttons[size_t(i)] = float(i + 1) / 100.0f;
    pad->Update(buttons.data(), axes.data(), pad->hats);
    // The pad has 17 layout buttons but only 16 are reached this way, because 32785 is already the
    // first axis constant.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(float(Real("gamepad_button_value", Args{R(1), R(32769 + i)})), float(i + 1) / 100.0f) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(float(Real("gamepad_axis_value", Args{R(1), R(32785 + i)})), axes[size_t(i)]) << i;
}

TEST_F(GamepadBuiltins, HardwareMappingsAreListedNewestFirstInWrittenForm)
{
    Register();
    GamepadMappings_FreeAll(); // no pad holds one: nothing is plugged in
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", Args{}), "");
    // The platform is given last and in lower case, but the written form puts it right after the
    // name as "Windows". The second mapping names none and is written with "linux".
    Call("gamepad_add_hardware_mapping_from_string", Args{S("0301,First,a:b0,platform:windows")});
    Call("gamepad_add_hardware_mapping_from_string", Args{S("0302,Second,dpup:h0.1")});
    // Logged and skipped; it leaves no entry in the listing checked next.
    Call("gamepad_add_hardware_mapping_from_string", Args{S("broken")});
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", Args{}),
              "0302,Second,platform:linux,dpup:h0.1,\n0301,First,platform:Windows,a:b0,\n");
    EXPECT_NE(m_scope.console.text.find("Unable to parse mapping string - broken\n"), std::string::npos);

    TestFileAreas::WriteFile(m_areas.BundleDir() / "pads.txt", "0303,Third,a:b0\n# note\n0304,Fourth,a:b0\n");
    // Returns how many mappings were added: the file has three lines, and the note is not counted.
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", Args{S("pads.txt")}), 2.0);
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", Args{S("missing.txt")}), 0.0);
    // The first 12 characters are exactly "0304,Fourth,", the file's last line, so file entries
    // also go to the head of the list.
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", Args{}).substr(0, 12), "0304,Fourth,");
}

// Pad 2 is a valid index, so unlike an index out of range the failure is logged, with the option's
// name and the pad's number.
TEST_F(GamepadBuiltins, OptionsAlwaysFailWithTheirLogLines)
{
    Register();
    EXPECT_EQ(Real("gamepad_set_option", Args{R(2), S("light"), R(1)}), 0.0);
    EXPECT_EQ(Call("gamepad_get_option", Args{R(2), S("light")}).kind, uint32_t(kRValueUndefined));
    EXPECT_NE(m_scope.console.text.find("Failed to set option 'light' for gamepad 2.\n"), std::string::npos);
    EXPECT_NE(m_scope.console.text.find("Could not get option 'light' for gamepad 2.\n"), std::string::npos);
}

TEST_F(GamepadBuiltins, VibrationIsClampedAndColourDoesNothing)
{
    Register();
    // 1.5 is cut to 1 and -2 is raised to 0. The pad keeps these values although no device is
    // connected.
    Call("gamepad_set_vibration", Args{R(0), R(1.5), R(-2)});
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->vibrationLeft, 1.0f);
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->vibrationRight, 0.0f);
    Call("gamepad_set_vibration", Args{R(0), R(0.25), R(0.75)});
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->vibrationLeft, 0.25f);
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->vibrationRight, 0.75f);
    // Only the absence of a runtime error is checked, for both spellings.
    for (const char* name : {"gamepad_set_color", "gamepad_set_colour"})
        EXPECT_EQ(RuntimeErrorOf([&] { Call(name, Args{R(0), R(0xff00ff)}); }), "<no error>") << name;
}
