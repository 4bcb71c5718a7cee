// Controller mappings: the text format read and written, the list, the GUID
// look-up and the files the list is filled from.
#include "Files/IO/GamepadMapping.h"

#include "Platform/MemoryManager.h"

#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Thirty-two hex digits, two for each byte of kGuidBytes: "03" is 0x03 and the closing "0a" is
// 0x0a. Change the two together, since the look-up test expects the text and the bytes to match.
// The letter in the last byte is what gives that test a difference in case to work with.
constexpr const char* kGuid = "0300000011110000222200003333000a";
// The same GUID as the device layer hands it in (bytes).
constexpr uint8_t kGuidBytes[kGamepadGuidBytes] = {0x03, 0x00, 0x00, 0x00, 0x11, 0x11, 0x00, 0x00,
                                                   0x22, 0x22, 0x00, 0x00, 0x33, 0x33, 0x00, 0x0a};

// Owns a parsed record.
struct Parsed
{
    // Tests hand in temporary strings that are gone by the time they read guid and name, so the
    // record has to hold its own copies and not point into text.
    explicit Parsed(const std::string& text) : mapping(GamepadMapping_Parse(text.c_str())) {}
    // Runs for failed parses too, so GamepadMapping_Delete is also called with null here.
    ~Parsed() { GamepadMapping_Delete(mapping); }
    // A copy would hold the same pointer and delete the record a second time.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    GamepadMapping* mapping;
};

// The mapping must not be null, and the text must not come back null either, because building a
// std::string from null is undefined.
std::string WrittenForm(const GamepadMapping* mapping)
{
    char* text = GamepadMapping_ToText(mapping);
    std::string copy = text;
    // The caller owns the buffer from GamepadMapping_ToText. It goes back through ZK_FREE, and
    // only after the copy has been made.
    ZK_FREE(text);
    return copy;
}

// Leaves modifiers out on purpose of the comparison: the written form drops them ("leftx:+a2" is
// written as "leftx:a2"), so a binding that went through text can match only in kind, index and
// hat mask.
bool SameBinding(const GamepadBinding& a, const GamepadBinding& b)
{
    return a.kind == b.kind && a.index == b.index && a.hatMask == b.hatMask;
}

// The console receives the log lines of every test here; the list starts and
// ends empty.
class GamepadMappings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The list is global to the process, so mappings left by earlier code would otherwise show
        // up in the counts and names checked here.
        GamepadMappings_FreeAll();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // The old console must be back before the fixture is destroyed, or g_pConsole would point
        // at a dead m_console.
        g_pConsole = m_saved;
        GamepadMappings_FreeAll();
    }

    // Passes the length explicitly, so the text is bounded by its size and not by a terminator.
    // The size has to fit in an int.
    int AddText(const std::string& text) { return GamepadMappings_AddFromText(text.data(), int(text.size())); }

    static std::vector<std::string> ListNames()
    {
        // Names come out in list order, from the head along next. New mappings go in at the head,
        // so the last one added is the first name returned.
        std::vector<std::string> names;
        for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
            names.push_back(m->name);
        return names;
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

struct ValueCase
{
    const char* field;
    // For a key that names no target, such as "paddle1", this is just a slot that must stay unset;
    // the test checks the remaining slots as well.
    int target;
    // The initialisers run kind, index, hat mask, modifiers. Bindings that are not hats carry a
    // hat mask of -1, and {} stands for a binding the parser left alone, so the defaults of
    // GamepadBinding must agree with what an unset slot holds.
    GamepadBinding expected;
    // Compared with the whole console text, so an extra message fails the case too. This message
    // has no line break at its end, unlike the one logged for a line that is not a mapping.
    const char* log; // "" when nothing is logged
};

// Each field is parsed alone in a line of its own. "h3.8" gives hat 3 with mask 8, while "h12.1"
// is refused because a hat takes a single digit before the dot. In "a12~" the second digit stands
// where "~" would have to be, so the axis is 12 and not inverted. The eleven-digit button number
// does not fit a 32-bit integer and is refused, not wrapped.
const ValueCase kValueCases[] = {
    {"a:b0", kTargetA, {kBindingButton, 0, -1, 0}, ""},
    {"A:b0", kTargetA, {kBindingButton, 0, -1, 0}, ""},
    {"LeftX:a3", kTargetLeftX, {kBindingAxis, 3, -1, 0}, ""},
    {"rightstick:b11", kTargetRightStick, {kBindingButton, 11, -1, 0}, ""},
    {"leftx:+a2", kTargetLeftX, {kBindingAxis, 2, -1, kBindingModifierPlus}, ""},
    {"lefty:-a1", kTargetLeftY, {kBindingAxis, 1, -1, kBindingModifierMinus}, ""},
    {"righty:a3~", kTargetRightY, {kBindingAxis, 3, -1, kBindingModifierInverted}, ""},
    {"rightx:+a4~", kTargetRightX, {kBindingAxis, 4, -1, kBindingModifierPlus | kBindingModifierInverted}, ""},
    // "~" counts only right after a one-digit number.
    {"rightx:a12~", kTargetRightX, {kBindingAxis, 12, -1, 0}, ""},
    {"dpup:h0.1", kTargetDpUp, {kBindingHat, 0, 1, 0}, ""},
    {"dpleft:h3.8", kTargetDpLeft, {kBindingHat, 3, 8, 0}, ""},
    {"back:b200", kTargetBack, {kBindingButton, 200, -1, 0}, ""},
    // Empty values and keys that name no target are ignored without a word.
    {"guide:", kTargetGuide, {}, ""},
    {"paddle1:b3", kTargetA, {}, ""},
    // Anything else leaves the binding unset, with a log line.
    {"x:z9", kTargetX, {}, "Unable to parse gamepad mapping value - z9"},
    {"x:b", kTargetX, {}, "Unable to parse gamepad mapping value - b"},
    {"x:+", kTargetX, {}, "Unable to parse gamepad mapping value - +"},
    {"x:h12.1", kTargetX, {}, "Unable to parse gamepad mapping value - h12.1"},
    {"x:h1", kTargetX, {}, "Unable to parse gamepad mapping value - h1"},
    {"x:h1.", kTargetX, {}, "Unable to parse gamepad mapping value - h1."},
    {"x:b99999999999", kTargetX, {}, "Unable to parse gamepad mapping value - b99999999999"},
};

} // namespace

TEST_F(GamepadMappings, ValuesParseIntoBindingsOfTheirTarget)
{
    for (const ValueCase& c : kValueCases)
    {
        // One console serves the whole loop, so without this the message of an earlier case would
        // still be there when the text is compared.
        m_console.text.clear();
        // Builds a full line around the field, for example "<guid>,Pad,a:b0,", because a field can
        // be parsed only after the two commas that end the GUID and the name.
        Parsed parsed(std::string(kGuid) + ",Pad," + c.field + ",");
        ASSERT_NE(parsed.mapping, nullptr) << c.field;
        const GamepadBinding& got = parsed.mapping->bindings[c.target];
        EXPECT_EQ(got.kind, c.expected.kind) << c.field;
        EXPECT_EQ(got.index, c.expected.index) << c.field;
        EXPECT_EQ(got.hatMask, c.expected.hatMask) << c.field;
        EXPECT_EQ(got.modifiers, c.expected.modifiers) << c.field;
        EXPECT_EQ(m_console.text, c.log) << c.field;
        // Catches a value that lands in the wrong slot, or in a second one, which the checks on
        // c.target alone would miss.
        for (int other = 0; other < kGamepadTargetCount; ++other)
        {
            if (other != c.target)
            {
                EXPECT_EQ(parsed.mapping->bindings[other].kind, kBindingNone) << c.field << " bound " << other;
            }
        }
    }
}

// No platform field means Linux, but a platform name that is not recognised, such as "iOS", means
// Windows. The two defaults differ and must not be merged. Both the key and the value are matched
// without regard to case.
TEST_F(GamepadMappings, GuidNameAndPlatformComeFromTheLine)
{
    struct
    {
        const char* fields;
        int platform;
    } cases[] = {
        {"a:b0", kGamepadPlatformLinux},
        {"platform:Linux", kGamepadPlatformLinux},
        {"platform:windows", kGamepadPlatformWindows},
        {"PLATFORM:Mac OS X", kGamepadPlatformMac},
        {"platform:ANDROID", kGamepadPlatformAndroid},
        {"platform:iOS", kGamepadPlatformWindows},
    };
    for (const auto& c : cases)
    {
        // The GUID here has twelve characters in mixed case and is expected back exactly as
        // written: parsing neither checks its length nor changes its case.
        Parsed parsed(std::string("03000000AbCd,My Pad (2),") + c.fields);
        ASSERT_NE(parsed.mapping, nullptr) << c.fields;
        EXPECT_STREQ(parsed.mapping->guid, "03000000AbCd");
        EXPECT_STREQ(parsed.mapping->name, "My Pad (2)");
        EXPECT_EQ(parsed.mapping->platform, c.platform) << c.fields;
        // Parsing alone leaves the flag off. It is set when the mapping enters the list through
        // GamepadMappings_AddFromText.
        EXPECT_FALSE(parsed.mapping->database);
    }
}

TEST_F(GamepadMappings, LinesWithFewerThanTwoCommasAreNotMappings)
{
    // These hold no comma or one comma. A colon does not help: "0300 Pad a:b0" has a field but
    // nothing that separates GUID and name.
    for (const char* text : {"", "0300", "0300,Pad", "0300 Pad a:b0"})
    {
        Parsed parsed(text);
        EXPECT_EQ(parsed.mapping, nullptr) << text;
    }
    EXPECT_EQ(GamepadMapping_Parse(nullptr), nullptr);
    // Two commas are enough even with no fields after them. The result is a real record with every
    // target unset, not null.
    Parsed bare("0300,Pad,");
    ASSERT_NE(bare.mapping, nullptr);
    for (const GamepadBinding& binding : bare.mapping->bindings)
        EXPECT_EQ(binding.kind, kBindingNone);
}

// Such a field stops the parsing instead of being skipped. What was read before it stays, so a and
// b are bound, while "x:b2" and "platform:windows" after "oops" have no effect and the platform
// keeps its Linux default.
TEST_F(GamepadMappings, AFieldWithoutAColonEndsTheLine)
{
    Parsed parsed(std::string(kGuid) + ",Pad,a:b0,b:b1,oops,x:b2,platform:windows,");
    ASSERT_NE(parsed.mapping, nullptr);
    EXPECT_EQ(parsed.mapping->bindings[kTargetA].index, 0);
    EXPECT_EQ(parsed.mapping->bindings[kTargetB].index, 1);
    EXPECT_EQ(parsed.mapping->bindings[kTargetX].kind, kBindingNone);
    EXPECT_EQ(parsed.mapping->platform, kGamepadPlatformLinux);

    // Two commas in a row make an empty field, which has no colon either.
    Parsed gap(std::string(kGuid) + ",Pad,a:b0,,b:b1");
    ASSERT_NE(gap.mapping, nullptr);
    // Only a doubled comma does this. The single comma at the end of a normal line closes the last
    // field and does no harm.
    EXPECT_EQ(gap.mapping->bindings[kTargetB].kind, kBindingNone);
}

TEST_F(GamepadMappings, HostileLinesParseWithoutReadingPastTheirEnd)
{
    // Each line has the two commas a mapping needs, so a record must come back even when GUID and
    // name are empty or a value breaks off after its prefix, its sign or its dot.
    const char* lines[] = {",,",       ",,:",        ",,:,",       "g,n,:",     "g,n,a:",        "g,n,a:h",
                           "g,n,a:h9", "g,n,a:-",    "g,n,a:+h9.", "g,n,a:a9~", "g,n,platform:", "g,n,leftx:-",
                           ",,,,,,,,", "g,n,a:b0:b1"};
    for (const char* line : lines)
    {
        Parsed parsed(line);
        EXPECT_NE(parsed.mapping, nullptr) << line;
    }
    // A line of many thousands of fields: the last binding of a target wins.
    std::string many = "g,n,";
    // Every field binds the same target, so each one overwrites the one before and b19999 remains.
    // The line grows to roughly 169,000 characters, so parsing may not count on a small fixed
    // limit for a line.
    for (int i = 0; i < 20000; ++i)
        many += "a:b" + std::to_string(i) + ",";
    Parsed parsed(many);
    ASSERT_NE(parsed.mapping, nullptr);
    EXPECT_EQ(parsed.mapping->bindings[kTargetA].index, 19999);
    // "b0:b1" is one value with junk after its number: the number counts.
    Parsed junk("g,n,a:b0:b1");
    // The key ends at the first colon, which leaves "b0:b1" as the value. Its number is read as 0
    // and the rest is dropped, just as the "~" in "a12~" is.
    EXPECT_EQ(junk.mapping->bindings[kTargetA].index, 0);
}

// The input is out of order to show what writing normalises: the platform comes first, keys are in
// lower case, the "+" is lost, the empty guide is left out, and back comes last because it is the
// last target.
TEST_F(GamepadMappings, TheWrittenFormListsBoundTargetsInTargetOrder)
{
    Parsed parsed(std::string(kGuid) + ",Pad,y:b3,back:b8,dpup:h0.1,leftx:+a2,guide:,A:b0,platform:Linux,");
    ASSERT_NE(parsed.mapping, nullptr);
    EXPECT_EQ(WrittenForm(parsed.mapping),
              std::string(kGuid) + ",Pad,platform:linux,a:b0,y:b3,dpup:h0.1,leftx:a2,back:b8,");

    // The text is exact, including its case: "Windows" but "linux" and "android". The bare value 3
    // is written as "Windows" as well.
    struct
    {
        int platform;
        const char* text;
    } platforms[] = {{kGamepadPlatformWindows, "Windows"},
                     {kGamepadPlatformMac, "Mac OS X"},
                     {kGamepadPlatformAndroid, "android"},
                     {kGamepadPlatformLinux, "linux"},
                     {3, "Windows"}};
    for (const auto& p : platforms)
    {
        // Changing the record directly is enough, since the text is built from it anew on each
        // call.
        parsed.mapping->platform = p.platform;
        // The commas on both sides make this match the complete field and not just the start of a
        // longer name.
        EXPECT_NE(WrittenForm(parsed.mapping).find(std::string(",platform:") + p.text + ","), std::string::npos)
            << p.platform;
    }
}

// Compares records and not text, because the database lines list their fields in another order
// than the written form does. Adding or removing a database line means changing both counts here,
// along with kDatabaseNames and the line count in the database test.
TEST_F(GamepadMappings, EveryDatabaseLineRoundTripsThroughItsWrittenForm)
{
    const char* database = GamepadMappings_BuiltinDatabase();
    ASSERT_EQ(AddText(database), 138);
    int checked = 0;
    for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
    {
        // The temporary text is gone after this line; the new record is compared with the list's
        // own, which stays in the list.
        Parsed again(WrittenForm(m));
        ASSERT_NE(again.mapping, nullptr) << m->name;
        EXPECT_STREQ(again.mapping->guid, m->guid);
        EXPECT_STREQ(again.mapping->name, m->name);
        EXPECT_EQ(again.mapping->platform, m->platform) << m->name;
        for (int t = 0; t < kGamepadTargetCount; ++t)
            EXPECT_TRUE(SameBinding(again.mapping->bindings[t], m->bindings[t])) << m->name << " target " << t;
        ++checked;
    }
    // Mappings that share a GUID are all kept, so the list is as long as the number of lines
    // added.
    EXPECT_EQ(checked, 138);
    // Holds although the database has comment lines and empty values like "guide:", as neither is
    // logged.
    EXPECT_EQ(m_console.text, "") << "every database line parses cleanly";
}

// These names are both the keys the parser accepts and the keys that get written, and their
// positions are the target numbers. Reordering the targets therefore changes the order of the
// written form too.
TEST_F(GamepadMappings, TargetNamesFollowTheTargetOrder)
{
    const char* names[] = {
        "a",     "b",     "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
        "guide", "start", "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
        "leftx", "lefty", "rightx",    "righty",     "back"};
    for (int t = 0; t < kGamepadTargetCount; ++t)
        EXPECT_STREQ(GamepadMapping_TargetName(t), names[t]);
    // Both ends of the range are checked: -1 lies just below the first target and
    // kGamepadTargetCount just past the last.
    EXPECT_EQ(GamepadMapping_TargetName(-1), nullptr);
    EXPECT_EQ(GamepadMapping_TargetName(kGamepadTargetCount), nullptr);
}

TEST_F(GamepadMappings, TextIsSplitAtRunsOfLineBreaksAndCommentsAreSkipped)
{
    // The comment holds two commas, so it would pass as a mapping if it were not skipped first.
    // "\r\n\r\n\n" counts as one break, a lone "\r" also ends a line, and the last line needs no
    // break at all.
    const std::string text = "# comment,with,commas\r\n"
                             "0301,First,a:b0\r\n\r\n\n"
                             "0302,Second,a:b1\r"
                             "not a mapping\n"
                             "0303,Third,a:b2";
    // The bad line is logged and not counted, and the lines after it are still read: Third is
    // added even though it follows "not a mapping".
    EXPECT_EQ(AddText(text), 3);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Third", "Second", "First"})) << "newest first";
    EXPECT_EQ(m_console.text, "Unable to parse mapping string - not a mapping\n");
    for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next)
        EXPECT_TRUE(m->database) << m->name;
}

TEST_F(GamepadMappings, OnlyTheGivenLengthOfTheTextIsRead)
{
    const std::string text = "0301,First,a:b0\n0302,Second,a:b1";
    // The length is 15, which is exactly "0301,First,a:b0". The next character is a line break and
    // not a terminator, so reading has to stop by count.
    EXPECT_EQ(GamepadMappings_AddFromText(text.data(), int(text.find('\n'))), 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"First"}));
    // Zero, negative lengths and a null text all add nothing and return 0, even when null comes
    // with a positive length.
    EXPECT_EQ(GamepadMappings_AddFromText(text.data(), 0), 0);
    EXPECT_EQ(GamepadMappings_AddFromText(text.data(), -5), 0);
    EXPECT_EQ(GamepadMappings_AddFromText(nullptr, 10), 0);
}

// The result is the number of mappings added. Comments and null give 0 silently, while a malformed
// line gives 0 and a log message, which is why the console holds just the one for "0303 only".
TEST_F(GamepadMappings, OneLineIsAddedAsOneMapping)
{
    EXPECT_EQ(GamepadMappings_AddLine("0301,Pad,a:b0"), 1);
    EXPECT_EQ(GamepadMappings_AddLine("# 0302,Comment,a:b0"), 0);
    EXPECT_EQ(GamepadMappings_AddLine("0303 only"), 0);
    EXPECT_EQ(GamepadMappings_AddLine(nullptr), 0);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Pad"}));
    EXPECT_EQ(m_console.text, "Unable to parse mapping string - 0303 only\n");
}

TEST_F(GamepadMappings, FindMatchesThisSystemsNewestMappingWithoutRegardToCase)
{
    EXPECT_EQ(GamepadMappings_Find(kGuidBytes), nullptr);
    // The line ends in "0A" while the bytes are the same as those of the lower-case kGuid, so a
    // match shows that letter case is ignored.
    AddText("0300000011110000222200003333000A,Upper,a:b0\n");
    GamepadMapping* found = GamepadMappings_Find(kGuidBytes);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Upper");

    // A newer line for the same GUID wins; one for another platform never does.
    AddText(std::string(kGuid) + ",Later,a:b1\n" + kGuid + ",Windows,a:b2,platform:windows\n");
    // The Windows line was added last and sits at the head with the same GUID, so the look-up has
    // to pass over it to reach Later. Later has no platform field and counts as Linux, so these
    // results hold where Linux is the system being matched.
    found = GamepadMappings_Find(kGuidBytes);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Later");
    EXPECT_EQ(ListNames().front(), "Windows") << "the other platform's line stays in the list";

    // Differs from kGuidBytes in the last byte alone, 0x0b for 0x0a, so a comparison that stopped
    // early would wrongly find a mapping.
    uint8_t other[kGamepadGuidBytes];
    std::memcpy(other, kGuidBytes, sizeof(other));
    other[15] = 0x0b;
    EXPECT_EQ(GamepadMappings_Find(other), nullptr);
    EXPECT_EQ(GamepadMappings_Find(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// The built-in database

namespace
{

// Splits at "\n" alone and keeps comments and blank lines, unlike GamepadMappings_AddFromText, so
// the tests see the database exactly as it is stored. A line break at the very end does not
// produce an extra empty line.
std::vector<std::string> DatabaseLines()
{
    std::vector<std::string> lines;
    std::string text = GamepadMappings_BuiltinDatabase();
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        // When no break is left, end is npos and the length is far too large; substr cuts it to
        // what remains, which gives the last line.
        lines.push_back(text.substr(start, end - start));
        // Without this, npos + 1 would wrap to 0 and the loop would start again from the first
        // line for ever.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The devices of the database, in their order.
const char* const kDatabaseNames[] = {
    "GameStop Gamepad",
    "Jess Technology USB Game Controller",
    "Logitech Cordless RumblePad 2",
    "Logitech F310 Gamepad (XInput)",
    "Logitech F310 Gamepad (DInput)",
    "Logitech F510 Gamepad (XInput)",
    "Logitech F710 Gamepad (DInput)",
    "Logitech F710 Gamepad (XInput)",
    "PS3 Controller",
    "Sony DualShock 4",
    "Sony DualShock 4 BT",
    "Sony DualShock 4 V2",
    "Sony DualShock 4 V2 BT",
    "Sony DualShock 4 Wireless Adaptor",
    "EA Sports PS3 Controller",
    "Valve Streaming Gamepad",
    "X360 Controller",
    "X360 Controller",
    "X360 Wireless Controller",
    "Twin USB PS2 Adapter",
    "Saitek Cyborg V.1 Game Pad",
    "Thrustmaster 2 in 1 DT",
    "Thrustmaster Dual Trigger 3-in-1",
    "GreenAsia Inc. USB Joystick",
    "GreenAsia Inc. USB Joystick",
    "X360 Wireless Controller",
    "Logitech Logitech Dual Action",
    "GameCube {WiseGroup USB box}",
    "Logitech Cordless RumblePad",
    "Logitech Logitech RumblePad 2 USB",
    "Moga Pro",
    "Thrustmaster Run N Drive Wireless PS3",
    "Thrustmaster Run N Drive Wireless",
    "RetroUSB.com RetroPad",
    "RetroUSB.com Super RetroPort",
    "Generic X-Box pad",
    "Gravis GamePad Pro USB",
    "Microsoft X-Box pad v2 (US)",
    "Microsoft X-Box pad (Japan)",
    "Rock Candy Gamepad for PS3",
    "Sony PS2 pad with SmartJoy adapter",
    "Razer Onza Tournament",
    "Thrustmaster Firestorm Dual Power",
    "Hori Pad EX Turbo 2",
    "PS3 Controller (Bluetooth)",
    "PS3 Controller (Bluetooth)",
    "DragonRise Inc. Generic USB Joystick",
    "Super Joy Box 5 Pro",
    "OUYA Game Controller",
    "OUYA Game Controller",
    "Razer Onza Classic Edition",
    "Microsoft X-Box One pad",
    "Microsoft X-Box One pad v2",
    "RetroLink Saturn Classic Controller",
    "Nintendo Wii U Pro Controller",
    "Microsoft X-Box 360 pad",
    "HORI CO. LTD. REAL ARCADE Pro.V3",
    "HORI CO. LTD. FIGHTING STICK 3",
    "Goodbetterbest Ltd USB Controller",
    "Xbox Gamepad (userspace driver)",
    "PC Game Controller",
    "SpeedLink XEOX Pro Analog Gamepad pad",
    "Generic X-Box pad",
    "Saitek PLC Saitek P3200 Rumble Pad",
    "iBuffalo USB 2-axis 8-button Gamepad",
    "Tomee SNES USB Controller",
    "Retrolink Classic Controller",
    "HJC Game GAMEPAD",
    "Saitek P2900 Wireless Pad",
    "GameCube {HuiJia USB box}",
    "JC-U3613M - DirectInput Mode",
    "Rock Candy Wired Controller for Xbox One",
    "Mad Catz Wired Xbox 360 Controller",
    "Afterglow Wired Controller for Xbox One",
    "Thrustmaster Dual Analog 4",
    "8Bitdo SFC30 GamePad",
    "HitBox (PS3/PC) Analog Mode",
    "hori",
    "Mad Catz Xbox 360 Controller",
    "Universal Fighting Board",
    "InterAct GoPad I-73000 (Fighting Game Layout)",
    "Nintendo Wiimote",
    "Microsoft X-Box 360 pad",
    "Saitek P880",
    "Logic3 Controller",
    "Mad Catz C.T.R.L.R",
    "Speedlink TORID Wireless Gamepad",
    "Mad Catz Fightpad SFxT",
    "8Bitdo Zero GamePad",
    "NEXT Classic USB Game Controller",
    "USB Gamepad",
    "VR-BOX",
    "Microntek USB Joystick",
    "Generic X-Box pad",
    "8Bitdo SFC30 GamePad",
    "Akishop Customs PS360+ v1.66",
    "Cideko AK08b",
    "GameStop Gamepad",
    "Gamestop Logic3 Controller",
    "Jess Technology USB Game Controller",
    "Logitech Cordless RumblePad 2",
    "Logitech Dual Action",
    "Logitech Dual Action",
    "Logitech F310 Gamepad (XInput)",
    "Logitech F510 Gamepad (XInput)",
    "Logitech F710 Gamepad (DInput)",
    "Logitech F710 Gamepad (XInput)",
    "Logitech RumblePad 2",
    "Mad Catz FightStick TE S+ PS3",
    "Mad Catz FightStick TE S+ PS4",
    "Mad Catz Wired Xbox 360 Controller (SFIV)",
    "Mad Catz fightstick (PS3)",
    "Mad Catz fightstick (PS4)",
    "MadCatz PC USB Wired Stick 8818",
    "NVIDIA Controller",
    "Nintendo Wii Remote Pro Controller",
    "OUYA Game Controller",
    "PS3 Controller",
    "PS3 Controller",
    "PS3 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "PS4 Controller",
    "Razer Sabertooth",
    "Razer Serval",
    "Razer Serval",
    "Steam Controller",
    "XInput Controller",
    "Xbox One Wireless Controller",
    "Xbox One Wireless Controller",
    "Nintendo Switch Pro Controller",
};

} // namespace

// Needs no fixture, as it parses line by line and never touches the list.
TEST(GamepadDatabase, HoldsTwoCommentsThen138LinuxMappingsInOrder)
{
    const std::vector<std::string> lines = DatabaseLines();
    // Fatal on purpose: the loop below reads up to lines[139], which exists only if there are 140
    // lines.
    ASSERT_EQ(lines.size(), 140u);
    EXPECT_EQ(lines[0], "# Windows - DINPUT");
    EXPECT_EQ(lines[1], "# Linux");
    ASSERT_EQ(std::size(kDatabaseNames), 138u);
    for (size_t i = 0; i < std::size(kDatabaseNames); ++i)
    {
        // Skips the two comments, so entry 0 is the third line.
        const std::string& line = lines[i + 2];
        Parsed parsed(line);
        ASSERT_NE(parsed.mapping, nullptr) << line;
        EXPECT_STREQ(parsed.mapping->name, kDatabaseNames[i]) << "entry " << i;
        EXPECT_EQ(parsed.mapping->platform, kGamepadPlatformLinux) << line;
        EXPECT_EQ(std::strlen(parsed.mapping->guid), 32u) << line;
        // The suffix ",platform:Linux," is 16 characters long. Its final comma is part of the
        // check, so nothing may follow it, not even a carriage return.
        EXPECT_EQ(line.substr(line.size() - 16), ",platform:Linux,") << line;
        // Consecutive entries of one name are different devices.
        if (i > 0 && std::strcmp(kDatabaseNames[i], kDatabaseNames[i - 1]) == 0)
        {
            // Entry i is at lines[i + 2], which makes lines[i + 1] the entry before it. The first
            // 32 characters are the GUID.
            EXPECT_NE(line.substr(0, 32), lines[i + 1].substr(0, 32)) << "entry " << i;
        }
    }
}

TEST(GamepadDatabase, OpensWithTheGameStopLine)
{
    // Index 2 is the first line after the two comments.
    const std::string first = DatabaseLines().at(2);
    EXPECT_EQ(first, "0500000047532047616d657061640000,GameStop Gamepad,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
                     "dpright:h0.2,dpup:h0.1,guide:,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
                     "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b2,y:b3,"
                     "platform:Linux,");
    Parsed parsed(first);
    ASSERT_NE(parsed.mapping, nullptr);
    struct
    {
        // The four directions are one bit each on hat 0: up is 1, right 2, down 4 and left 8, so
        // "dpdown:h0.4" becomes index 0 with mask 4. The empty guide field must leave its binding
        // at the default.
        int target;
        GamepadBinding binding;
    } expected[] = {
        {kTargetA, {kBindingButton, 0, -1, 0}},
        {kTargetB, {kBindingButton, 1, -1, 0}},
        {kTargetBack, {kBindingButton, 8, -1, 0}},
        {kTargetDpDown, {kBindingHat, 0, 4, 0}},
        {kTargetDpLeft, {kBindingHat, 0, 8, 0}},
        {kTargetDpRight, {kBindingHat, 0, 2, 0}},
        {kTargetDpUp, {kBindingHat, 0, 1, 0}},
        {kTargetGuide, {}},
        {kTargetLeftShoulder, {kBindingButton, 4, -1, 0}},
        {kTargetLeftStick, {kBindingButton, 10, -1, 0}},
        {kTargetLeftTrigger, {kBindingButton, 6, -1, 0}},
        {kTargetLeftX, {kBindingAxis, 0, -1, 0}},
        {kTargetLeftY, {kBindingAxis, 1, -1, 0}},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(SameBinding(parsed.mapping->bindings[e.target], e.binding)) << GamepadMapping_TargetName(e.target);
}

// Loading puts each line at the head of the list, so the look-up meets the later of two equal
// GUIDs first. The order of the database lines therefore decides the result, and moving one of the
// two would change the name found here.
TEST_F(GamepadMappings, AGuidTwiceInTheDatabaseResolvesToItsLaterLine)
{
    const char* database = GamepadMappings_BuiltinDatabase();
    AddText(database);
    // The F310 in its DInput mode reports the Dual Action's id.
    const uint8_t dualAction[kGamepadGuidBytes] = {0x03, 0x00, 0x00, 0x00, 0x6d, 0x04, 0x00, 0x00,
                                                   0x16, 0xc2, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00};
    const GamepadMapping* found = GamepadMappings_Find(dualAction);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Logitech Dual Action");
}

// ---------------------------------------------------------------------------
// Mapping files

namespace
{

// Adds temporary save and bundle areas to the list and console handling of the base fixture. They
// are entered before the base set-up and left after the base tear-down, so the areas outlast
// everything done with the list.
class GamepadMappingFiles : public GamepadMappings
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("gamepadmappings"));
        GamepadMappings::SetUp();
    }
    void TearDown() override
    {
        GamepadMappings::TearDown();
        m_areas.Leave();
    }

    TestFileAreas m_areas;
};

} // namespace

TEST_F(GamepadMappingFiles, TheSaveAreasCopyWinsOverTheBundles)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "gamecontrollerdb.txt", "0301,Bundle,a:b0\n0302,Bundle2,a:b0\n");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "gamecontrollerdb.txt", "# saved\n0303,Saved,a:b0\n");
    // The result is 1 because the bundle's two mappings are not merged in: the first copy found is
    // the whole answer, and the "# saved" comment in it does not count.
    EXPECT_EQ(GamepadMappings_AddFromFile("gamecontrollerdb.txt"), 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Saved"}));
}

TEST_F(GamepadMappingFiles, TheBundlesCopyIsReadWhenTheSaveAreaHasNone)
{
    // The contents go through the same splitting as text: "\r\n" is one break and the last line
    // has none, yet both are added, the newest first.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "gamecontrollerdb.txt", "0301,Bundle,a:b0\r\n0302,Bundle2,a:b0");
    EXPECT_EQ(GamepadMappings_AddFromFile("gamecontrollerdb.txt"), 2);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Bundle2", "Bundle"}));
}

TEST_F(GamepadMappingFiles, AMissingFileAddsNothing)
{
    // A file found in neither area is treated like a null name: the result is 0 and the list stays
    // empty.
    EXPECT_EQ(GamepadMappings_AddFromFile("gamecontrollerdb.txt"), 0);
    EXPECT_EQ(GamepadMappings_AddFromFile(nullptr), 0);
    EXPECT_EQ(GamepadMappings_Head(), nullptr);
}
