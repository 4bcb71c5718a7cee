// The X11 event loop and the event pump: what each event does to the input
// state and the run, auto-repeat, the dialog's events, the modal wait, the
// splash, and the platform hooks.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

#include "Files/IO/IO_Input.h"
#include "Files/Run/Runner.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Wiring.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Dialog.h"
#include "Linux/X11Window.h"
#include "PlatformFixture.h"

namespace
{

// The input state names letter keys by their capital, so the keysym for a small "a" also arrives
// as 65. The typed character is kept apart from it.
constexpr int kKeyA = 65;
constexpr int kKeyB = 66;

// -1 means the callback has not run, which tells an unanswered dialog from one closed with the
// answer 0. It lives outside the fixture because the callback is a plain function with no object
// to reach.
int s_DialogAnswer = -1;
void RememberAnswer(int result)
{
    s_DialogAnswer = result;
}

// Drives the loop with events built by hand and put into Xlib's local queue, so the tests choose
// the order, the time stamps and the window of each one. Calls that take a single event get it
// directly.
class EventLoop : public PlatformFixture
{
  protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // A failed assertion in the base only leaves the base's own SetUp, so it has to be looked
        // for before a window is opened.
        if (HasFatalFailure())
            return;
        OpenWindow(320, 200);
        // Without this flag the pump returns before it reads anything.
        g_run.GameRunning = true;
        // Let the events of the window's creation pass.
        X11_EventLoopTurn();
        // Must follow the turn above, so that input caused by the window's creation is wiped as
        // well.
        IO_Clear();
        s_DialogAnswer = -1;
    }

    void TearDown() override
    {
        // Some tests end with the dialog still open. Clearing the flag hides it from later checks
        // without giving an answer, so the callback doesn't run during the teardown.
        if (X11Dialog_IsVisible(g_X11Window.pDialog))
            g_X11Window.pDialog->visible = 0;
        g_PlatformState.splashActive = false;
        PlatformFixture::TearDown();
    }

    Display* Runner() const { return g_X11Window.pDisplay; }

    // The keycode comes from the server's own keyboard map, so the keysym must exist there; Xlib
    // gives 0 for one that doesn't. The modifier state stays 0, and a test that needs Shift sets
    // it afterwards. The time matters, since auto-repeat is recognised by it.
    XEvent Key(int type, KeySym keysym, Time time)
    {
        XEvent event = {};
        event.xkey.type = type;
        event.xkey.display = Runner();
        event.xkey.window = g_X11Window.window;
        event.xkey.root = DefaultRootWindow(Runner());
        event.xkey.time = time;
        event.xkey.keycode = XKeysymToKeycode(Runner(), keysym);
        event.xkey.same_screen = True;
        return event;
    }

    XEvent Button(int type, unsigned int button, int x, int y)
    {
        XEvent event = {};
        event.xbutton.type = type;
        event.xbutton.display = Runner();
        event.xbutton.window = g_X11Window.window;
        event.xbutton.button = button;
        event.xbutton.x = x;
        event.xbutton.y = y;
        return event;
    }

    // The close request a window manager sends: a client message whose first long is the delete
    // atom. The same message serves the game window and the dialog, told apart by the window
    // alone.
    XEvent Delete(Window window)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.display = Runner();
        event.xclient.window = window;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(g_X11Window.wmDeleteWindow);
        return event;
    }

    // Queues the events, first to be read first, ahead of anything from the
    // server.
    void Queue(std::initializer_list<XEvent> events)
    {
        // XPutBackEvent puts an event at the head of the queue, so the last one goes in first: for
        // {release, press} the press is pushed, then the release in front of it. The copy is
        // needed because the list's elements are const and Xlib takes a plain pointer.
        std::vector<XEvent> list(events);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            XPutBackEvent(Runner(), &*it);
    }

    // Counts what Xlib already holds, without reading from the connection, so an event still on
    // its way from the server doesn't disturb the count.
    int Queued() const { return XEventsQueued(g_X11Window.pDisplay, QueuedAlready); }

    void DropQueued()
    {
        while (Queued() > 0)
        {
            XEvent event;
            XNextEvent(Runner(), &event);
        }
    }
};

TEST_F(EventLoop, KeyPressAndReleaseReachTheInputState)
{
    Queue({Key(KeyPress, XK_a, 10)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(kKeyA), 1);
    // IO_KeyCheck tells whether the key is down, IO_KeyCheckPressed whether it went down in this
    // step.
    EXPECT_EQ(IO_KeyCheckPressed(kKeyA), 1);
    EXPECT_EQ(IO_GetLastChar(), 'a');

    Queue({Key(KeyRelease, XK_a, 20)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(kKeyA), 0);
    EXPECT_EQ(IO_KeyCheckReleased(kKeyA), 1);
}

TEST_F(EventLoop, AutoRepeatPairsAreDroppedOtherPairsAreNot)
{
    Queue({Key(KeyPress, XK_a, 10)});
    X11_EventLoopTurn();
    // Held key: the server repeats it as release and press at one time.
    Queue({Key(KeyRelease, XK_a, 30), Key(KeyPress, XK_a, 30)});
    X11_EventLoopTurn();
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(IO_KeyCheck(kKeyA), 1);
    // The press of the first turn has passed and the dropped pair must not make a new one, or a
    // held key would fire again at each repeat.
    EXPECT_EQ(IO_KeyCheckPressed(kKeyA), 0);
    EXPECT_EQ(IO_KeyCheckReleased(kKeyA), 0);

    // A release followed by a press of another key, or at another time, is
    // a real release.
    Queue({Key(KeyRelease, XK_a, 40), Key(KeyPress, XK_b, 40)});
    // Same time but another key: the release of A must count and B must go down.
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(kKeyA), 0);
    EXPECT_EQ(IO_KeyCheck(kKeyB), 1);
    // One millisecond apart is enough to make the pair real, so a single turn reports both the
    // release and the press.
    Queue({Key(KeyRelease, XK_b, 50), Key(KeyPress, XK_b, 51)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheckReleased(kKeyB), 1);
    EXPECT_EQ(IO_KeyCheckPressed(kKeyB), 1);
}

// The display goes with the key still down, so its release never comes: the
// key's first press on the next window is a new press, not a repeat.
TEST_F(EventLoop, AKeyHeldWhenTheWindowClosesIsPressedAfreshOnTheNext)
{
    Queue({Key(KeyPress, XK_a, 10)});
    X11_EventLoopTurn();
    ASSERT_EQ(IO_KeyCheck(kKeyA), 1);
    IO_End();
    // Destroying the window takes the display connection with it. Whatever the loop remembers of
    // held keys must not outlive it, or the next press would be taken for a repeat.
    Window_Destroy();

    OpenWindow(320, 200);
    X11_EventLoopTurn();
    IO_Clear();
    Queue({Key(KeyPress, XK_a, 20)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(kKeyA), 1);
    EXPECT_EQ(IO_KeyCheckPressed(kKeyA), 1);
}

// With detectable auto-repeat a held key repeats as presses alone; a repeat
// that comes after Shift was let go must not turn "!" into "1".
TEST_F(EventLoop, APressOfAHeldKeyIsARepeatAndChangesNothing)
{
    XEvent shifted = Key(KeyPress, XK_1, 10);
    shifted.xkey.state = ShiftMask;
    Queue({shifted});
    X11_EventLoopTurn();
    const int bang = IO_KeysymToKey(XK_exclam, '!');
    const int one = IO_KeysymToKey(XK_1, '1');
    // If both characters gave the same key, the checks below would pass without proving anything.
    ASSERT_NE(bang, one);
    EXPECT_EQ(IO_KeyCheck(bang), 1);
    EXPECT_EQ(IO_GetLastChar(), '!');

    // These presses carry no Shift, so looking the key up afresh would give "1".
    Queue({Key(KeyPress, XK_1, 20), Key(KeyPress, XK_1, 30)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(one), 0);
    EXPECT_EQ(IO_KeyCheck(bang), 1);
    EXPECT_EQ(IO_GetLastChar(), '!');

    // The release carries no Shift either, yet it must let go of the key that was pressed.
    // Otherwise "!" would stay down for good.
    Queue({Key(KeyRelease, XK_1, 40)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_KeyCheck(bang), 0);
    EXPECT_EQ(IO_KeyCheck(one), 0);
    EXPECT_EQ(IO_KeyCheckReleased(bang), 1);
}

TEST_F(EventLoop, F11SwitchesFullScreenOnlyWhenTheGameAllowsIt)
{
    Queue({Key(KeyPress, XK_F11, 10)});
    X11_EventLoopTurn();
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(IO_KeyCheck(IO_KeysymToKey(XK_F11, 0)), 1) << "F11 is still an ordinary key";

    g_run.GameOptionFlags = kOptionF11Fullscreen;
    // The release is needed, since a press of a key still held is a repeat and would switch
    // nothing. The different times keep the pair from being dropped as auto-repeat.
    Queue({Key(KeyRelease, XK_F11, 20), Key(KeyPress, XK_F11, 30)});
    X11_EventLoopTurn();
    EXPECT_TRUE(Window_GetFullscreen());
    Queue({Key(KeyRelease, XK_F11, 40), Key(KeyPress, XK_F11, 50)});
    X11_EventLoopTurn();
    EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(EventLoop, ButtonsGoThroughTheButtonMap)
{
    Queue({Button(ButtonPress, 3, 12, 34)});
    X11_EventLoopTurn();
    // X numbers the middle button 2 and the right one 3, while the input state has the right
    // button as 2.
    EXPECT_EQ(IO_MouseButtonDown(2, 0), 1) << "X button 3 is the right button";
    EXPECT_EQ(g_LiveInput.mouseX, 12);
    EXPECT_EQ(g_LiveInput.mouseY, 34);

    // The horizontal wheel and unknown buttons give no input but still move
    // the pointer.
    Queue({Button(ButtonPress, 6, 50, 60), Button(ButtonPress, 7, 51, 61), Button(ButtonPress, 12, 52, 62)});
    X11_EventLoopTurn();
    // 52 comes from the last of the three events, so even the unknown button 12 moved the pointer.
    EXPECT_EQ(g_LiveInput.mouseX, 52);
    EXPECT_EQ(g_LiveInput.mouseLastButton, 2);

    Queue({Button(ButtonRelease, 3, 70, 80)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_MouseButtonDown(2, 0), 0);
    EXPECT_EQ(IO_MouseButtonReleased(2, 0), 1);

    // X reports a turn of the wheel as a button press; 4 is up.
    Queue({Button(ButtonPress, 4, 1, 1)});
    X11_EventLoopTurn();
    EXPECT_EQ(IO_MouseWheelUp(0), 1);
}

TEST_F(EventLoop, MotionMovesTheLiveMouse)
{
    XEvent motion = {};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.window = g_X11Window.window;
    motion.xmotion.x = 101;
    motion.xmotion.y = 102;
    X11_HandleEvent(&motion);
    EXPECT_EQ(g_LiveInput.mouseX, 101);
    EXPECT_EQ(g_LiveInput.mouseY, 102);
}

TEST_F(EventLoop, OnlyANewSizeOfTheGameWindowCounts)
{
    XEvent configure = {};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.window = g_X11Window.window;
    configure.xconfigure.width = static_cast<int>(g_X11Window.width);
    configure.xconfigure.height = static_cast<int>(g_X11Window.height);
    configure.xconfigure.x = 77;
    // Set beforehand so the test can see which event clears it: only a real change of the game
    // window's size may.
    g_display.FullscreenChangePending = true;

    testing::internal::CaptureStdout();
    X11_HandleEvent(&configure); // a move
    // An id that is neither the game window nor the dialog; its new width must be ignored.
    configure.xconfigure.window = g_X11Window.dialogWindow + 1000;
    configure.xconfigure.width = 999;
    X11_HandleEvent(&configure); // another window
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_display.FullscreenChangePending);
    // Still the width the fixture opened the window with.
    EXPECT_EQ(g_display.DeviceWidth, 320);

    configure.xconfigure.window = g_X11Window.window;
    configure.xconfigure.width = 500;
    configure.xconfigure.height = 400;
    testing::internal::CaptureStdout();
    X11_HandleEvent(&configure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window Size w=500 h=400\n");
    EXPECT_EQ(g_X11Window.width, 500u);
    EXPECT_EQ(g_display.DeviceWidth, 500);
    EXPECT_EQ(g_display.DeviceHeight, 400);
    EXPECT_EQ(g_display.ClientWidth, 500);
    EXPECT_EQ(g_display.RealDeviceHeight, 400);
    EXPECT_FALSE(g_display.FullscreenChangePending);
}

TEST_F(EventLoop, DeleteMessageEndsTheLoop)
{
    // Right window and right message type but another atom, so the run must go on.
    XEvent other = Delete(g_X11Window.window);
    other.xclient.data.l[0] = static_cast<long>(XInternAtom(Runner(), "SOMETHING_ELSE", False));
    Queue({other});
    X11_EventLoopTurn();
    EXPECT_TRUE(g_run.GameRunning);

    Queue({Delete(g_X11Window.window)});
    testing::internal::CaptureStdout();
    // This call blocks until the run ends, so the delete message has to be queued before it.
    X11_RunEventLoop(); // returns once the message is handled
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Window closed\n"), std::string::npos);
    EXPECT_FALSE(g_run.GameRunning);
}

TEST_F(EventLoop, FocusLeavingForAnotherWindowRaisesThePauseEvent)
{
    XEvent focus = {};
    focus.xfocus.type = FocusOut;
    focus.xfocus.window = g_X11Window.window;

    // The same FocusOut event is sent twice in this test, and only the place of the server's focus
    // differs. XSync makes sure the server has carried out the change before the handler runs.
    XSetInputFocus(Runner(), g_X11Window.window, RevertToParent, CurrentTime);
    XSync(Runner(), False);
    X11_HandleEvent(&focus);
    // The flag follows the event itself, but the pause also needs the focus to be away from the
    // game window.
    EXPECT_FALSE(WindowHasFocus);
    EXPECT_FALSE(PauseEventPending) << "the focus is still on the game window";

    focus.xfocus.type = FocusIn;
    X11_HandleEvent(&focus);
    EXPECT_TRUE(WindowHasFocus);

    XSetInputFocus(Runner(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(Runner(), False);
    focus.xfocus.type = FocusOut;
    X11_HandleEvent(&focus);
    EXPECT_FALSE(WindowHasFocus);
    EXPECT_TRUE(PauseEventPending);
}

TEST_F(EventLoop, ExposeRunsOneFrameForTheLastOfASeries)
{
    XEvent expose = {};
    expose.xexpose.type = Expose;
    expose.xexpose.window = g_X11Window.window;
    const int64_t steps = IO_GetStepCount();
    // The count says how many expose events are still to follow, so only the one with 0 may run a
    // frame.
    expose.xexpose.count = 2;
    X11_HandleEvent(&expose);
    EXPECT_EQ(IO_GetStepCount(), steps);
    expose.xexpose.count = 0;
    X11_HandleEvent(&expose);
    EXPECT_EQ(IO_GetStepCount(), steps + 1);
}

TEST_F(EventLoop, DialogWindowEventsGoToTheDialog)
{
    X11Dialog_ShowMessage("Title", "Text", RememberAnswer, false);
    ASSERT_TRUE(X11Dialog_IsVisible(g_X11Window.pDialog));
    Queue({Delete(g_X11Window.dialogWindow)});
    X11_EventLoopTurn();
    EXPECT_EQ(s_DialogAnswer, 0);
    EXPECT_FALSE(X11Dialog_IsVisible(g_X11Window.pDialog));
    // The delete atom is the same as for the game window, so the loop must look at the window
    // first.
    EXPECT_TRUE(g_run.GameRunning) << "closing the dialog does not close the game";
}

TEST_F(EventLoop, PumpReturnsAtOnceUnlessTheGameOrTheSplashRuns)
{
    g_run.GameRunning = false;
    // The event stays in the queue as the witness: a count of 1 after the pump shows that nothing
    // was read.
    Queue({Key(KeyPress, XK_a, 10)});
    X11_PumpEvents();
    EXPECT_EQ(Queued(), 1);

    g_run.GameRunning = true;
    // A global flag that has to be set back by hand below, or the remaining pumps would return
    // early as well.
    ErrorAbortInProgress = true;
    X11_PumpEvents();
    EXPECT_EQ(Queued(), 1);
    ErrorAbortInProgress = false;

    // Running: the pump drains the queue and drops key events.
    X11_PumpEvents();
    EXPECT_EQ(Queued(), 0);
    // The key press left from the start of the test has been read but must not reach the input
    // state.
    EXPECT_EQ(g_LiveInput.keyDown[kKeyA], 0);

    // The splash flag alone is enough to make the pump read.
    g_run.GameRunning = false;
    g_PlatformState.splashActive = true;
    Queue({Button(ButtonPress, 1, 5, 5)});
    X11_PumpEvents();
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(g_LiveInput.mouseDown[0], 0);
}

TEST_F(EventLoop, ModalWaitEndsWhenTheDialogIsAnswered)
{
    X11Dialog_ShowMessage("Title", "Text", RememberAnswer, false);
    // Queued before the pump, which stays in its modal wait while the dialog is up and would have
    // nothing to end it.
    Queue({Delete(g_X11Window.dialogWindow)});
    X11_PumpEvents();
    EXPECT_EQ(s_DialogAnswer, 0);
    EXPECT_FALSE(X11Dialog_IsVisible(g_X11Window.pDialog));
    EXPECT_TRUE(g_run.GameRunning);
}

TEST_F(EventLoop, ClosingTheGameWindowEndsTheModalWaitWithoutAnAnswer)
{
    X11Dialog_ShowMessage("Title", "Text", RememberAnswer, false);
    Queue({Delete(g_X11Window.window)});
    X11_PumpEvents();
    EXPECT_FALSE(g_run.GameRunning);
    // The dialog is left open and the callback silent, so code waiting for an answer must not
    // count on getting one when the game closes.
    EXPECT_TRUE(X11Dialog_IsVisible(g_X11Window.pDialog));
    EXPECT_EQ(s_DialogAnswer, -1);
}

TEST_F(EventLoop, SplashRunsItsFramesAndFreesTheImage)
{
    std::filesystem::create_directories("assets");
    FILE* file = fopen("assets/splash.png", "wb");
    ASSERT_NE(file, nullptr);
    // Not a real image, so the run must get through its frames without a picture.
    fputs("no decoder reads this yet", file);
    fclose(file);

    // Closing the window during the splash: the frames still finish.
    Queue({Delete(g_X11Window.window)});
    testing::internal::CaptureStdout();
    Splash_Run();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_run.GameRunning);
    EXPECT_NE(log.find("Window closed\n"), std::string::npos);
    EXPECT_NE(log.find("the splash image is not drawn"), std::string::npos) << log;
    EXPECT_FALSE(g_PlatformState.splashActive);
    // The file's bytes are freed with the last frame, while the loaded flag stays set until the
    // release below.
    EXPECT_EQ(g_PlatformState.pSplashBytes, nullptr);
    EXPECT_TRUE(g_PlatformState.splashLoaded) << "the texture stays until the shutdown";
    // The shutdown's release of the splash image, as the runner wires it:
    // a later pass loads the image again.
    const RunnerServices saved = Runner_Services();
    // Fills the global services table anew, so a copy is kept. It is put back before the
    // assertion, because a failing assertion would leave the test with the table still changed.
    Wire_RunnerServices();
    void (*release)() = Runner_Services().release[kReleaseSplashImage];
    Runner_Services() = saved;
    ASSERT_NE(release, nullptr);
    release();
    EXPECT_FALSE(g_PlatformState.splashLoaded);
    EXPECT_EQ(g_PlatformState.pSplashTexture, nullptr);
}

// A plain TEST, since none of these hooks needs a window or a display.
TEST(PlatformHooks, AnswerAsThisPlatformDoes)
{
    const char* path = GetExecutablePath();
    EXPECT_EQ(std::string(path), std::filesystem::read_symlink("/proc/self/exe").string());
    // Both sides are char pointers, so this compares addresses: the second call must return the
    // same buffer. The line above compares the text.
    EXPECT_EQ(GetExecutablePath(), path) << "cached";
    EXPECT_STREQ(GetBundlePrefix(), "assets/");
    EXPECT_EQ(Platform_ProcessMessages(7), 7);
    EXPECT_EQ(Platform_ShowStartupSplash(), 0);
}

} // namespace
