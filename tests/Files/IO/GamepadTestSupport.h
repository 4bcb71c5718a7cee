// Shared helpers of the gamepad tests: recordings of small devices in the
// evemu text format, the connection events raised, and the console.
#pragma once

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async.h"
#include "support/CapturingConsole.h"
#include "tests/Files/IO/AsyncTestSupport.h"

// A wired pad: 11 buttons (BTN_SOUTH 0x130 ... BTN_THUMBR 0x13e), sticks
// X/Y and RX/RY (flat 128), triggers Z/RZ (0..255) and one hat. Bus 3,
// 045e:028e, version 0x114. Its events, one frame per SYN_REPORT:
//   1. south (raw button 0) down
//   2. hat held up-left
//   3. hat X released (up only)
//   4. south up, stick X full right
constexpr const char* kWiredPadRecording = R"(# EVEMU 1.3
# Input device name: "Test Wired Pad"
N: Test Wired Pad
I: 0003 045e 028e 0114
P: 00 00 00 00 00 00 00 00
B: 00 1b 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 db 7c
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 01 00 00 00 00 00 00 00 00
B: 02 00 00 00 00 00 00 00 00
B: 03 3f 00 03 00 00 00 00 00
B: 04 10 00 00 00 00 00 00 00
A: 00 -32768 32767 16 128 0
A: 01 -32768 32767 16 128 0
A: 02 0 255 0 0 0
A: 03 -32768 32767 16 128 0
A: 04 -32768 32767 16 128 0
A: 05 0 255 0 0 0
A: 10 -1 1 0 0 0
A: 11 -1 1 0 0 0
E: 0.000000 0001 0130 1
E: 0.000000 0000 0000 0
E: 0.016000 0003 0010 -1
E: 0.016000 0003 0011 -1
E: 0.016000 0000 0000 0
E: 0.032000 0003 0010 0
E: 0.032000 0000 0000 0
E: 0.048000 0001 0130 0
E: 0.048000 0003 0000 32767
E: 0.048000 0000 0000 0
)";

// A keyboard: keys, LEDs and relative axes, no absolute axes.
constexpr const char* kKeyboardRecording = R"(# EVEMU 1.3
N: Test Keyboard
I: 0003 1a2c 0002 0110
B: 00 17 00 12 00 00 00 00 00
B: 01 fe ff ff ff ff ff ff ff
B: 01 ff ff ff ff ff ff ff 00
B: 02 03 01 00 00 00 00 00 00
)";

// The recording with its "I:" line replaced (bus vendor product version, in
// hexadecimal), for a device of another identity.
inline std::string GamepadTest_WithId(const std::string& recording, const std::string& id)
{
    std::string text = recording;
    const size_t start = text.find("\nI: ") + 4;
    const size_t end = text.find('\n', start);
    return text.replace(start, end - start, id);
}

// The recording with the "A:" line of one axis replaced ("02 0 255 0 0 0").
inline std::string GamepadTest_WithAxis(const std::string& recording, const std::string& line)
{
    std::string text = recording;
    const size_t start = text.find("\nA: " + line.substr(0, 2) + " ") + 4;
    const size_t end = text.find('\n', start);
    return text.replace(start, end - start, line);
}

// Only the recordings' events.
inline std::string GamepadTest_WithoutEvents(const std::string& recording)
{
    return recording.substr(0, recording.find("\nE: ") + 1);
}

struct GamepadConnectionEvent
{
    int kind;
    std::string type;
    double padIndex;
};

inline std::vector<GamepadConnectionEvent>& GamepadTest_Events()
{
    static std::vector<GamepadConnectionEvent> events;
    return events;
}

inline void GamepadTest_RecordEvent(int kind, int32_t map)
{
    GamepadTest_Events().push_back({kind, AsyncTest_MapString(map, "event_type"), AsyncTest_MapReal(map, "pad_index")});
}

// Raises the posted events and hands them over.
inline std::vector<GamepadConnectionEvent> GamepadTest_TakeEvents()
{
    Async_ProcessRequests();
    std::vector<GamepadConnectionEvent> taken;
    taken.swap(GamepadTest_Events());
    return taken;
}

// Records the connection events and the console while it lives.
struct GamepadTestScope
{
    CapturingConsole console;
    tagIConsole* savedConsole;

    GamepadTestScope() : savedConsole(g_pConsole)
    {
        AsyncTest_Start();
        GamepadTest_TakeEvents();
        Async_SetEventHook(GamepadTest_RecordEvent);
        g_pConsole = &console;
    }
    ~GamepadTestScope()
    {
        g_pConsole = savedConsole;
        Async_SetEventHook(nullptr);
        Async_ProcessRequests();
        GamepadTest_Events().clear();
    }
    GamepadTestScope(const GamepadTestScope&) = delete;
    GamepadTestScope& operator=(const GamepadTestScope&) = delete;
};

inline size_t GamepadTest_Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
