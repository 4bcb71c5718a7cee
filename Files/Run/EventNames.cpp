/*
 * Turns event types and sub-event numbers into readable text by scanning constant tables of number
 * ranges. Event_LongName picks a sentence by event type and asks the key, mouse, Other or
 * asynchronous lookup for the part that depends on the number. A lookup hands back either a
 * literal from its table or text formatted into s_subName, while the sentence is built in
 * s_longName. A number that no row covers yields a fixed unknown text, not null, so results can go
 * straight into a "%s".
 */
#include "Files/Run/EventNames.h"

#include <cstdio>

namespace
{

constexpr const char* kUnknownName = "<unknown>";
constexpr const char* kUnknownEventName = "<Unknown Event>";

// One row of a name table: the numbers first..last share a text. A text
// with a "%d" is formatted with (number - base); the others are used as they
// are.
struct NameRange
{
    int32_t first;
    int32_t last;
    const char* text;
    int32_t base;
    bool formatted;
};

// The base stays 0 because the lookup does not read it for an unformatted row.
constexpr NameRange Fixed(int32_t number, const char* text)
{
    return {number, number, text, 0, false};
}

// The format must hold exactly one %d, since the lookup passes one int. With first 21, last 28 and
// base 20, number 23 becomes "Joystick 1 Button 3".
constexpr NameRange Numbered(int32_t first, int32_t last, const char* format, int32_t base)
{
    return {first, last, format, base, true};
}

// No two ranges overlap, so row order does not matter; in an overlap the earlier row would win.
// Digit and letter codes have no rows because Event_KeyName handles them before it looks here.
constexpr NameRange kKeyNames[] = {
    Fixed(0, "<no key>"),
    Fixed(1, "<any key>"),
    Fixed(8, "<Backspace>"),
    Fixed(9, "<Tab>"),
    Fixed(13, "<Enter>"),
    Fixed(16, "<Shift>"),
    Fixed(17, "<Ctrl>"),
    Fixed(18, "<Alt>"),
    Fixed(27, "<Escape>"),
    Fixed(32, "<Space>"),
    Fixed(33, "<Page Up>"),
    Fixed(34, "<Page Down>"),
    Fixed(35, "<End>"),
    Fixed(36, "<Home>"),
    Fixed(37, "<Left>"),
    Fixed(38, "<Up>"),
    Fixed(39, "<Right>"),
    Fixed(40, "<Down>"),
    Fixed(45, "<Insert>"),
    Fixed(46, "<Delete>"),
    Fixed(106, "Keypad *"),
    Fixed(107, "Keypad +"),
    Fixed(109, "Keypad -"),
    Fixed(110, "Keypad ."),
    Fixed(111, "Keypad /"),
    Numbered(96, 105, "Keypad-%d", 96),
    Numbered(112, 123, "F%d", 111),
};

// Digit and letter keys are named by their character.
constexpr int32_t kKeyDigitFirst = '0';
constexpr int32_t kKeyDigitLast = '9';
constexpr int32_t kKeyLetterFirst = 'A';
constexpr int32_t kKeyLetterLast = 'Z';
constexpr const char* kKeyCharacterFormat = "%c-key";

// The Joystick 2 rows repeat those of Joystick 1 with numbers 15 higher, base included: 21 with
// base 20 and 36 with base 35 both give button 1. Gaps such as 20 and 35 fall through to the
// unknown text.
constexpr NameRange kMouseNames[] = {
    Fixed(0, "Left Button"),
    Fixed(1, "Right Button"),
    Fixed(2, "Middle Button"),
    Fixed(3, "No Button"),
    Fixed(4, "Left Pressed"),
    Fixed(5, "Right Pressed"),
    Fixed(6, "Middle Pressed"),
    Fixed(7, "Left Released"),
    Fixed(8, "Right Released"),
    Fixed(9, "Middle Released"),
    Fixed(10, "Mouse Enter"),
    Fixed(11, "Mouse Leave"),
    Fixed(16, "Joystick 1 Left"),
    Fixed(17, "Joystick 1 Right"),
    Fixed(18, "Joystick 1 Up"),
    Fixed(19, "Joystick 1 Down"),
    Numbered(21, 28, "Joystick 1 Button %d", 20),
    Fixed(31, "Joystick 2 Left"),
    Fixed(32, "Joystick 2 Right"),
    Fixed(33, "Joystick 2 Up"),
    Fixed(34, "Joystick 2 Down"),
    Numbered(36, 43, "Joystick 2 Button %d", 35),
    Fixed(50, "Glob Left Button"),
    Fixed(51, "Glob Right Button"),
    Fixed(52, "Glob Middle Button"),
    Fixed(53, "Glob Left Pressed"),
    Fixed(54, "Glob Right Pressed"),
    Fixed(55, "Glob Middle Pressed"),
    Fixed(56, "Glob Left Released"),
    Fixed(57, "Glob Right Released"),
    Fixed(58, "Glob Middle Released"),
    Fixed(60, "Mouse Wheel Up"),
    Fixed(61, "Mouse Wheel Down"),
};

// The user range 10 to 25 spans the 16 events of kUserEventCount and must change along with it.
// Its base of 10 makes number 12 read "User Defined 2".
constexpr NameRange kOtherNames[] = {
    Fixed(0, "Outside Room"),
    Fixed(1, "Intersect Boundary"),
    Fixed(2, "Game Start"),
    Fixed(3, "Game End"),
    Fixed(4, "Room Start"),
    Fixed(5, "Room End"),
    Fixed(6, "No More Lives"),
    Fixed(7, "Animation End"),
    Fixed(8, "End Of Path"),
    Fixed(9, "No More Health"),
    Numbered(10, 25, "User Defined %d", 10),
    Fixed(30, "Close Button"),
    Numbered(40, 47, "Outside View %d", 40),
    Numbered(50, 57, "Boundary View %d", 50),
    Fixed(58, "Animation Update"),
};

// Numbers 64 and 65 have no row and give the unknown text.
constexpr NameRange kAsyncNames[] = {
    Fixed(60, "Image Loaded"),   Fixed(61, "Sound Loaded"), Fixed(62, "HTTP"),
    Fixed(63, "Dialog"),         Fixed(66, "IAP"),          Fixed(67, "Cloud"),
    Fixed(68, "Networking"),     Fixed(69, "Steam"),        Fixed(70, "Social"),
    Fixed(71, "Push"),           Fixed(72, "Save-Load"),    Fixed(73, "Audio Recording"),
    Fixed(74, "Audio Playback"), Fixed(75, "System Event"),
};

// Two buffers are needed because Event_LongName formats the sub-name into the long name, and
// snprintf must not read from the buffer it writes.
char s_longName[kEventLongNameSize];
char s_subName[kEventSubNameSize];

// Taking the table by reference lets N be deduced, so a new row needs no separate count. The first
// row containing the number wins. A literal result stays valid for the whole run; a formatted one
// lasts until s_subName is written again.
template <size_t N> const char* Name_Lookup(const NameRange (&table)[N], int32_t number)
{
    for (const NameRange& row : table)
    {
        if (number < row.first || number > row.last)
            continue;
        if (!row.formatted)
            return row.text;
        snprintf(s_subName, sizeof(s_subName), row.text, number - row.base);
        return s_subName;
    }
    return kUnknownName;
}

} // namespace

const char* Event_KeyName(int32_t key)
{
    // The character codes serve as key codes, so 65 gives "A-key". Lowercase codes are not letters
    // here: 97 goes to the table and gives "Keypad-1".
    if ((key >= kKeyDigitFirst && key <= kKeyDigitLast) || (key >= kKeyLetterFirst && key <= kKeyLetterLast))
    {
        snprintf(s_subName, sizeof(s_subName), kKeyCharacterFormat, static_cast<char>(key));
        return s_subName;
    }
    return Name_Lookup(kKeyNames, key);
}

const char* Event_MouseName(int32_t number)
{
    return Name_Lookup(kMouseNames, number);
}

const char* Event_OtherName(int32_t number)
{
    return Name_Lookup(kOtherNames, number);
}

const char* Event_AsyncName(int32_t number)
{
    return Name_Lookup(kAsyncNames, number);
}

const char* Event_LongName(int32_t type, int32_t number)
{
    char* out = s_longName;
    // Taken from the array, as sizeof on the pointer would give the pointer's size. A long object
    // name is cut at 511 characters plus the terminator.
    const size_t size = sizeof(s_longName);
    switch (type)
    {
    case kEventCreate:
        snprintf(out, size, "Create Event");
        break;
    case kEventDestroy:
        snprintf(out, size, "Destroy Event");
        break;
    case kEventAlarm:
        snprintf(out, size, "Alarm Event for alarm %d", number);
        break;
    case kEventStep:
        snprintf(out, size, " Step Event%d", number);
        break;
    case kEventCollision:
        // A collision's number is an object index, so the text ends in that object's name instead
        // of digits.
        snprintf(out, size, " Step Event%s", Object_Name(number));
        break;
    case kEventKeyboard:
        snprintf(out, size, "Keyboard Event for %s Key", Event_KeyName(number));
        break;
    case kEventMouse:
        snprintf(out, size, "Mouse Event for %s", Event_MouseName(number));
        break;
    case kEventOther:
        // The boundary is exclusive: 59 gives "Other Event: <unknown>", while 60 gives "Async
        // Event: Image Loaded".
        if (number > kOtherLastSynchronous)
            snprintf(out, size, "Async Event: %s", Event_AsyncName(number));
        else
            snprintf(out, size, "Other Event: %s", Event_OtherName(number));
        break;
    case kEventDraw:
        snprintf(out, size, "Draw Event");
        break;
    case kEventKeyPress:
        snprintf(out, size, "Key Press Event for %s Key", Event_KeyName(number));
        break;
    case kEventKeyRelease:
        snprintf(out, size, "Key Release Event for %s Key", Event_KeyName(number));
        break;
    case kEventPreCreate:
        snprintf(out, size, "PreCreate Event");
        break;
    default:
        snprintf(out, size, "%s", kUnknownEventName);
        break;
    }
    return out;
}
