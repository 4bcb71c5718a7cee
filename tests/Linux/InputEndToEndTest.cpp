// Keyboard and mouse input through real X events into the running program.
// The runner runs under a private X server with "-record", so every step's
// input snapshot lands in a file; xdotool makes the events through the
// server's test extension, as a device would; the recorded steps are read
// back and checked in order. Checks look for each event anywhere after the
// previous one, never at a fixed step number, and between two events the
// test waits for recorded steps rather than for a time.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"
#include "RunnerProcess.h"
#include "support/Xvfb.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bounds only: a normal run takes a second or two.
constexpr auto kStartTimeout = 20s;
constexpr auto kExitTimeout = 20s;
constexpr auto kToolTimeout = 5s;
constexpr auto kStepTimeout = 5s;
constexpr auto kPollInterval = 5ms;
constexpr const char* kDefaultCaption = "Made with Vorlune: Kestio";
constexpr const char* kRecordName = "input.rec";
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// The game's window; larger than the screen, so the window is clipped to it.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
// Steps waited for after an event before the next one: enough for the
// event to reach a snapshot and for a held state to show in some steps.
constexpr int kSteps = 3;

using Steps = std::vector<FrameInput>;
using Check = std::function<bool(const FrameInput&)>;

// The first step at or after `from` that passes `check`, or -1.
int FindStep(const Steps& steps, int from, const Check& check)
{
    for (int i = from < 0 ? 0 : from; i < int(steps.size()); i++)
    {
        if (check(steps[size_t(i)]))
            return i;
    }
    return -1;
}

int CountSteps(const Steps& steps, const Check& check)
{
    int count = 0;
    for (const FrameInput& step : steps)
        count += check(step) ? 1 : 0;
    return count;
}

int TextLength(const FrameInput& step)
{
    int n = 0;
    while (n < kIOTextMaxChars && step.text[n] != 0)
        n++;
    return n;
}

int LastTyped(const FrameInput& step)
{
    const int n = TextLength(step);
    return n > 0 ? step.text[n - 1] : 0;
}

// The steps that hold anything, one line each, for failure messages.
std::string Trace(const Steps& steps)
{
    std::ostringstream out;
    out << steps.size() << " steps\n";
    for (size_t i = 0; i < steps.size(); i++)
    {
        const FrameInput& s = steps[i];
        std::ostringstream line;
        auto keys = [&](const char* name, const uint8_t* bytes)
        {
            std::ostringstream list;
            for (int k = 0; k < kIOKeyCount; k++)
            {
                if (bytes[k] != 0)
                    list << ' ' << k;
            }
            if (!list.str().empty())
                line << ' ' << name << '[' << list.str() << " ]";
        };
        keys("down", s.keyDown);
        keys("pressed", s.keyPressed);
        keys("released", s.keyReleased);
        const FrameMouse& m = s.mouse[0];
        for (int b = 0; b < kIOMouseButtons; b++)
        {
            if (m.down[b] || m.pressed[b] || m.released[b])
                line << " button" << b + 1 << '(' << (m.down[b] ? "d" : "") << (m.pressed[b] ? "p" : "")
                     << (m.released[b] ? "r" : "") << ')';
        }
        if (m.wheelUp || m.wheelDown)
            line << " wheel(" << int(m.wheelUp) << ',' << int(m.wheelDown) << ')';
        if (line.str().empty() && i > 0 && steps[i - 1].mouseX == s.mouseX && steps[i - 1].mouseY == s.mouseY)
            continue;
        out << "  step " << i << ':' << line.str() << " key=" << s.key << " lastKey=" << s.lastKey
            << " lastChar=" << s.lastChar << " text=" << TextLength(s) << " mouse=(" << s.mouseX << ',' << s.mouseY
            << ") button=" << m.button << " last=" << m.lastButton << '\n';
    }
    return out.str();
}

// The process id of this process's child that runs `program`, or -1.
pid_t FindChildRunning(const std::string& program)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (fs::read_symlink(entry.path() / "exe", error) != program || error)
            continue;
        // "pid (comm) state ppid ...": the parent follows the state.
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t parent = -1;
        fields >> state >> parent;
        if (parent == getpid())
            return pid_t(std::stoi(name));
    }
    return -1;
}

class InputEndToEnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xvfb.Start(kScreenWidth, kScreenHeight)) << m_xvfb.Error();
        ASSERT_FALSE(m_runner.Directory().empty());
        m_runner.WritePlainGame(kWindowWidth, kWindowHeight);
        m_client = std::make_unique<X11Client>(); // on the server just started
        ASSERT_NE(m_client->Get(), nullptr);
        ASSERT_TRUE(m_runner.Start({"-record", kRecordName}, m_xvfb.DisplayName().c_str()));
        m_window = m_client->WaitForGameWindow(kDefaultCaption, kStartTimeout);
        ASSERT_NE(m_window, 0u) << m_runner.Stdout() << m_runner.Stderr();
        // No window manager runs: the test hands the window the keyboard
        // focus and puts the pointer inside it.
        XSetInputFocus(m_client->Get(), m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_client->Get(), False);
        ASSERT_TRUE(Xdo({"mousemove", "--sync", "--window", std::to_string(m_window), "10", "10"}));
        // Input that comes before the first snapshot is dropped on purpose.
        // The first steps wait for the graphics start-up, which compiles the
        // built-in programs after the window shows.
        ASSERT_TRUE(WaitForSteps(kSteps, kStartTimeout));
    }

    int RecordedSteps() const
    {
        std::error_code error;
        const auto size = fs::file_size(m_runner.Directory() + "/" + kRecordName, error);
        return error ? 0 : int(size / kInputFileFrameSize);
    }

    // Waits until `count` more steps are recorded.
    ::testing::AssertionResult WaitForSteps(int count, std::chrono::seconds timeout = kStepTimeout) const
    {
        const int target = RecordedSteps() + count;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (RecordedSteps() < target)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the runner recorded no further steps";
            std::this_thread::sleep_for(kPollInterval);
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult Xdo(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        std::string error;
        if (!RunDisplayTool(arguments, m_xvfb.DisplayName(), kToolTimeout, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // Runs xdotool, then waits kSteps steps.
    ::testing::AssertionResult XdoThenWait(std::vector<std::string> arguments) const
    {
        const ::testing::AssertionResult sent = Xdo(std::move(arguments));
        return sent ? WaitForSteps(kSteps) : sent;
    }

    // Closes the window as a window manager would; the run must end with 0.
    // Returns every recorded step.
    Steps CloseAndRead()
    {
        m_client->SendDeleteWindow(m_window);
        const bool exited = m_runner.Wait(kExitTimeout);
        EXPECT_TRUE(exited) << m_runner.Stdout() << m_runner.Stderr();
        EXPECT_EQ(m_runner.ExitStatus(), 0) << m_runner.Stderr();
        std::ifstream in(m_runner.Directory() + "/" + kRecordName, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.size() % kInputFileFrameSize, 0u);
        Steps steps(bytes.size() / kInputFileFrameSize);
        for (size_t i = 0; i < steps.size(); i++)
        {
            steps[i] = FrameInput{};
            InputFile_DecodeFrame(bytes.data() + i * kInputFileFrameSize, &steps[i]);
        }
        return steps;
    }

    TestXvfb m_xvfb;
    RunnerProcess m_runner;
    std::unique_ptr<X11Client> m_client;
    Window m_window = 0;
};

// ---------------------------------------------------------------------------
// Keys held over several steps

struct HeldKey
{
    const char* keysym; // as xdotool names it
    int key;
    int lastChar; // the character the press leaves, or -1 when none is checked
    int typed;    // the code point added to the text, or 0 when none
};

constexpr HeldKey kHeldKeys[] = {
    {"a", 65, 'a', 'a'}, {"z", 90, 'z', 'z'}, {"space", 32, ' ', ' '}, {"Return", 13, 13, 0},     {"Left", 37, -1, 0},
    {"Down", 40, -1, 0}, {"F1", 112, -1, 0},  {"F12", 129, -1, 0},     {"Control_L", 162, -1, 0}, {"Escape", 27, -1, 0},
};

TEST_F(InputEndToEnd, KeyHeldShowsPressedThenDownThenReleased)
{
    for (const HeldKey& row : kHeldKeys)
    {
        ASSERT_TRUE(XdoThenWait({"keydown", row.keysym})) << row.keysym;
        ASSERT_TRUE(XdoThenWait({"keyup", row.keysym})) << row.keysym;
    }
    const Steps steps = CloseAndRead();
    const std::string trace = Trace(steps);

    int cursor = 0;
    for (const HeldKey& row : kHeldKeys)
    {
        SCOPED_TRACE(row.keysym);
        const int k = row.key;
        const int press = FindStep(steps, cursor, [k](const FrameInput& s) { return s.keyPressed[k] != 0; });
        ASSERT_GE(press, 0) << trace;
        const FrameInput& pressed = steps[size_t(press)];
        EXPECT_TRUE(pressed.keyDown[k]) << "step " << press << '\n' << trace;
        EXPECT_FALSE(pressed.keyReleased[k]) << "step " << press << '\n' << trace;
        EXPECT_EQ(pressed.key, k);
        EXPECT_EQ(pressed.lastKey, k);
        if (row.lastChar >= 0)
        {
            EXPECT_EQ(pressed.lastChar, row.lastChar);
        }
        if (row.typed != 0)
        {
            EXPECT_EQ(LastTyped(pressed), row.typed);
        }

        const int release = FindStep(steps, press + 1, [k](const FrameInput& s) { return s.keyReleased[k] != 0; });
        ASSERT_GT(release, press + 1) << "no step with the key held\n" << trace;
        for (int i = press + 1; i < release; i++)
        {
            const FrameInput& held = steps[size_t(i)];
            EXPECT_TRUE(held.keyDown[k] && !held.keyPressed[k]) << "step " << i << '\n' << trace;
            EXPECT_EQ(held.key, k) << "step " << i;
        }
        const FrameInput& released = steps[size_t(release)];
        EXPECT_FALSE(released.keyDown[k]) << "step " << release << '\n' << trace;
        EXPECT_FALSE(released.keyPressed[k]) << "step " << release << '\n' << trace;
        EXPECT_EQ(released.key, 0);
        EXPECT_EQ(released.lastKey, k);
        // Nothing more of this key until the next row.
        EXPECT_EQ(FindStep(steps, release + 1,
                           [k](const FrameInput& s) { return s.keyDown[k] || s.keyPressed[k] || s.keyReleased[k]; }),
                  -1)
            << trace;
        cursor = release + 1;
    }
}

// ---------------------------------------------------------------------------
// Shift: either half folds into the combined key, and shifted characters

struct ShiftRow
{
    int half; // the left or right code under test
    int other;
    // Leaves only `half` held; then "1" is typed and `up` ends the row.
    std::vector<std::vector<std::string>> down;
    std::vector<std::string> up;
};

TEST_F(InputEndToEnd, EitherShiftHalfFoldsIntoShiftAndShiftOneTypesExclamationMark)
{
    const std::vector<ShiftRow> rows = {
        {kIOKeyShiftLeft, kIOKeyShiftRight, {{"keydown", "Shift_L"}}, {"keyup", "Shift_L"}},
        // xdotool presses the left half along with the right one; letting
        // the left one go leaves the right half alone.
        {kIOKeyShiftRight,
         kIOKeyShiftLeft,
         {{"keydown", "Shift_R"}, {"keyup", "Shift_L"}},
         {"keyup", "--delay", "0", "Shift_R"}},
    };
    for (const ShiftRow& row : rows)
    {
        for (const std::vector<std::string>& command : row.down)
            ASSERT_TRUE(XdoThenWait(command)) << row.half;
        ASSERT_TRUE(XdoThenWait({"key", "1"})) << row.half;
        ASSERT_TRUE(XdoThenWait(row.up)) << row.half;
    }
    const Steps steps = CloseAndRead();
    const std::string trace = Trace(steps);

    int cursor = 0;
    int typedSoFar = 0;
    for (const ShiftRow& row : rows)
    {
        SCOPED_TRACE("half " + std::to_string(row.half));
        const int half = row.half;
        const int other = row.other;
        const int alone =
            FindStep(steps, cursor, [=](const FrameInput& s) { return s.keyDown[half] && !s.keyDown[other]; });
        ASSERT_GE(alone, 0) << trace;
        const int press = FindStep(steps, cursor, [](const FrameInput& s) { return s.keyPressed[kIOKeyShift] != 0; });
        ASSERT_GE(press, 0) << trace;
        EXPECT_LE(press, alone) << trace;

        // The shifted digit: '!' is the last character and ends the text.
        const int typed = FindStep(steps, alone, [&](const FrameInput& s) { return TextLength(s) > typedSoFar; });
        ASSERT_GE(typed, 0) << trace;
        EXPECT_EQ(steps[size_t(typed)].lastChar, '!') << trace;
        EXPECT_EQ(LastTyped(steps[size_t(typed)]), '!') << trace;
        EXPECT_EQ(TextLength(steps[size_t(typed)]), typedSoFar + 1) << trace;
        typedSoFar++;

        const int release = FindStep(steps, typed, [half](const FrameInput& s) { return s.keyReleased[half] != 0; });
        ASSERT_GT(release, typed) << trace;
        for (int i = alone; i < release; i++)
        {
            const FrameInput& s = steps[size_t(i)];
            EXPECT_TRUE(s.keyDown[kIOKeyShift] && s.keyDown[half]) << "step " << i << '\n' << trace;
            EXPECT_FALSE(s.keyDown[other]) << "step " << i << '\n' << trace;
        }
        EXPECT_TRUE(steps[size_t(release)].keyReleased[kIOKeyShift]) << trace;
        EXPECT_FALSE(steps[size_t(release)].keyDown[kIOKeyShift]) << trace;
        EXPECT_FALSE(steps[size_t(release)].keyDown[half]) << trace;
        cursor = release + 1;
    }
    ASSERT_FALSE(steps.empty());
    for (int k = 0; k < kIOKeyCount; k++)
        EXPECT_FALSE(steps.back().keyDown[k]) << "key " << k << " is still down\n" << trace;
}

// Shift let go before the digit: the digit's release must still end the key
// its press made.
TEST_F(InputEndToEnd, DigitReleasedAfterShiftLeavesNoKeyDown)
{
    ASSERT_TRUE(XdoThenWait({"keydown", "Shift_L"}));
    ASSERT_TRUE(XdoThenWait({"keydown", "1"}));
    ASSERT_TRUE(XdoThenWait({"keyup", "Shift_L"}));
    ASSERT_TRUE(XdoThenWait({"keyup", "1"}));
    const Steps steps = CloseAndRead();
    const std::string trace = Trace(steps);
    ASSERT_FALSE(steps.empty());
    const int typed = FindStep(steps, 0, [](const FrameInput& s) { return s.lastChar == '!'; });
    ASSERT_GE(typed, 0) << trace;
    const int pressedKey = steps[size_t(typed)].lastKey;
    EXPECT_TRUE(steps[size_t(typed)].keyPressed[pressedKey]) << trace;
    EXPECT_EQ(CountSteps(steps, [pressedKey](const FrameInput& s) { return s.keyReleased[pressedKey] != 0; }), 1)
        << trace;
    EXPECT_EQ(steps.back().key, 0) << trace;
    for (int k = 0; k < kIOKeyCount; k++)
        EXPECT_FALSE(steps.back().keyDown[k]) << "key " << k << " is still down\n" << trace;
}

// ---------------------------------------------------------------------------
// A press and a release inside one step

struct Tap
{
    const char* name;
    std::vector<std::string> xdotool; // down and up, sent at once
    Check tapped;                     // pressed and released in one step
    Check down;                       // held in a step
};

TEST_F(InputEndToEnd, TapInsideOneStepShowsPressedAndReleasedInOneStep)
{
    const std::vector<Tap> taps = {
        {"key b",
         {"keydown", "--delay", "0", "b", "keyup", "--delay", "0", "b"},
         [](const FrameInput& s) { return s.keyPressed[66] && s.keyReleased[66] && !s.keyDown[66]; },
         [](const FrameInput& s) { return s.keyDown[66] != 0; }},
        {"key Tab",
         {"key", "--delay", "0", "Tab"},
         [](const FrameInput& s) { return s.keyPressed[9] && s.keyReleased[9] && !s.keyDown[9]; },
         [](const FrameInput& s) { return s.keyDown[9] != 0; }},
        {"left button",
         {"click", "--delay", "0", "1"},
         [](const FrameInput& s) { return s.mouse[0].pressed[0] && s.mouse[0].released[0] && !s.mouse[0].down[0]; },
         [](const FrameInput& s) { return s.mouse[0].down[0] != 0; }},
        {"right button",
         {"click", "--delay", "0", "3"},
         [](const FrameInput& s) { return s.mouse[0].pressed[1] && s.mouse[0].released[1] && !s.mouse[0].down[1]; },
         [](const FrameInput& s) { return s.mouse[0].down[1] != 0; }},
        {"wheel up",
         {"click", "--delay", "0", "4"},
         [](const FrameInput& s) { return s.mouse[0].wheelUp != 0; },
         [](const FrameInput&) { return false; }},
        {"wheel down",
         {"click", "--delay", "0", "5"},
         [](const FrameInput& s) { return s.mouse[0].wheelDown != 0; },
         [](const FrameInput&) { return false; }},
    };
    // The runner is stopped while both events are made, so they wait in its
    // connection together and its next turn takes them before one snapshot.
    const pid_t runner = FindChildRunning(m_runner.Directory() + "/runner");
    ASSERT_GT(runner, 0);
    for (const Tap& tap : taps)
    {
        ASSERT_EQ(kill(runner, SIGSTOP), 0);
        const ::testing::AssertionResult sent = Xdo(tap.xdotool);
        XSync(m_client->Get(), False);
        ASSERT_EQ(kill(runner, SIGCONT), 0);
        ASSERT_TRUE(sent) << tap.name;
        ASSERT_TRUE(WaitForSteps(kSteps)) << tap.name;
    }
    const Steps steps = CloseAndRead();
    const std::string trace = Trace(steps);

    int cursor = 0;
    for (const Tap& tap : taps)
    {
        SCOPED_TRACE(tap.name);
        const int step = FindStep(steps, cursor, tap.tapped);
        ASSERT_GE(step, 0) << trace;
        EXPECT_EQ(CountSteps(steps, tap.tapped), 1) << trace;
        EXPECT_EQ(FindStep(steps, 0, tap.down), -1) << "held in a snapshot\n" << trace;
        cursor = step + 1;
    }
    EXPECT_EQ(steps.back().lastKey, 9) << trace;
    EXPECT_EQ(steps.back().mouse[0].lastButton, 2) << trace;
    EXPECT_EQ(steps.back().mouse[0].button, 0) << trace;
}

// ---------------------------------------------------------------------------
// Mouse buttons through the X button map, and the pointer position

struct ButtonRow
{
    int xButton;
    int engineButton; // 1 left, 2 right, 3 middle
    int x;            // window coordinates
    int y;
};

constexpr ButtonRow kButtonRows[] = {
    {1, 1, 100, 50},
    {3, 2, 321, 123},
    {2, 3, 640, 480},
};

TEST_F(InputEndToEnd, MouseButtonsFollowTheXButtonMapAndThePointer)
{
    const std::string window = std::to_string(m_window);
    for (const ButtonRow& row : kButtonRows)
    {
        const std::string button = std::to_string(row.xButton);
        ASSERT_TRUE(
            XdoThenWait({"mousemove", "--sync", "--window", window, std::to_string(row.x), std::to_string(row.y)}));
        ASSERT_TRUE(XdoThenWait({"mousedown", button})) << button;
        ASSERT_TRUE(XdoThenWait({"mouseup", button})) << button;
    }
    const Steps steps = CloseAndRead();
    const std::string trace = Trace(steps);

    int cursor = 0;
    for (const ButtonRow& row : kButtonRows)
    {
        SCOPED_TRACE("X button " + std::to_string(row.xButton));
        const int b = row.engineButton - 1;
        auto at = [&row](const FrameInput& s) { return s.mouseX == row.x && s.mouseY == row.y; };
        // The pointer gets there first, with nothing down.
        const int moved = FindStep(steps, cursor, at);
        ASSERT_GE(moved, 0) << trace;
        EXPECT_EQ(steps[size_t(moved)].mouse[0].button, 0) << trace;

        const int press = FindStep(steps, moved, [b](const FrameInput& s) { return s.mouse[0].pressed[b] != 0; });
        ASSERT_GE(press, 0) << trace;
        const int release =
            FindStep(steps, press + 1, [b](const FrameInput& s) { return s.mouse[0].released[b] != 0; });
        ASSERT_GT(release, press + 1) << "no step with the button held\n" << trace;
        for (int i = press; i <= release; i++)
        {
            const FrameInput& s = steps[size_t(i)];
            const FrameMouse& m = s.mouse[0];
            EXPECT_TRUE(at(s)) << "step " << i << '\n' << trace;
            EXPECT_EQ(m.x, row.x);
            EXPECT_EQ(m.y, row.y);
            EXPECT_EQ(m.lastButton, row.engineButton) << "step " << i << '\n' << trace;
            EXPECT_EQ(m.button, i < release ? row.engineButton : 0) << "step " << i << '\n' << trace;
            EXPECT_EQ(m.down[b] != 0, i < release) << "step " << i << '\n' << trace;
            EXPECT_EQ(m.pressed[b] != 0, i == press) << "step " << i << '\n' << trace;
            for (int other = 0; other < kIOMouseButtons; other++)
            {
                if (other == b)
                    continue;
                EXPECT_FALSE(m.down[other] || m.pressed[other] || m.released[other])
                    << "step " << i << " button " << other + 1 << '\n'
                    << trace;
            }
        }
        cursor = release + 1;
    }
}

// ---------------------------------------------------------------------------
// X auto-repeat while a key is held

// The window asks the server for detectable auto-repeat, so a held key
// repeats as presses alone however the events are split between reads; the
// pair rule for servers without it is tested in EventLoopTest.
TEST_F(InputEndToEnd, AutoRepeatOfAHeldKeyMakesNoNewPress)
{
    Display* display = m_client->Get();
    // A short delay and a fast rate, so that a held key repeats many times;
    // the test's own connection counts the presses the window is sent.
    XAutoRepeatOn(display);
    ASSERT_TRUE(XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 60, 15));
    XSelectInput(display, m_window, KeyPressMask | KeyReleaseMask);
    XSync(display, False);
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym("c"));
    ASSERT_NE(keycode, 0);

    ASSERT_TRUE(XdoThenWait({"keydown", "c"}));
    ASSERT_TRUE(WaitForSteps(30)); // about half a second
    ASSERT_TRUE(XdoThenWait({"keyup", "c"}));
    XSync(display, False);
    int presses = 0;
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && event.xkey.keycode == keycode)
            presses++;
    }
    const Steps steps = CloseAndRead();
    ASSERT_GE(presses, 3) << "the server made no auto-repeat";
    const std::string trace = Trace(steps);

    constexpr int k = 'C';
    EXPECT_EQ(CountSteps(steps, [](const FrameInput& s) { return s.keyPressed[k] != 0; }), 1)
        << presses << " presses sent\n"
        << trace;
    EXPECT_EQ(CountSteps(steps, [](const FrameInput& s) { return s.keyReleased[k] != 0; }), 1) << trace;
    const int press = FindStep(steps, 0, [](const FrameInput& s) { return s.keyPressed[k] != 0; });
    const int release = FindStep(steps, 0, [](const FrameInput& s) { return s.keyReleased[k] != 0; });
    ASSERT_GE(press, 0);
    ASSERT_GT(release, press);
    for (int i = press; i < release; i++)
        EXPECT_TRUE(steps[size_t(i)].keyDown[k]) << "step " << i << '\n' << trace;
}

} // namespace
