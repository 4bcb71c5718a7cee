// The game window: its size, names, hints and companion dialog window, full
// screen, size requests, cursors and closing.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fstream>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/Run/Runner.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Dialog.h"
#include "Linux/X11Window.h"
#include "PlatformFixture.h"

namespace
{

// Helpers ask the X server itself through the Observer() connection, so tests can compare what the
// server holds with what g_display and g_X11Window say.
class X11WindowTest : public PlatformFixture
{
  protected:
    XWindowAttributes Attributes(Window window)
    {
        // Zeroed first, so a failed query yields a size of 0 by 0 and not stack garbage in the
        // checks that follow.
        XWindowAttributes attributes = {};
        EXPECT_TRUE(XGetWindowAttributes(Observer(), window, &attributes));
        return attributes;
    }

    bool HasProperty(Window window, const char* name)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // False lets the server create a missing atom, so the atom is valid either way and the
        // answer has to come from the property's type.
        const Atom atom = XInternAtom(Observer(), name, False);
        // One 32-bit unit from offset 0 is enough to learn whether the property exists.
        // AnyPropertyType accepts whatever type it has, and the False before it leaves the
        // property in place.
        XGetWindowProperty(Observer(), window, atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data);
        // Xlib hands over a buffer even for a property of length zero, so freeing depends on the
        // pointer and not on the item count.
        if (data != nullptr)
            XFree(data);
        // Xlib reports the type None when the window lacks the property.
        return type != None;
    }

    // The _NET_WM_STATE messages that reached the root window since the
    // observer started watching: (add or remove) for each.
    std::vector<long> FullscreenMessages()
    {
        std::vector<long> messages;
        // The round trip brings in events the server has already sent. False keeps them in the
        // queue; True would throw away the messages to be counted.
        XSync(Observer(), False);
        const Atom state = XInternAtom(Observer(), "_NET_WM_STATE", False);
        const Atom fullscreen = XInternAtom(Observer(), "_NET_WM_STATE_FULLSCREEN", False);
        // The loop empties the queue, so a second call returns only what came after the first. The
        // full screen test relies on this to see {1} and later {0}.
        while (XPending(Observer()) > 0)
        {
            XEvent event;
            XNextEvent(Observer(), &event);
            // In this message data.l[0] is the action (1 adds, 0 removes) and data.l[1] the state
            // concerned. Other events reported for the root's children are read and dropped here.
            if (event.type == ClientMessage && event.xclient.message_type == state &&
                static_cast<Atom>(event.xclient.data.l[1]) == fullscreen && event.xclient.window == g_X11Window.window)
                messages.push_back(event.xclient.data.l[0]);
        }
        return messages;
    }
};

TEST_F(X11WindowTest, RequestLargerThanTheDisplayIsClipped)
{
    // Only the width exceeds the display, so the width must be clipped while the height of 400
    // passes through unchanged.
    OpenWindow(5000, 400);
    EXPECT_EQ(g_display.WindowWidth, kScreenWidth);
    EXPECT_EQ(g_display.WindowHeight, 400);
    EXPECT_EQ(g_display.ClientWidth, kScreenWidth);
    EXPECT_EQ(g_display.RealDeviceWidth, kScreenWidth);
    EXPECT_EQ(g_display.RealDeviceHeight, 400);
    // The graphics layer keeps both the configured and the clipped size.
    EXPECT_EQ(g_GraphicsWindowSize.configuredWidth, 5000);
    EXPECT_EQ(g_GraphicsWindowSize.width, kScreenWidth);
    const XWindowAttributes attributes = Attributes(g_X11Window.window);
    EXPECT_EQ(attributes.width, kScreenWidth);
    EXPECT_EQ(attributes.height, 400);
    // The display's own size is independent of the window: its height stays kScreenHeight although
    // the window is only 400 high.
    EXPECT_EQ(Display_GetWidth(), kScreenWidth);
    EXPECT_EQ(Display_GetHeight(), kScreenHeight);
}

TEST_F(X11WindowTest, WindowIsCentredOnTheDisplay)
{
    OpenWindow(400, 300);
    // The space left over is split in half on each axis; integer division drops an odd pixel.
    EXPECT_EQ(Window_GetX(), (kScreenWidth - 400) / 2);
    EXPECT_EQ(Window_GetY(), (kScreenHeight - 300) / 2);
}

// A null name and an empty one are separate inputs here, though both must fall through to the next
// choice of caption.
struct CaptionCase
{
    const char* name;
    const char* iniName;
    const char* gameName;
    const char* expected;
};

class X11WindowCaption : public X11WindowTest, public ::testing::WithParamInterface<CaptionCase>
{
  protected:
    void TearDown() override
    {
        // The settings point into strings local to the test body, which are gone by now. They are
        // cleared before the base class tears down, so nothing there can read them.
        g_run.Settings.pIniDisplayName = nullptr;
        g_run.Settings.pDisplayName = nullptr;
        X11WindowTest::TearDown();
    }
};

TEST_P(X11WindowCaption, BothWindowsBearTheCaption)
{
    // The copies supply writable character buffers for the settings and live to the end of the
    // body, past the last caption check.
    std::string ini = GetParam().iniName != nullptr ? GetParam().iniName : "";
    std::string game = GetParam().gameName != nullptr ? GetParam().gameName : "";
    // Null is passed on as null and not as the empty copy; otherwise the first two cases would
    // test the same thing.
    g_run.Settings.pIniDisplayName = GetParam().iniName != nullptr ? ini.data() : nullptr;
    g_run.Settings.pDisplayName = GetParam().gameName != nullptr ? game.data() : nullptr;
    OpenWindow(320, 200);
    EXPECT_EQ(WindowName(g_X11Window.window), GetParam().expected);
    EXPECT_EQ(WindowName(g_X11Window.dialogWindow), GetParam().expected);
    EXPECT_STREQ(Window_GetCaption(), GetParam().expected);
}

// Together the cases fix the order of choice: a non-empty ini name, then a non-empty game name,
// then the default. With "From ini" and "Map" both set, "From ini" must win.
INSTANTIATE_TEST_SUITE_P(Cases, X11WindowCaption,
                         ::testing::Values(CaptionCase{"Default", nullptr, nullptr, kDefaultWindowCaption},
                                           CaptionCase{"EmptyNamesGiveTheDefault", "", "", kDefaultWindowCaption},
                                           CaptionCase{"GameName", nullptr, "Map", "Map"},
                                           CaptionCase{"OptionsFileWins", "From ini", "Map", "From ini"}),
                         [](const ::testing::TestParamInfo<CaptionCase>& info)
                         { return std::string(info.param.name); });

TEST_F(X11WindowTest, DialogWindowIsATransientCompanion)
{
    OpenWindow(640, 480);
    ASSERT_NE(g_X11Window.dialogWindow, 0u);
    // Fatal, because pDialog is dereferenced at the end of the test.
    ASSERT_NE(g_X11Window.pDialog, nullptr);
    const XWindowAttributes attributes = Attributes(g_X11Window.dialogWindow);
    EXPECT_EQ(attributes.width, kDialogWindowWidth);
    EXPECT_EQ(attributes.height, kDialogWindowHeight);
    // The companion exists from the start but stays off the screen.
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    Window owner = 0;
    // The call fails if the hint is absent. Window managers use the hint to treat the dialog as
    // belonging to its owner.
    ASSERT_TRUE(XGetTransientForHint(Observer(), g_X11Window.dialogWindow, &owner));
    EXPECT_EQ(owner, g_X11Window.window);
    // The dialog layer has the record for this window.
    EXPECT_EQ(X11Dialog_GetCurrent(), g_X11Window.pDialog);
    EXPECT_EQ(g_X11Window.pDialog->window, g_X11Window.dialogWindow);
}

TEST_F(X11WindowTest, BothWindowsAskForTheDeleteMessage)
{
    OpenWindow(320, 200);
    for (Window window : {g_X11Window.window, g_X11Window.dialogWindow})
    {
        Atom* protocols = nullptr;
        int count = 0;
        // A window that lists WM_DELETE_WINDOW gets a message when the user closes it; without it
        // a window manager may simply cut the client's connection.
        ASSERT_TRUE(XGetWMProtocols(Observer(), window, &protocols, &count));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(protocols[0], XInternAtom(Observer(), "WM_DELETE_WINDOW", False));
        XFree(protocols);
    }
}

TEST_F(X11WindowTest, WithoutIconFileThereIsNoIconAndNoIconLog)
{
    testing::internal::CaptureStdout();
    OpenWindow(320, 200);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(HasProperty(g_X11Window.window, "_NET_WM_ICON"));
    EXPECT_EQ(log.find("Icon"), std::string::npos);
    // This line must be present, which also shows that the capture worked and that "Icon" is not
    // missing merely because the log is empty.
    EXPECT_NE(log.find("Creating window of width 320, height 200\n"), std::string::npos) << log;
}

TEST_F(X11WindowTest, FixedSizeUnlessTheGameAllowsResizing)
{
    OpenWindow(320, 200);
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(Observer(), g_X11Window.window, &hints, &supplied));
    // Equal minimum and maximum sizes tell the window manager that the user may not resize the
    // window, so both flags must be set.
    ASSERT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 320);
    EXPECT_EQ(hints.max_width, 320);
    EXPECT_EQ(hints.min_height, 200);
    EXPECT_EQ(hints.max_height, 200);
    Window_Destroy();

    // The option is set before the second window opens, since this test looks at the hints a
    // window has after opening.
    g_run.GameOptionFlags = kOptionResizable;
    OpenWindow(320, 200);
    // Cleared so that the first window's flags cannot linger. The next call's result is not
    // asserted: if the window has no hints at all, flags stays 0, which is also right.
    hints = {};
    XGetWMNormalHints(Observer(), g_X11Window.window, &hints, &supplied);
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), 0);
}

TEST_F(X11WindowTest, FullscreenSwitchSendsOneMessagePerChange)
{
    OpenWindow(320, 200);
    // State requests go to the root window as client messages, and the observer receives them only
    // after selecting this mask there.
    XSelectInput(Observer(), DefaultRootWindow(Observer()), SubstructureNotifyMask);
    // The selection must reach the server before the first switch, or that message could pass
    // unseen.
    XSync(Observer(), False);

    Window_SetFullscreen(true);
    EXPECT_TRUE(g_display.FullscreenChangePending);
    // Repeating the current state must send nothing, so the list below holds a single 1 and not
    // two.
    Window_SetFullscreen(true);
    EXPECT_EQ(FullscreenMessages(), std::vector<long>{1});
    EXPECT_TRUE(Window_GetFullscreen());

    // In full screen a size request does nothing, not even the request.
    Window_SetSize(100, 100);
    // -1 means that no new size is pending.
    EXPECT_EQ(g_display.NewWindowWidth, -1);
    EXPECT_EQ(g_GraphicsResetCountdown, 0);

    Window_SetFullscreen(false);
    Window_SetFullscreen(false);
    EXPECT_EQ(FullscreenMessages(), std::vector<long>{0});
    EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(X11WindowTest, SizeRequestResizesAndWaitsForTheGraphicsReset)
{
    OpenWindow(320, 200);
    Window_SetSize(320, 200);
    EXPECT_EQ(g_display.NewWindowWidth, -1) << "the same size asks for nothing";

    Window_SetSize(400, 300);
    EXPECT_EQ(g_display.NewWindowWidth, 400);
    EXPECT_EQ(g_display.NewWindowHeight, 300);
    EXPECT_GT(g_GraphicsResetCountdown, 0);
    // X requests are buffered, so the runner's side is synchronised before the observer reads the
    // size.
    SyncRunner();
    const XWindowAttributes attributes = Attributes(g_X11Window.window);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);

    // The reset takes over the pending 400 x 300 as the window, client and device size, then puts
    // the pending width back to -1.
    Window_GraphicsReset();
    EXPECT_EQ(g_display.WindowWidth, 400);
    EXPECT_EQ(g_display.ClientHeight, 300);
    EXPECT_EQ(g_display.DeviceWidth, 400);
    EXPECT_EQ(g_display.NewWindowWidth, -1);
    EXPECT_EQ(g_GraphicsWindowSize.width, 400);
    // The countdown is a global and outlives the test, so it is put back by hand.
    g_GraphicsResetCountdown = 0;
}

TEST_F(X11WindowTest, SizesXCannotMakeAreIgnored)
{
    OpenWindow(320, 200);
    // Each pair has one bad side: zero, negative, or 40000, which is beyond the signed 16-bit
    // limit of 32767. The X protocol answers a zero size with an error.
    for (const auto& size : {std::pair{0, 100}, std::pair{100, -5}, std::pair{40000, 100}})
    {
        Window_SetSize(size.first, size.second);
        EXPECT_EQ(g_display.NewWindowWidth, -1) << size.first << " x " << size.second;
    }
    SyncRunner(); // an X protocol error would have ended the process here
}

TEST_F(X11WindowTest, TitleFollowsTheCaption)
{
    OpenWindow(320, 200);
    Window_SetCaption("Another title", false);
    SyncRunner();
    EXPECT_EQ(WindowName(g_X11Window.window), "Another title");
}

TEST_F(X11WindowTest, CursorConstantsOutsideTheTableAreIgnored)
{
    OpenWindow(320, 200);
    Window_SetCursor(-3);
    EXPECT_EQ(Window_GetCursor(), -3);
    // The accepted constants run from -22 to 0. -23 and 1 lie just outside, and both must leave
    // the earlier -3 in force.
    Window_SetCursor(-23);
    EXPECT_EQ(Window_GetCursor(), -3);
    Window_SetCursor(1);
    EXPECT_EQ(Window_GetCursor(), -3);
    for (int constant = -22; constant <= 0; constant++)
    {
        Window_SetCursor(constant);
        EXPECT_EQ(Window_GetCursor(), constant);
    }
    SyncRunner();
}

TEST_F(X11WindowTest, HiddenCursorOptionGivesTheBlankCursorForEveryConstant)
{
    OpenWindow(320, 200);
    g_run.Settings.showCursor = false;
    // 5 is outside the table, yet it too ends as -1, so the hidden option has to be applied before
    // the range is considered.
    for (int constant : {0, -3, -12, -22, 5})
    {
        Window_SetCursor(constant);
        EXPECT_EQ(Window_GetCursor(), -1) << constant;
    }
    g_run.Settings.showCursor = true;
    SyncRunner();
}

TEST_F(X11WindowTest, PresentFlagFollowsThePendingRoomChange)
{
    // No window is opened: the flag depends on the room change code alone.
    g_run.RoomChangeCode = 3;
    Window_UpdatePresentFlag();
    EXPECT_FALSE(g_display.PresentFrame);
    g_run.RoomChangeCode = kRoomChangeNone;
    Window_UpdatePresentFlag();
    EXPECT_TRUE(g_display.PresentFrame);
}

TEST_F(X11WindowTest, DestroyClearsTheRecordAndLaterOperationsDoNothing)
{
    OpenWindow(320, 200);
    // Full screen is entered first, so the later check shows that destroying the window resets
    // that state as well.
    Window_SetFullscreen(true);
    Window_Destroy();
    EXPECT_EQ(g_X11Window.pDisplay, nullptr);
    EXPECT_EQ(g_X11Window.window, 0u);
    EXPECT_EQ(g_X11Window.mainWindow, 0u);
    EXPECT_EQ(g_X11Window.pDialog, nullptr);
    EXPECT_EQ(g_X11Window.context, nullptr);
    EXPECT_FALSE(Window_GetFullscreen());
    // The dialog layer keeps its own pointer to the record, which must be dropped together with
    // the window.
    EXPECT_EQ(X11Dialog_GetCurrent(), nullptr);
    // No window, no display: nothing happens and nothing crashes.
    Window_SetTitle("x");
    Window_SetPosition(1, 1);
    Window_WarpPointer(1, 1);
    Window_SetCursor(-3);
    Window_SetFullscreen(true);
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(Window_GetX(), 0);
    EXPECT_EQ(Display_MouseGetX(), 0);
    Window_SetVSync(true);
}

TEST_F(X11WindowTest, PointerWarpsOnlyWhileTheWindowHasFocus)
{
    OpenWindow(320, 200);
    // Warps take window coordinates while the mouse is read in display coordinates, so the
    // window's corner is needed to convert: x 10 becomes left + 10.
    const int left = Window_GetX();
    const int top = Window_GetY();
    Window_WarpPointer(10, 20);
    SyncRunner();
    EXPECT_EQ(Display_MouseGetX(), left + 10);
    EXPECT_EQ(Display_MouseGetY(), top + 20);

    WindowHasFocus = false;
    Window_WarpPointer(50, 60);
    // Neither call may move the pointer without focus. Had one done so, the x read below would be
    // left + 50 or 5 instead of left + 10.
    Display_MouseSet(5, 5);
    SyncRunner();
    EXPECT_EQ(Display_MouseGetX(), left + 10);
    WindowHasFocus = true;
    // This call takes display coordinates, so 7 and 8 come back without the window's corner added.
    Display_MouseSet(7, 8);
    SyncRunner();
    EXPECT_EQ(Display_MouseGetX(), 7);
    EXPECT_EQ(Display_MouseGetY(), 8);
}

} // namespace
