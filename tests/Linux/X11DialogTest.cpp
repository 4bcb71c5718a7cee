// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Linux/X11Dialog.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/RunnerInterface.h"

#include "Files/Base/Console.h"
#include "Files/Run/Runner.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "support/Xvfb.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// --- label wrapping, without a display --------------------------------------

std::vector<std::string> Wrap(const std::string& text, int lineChars)
{
    std::vector<std::string> lines;
    // The position is carried from call to call: X11Dialog_NextLabelLine reads where the next line
    // begins, moves it on, and returns zero once the text is used up. The text's length is passed
    // separately, and the line comes back as an offset and a length into the text.
    int pos = 0;
    X11DialogLine line;
    while (X11Dialog_NextLabelLine(text.c_str(), static_cast<int>(text.size()), lineChars, &pos, &line))
    {
        // Cutting the line out of the original text shows what the splitter kept and what it
        // dropped: a blank or comma that ends a line is still there, while the line breaks between
        // lines are gone.
        lines.push_back(text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length)));
        // If every call consumed at least one character, n characters would give at most n lines.
        // A list longer than n + 1 therefore means the position is stuck, and its length cannot
        // match the expected list.
        if (lines.size() > text.size() + 1)
            break; // no progress: fail below rather than hang
    }
    return lines;
}

// One row of the wrapping table: a text and a width in characters go in, the expected lines come
// out. The name becomes part of the GoogleTest test name, so it must be unique in the table and
// use letters, digits or underscores.
struct WrapCase
{
    const char* name;
    std::string text;
    int lineChars;
    std::vector<std::string> lines;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as WrapCase. Without it, a failing case would be reported as a dump of the struct's
// bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class X11DialogWrap : public testing::TestWithParam<WrapCase>
{
};

TEST_P(X11DialogWrap, BreaksLikeTheDrawnLabel)
{
    const WrapCase& c = GetParam();
    EXPECT_EQ(Wrap(c.text, c.lineChars), c.lines);
}

// A line ends after the last blank, comma or stop that fits, or at the full width if there is
// none. "one.two three" at 6 looks at "one.tw" and cuts after the stop, then at "two th" and cuts
// after the blank, and "three" fits. A line break inside the window wins over a later separator:
// "ab\ncd ef gh" at 5 gives "ab" first. A run of breaks counts as one, a leading run yields an
// empty line, and a trailing one yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, X11DialogWrap,
    testing::Values(
        WrapCase{"Fits", "short text", 48, {"short text"}},
        WrapCase{"ExactlyFull", "abcd", 4, {"abcd"}},
        WrapCase{"LastBlank", "aaaa bbbb cccc", 12, {"aaaa bbbb ", "cccc"}},
        WrapCase{"LastOfCommaStopBlank", "one.two three", 6, {"one.", "two ", "three"}},
        WrapCase{"CommaBeatsEarlierBlank", "ab cd,efgh", 7, {"ab cd,", "efgh"}},
        WrapCase{"SeparatorAsLastCharacter", "abc,defg", 4, {"abc,", "defg"}},
        WrapCase{"NoSeparatorCutsAtWidth", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        WrapCase{"RunOfBreaksCountsOnce", "a\r\nb\n\n\nc", 40, {"a", "b", "c"}},
        WrapCase{"BreakInShortText", "one\ntwo", 40, {"one", "two"}},
        WrapCase{"LeadingBreakGivesEmptyLine", "\r\nX", 40, {"", "X"}},
        WrapCase{"BreakAfterFullLine", "abcd\nef", 4, {"abcd", "ef"}},
        WrapCase{"TrailingBreak", "abc\n", 40, {"abc"}},
        WrapCase{"BreakBeforeSeparator", "ab\ncd ef gh", 5, {"ab", "cd ", "ef gh"}},
        WrapCase{"Empty", "", 10, {}},
        WrapCase{"ZeroWidthStillProgresses", "abc", 0, {"a", "b", "c"}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The width is the dialog's less the label's x and a 20-pixel right margin, in 9-pixel cells,
// rounded down: 440 / 9 gives 48. A centred label takes 20 pixels off both sides whatever its x;
// with x counted, 300 would leave just 17. The last two rows test the limits: 100000 would give
// 11106 characters without the upper one, and 30 would give a negative count without the lower
// limit of 1.
TEST(X11DialogWrapWidth, LineCharsFollowDialogWidthAndClamp)
{
    EXPECT_EQ(X11Dialog_LabelLineChars(480, 20, false), 48);  // (480 - 20 - 20) / 9
    EXPECT_EQ(X11Dialog_LabelLineChars(480, 110, false), 38); // (480 - 110 - 20) / 9
    EXPECT_EQ(X11Dialog_LabelLineChars(480, 300, true), 48);  // (480 - 40) / 9, x ignored
    EXPECT_EQ(X11Dialog_LabelLineChars(800, 20, false), 84);
    EXPECT_EQ(X11Dialog_LabelLineChars(100000, 20, false), kX11DialogLineBytes - 1);
    EXPECT_EQ(X11Dialog_LabelLineChars(30, 20, false), 1);
}

// --- dialogs on a private display -------------------------------------------

struct CallbackLog
{
    // The callback receives nothing but the result, so the answers are kept in static members.
    // They outlive a test, which is why Reset has to run before the next one. The start value -1
    // differs from the results the tests expect, so a callback that never ran cannot look like an
    // answer of 0.
    static inline int calls = 0;
    static inline int last = -1;
    static void Record(int result)
    {
        ++calls;
        last = result;
    }
    static void Reset()
    {
        calls = 0;
        last = -1;
    }
};

// Gives each test its own X server, window and dialog. Mouse, Key and CloseBox build an event and
// pass it straight to the dialog's handler, so its effect can be checked as soon as they return.
// PumpUntil is for what has to come from the server itself, such as mapping and focus.
class X11DialogShow : public testing::Test
{
protected:
    // The order matters: the server must run before a connection can be opened, and the window
    // must exist before the dialog is initialised on it. A failed ASSERT leaves this method at
    // once and skips the test body, but GoogleTest still runs TearDown, which must cope with a
    // half-built fixture.
    void SetUp() override
    {
        CallbackLog::Reset();
        ASSERT_TRUE(m_xvfb.Start()) << m_xvfb.Error();
        m_display = XOpenDisplay(m_xvfb.DisplayName().c_str());
        ASSERT_NE(m_display, nullptr);
        XSetWindowAttributes attributes{};
        // The server reports mapping, focus and input to a client only if the window selects them,
        // so PumpUntil depends on this mask being set.
        attributes.event_mask = kWindowEventMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, kDialogWindowWidth,
                                 kDialogWindowHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask, &attributes);
        Atom deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_display, m_window, &deleteWindow, 1);
        X11Dialog_Init(&m_dialog, m_display, m_window, kDialogWindowWidth, kDialogWindowHeight);
        ASSERT_TRUE(X11Dialog_IsEnabled());
    }

    void TearDown() override
    {
        // The dialog goes first because its font and graphics context belong to this display
        // connection. If SetUp stopped early, this gets the zero-initialised dialog, and the null
        // display skips the rest.
        X11Dialog_Shutdown(&m_dialog);
        if (m_display != nullptr)
        {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    // Starts from a zeroed event and fills in the parts common to all types. Callers add the
    // fields that belong to their type.
    XEvent Event(int type)
    {
        XEvent e{};
        e.type = type;
        e.xany.display = m_display;
        e.xany.window = m_window;
        return e;
    }

    void Send(XEvent e) { X11Dialog_HandleEvent(&m_dialog, &e); }

    // Motion and button events keep their coordinates in different members of the XEvent union,
    // hence the two branches. Any type other than MotionNotify is filled in as a button event, so
    // pass just ButtonPress or ButtonRelease besides it.
    void Mouse(int type, int x, int y)
    {
        XEvent e = Event(type);
        if (type == MotionNotify)
        {
            e.xmotion.x = x;
            e.xmotion.y = y;
        }
        else
        {
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.button = Button1;
        }
        Send(e);
    }

    void Click(int x, int y)
    {
        Mouse(ButtonPress, x, y);
        Mouse(ButtonRelease, x, y);
    }

    // The index is the widget's place in the layout order that the layout tests pin down. For the
    // "OK" of a message, at 190, 190 and 100 x 40 in size, the click lands on 240, 210.
    void ClickWidget(int index)
    {
        const X11DialogWidget& w = m_dialog.widgets[index];
        Click(w.x + w.width / 2, w.y + w.height / 2);
    }

    // False when the server's keymap has no key for the keysym.
    bool Key(KeySym keysym, unsigned int state = 0)
    {
        // A key event carries a keycode, not a keysym, so the server's keymap is asked for the key
        // that bears the symbol. Modifiers go into the state separately: a capital D is the d key
        // with ShiftMask.
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code == 0)
            return false;
        XEvent e = Event(KeyPress);
        e.xkey.keycode = code;
        e.xkey.state = state;
        e.xkey.same_screen = True;
        Send(e);
        return true;
    }

    void CloseBox()
    {
        // This is the message a window manager sends for its close button: type WM_PROTOCOLS,
        // format 32 so that the data is read as longs, and the WM_DELETE_WINDOW atom in the first
        // one.
        XEvent e = Event(ClientMessage);
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        Send(e);
    }

    // Hands the server's events for the dialog to it until `done` holds;
    // false when that takes implausibly long.
    template <typename Done>
    bool PumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // XSync sends the pending requests and waits until the server has processed them, so
            // the events they cause are queued before XPending looks. False keeps the events
            // already queued instead of discarding them.
            XSync(m_display, False);
            while (XPending(m_display) > 0)
            {
                XEvent e;
                XNextEvent(m_display, &e);
                // Events for other windows are taken off the queue and dropped.
                if (e.xany.window == m_window)
                    X11Dialog_HandleEvent(&m_dialog, &e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    bool Mapped()
    {
        // IsViewable requires the window and its ancestors to be mapped. The query is a round
        // trip, so map and unmap requests sent earlier on this connection are already carried out
        // when it answers.
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, m_window, &attributes);
        return attributes.map_state == IsViewable;
    }

    std::string Title()
    {
        // Xlib allocates the name, so it is copied into the string and then released. A window
        // without a name gives an empty string.
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_display, m_window, &name) && name != nullptr)
        {
            title = name;
            XFree(name);
        }
        return title;
    }

    // Expose the dialog and read back its pixels.
    XImage* Snapshot()
    {
        // The Expose event makes the dialog repaint, and a count of 0 says that no further Expose
        // follows. XGetImage fails on a window that is not viewable, so the dialog must be
        // showing. The caller owns the image and has to release it with XDestroyImage.
        XEvent e = Event(Expose);
        e.xexpose.count = 0;
        Send(e);
        XSync(m_display, False);
        return XGetImage(m_display, m_window, 0, 0, static_cast<unsigned>(m_dialog.width),
                         static_cast<unsigned>(m_dialog.height), AllPlanes, ZPixmap);
    }

    TestXvfb m_xvfb;
    Display* m_display = nullptr;
    Window m_window = 0;
    // Zero-initialised because TearDown hands it to X11Dialog_Shutdown even when SetUp failed
    // before X11Dialog_Init.
    X11Dialog m_dialog{};
};

TEST_F(X11DialogShow, InitLoadsTheFontAndFixesTheSize)
{
    EXPECT_NE(m_dialog.font, nullptr);
    EXPECT_NE(m_dialog.gc, nullptr);
    EXPECT_EQ(m_dialog.visible, 0);
    EXPECT_EQ(m_dialog.focusedField, nullptr);
    EXPECT_EQ(X11Dialog_GetCurrent(), &m_dialog);
    // Every text is laid out in 9-pixel cells.
    EXPECT_EQ(m_dialog.font->max_bounds.width, kX11DialogCharWidth);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_display, m_window, &hints, &supplied));
    // A window manager heeds the sizes only if their flag bits are set. A minimum equal to the
    // maximum then keeps the user from resizing the dialog.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, kDialogWindowWidth);
    EXPECT_EQ(hints.max_width, kDialogWindowWidth);
    EXPECT_EQ(hints.min_height, kDialogWindowHeight);
    EXPECT_EQ(hints.max_height, kDialogWindowHeight);
}

// A row of an expected layout. Label rows carry 0 for width and height because ExpectWidgets does
// not compare the size of a label.
struct ExpectedWidget
{
    int kind;
    int x, y, width, height;
    const char* text; // null: not checked
    int result;       // buttons only
};

// Compares by position, so the order of the rows matters as much as their contents. The count is
// asserted first so that the loop stays within the widgets in use; a mismatch leaves this helper,
// but the calling test goes on.
void ExpectWidgets(const X11Dialog& dialog, const std::vector<ExpectedWidget>& expected)
{
    ASSERT_EQ(dialog.widgetCount, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("widget " + std::to_string(i));
        const X11DialogWidget& w = dialog.widgets[i];
        const ExpectedWidget& e = expected[i];
        EXPECT_EQ(w.kind, e.kind);
        EXPECT_EQ(w.x, e.x);
        EXPECT_EQ(w.y, e.y);
        if (e.kind != kX11DialogLabel)
        {
            EXPECT_EQ(w.width, e.width);
            EXPECT_EQ(w.height, e.height);
        }
        if (e.text != nullptr)
        {
            EXPECT_STREQ(w.text, e.text);
        }
        if (e.kind == kX11DialogButton)
        {
            EXPECT_EQ(w.result, e.result);
        }
    }
}

TEST_F(X11DialogShow, MessageLayoutTitleAndMapping)
{
    // "OK" sits in the middle of the 480-pixel dialog: 190 pixels to its left, 100 for the button
    // and 190 to its right.
    X11Dialog_ShowMessage("Greeting", "Hello there", CallbackLog::Record, false);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 40, 0, 0, "Hello there", 0},
                             {kX11DialogButton, 190, 190, 100, 40, "OK", 1}});
    EXPECT_EQ(m_dialog.visible, 1);
    EXPECT_EQ(m_dialog.widgets[0].centred, 0);
    XSync(m_display, False);
    EXPECT_TRUE(Mapped());
    EXPECT_EQ(Title(), "Greeting");
    EXPECT_EQ(CallbackLog::calls, 0); // non-modal: no answer yet
}

TEST_F(X11DialogShow, QuestionLayout)
{
    // The two buttons mirror each other, with 70 pixels outside either of them: 310 + 100 + 70 =
    // 480. The label is stored with x = 20 although it is centred.
    X11Dialog_ShowQuestion("Q", "Continue?", CallbackLog::Record, false);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 40, 0, 0, "Continue?", 0},
                             {kX11DialogButton, 70, 180, 100, 40, "YES", 1},
                             {kX11DialogButton, 310, 180, 100, 40, "NO", 0}});
    EXPECT_EQ(m_dialog.widgets[0].centred, 1);
    EXPECT_EQ(m_dialog.focusedField, nullptr);
}

TEST_F(X11DialogShow, GetStringLayoutFocusesTheFieldAtItsEnd)
{
    char buffer[kX11DialogFieldSize] = "preset";
    X11Dialog_GetString("Name", "Your name:", buffer, CallbackLog::Record, false);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 60, 0, 0, "Your name:", 0},
                             {kX11DialogTextField, 20, 84, 440, 30, "preset", 0},
                             {kX11DialogButton, 70, 180, 100, 40, "OK", 1},
                             {kX11DialogButton, 310, 180, 100, 40, "Cancel", 0}});
    // This compares addresses, not characters: the field must point at the caller's buffer, which
    // therefore has to live as long as the dialog uses it.
    EXPECT_EQ(m_dialog.widgets[1].text, buffer); // edited in place
    EXPECT_EQ(m_dialog.focusedField, &m_dialog.widgets[1]);
    // No pointer has moved here: on a text field, hover also marks the focus.
    EXPECT_EQ(m_dialog.widgets[1].hover, 1);
    EXPECT_EQ(m_dialog.cursor, 6);
    EXPECT_EQ(m_dialog.widgets[1].scroll, 0);
    EXPECT_EQ(Title(), "Name");
}

TEST_F(X11DialogShow, GetStringScrollsALongPresetToItsEnd)
{
    char buffer[kX11DialogFieldSize];
    // The preset has 12 characters more than fit, so the field must start at character 12 for the
    // end of the text and the cursor to be in view.
    memset(buffer, 'q', 60);
    buffer[60] = '\0';
    X11Dialog_GetString("T", "P", buffer, CallbackLog::Record, false);
    // (440 - 8) / 9 = 48 characters show.
    EXPECT_EQ(m_dialog.widgets[1].scroll, 12);
    EXPECT_EQ(m_dialog.cursor, 60);
}

TEST_F(X11DialogShow, LoginLayoutMasksThePassword)
{
    // The layout puts both labels before both fields, so the fields are widgets 2 and 3 and the
    // buttons 4 and 5; other tests click by these numbers. Masking is a flag on the field, and its
    // text stays the plain password.
    char user[kX11DialogFieldSize] = "me";
    char password[kX11DialogFieldSize] = "secret";
    X11Dialog_ShowLogin(user, password, CallbackLog::Record);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 60, 0, 0, "Username", 0},
                             {kX11DialogLabel, 20, 100, 0, 0, "Password", 0},
                             {kX11DialogTextField, 110, 40, 350, 30, "me", 0},
                             {kX11DialogTextField, 110, 80, 350, 30, "secret", 0},
                             {kX11DialogButton, 70, 180, 100, 40, "OK", 1},
                             {kX11DialogButton, 310, 180, 100, 40, "Cancel", 0}});
    EXPECT_EQ(m_dialog.widgets[2].masked, 0);
    EXPECT_EQ(m_dialog.widgets[3].masked, 1);
    EXPECT_EQ(m_dialog.focusedField, &m_dialog.widgets[2]);
    EXPECT_EQ(Title(), "Login");
}

TEST_F(X11DialogShow, CodeErrorResizesAndOffersIgnoreOnlyWhenAsked)
{
    // The last argument asks for the "Ignore" button, not for a modal wait. The call returns at
    // once here because no game is running in this fixture.
    X11Dialog_ShowCodeError("it broke", CallbackLog::Record, false);
    EXPECT_EQ(m_dialog.width, 800);
    EXPECT_EQ(m_dialog.height, 640);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 0, 0, 0, "it broke", 0},
                             {kX11DialogButton, 30, 590, 100, 40, "Abort", 1}});
    EXPECT_EQ(Title(), "Code Error...");
    XSync(m_display, False);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(m_display, m_window, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 640u);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_display, m_window, &hints, &supplied));
    // The size hints have to move along with the window. With the limits set by X11Dialog_Init, a
    // window manager could hold the dialog at 480 x 240.
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.max_height, 640);

    ClickWidget(1);
    EXPECT_EQ(CallbackLog::last, 1);

    X11Dialog_ShowCodeError("again", CallbackLog::Record, true);
    ExpectWidgets(m_dialog, {{kX11DialogLabel, 20, 0, 0, 0, "again", 0},
                             {kX11DialogButton, 30, 590, 100, 40, "Abort", 1},
                             {kX11DialogButton, 150, 590, 100, 40, "Ignore", 0}});

    // Back to the standard size for the next standard dialog.
    X11Dialog_ShowMessage("m", "t", nullptr, false);
    EXPECT_EQ(m_dialog.width, 480);
    EXPECT_EQ(m_dialog.height, 240);
}

TEST_F(X11DialogShow, OkButtonAnswersOneAndHides)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    ClickWidget(1);
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::last, 1);
    EXPECT_EQ(m_dialog.visible, 0);
    XSync(m_display, False);
    EXPECT_FALSE(Mapped());
}

TEST_F(X11DialogShow, QuestionButtonsAnswerTheirResults)
{
    // An answer hides the dialog, so it is shown afresh for the second button. The final count of
    // two shows that one click gives exactly one answer.
    for (int index : {1, 2})
    {
        X11Dialog_ShowQuestion("t", "q", CallbackLog::Record, false);
        ClickWidget(index);
        EXPECT_EQ(CallbackLog::last, index == 1 ? 1 : 0);
    }
    EXPECT_EQ(CallbackLog::calls, 2);
}

TEST_F(X11DialogShow, CloseBoxAnswersZero)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    // Closing the dialog also prints a line. The check searches for it instead of comparing the
    // whole output, so other output does not matter.
    testing::internal::CaptureStdout();
    CloseBox();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dialog Window closed\n"), std::string::npos);
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::last, 0);
    EXPECT_EQ(m_dialog.visible, 0);
}

TEST_F(X11DialogShow, OtherClientMessagesAreIgnored)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    // A client message carrying another atom is no request to close, so the dialog must stay up
    // and unanswered.
    XEvent e = Event(ClientMessage);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_TAKE_FOCUS", False));
    Send(e);
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_EQ(m_dialog.visible, 1);
}

TEST_F(X11DialogShow, PressDragOffReleaseGivesNothing)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    // A reference, so the checks below read the live hover and pressed flags.
    const X11DialogWidget& ok = m_dialog.widgets[1];
    const int cx = ok.x + ok.width / 2;
    const int cy = ok.y + ok.height / 2;
    Mouse(MotionNotify, cx, cy);
    EXPECT_EQ(ok.hover, 1);
    Mouse(ButtonPress, cx, cy);
    EXPECT_EQ(ok.pressed, 1);
    // The point 5, 5 is outside the button, which covers 190 to 290 across and 190 to 230 down.
    // Moving off it clears pressed as well as hover, and a release without a pressed button gives
    // no answer.
    Mouse(MotionNotify, 5, 5);
    EXPECT_EQ(ok.pressed, 0);
    EXPECT_EQ(ok.hover, 0);
    Mouse(ButtonRelease, 5, 5);
    EXPECT_EQ(CallbackLog::calls, 0);
    // Coming back and releasing on the button does not revive the click.
    Mouse(MotionNotify, cx, cy);
    Mouse(ButtonRelease, cx, cy);
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_EQ(m_dialog.visible, 1);
}

TEST_F(X11DialogShow, ButtonEdgesAreInside)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    // The far edges count as part of the button: with x = 190 and a width of 100, a click at 290
    // hits and one at 291 misses. The same holds downwards, where 230 still hits.
    const X11DialogWidget ok = m_dialog.widgets[1];
    Click(ok.x + ok.width + 1, ok.y); // one pixel right of the edge
    EXPECT_EQ(CallbackLog::calls, 0);
    Click(ok.x + ok.width, ok.y + ok.height); // the far corner
    EXPECT_EQ(CallbackLog::last, 1);
}

TEST_F(X11DialogShow, TypingEditsTheCallersBuffer)
{
    char buffer[kX11DialogFieldSize] = "ab";
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    ASSERT_TRUE(Key(XK_c));
    EXPECT_STREQ(buffer, "abc");
    ASSERT_TRUE(Key(XK_d, ShiftMask));
    EXPECT_STREQ(buffer, "abcD");
    EXPECT_EQ(m_dialog.cursor, 4);
    EXPECT_EQ(m_dialog.widgets[1].dirty, 1);
    ASSERT_TRUE(Key(XK_BackSpace));
    EXPECT_STREQ(buffer, "abc");
    // With the cursor at the end of the text, Delete removes the character before it, just as
    // Backspace does.
    ASSERT_TRUE(Key(XK_Delete));
    EXPECT_STREQ(buffer, "ab");
    // Return presses no button; keypad Enter and control chords type nothing.
    ASSERT_TRUE(Key(XK_Return));
    // The result is not asserted because a keymap may lack a keypad Enter.
    Key(XK_KP_Enter);
    // Xlib's usual key translation turns Ctrl+J into a line feed, a control character that must
    // not end up in the buffer.
    ASSERT_TRUE(Key(XK_j, ControlMask));
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_STREQ(buffer, "ab");
}

TEST_F(X11DialogShow, BackspaceOnEmptyTextDoesNothing)
{
    char buffer[kX11DialogFieldSize] = "";
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    ASSERT_TRUE(Key(XK_BackSpace));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(m_dialog.cursor, 0);
}

TEST_F(X11DialogShow, FullFieldIgnoresTyping)
{
    char buffer[kX11DialogFieldSize];
    // Starts one character short of the limit, so the first key fills the field and the second
    // must be dropped without touching the last character. The buffer has to be larger than the
    // limit to hold the terminator.
    memset(buffer, 'x', kX11DialogFieldMaxChars - 1);
    buffer[kX11DialogFieldMaxChars - 1] = '\0';
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    ASSERT_TRUE(Key(XK_a));
    ASSERT_EQ(strlen(buffer), static_cast<size_t>(kX11DialogFieldMaxChars));
    EXPECT_EQ(buffer[kX11DialogFieldMaxChars - 1], 'a');
    ASSERT_TRUE(Key(XK_b));
    EXPECT_EQ(strlen(buffer), static_cast<size_t>(kX11DialogFieldMaxChars));
    EXPECT_EQ(buffer[kX11DialogFieldMaxChars - 1], 'a');
    EXPECT_EQ(m_dialog.widgets[1].scroll, kX11DialogFieldMaxChars - 48);
    // Deleting still works on a full field.
    ASSERT_TRUE(Key(XK_BackSpace));
    EXPECT_EQ(strlen(buffer), static_cast<size_t>(kX11DialogFieldMaxChars - 1));
}

TEST_F(X11DialogShow, KeysWithoutAFieldChangeNothing)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    ASSERT_TRUE(Key(XK_a));
    EXPECT_STREQ(m_dialog.widgets[0].text, "text");
    EXPECT_EQ(CallbackLog::calls, 0);
}

TEST_F(X11DialogShow, ClickingAFieldMovesTheFocus)
{
    char user[kX11DialogFieldSize] = "me";
    char password[kX11DialogFieldSize] = "hunter";
    X11Dialog_ShowLogin(user, password, CallbackLog::Record);
    ClickWidget(3);
    EXPECT_EQ(m_dialog.focusedField, &m_dialog.widgets[3]);
    // The highlight follows the focus from the user name to the password, and the cursor goes to
    // the end of the new field's text, 6 for "hunter".
    EXPECT_EQ(m_dialog.widgets[2].hover, 0);
    EXPECT_EQ(m_dialog.widgets[3].hover, 1);
    EXPECT_EQ(m_dialog.cursor, 6);
    ASSERT_TRUE(Key(XK_2));
    EXPECT_STREQ(password, "hunter2");
    EXPECT_STREQ(user, "me");
    // Labels take no clicks.
    Click(m_dialog.widgets[0].x, m_dialog.widgets[0].y);
    EXPECT_EQ(m_dialog.focusedField, &m_dialog.widgets[3]);
    // Widget 5 is "Cancel", which answers 0.
    ClickWidget(5);
    EXPECT_EQ(CallbackLog::last, 0);
}

TEST_F(X11DialogShow, LabelsKeepTheirOwnCopy)
{
    {
        std::string text(200, 'w');
        X11Dialog_ShowQuestion("t", text.c_str(), CallbackLog::Record, false);
        // Wipes the characters before the string goes out of scope. A label that merely pointed at
        // them would lose its text.
        text.assign(200, '\0');
    }
    EXPECT_EQ(std::string(m_dialog.widgets[0].text), std::string(200, 'w'));
    XImage* image = Snapshot(); // draws the label from the dialog's copy
    ASSERT_NE(image, nullptr);
    XDestroyImage(image);
}

TEST_F(X11DialogShow, ShowingAgainRebuildsWhileVisible)
{
    char buffer[kX11DialogFieldSize] = "x";
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    // The new show drops the first dialog without answering it. The focus must be cleared because
    // widget 1, which was the text field, is now the "OK" button, and the cursor goes back from 1
    // to 0.
    X11Dialog_ShowMessage("t2", "second", nullptr, false);
    EXPECT_EQ(m_dialog.widgetCount, 2);
    EXPECT_EQ(m_dialog.focusedField, nullptr);
    EXPECT_EQ(m_dialog.cursor, 0);
    EXPECT_EQ(m_dialog.visible, 1);
    EXPECT_EQ(Title(), "t2");
    ClickWidget(1);
    EXPECT_EQ(CallbackLog::calls, 0); // the first dialog's callback was replaced
    EXPECT_EQ(m_dialog.visible, 0);
}

TEST_F(X11DialogShow, HideRunsTheCallbackWithTheResult)
{
    X11Dialog_ShowMessage("t", "text", CallbackLog::Record, false);
    // The result is passed through unchanged; 7 is not a value that a button gives.
    X11Dialog_Hide(7);
    EXPECT_EQ(CallbackLog::last, 7);
    EXPECT_EQ(m_dialog.visible, 0);
    X11Dialog_ShowMessage("t", "text", nullptr, false);
    X11Dialog_Hide(1); // no callback: nothing to call
    EXPECT_EQ(CallbackLog::calls, 1);
}

TEST_F(X11DialogShow, MappingTakesTheInputFocus)
{
    char buffer[kX11DialogFieldSize] = "";
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    // X refuses the input focus to a window that is not viewable yet, so the dialog has to see
    // real events from the server before it can own the focus. The server is then asked directly,
    // so the test does not rest on the dialog's own flag.
    ASSERT_TRUE(PumpUntil([&] { return m_dialog.hasFocus != 0; }));
    Window focus;
    int revert;
    XGetInputFocus(m_display, &focus, &revert);
    EXPECT_EQ(focus, m_window);
    EXPECT_EQ(m_dialog.focusedField->hover, 1);
}

unsigned long PixelAt(X11Dialog& dialog, int x, int y)
{
    XImage* image = XGetImage(dialog.display, dialog.window, x, y, 1, 1, AllPlanes, ZPixmap);
    // All bits set stands for a failed read, so it shows up as a mismatch with black or white.
    if (image == nullptr)
        return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

TEST_F(X11DialogShow, CaretBlinksOnlyWithTheDialogFocused)
{
    char buffer[kX11DialogFieldSize] = "abc";
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    const X11DialogWidget& field = m_dialog.widgets[1];
    // The text starts 4 pixels inside the field and the caret stands after three 9-pixel cells: 20
    // + 4 + 27 = 51. The row is halfway down the 30-pixel field, 84 + 15 = 99.
    const int caretX = field.x + 4 + 3 * kX11DialogCharWidth;
    const int caretY = field.y + 15;
    const unsigned long black = BlackPixel(m_display, DefaultScreen(m_display));
    const unsigned long white = WhitePixel(m_display, DefaultScreen(m_display));

    // Without the dialog's focus nothing blinks.
    m_dialog.hasFocus = 0;
    // The pump may already have delivered a real FocusIn, hence the flag cleared by hand above.
    // Even without focus this step repaints a field marked dirty, just without a caret.
    X11Dialog_BlinkCaret(&m_dialog);
    EXPECT_EQ(m_dialog.caretDrawn, 0);
    EXPECT_EQ(field.dirty, 0); // redrawn and clean

    Send(Event(FocusIn)); // runs the first blink step: the caret appears
    EXPECT_EQ(m_dialog.hasFocus, 1);
    EXPECT_EQ(m_dialog.caretDrawn, 1);
    XSync(m_display, False);
    EXPECT_EQ(PixelAt(m_dialog, caretX, caretY), black);

    // The caret changes every 15 steps. FocusIn ran step 1 and switched it on; these 14 bring the
    // count to 15 with the caret still drawn, and step 16 switches it off. The 15 steps of the
    // next loop reach step 31, which switches it on again.
    for (int i = 0; i < 14; ++i)
        X11Dialog_BlinkCaret(&m_dialog);
    EXPECT_EQ(m_dialog.caretDrawn, 1);
    X11Dialog_BlinkCaret(&m_dialog);
    EXPECT_EQ(m_dialog.caretDrawn, 0);
    XSync(m_display, False);
    EXPECT_EQ(PixelAt(m_dialog, caretX, caretY), white);

    for (int i = 0; i < 15; ++i)
        X11Dialog_BlinkCaret(&m_dialog);
    EXPECT_EQ(m_dialog.caretDrawn, 1);
    // Losing the focus erases the caret at once instead of at its next change, and takes the
    // highlight off the field.
    Send(Event(FocusOut));
    EXPECT_EQ(m_dialog.hasFocus, 0);
    EXPECT_EQ(m_dialog.caretDrawn, 0);
    EXPECT_EQ(field.hover, 0);
    XSync(m_display, False);
    EXPECT_EQ(PixelAt(m_dialog, caretX, caretY), white);
}

// The rightmost column holding a black pixel in rows [top, bottom), or -1.
int RightmostInk(XImage* image, unsigned long black, int top, int bottom, int width)
{
    // Scans whole columns from the right, so the first black pixel found is the rightmost one.
    for (int x = width - 1; x >= 0; --x)
        for (int y = top; y < bottom; ++y)
            if (XGetPixel(image, x, y) == black)
                return x;
    return -1;
}

TEST_F(X11DialogShow, LongMessageIsDrawnWrapped)
{
    const std::string text = "The quick brown fox jumps over the lazy dog, then it rests. "
                             "Afterwards it runs home through the tall grass and sleeps";
    X11Dialog_ShowMessage("t", text.c_str(), CallbackLog::Record, false);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    XImage* image = Snapshot();
    ASSERT_NE(image, nullptr);

    const int lineChars = X11Dialog_LabelLineChars(m_dialog.width, 20, false);
    const std::vector<std::string> lines = Wrap(text, lineChars);
    // At 48 characters the first window ends in the middle of "then", so the line is cut after the
    // blank behind "dog," and has 45 characters. The second has 47 with its closing blank. The
    // loop below takes its line positions from this list.
    ASSERT_EQ(lines, (std::vector<std::string>{"The quick brown fox jumps over the lazy dog, ",
                                               "then it rests. Afterwards it runs home through ",
                                               "the tall grass and sleeps"}));
    const unsigned long black = BlackPixel(m_display, DefaultScreen(m_display));
    const int ascent = m_dialog.font->ascent;
    const int step = ascent + m_dialog.font->descent;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(lines[i]);
        // A blank leaves no ink, so trailing blanks must not count when the last inked cell is
        // worked out.
        std::string visible = lines[i];
        while (!visible.empty() && visible.back() == ' ')
            visible.pop_back();
        // A label's y is the baseline of its first line, and further lines follow at ascent plus
        // descent. The rows scanned end at the baseline. The first line has 44 visible characters,
        // so its ink must end from column 407 up to but not including 416.
        const int baseline = 40 + static_cast<int>(i) * step;
        const int right = RightmostInk(image, black, baseline - ascent + 1, baseline + 1, m_dialog.width);
        // Ink ends inside the last visible character's cell.
        EXPECT_GE(right, 20 + static_cast<int>(visible.size() - 1) * kX11DialogCharWidth);
        EXPECT_LT(right, 20 + static_cast<int>(visible.size()) * kX11DialogCharWidth);
    }
    // Nothing is drawn below the last line's cell, above the button.
    const int below = 40 + static_cast<int>(lines.size()) * step;
    EXPECT_EQ(RightmostInk(image, black, below, m_dialog.widgets[1].y, m_dialog.width), -1);
    XDestroyImage(image);
}

TEST_F(X11DialogShow, ConsoleMessagesShowInTheDialog)
{
    ShowMessage("from the console");
    // Modal, but before the game runs the wait returns at once.
    EXPECT_EQ(m_dialog.visible, 1);
    ASSERT_EQ(m_dialog.widgetCount, 2);
    EXPECT_STREQ(m_dialog.widgets[0].text, "from the console");
    ClickWidget(1); // no callback to run
    EXPECT_EQ(m_dialog.visible, 0);

    // TearDown shuts the same dialog down again, so X11Dialog_Shutdown has to accept a second
    // call.
    X11Dialog_Shutdown(&m_dialog);
    EXPECT_EQ(X11Dialog_GetCurrent(), nullptr);
    testing::internal::CaptureStdout();
    ShowMessage("to the log");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ShowMessage: to the log\n");
}

// A modal show waits in the event pump while the game runs. The answer's
// events are queued at the server before the show, from a second client, so
// the wait has something to read and cannot hang.
class X11DialogModal : public X11DialogShow
{
protected:
    void SetUp() override
    {
        X11DialogShow::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that method, so the failure has to be
        // checked here before the display is used.
        if (HasFatalFailure())
            return;
        m_game = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64, 64, 0, 0, 0);
        // Window creation may still sit in this connection's output buffer. The observer sends
        // events to these windows by id, and the server reports an error for an id it does not
        // know yet.
        XSync(m_display, False); // the other client addresses it
        m_observer = XOpenDisplay(m_xvfb.DisplayName().c_str());
        ASSERT_NE(m_observer, nullptr);
        // The modal wait reads its events through these globals. GameRunning turns the waiting on,
        // so from here a modal show returns only after an answer or once the game stops.
        g_X11Window.pDisplay = m_display;
        g_X11Window.pDialog = &m_dialog;
        g_X11Window.dialogWindow = m_window;
        g_X11Window.wmDeleteWindow = m_dialog.deleteWindowAtom;
        g_run.GameRunning = true;
    }

    void TearDown() override
    {
        // The globals are reset before the dialog and the display they point to go away. The game
        // window belongs to m_display, so it is destroyed before the base class closes that
        // connection.
        g_run.GameRunning = false;
        g_X11Window = {};
        if (m_observer != nullptr)
            XCloseDisplay(m_observer);
        if (m_game != 0)
            XDestroyWindow(m_display, m_game);
        X11DialogShow::TearDown();
    }

    void Post(Window window, XEvent e, long mask)
    {
        e.xany.display = m_observer;
        e.xany.window = window;
        // With a mask, the server delivers the event to clients that selected it on the window;
        // with an empty mask it goes to the client that created the window. The XSync after it
        // makes sure the event has reached the server before the test starts a show.
        XSendEvent(m_observer, window, False, mask, &e);
        XSync(m_observer, False);
    }

    // The click is posted before the show has laid out any widgets, so callers must work out the
    // position from the known layout instead of using ClickWidget.
    void PostClick(int x, int y)
    {
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent e = Event(type);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.button = Button1;
            Post(m_window, e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
        }
    }

    void PostDelete(Window window)
    {
        XEvent e = Event(ClientMessage);
        e.xclient.message_type = XInternAtom(m_observer, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        // Atoms are numbered per server, not per connection, so the one interned through m_display
        // is valid in an event sent by the observer.
        e.xclient.data.l[0] = static_cast<long>(m_dialog.deleteWindowAtom);
        Post(window, e, NoEventMask); // to the window's creator
    }

    Window m_game = 0;
    Display* m_observer = nullptr;
};

TEST_F(X11DialogModal, ShowReturnsAfterOkWithTheAnswerDelivered)
{
    PostClick(240, 210); // the middle of "OK"
    X11Dialog_ShowMessage("t", "modal", CallbackLog::Record, true);
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::last, 1);
    EXPECT_EQ(m_dialog.visible, 0);
}

TEST_F(X11DialogModal, ShowReturnsAfterTheCloseBoxWithZero)
{
    PostDelete(m_window);
    testing::internal::CaptureStdout();
    X11Dialog_ShowQuestion("t", "modal?", CallbackLog::Record, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dialog Window closed\n"), std::string::npos);
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::last, 0);
}

TEST_F(X11DialogModal, CodeErrorAbortAnswersOne)
{
    // The point comes from the layout: 30 + 50 and 590 + 20. It lies below the standard 240-pixel
    // dialog, but a sent event keeps its coordinates whatever size the window has at that moment.
    PostClick(80, 610); // the middle of "Abort" on the 800 x 640 dialog
    X11Dialog_ShowCodeError("boom", CallbackLog::Record, false);
    EXPECT_EQ(CallbackLog::last, 1);
    EXPECT_EQ(m_dialog.visible, 0);
}

TEST_F(X11DialogModal, RuntimeErrorDialogAnswersIgnoreOrAbortAndAbortsOnceTheDialogIsGone)
{
    const CodeErrorDialogRequest withIgnore{"boom", true};
    PostClick(190, 610); // the middle of "Ignore"
    // The answer comes back as the return value instead of through a callback: 0 for "Ignore", 1
    // for "Abort".
    EXPECT_EQ(X11Dialog_RunCodeError(&withIgnore), 0);
    PostClick(80, 610); // "Abort"
    EXPECT_EQ(X11Dialog_RunCodeError(&withIgnore), 1);
    X11Dialog_Shutdown(&m_dialog);
    EXPECT_EQ(X11Dialog_RunCodeError(&withIgnore), 1) << "without the dialog nobody can ignore";
}

TEST_F(X11DialogModal, CodeErrorDialogKeepsItsAnswerInTheInterfaceBlock)
{
    // The answer is both returned and stored in this block, and the two must agree after every
    // run.
    int32_t* block = Extension_CodeErrorBlock();
    PostClick(190, 610); // "Ignore"
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{"boom", true}), 0);
    EXPECT_EQ(block[kCodeErrorAnswerWord], 0);
    PostClick(80, 610); // "Abort"
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{"boom", true}), 1);
    EXPECT_EQ(block[kCodeErrorAnswerWord], 1);
    // "Abort" ends at x = 130, so a click at 190 hits nothing when "Ignore" is missing. The second
    // click is queued as well, because the wait would otherwise have nothing to end it.
    PostClick(190, 610); // "Ignore" is not offered: the click lands beside "Abort"
    PostClick(80, 610);
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{"boom", false}), 1) << "without the flag the answer is 1";
    const CodeErrorDialogRequest viaErrors{"boom", true};
    PostClick(190, 610);
    EXPECT_EQ(CodeErrorDialog_RunForErrors(&viaErrors), 0);
}

TEST(X11DialogDisabled, RuntimeErrorDialogAbortsWithoutADialog)
{
    X11Dialog dialog{};
    // A null display leaves the dialogs disabled. Nobody can be asked then, so the answer is 1,
    // abort, even though the request allows ignoring.
    X11Dialog_Init(&dialog, nullptr, 0, 480, 240);
    const CodeErrorDialogRequest request{"boom", true};
    EXPECT_EQ(X11Dialog_RunCodeError(&request), 1);
    X11Dialog_Shutdown(&dialog);
}

TEST_F(X11DialogModal, ClosingTheGameWindowEndsTheWaitWithoutAnswer)
{
    // The delete message goes to the game window, not the dialog. The pump clears GameRunning,
    // which ends the wait, while the dialog stays visible and its callback does not run.
    PostDelete(m_game);
    testing::internal::CaptureStdout();
    X11Dialog_ShowMessage("t", "modal", CallbackLog::Record, true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_run.GameRunning);
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_EQ(m_dialog.visible, 1);
}

TEST_F(X11DialogModal, LoginNeverWaits)
{
    char user[kX11DialogFieldSize] = "";
    char password[kX11DialogFieldSize] = "";
    // The point lies inside "OK", which covers 70 to 170 across and 180 to 220 down. The click
    // stays queued through the show and is answered by the explicit pump below.
    PostClick(120, 200); // "OK", handled only once something pumps
    X11Dialog_ShowLogin(user, password, CallbackLog::Record);
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_EQ(m_dialog.visible, 1);
    X11_PumpEvents();
    EXPECT_EQ(CallbackLog::last, 1);
}

TEST(X11DialogDisabled, NoDisplayMeansNoDialogs)
{
    // This test has no fixture to reset the static log, which may still hold answers from earlier
    // tests.
    CallbackLog::Reset();
    X11Dialog dialog{};
    X11Dialog_Init(&dialog, nullptr, 0, 480, 240);
    EXPECT_FALSE(X11Dialog_IsEnabled());
    char buffer[kX11DialogFieldSize] = "";
    // With dialogs disabled, none of these calls may build widgets, show anything or run the
    // callback. The modal code error has to return too, since no event could ever end its wait.
    X11Dialog_ShowMessage("t", "x", CallbackLog::Record, false);
    X11Dialog_GetString("t", "p", buffer, CallbackLog::Record, false);
    X11Dialog_ShowCodeError("e", CallbackLog::Record, true);
    X11Dialog_Hide(1);
    X11Dialog_BlinkCaret(&dialog);
    XEvent e{};
    e.type = ClientMessage;
    X11Dialog_HandleEvent(&dialog, &e);
    EXPECT_EQ(dialog.widgetCount, 0);
    EXPECT_EQ(dialog.visible, 0);
    EXPECT_EQ(CallbackLog::calls, 0);
    testing::internal::CaptureStdout();
    ShowMessage("logged");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ShowMessage: logged\n");
    X11Dialog_Shutdown(&dialog);
    EXPECT_EQ(X11Dialog_GetCurrent(), nullptr);
}
} // namespace
