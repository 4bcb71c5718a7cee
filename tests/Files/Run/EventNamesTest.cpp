// The texts that name events in error reports.
#include "Files/Run/EventNames.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The meaning of number depends on type: an alarm index, a step kind, a key code, a mouse event or
// an other-event number. Types with a single fixed text use 0 or an arbitrary value.
struct NameCase
{
    int32_t type;
    int32_t number;
    const char* text;
};

// Texts must match to the character, including the leading space and trailing digit of the step
// rows. Other events change prefix by number: 59 still reads "Other Event:", while 60 starts
// "Async Event:", and -1 stays on the "Other Event:" side. An unlisted number keeps its prefix and
// ends in <unknown>, whereas an unnamed type replaces the whole text.
const NameCase kLongNames[] = {
    {kEventCreate, 0, "Create Event"},
    {kEventDestroy, 0, "Destroy Event"},
    {kEventAlarm, 11, "Alarm Event for alarm 11"},
    {kEventStep, kStepNormal, " Step Event0"},
    {kEventStep, kStepEnd, " Step Event2"},
    {kEventKeyboard, 112, "Keyboard Event for F1 Key"},
    {kEventKeyboard, 37, "Keyboard Event for <Left> Key"},
    {kEventKeyPress, 96, "Key Press Event for Keypad-0 Key"},
    {kEventKeyRelease, 65, "Key Release Event for A-key Key"},
    {kEventKeyRelease, 200, "Key Release Event for <unknown> Key"},
    {kEventMouse, 0, "Mouse Event for Left Button"},
    {kEventMouse, 61, "Mouse Event for Mouse Wheel Down"},
    {kEventMouse, 12, "Mouse Event for <unknown>"},
    {kEventOther, 4, "Other Event: Room Start"},
    {kEventOther, 25, "Other Event: User Defined 15"},
    {kEventOther, 59, "Other Event: <unknown>"},
    {kEventOther, 60, "Async Event: Image Loaded"},
    {kEventOther, 62, "Async Event: HTTP"},
    {kEventOther, 65, "Async Event: <unknown>"},
    {kEventOther, 75, "Async Event: System Event"},
    {kEventOther, -1, "Other Event: <unknown>"},
    {kEventDraw, 64, "Draw Event"},
    {kEventPreCreate, 0, "PreCreate Event"},
    {11, 0, "<Unknown Event>"},
    {kEventCleanUp, 0, "<Unknown Event>"},
    {kEventGesture, 3, "<Unknown Event>"},
    {15, 0, "<Unknown Event>"},
    {-7, 0, "<Unknown Event>"},
};

// Each result is compared before the next call is made, so no pointer outlives its row. EXPECT
// lets the loop go on after a mismatch, and the streamed type and number identify the row.
TEST(EventNames, LongNameTable)
{
    for (const NameCase& c : kLongNames)
        EXPECT_STREQ(Event_LongName(c.type, c.number), c.text) << "type " << c.type << " number " << c.number;
}

// Relies on object 3 being absent, so a table left loaded by another test in the process could
// change the suffix.
TEST(EventNames, CollisionUsesTheStepWordsAndTheOtherObjectsName)
{
    // No object table: the name of a missing object.
    EXPECT_STREQ(Event_LongName(kEventCollision, 3), " Step Event<undefined>");
}

struct KeyCase
{
    int32_t key;
    const char* text;
};

// Rows sit on the edges of the key ranges: 48 to 57 are the digits, so 57 gives 57 - 48 = 9, and
// their neighbour 47 has no name. F1 to F12 run from 112 to 123, and 124 is already unknown.
const KeyCase kKeyNames[] = {
    {0, "<no key>"},  {1, "<any key>"},   {8, "<Backspace>"}, {13, "<Enter>"},    {27, "<Escape>"},   {32, "<Space>"},
    {40, "<Down>"},   {46, "<Delete>"},   {48, "0-key"},      {57, "9-key"},      {65, "A-key"},      {90, "Z-key"},
    {96, "Keypad-0"}, {105, "Keypad-9"},  {106, "Keypad *"},  {108, "<unknown>"}, {111, "Keypad /"},  {112, "F1"},
    {123, "F12"},     {124, "<unknown>"}, {47, "<unknown>"},  {91, "<unknown>"},  {200, "<unknown>"}, {-1, "<unknown>"},
};

TEST(EventNames, KeyNames)
{
    for (const KeyCase& c : kKeyNames)
        EXPECT_STREQ(Event_KeyName(c.key), c.text) << "key " << c.key;
}

TEST(EventNames, MouseAndOtherRangesCountFromOne)
{
    // Button numbers are one-based: 21 - 20 = 1 and 28 - 20 = 8. The second joystick starts at 36,
    // not at 29, so the gap has to yield <unknown>.
    EXPECT_STREQ(Event_MouseName(21), "Joystick 1 Button 1");
    EXPECT_STREQ(Event_MouseName(28), "Joystick 1 Button 8");
    EXPECT_STREQ(Event_MouseName(29), "<unknown>");
    EXPECT_STREQ(Event_MouseName(36), "Joystick 2 Button 1");
    EXPECT_STREQ(Event_MouseName(43), "Joystick 2 Button 8");
    EXPECT_STREQ(Event_MouseName(58), "Glob Middle Released");
    // Unlike the joystick buttons, these suffixes start at zero: 10 gives 0, and 25 in the table
    // above gives 15, which makes 26 the first number past the range.
    EXPECT_STREQ(Event_OtherName(10), "User Defined 0");
    EXPECT_STREQ(Event_OtherName(40), "Outside View 0");
    EXPECT_STREQ(Event_OtherName(57), "Boundary View 7");
    EXPECT_STREQ(Event_OtherName(58), "Animation Update");
    EXPECT_STREQ(Event_OtherName(26), "<unknown>");
    EXPECT_STREQ(Event_AsyncName(64), "<unknown>");
    EXPECT_STREQ(Event_AsyncName(72), "Save-Load");
}

TEST(EventNames, ALaterCallOverwritesTheSharedBuffer)
{
    const char* first = Event_KeyName(112);
    // Copies the characters while they still read "F1", because the next call rewrites the storage
    // that first points to.
    const std::string kept = first;
    const char* second = Event_KeyName(113);
    // Compares the two addresses, not the texts, which proves that both calls return the same
    // buffer.
    EXPECT_EQ(first, second);
    EXPECT_EQ(kept, "F1");
    EXPECT_STREQ(second, "F2");
}

} // namespace
