// The message and input dialog built-ins, called by name, with the dialog
// window on a private X server. A second client (the observer) sends the
// clicks and keys a user would; they are handed to the dialog before the
// show (modal forms, which wait in the event pump) or after it (the
// asynchronous forms), and the request poller runs in between as the step's
// asynchronous phase does.
#include "tests/Files/Function/Misc/MiscTestSupport.h"
#include "tests/Files/IO/AsyncTestSupport.h"

#include "Files/Debug/InputQuery.h"
#include "Files/Function/Function_Dialog.h"
#include "Files/Run/Runner.h"
#include "Files/Support/Support.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"
#include "support/TestLocale.h"

// After GoogleTest and the engine headers: Xlib's macros clash with them.
#include "Linux/VorluneM.h"
#include "Linux/X11Dialog.h"
#include "Linux/X11Window.h"
#include "support/Xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace misctest;

// Plays the user's part with synthetic X events and checks what scripts get back: a return value
// from a modal call, an event map from an asynchronous one. Asynchronous tests call the built-in,
// post input, then run Deliver and Poll and read g_events, which RecordEvent fills through the
// event hook. Modal tests post first and call afterwards, because the call itself takes the queued
// input and does not return before. The fixture connects its dialog to the engine through the
// globals g_X11Window and g_run, and TearDown detaches them again. The last test checks
// registration only and needs no display.
constexpr const char* kDisplayName = "Dialog Fixture";

// What one dialog event showed while it ran.
struct DialogEvent
{
    int kind = 0;
    double id = -1;
    std::vector<std::string> keys; // sorted
    std::string result;
    double value = -1;
    double status = -1;
    std::string username;
    std::string password;
};

// Grows during Poll. SetUp empties it, and the tests that loop over cases empty it per case, so
// that index 0 is that case's own event.
std::vector<DialogEvent> g_events;

// Copies everything out of the map during the hook call, so a test can look at it after Poll
// without the map. All names are read whether or not the dialog set them; only `keys` tells which
// ones were really there.
void RecordEvent(int kind, int32_t map)
{
    DialogEvent e;
    e.kind = kind;
    e.keys = AsyncTest_MapKeys(map);
    // Sorted so that the tests can list the expected keys alphabetically, whatever order the map
    // gives them in.
    std::sort(e.keys.begin(), e.keys.end());
    e.id = AsyncTest_MapReal(map, "id");
    e.result = AsyncTest_MapString(map, "result");
    e.value = AsyncTest_MapReal(map, "value");
    e.status = AsyncTest_MapReal(map, "status");
    e.username = AsyncTest_MapString(map, "username");
    e.password = AsyncTest_MapString(map, "password");
    g_events.push_back(e);
}

// Reads a header of the newer format naming the game `displayName`, and
// registers the interaction family as the runner does.
void UseDisplayName(const char* displayName)
{
    GameDataHeader header;
    header.majorVersion = kNewerFormat;
    header.displayName = std::string(displayName);
    CGameDataWriter writer;
    writer.SetHeader(header);
    // Static, so the bytes stay in place after the return for anything that still refers to them;
    // the next call replaces them.
    static std::vector<uint8_t> image;
    image = writer.Build();
    // The global image points at the built bytes only for the first pass over the header, then the
    // earlier image is put back.
    const GameDataImage saved = g_GameDataImage;
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8"))));
    g_GameDataImage = saved;
    // Empties the table first, so the family is not added behind rows of an earlier registration.
    Builtin_FreeAll();
    Interaction_RegisterBuiltins();
}

class DialogTest : public ::testing::Test
{
  protected:
    // The order matters: the server must run before either connection opens, the window must exist
    // before the dialog is set up on it, and g_X11Window comes late because it takes an atom that
    // the dialog setup provides.
    void SetUp() override
    {
        AsyncTest_Start();
        g_events.clear();
        Async_SetEventHook(RecordEvent);
        UseDisplayName(kDisplayName);
        ASSERT_TRUE(m_xvfb.Start()) << m_xvfb.Error();
        m_display = XOpenDisplay(m_xvfb.DisplayName().c_str());
        ASSERT_NE(m_display, nullptr);
        XSetWindowAttributes attributes{};
        // XSendEvent hands an event only to clients that selected its type on the window, so
        // without this mask the observer's clicks and keys would reach nobody.
        attributes.event_mask = kWindowEventMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, kDialogWindowWidth,
                                 kDialogWindowHeight, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask,
                                 &attributes);
        m_game = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64, 64, 0, 0, 0);
        X11Dialog_Init(&m_dialog, m_display, m_window, kDialogWindowWidth, kDialogWindowHeight);
        ASSERT_TRUE(X11Dialog_IsEnabled());
        // Requests of two connections have no order between them. The sync makes sure the server
        // knows the window before the observer sends anything to it.
        XSync(m_display, False);
        m_observer = XOpenDisplay(m_xvfb.DisplayName().c_str());
        ASSERT_NE(m_observer, nullptr);
        // Gives code that goes through the global window state this connection, dialog and window.
        // All of them belong to the fixture, so TearDown has to clear them.
        g_X11Window.pDisplay = m_display;
        g_X11Window.pDialog = &m_dialog;
        g_X11Window.dialogWindow = m_window;
        g_X11Window.wmDeleteWindow = m_dialog.deleteWindowAtom;
        g_run.GameRunning = true;
    }

    // GoogleTest runs this even when an ASSERT stopped SetUp halfway, hence the null checks on the
    // connections. The globals are cleared before the dialog and the display go, so that nothing
    // can reach them through g_X11Window afterwards.
    void TearDown() override
    {
        // Every test answers what it asked: nothing may wait for the next.
        EXPECT_EQ(InputQuery_PendingCount(), 0);
        g_run.GameRunning = false;
        g_X11Window = {};
        X11Dialog_Shutdown(&m_dialog);
        if (m_observer != nullptr)
            XCloseDisplay(m_observer);
        if (m_display != nullptr)
        {
            XDestroyWindow(m_display, m_game);
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
        Async_SetEventHook(nullptr);
        Builtin_FreeAll();
        GameHeader_Reset();
    }

    // The part all synthetic events share. Deliver passes on only events of m_window, so the
    // window field decides whether the dialog sees the event at all.
    XEvent Event(int type)
    {
        XEvent e{};
        e.type = type;
        e.xany.display = m_observer;
        e.xany.window = m_window;
        return e;
    }

    // The sync returns once the server has processed the send. Events of several calls therefore
    // arrive in the order posted, and are already queued when the dialog's side looks for them.
    void Post(XEvent e, long mask)
    {
        XSendEvent(m_observer, m_window, False, mask, &e);
        XSync(m_observer, False);
    }

    // A click is a press followed by a release at the same point, each sent under its own mask.
    // Coordinates are relative to the dialog window.
    void PostClick(int x, int y)
    {
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent e = Event(type);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.button = Button1;
            Post(e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
        }
    }

    // Buttons and fields by their place on the 480 x 240 dialog.
    void ClickOk() { PostClick(120, 200); } // OK of the text and login dialogs, YES
    void ClickNo() { PostClick(360, 200); } // NO, Cancel
    // The message dialog's only button sits in the middle: x = 240 is half of the width of 480.
    void ClickMessageOk() { PostClick(240, 210); }
    // Moves the typing to the second field; before this click, keys go to the name field.
    void ClickPasswordField() { PostClick(280, 95); }

    // Sends one key press per character and no release. Like the clicks, the keys only wait in the
    // queue until Deliver or a modal call takes them.
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            // For the plain characters used here the keysym equals the character code. The cast
            // keeps a char above 127 from turning negative.
            const KeySym sym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(m_observer, sym);
            ASSERT_NE(code, 0) << "no key for " << c;
            XEvent e = Event(KeyPress);
            e.xkey.keycode = code;
            e.xkey.same_screen = True;
            // If the key gives the character without modifiers, none is sent, otherwise Shift is.
            // On a US layout 'a' needs none, while '#' shares its key with '3' and goes out with
            // Shift.
            e.xkey.state = XkbKeycodeToKeysym(m_observer, code, 0, 0) == sym ? 0 : ShiftMask;
            Post(e, KeyPressMask);
        }
    }

    // Hands what the observer sent to the dialog (asynchronous dialogs do not
    // wait in the pump).
    void Deliver()
    {
        // Fetches what the server has queued for this connection, so that XPending counts it.
        // False keeps those events; True would throw them away.
        XSync(m_display, False);
        while (XPending(m_display) > 0)
        {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.xany.window == m_window)
                X11Dialog_HandleEvent(&m_dialog, &e);
        }
    }

    // The step's asynchronous phase.
    static void Poll() { Async_ProcessRequests(); }

    // Relies on widget 0 being the prompt. It can also be read after the dialog was hidden, as the
    // test of the legacy '#' does once show_message has returned.
    std::string Label() const { return m_dialog.widgetCount > 0 ? m_dialog.widgets[0].text : "<none>"; }

    // Asks the server for the window's name, so it checks what a window manager would see and not
    // the dialog's own state. Xlib allocates the name, which is why it is freed here; a window
    // without a name gives an empty string.
    std::string Title()
    {
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_display, m_window, &name) && name != nullptr)
        {
            title = name;
            XFree(name);
        }
        return title;
    }

    // Destroyed with the fixture object, after TearDown has closed both connections, so the server
    // outlives its clients.
    TestXvfb m_xvfb;
    // The connection the dialog draws on and reads from. Both displays stay null until opened,
    // which TearDown depends on.
    Display* m_display = nullptr;
    Display* m_observer = nullptr;
    Window m_window = 0;
    Window m_game = 0;
    X11Dialog m_dialog{};
};

// ---- Asynchronous dialogs ----------------------------------------------------------------------

TEST_F(DialogTest, MessagesShowOneAtATimeInCallOrderEachAnsweredOnce)
{
    // A braced list is evaluated from left to right, so ids[0] belongs to "first". The third
    // message is a number and must be shown as the text "3".
    const double ids[] = {Call("show_message_async", Args{S("first")}), Call("show_message_async", Args{S("second")}),
                          Call("show_message_async", Args{R(3)})};
    // All three count as pending although only the first is on screen.
    EXPECT_EQ(InputQuery_PendingCount(), 3);
    const char* const shown[] = {"first", "second", "3"};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(shown[i]);
        EXPECT_TRUE(X11Dialog_IsVisible(&m_dialog));
        EXPECT_EQ(Label(), shown[i]);
        EXPECT_EQ(Title(), kDisplayName);
        EXPECT_EQ(InputQuery_CurrentId(), ids[i]);
        // The answer hides the dialog but raises no event yet. Poll raises it and brings up the
        // next message, which the next pass of the loop expects to find visible.
        ClickMessageOk();
        Deliver();
        EXPECT_FALSE(X11Dialog_IsVisible(&m_dialog));
        Poll();
        ASSERT_EQ(g_events.size(), size_t(i + 1));
        const DialogEvent& e = g_events.back();
        EXPECT_EQ(e.kind, kAsyncEventDialog);
        // A message has nothing to report but that it was closed, so there is no result or value
        // key.
        EXPECT_EQ(e.keys, (std::vector<std::string>{"id", "status"}));
        EXPECT_EQ(e.id, ids[i]);
        EXPECT_EQ(e.status, 1.0);
    }
    // One more poll with nothing pending: an answered request must not raise its event again.
    Poll();
    EXPECT_EQ(g_events.size(), 3u);
}

// YES gives the text "1" and the value 1; NO gives an empty text and 0.
TEST_F(DialogTest, QuestionAnswers)
{
    struct Case
    {
        bool yes;
        const char* result;
        double value;
    };
    for (const Case& c : {Case{true, "1", 1.0}, Case{false, "", 0.0}})
    {
        SCOPED_TRACE(c.yes ? "YES" : "NO");
        g_events.clear();
        const double id = Call("show_question_async", Args{S("Again?")});
        EXPECT_EQ(Label(), "Again?");
        c.yes ? ClickOk() : ClickNo();
        Deliver();
        Poll();
        ASSERT_EQ(g_events.size(), 1u);
        const DialogEvent& e = g_events[0];
        EXPECT_EQ(e.keys, (std::vector<std::string>{"id", "result", "status", "value"}));
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.value, c.value);
        // For a question the status equals the value, so the case needs no column of its own for
        // it.
        EXPECT_EQ(e.status, c.value);
    }
}

// The integer form does not round: "3.5" comes back as 3.5. Cancel drops what was typed, giving an
// empty result with value and status 0.
TEST_F(DialogTest, TextAnswersOkAndCancel)
{
    struct Case
    {
        const char* function;
        bool ok;
        const char* result;
        double value;
        double status;
    };
    const Case cases[] = {
        {"get_string_async", true, "3.5", 3.5, 1.0},
        {"get_integer_async", true, "3.5", 3.5, 1.0},
        {"get_string_async", false, "", 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.function) + (c.ok ? " OK" : " Cancel"));
        g_events.clear();
        // The default is empty, so the answer consists of the typed characters alone.
        const double id = Call(c.function, Args{S("Number:"), S("")});
        EXPECT_EQ(Title(), kDisplayName);
        Type("3.5");
        c.ok ? ClickOk() : ClickNo();
        Deliver();
        Poll();
        ASSERT_EQ(g_events.size(), 1u);
        const DialogEvent& e = g_events[0];
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.status, c.status);
    }
}

// Typing goes on behind the default: "ab" and then "c" give "abc". A text that is no number keeps
// its result and only the value falls to 0.
TEST_F(DialogTest, TextDefaultFillsTheFieldAndAWordGivesValueZero)
{
    Call("get_string_async", Args{S("Name:"), S("ab")});
    Type("c");
    ClickOk();
    Deliver();
    Poll();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].result, "abc");
    EXPECT_EQ(g_events[0].value, 0.0);
}

// Status 4 needs both OK and a name. With an empty name and OK the status is 0, yet the typed
// password still comes back; Cancel empties both.
TEST_F(DialogTest, LoginKeepsNameAndPasswordApart)
{
    struct Case
    {
        const char* user;
        const char* password;
        bool ok;
        double status;
    };
    // A '#' in the name must not split it.
    const Case cases[] = {
        {"bob", "pw", true, 4.0},
        {"a#b", "c#d", true, 4.0},
        {"", "pw", true, 0.0},
        {"bob", "pw", false, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password + (c.ok ? " OK" : " Cancel"));
        g_events.clear();
        const double id = Call("get_login_async", Args{S(""), S("")});
        EXPECT_EQ(Title(), "Login");
        Type(c.user);
        ClickPasswordField();
        Type(c.password);
        c.ok ? ClickOk() : ClickNo();
        // Takes the whole sequence at once, in the order posted: name keys, click on the field,
        // password keys, button.
        Deliver();
        Poll();
        ASSERT_EQ(g_events.size(), 1u);
        const DialogEvent& e = g_events[0];
        EXPECT_EQ(e.keys, (std::vector<std::string>{"id", "password", "status", "username"}));
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.username, c.ok ? c.user : "");
        EXPECT_EQ(e.password, c.ok ? c.password : "");
        EXPECT_EQ(e.status, c.status);
    }
}

// Both defaults are ten characters too long at the same time, and are made of different letters,
// so a character lost from one field or spilled into the other would show.
TEST_F(DialogTest, LoginDefaultsAreCutAtTheLimitAndComeBackWhole)
{
    const std::string user(kDialogLoginDefaultLimit + 10, 'u');
    const std::string password(kDialogLoginDefaultLimit + 10, 'p');
    Call("get_login_async", Args{S(user.c_str()), S(password.c_str())});
    ClickOk();
    Deliver();
    Poll();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].username, user.substr(0, kDialogLoginDefaultLimit));
    EXPECT_EQ(g_events[0].password, password.substr(0, kDialogLoginDefaultLimit));
}

TEST_F(DialogTest, AModalDialogGivesTheWindowBackToTheWaitingOne)
{
    const double first = Call("show_message_async", Args{S("waiting")});
    const double second = Call("get_string_async", Args{S("Then:"), S("x")});
    // Posted while "waiting" is on screen, but nothing hands it over until show_question takes
    // events. It therefore answers the modal question and leaves the waiting message open.
    ClickOk(); // YES of the modal question
    EXPECT_EQ(Call("show_question", Args{S("Modal?")}), 1.0);
    ASSERT_TRUE(X11Dialog_IsVisible(&m_dialog));
    EXPECT_EQ(Label(), "waiting");
    EXPECT_EQ(InputQuery_CurrentId(), first);
    ClickMessageOk();
    Deliver();
    Poll();
    // Exactly one event: the modal answer went back as a return value and raised none.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, first);
    // The second request had to wait through the modal dialog and the first answer, and becomes
    // current in the poll that raised the first event.
    EXPECT_EQ(InputQuery_CurrentId(), second);
    ClickOk();
    Deliver();
    Poll();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].id, second);
    EXPECT_EQ(g_events[1].result, "x");
}

// Covers the gap between answer and poll. The message is answered by Deliver but its event is
// still due when the modal dialog closes; it must stay hidden, and its event must still arrive
// once.
TEST_F(DialogTest, AnAnsweredRequestIsNotShownAgainAfterAModalDialog)
{
    const double id = Call("show_message_async", Args{S("done")});
    ClickMessageOk();
    Deliver();
    ClickOk();
    EXPECT_EQ(Call("show_question", Args{S("Modal?")}), 1.0);
    EXPECT_FALSE(X11Dialog_IsVisible(&m_dialog));
    Poll();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, id);
}

// ---- Modal dialogs -----------------------------------------------------------------------------

TEST_F(DialogTest, GetIntegerConvertsTheAnswer)
{
    struct Case
    {
        const char* typed;
        double value;
    };
    // The longest number at the start counts and the rest is ignored: "-2e1x" reads as -2e1 = -20.
    // Without a number at the start the answer is 0, and a fraction is kept.
    for (const Case& c : {Case{"3.5", 3.5}, Case{"abc", 0.0}, Case{"-2e1x", -20.0}})
    {
        SCOPED_TRACE(c.typed);
        // Input must be queued before the call, as get_integer returns only once the dialog is
        // answered.
        Type(c.typed);
        ClickOk();
        EXPECT_EQ(Call("get_integer", Args{S("Number:"), S("")}), c.value);
    }
}

// German writes a decimal comma, so a conversion that follows the locale would stop at the point
// and give 3 instead of 3.5.
TEST_F(DialogTest, GetIntegerReadsAPointWhateverTheLocale)
{
    TestLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << german.Error();
    // Copied into a string because the next setlocale call may overwrite the text the pointer
    // refers to.
    const std::string saved = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    Type("3.5");
    ClickOk();
    const double value = Call("get_integer", Args{S("Number:"), S("")});
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(value, 3.5);
}

// Differs from the asynchronous form, where Cancel gives an empty result: here the field's
// content, "x" plus the typed "yz", comes back either way.
TEST_F(DialogTest, GetStringGivesTheFieldOnOkAndOnCancel)
{
    for (bool ok : {true, false})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Type("yz");
        ok ? ClickOk() : ClickNo();
        Result answer(GameCall("get_string", Args{S("Text:"), S("x")}));
        EXPECT_EQ(answer.Text(), "xyz");
        EXPECT_EQ(Title(), kDisplayName);
    }
}

TEST_F(DialogTest, QuestionWithoutAnAnswerGivesZero)
{
    // This YES leaves an answer of 1 behind, so the 0 of the second call proves that it was not
    // reused. TearDown shuts the same dialog down again, so X11Dialog_Shutdown must stand a second
    // call.
    ClickOk();
    EXPECT_EQ(Call("show_question", Args{S("Yes?")}), 1.0);
    // Without a dialog window the show returns at once: no earlier answer
    // may come back.
    X11Dialog_Shutdown(&m_dialog);
    EXPECT_EQ(Call("show_question", Args{S("Yes?")}), 0.0);
    // With no window to type in, get_string falls back to its default text.
    Result answer(GameCall("get_string", Args{S("Text:"), S("kept")}));
    EXPECT_EQ(answer.Text(), "kept");
}

// The script text is one#two\#three. In older data '#' becomes a line break and "\#" a plain '#';
// newer data shows the text unchanged, backslash included.
TEST_F(DialogTest, LegacyHashBreaksTheLineOnlyInOlderData)
{
    struct Case
    {
        bool newer;
        const char* shown;
    };
    // The flag is global, so it is put back after the loop for the tests that follow.
    const bool saved = g_fNewerGameData;
    for (const Case& c : {Case{false, "one\ntwo#three"}, Case{true, "one#two\\#three"}})
    {
        g_fNewerGameData = c.newer;
        ClickMessageOk();
        Call("show_message", Args{S("one#two\\#three")});
        EXPECT_EQ(Label(), c.shown);
        EXPECT_FALSE(X11Dialog_IsVisible(&m_dialog));
    }
    g_fNewerGameData = saved;
}

// The percent signs must come through untouched, which shows that the message is not used as a
// format string on its way.
TEST_F(DialogTest, ShowErrorRaisesItsTextLiterally)
{
    EXPECT_EQ(ErrorOf("show_error", Args{S("100%s %d"), R(1)}), "100%s %d");
}

TEST_F(DialogTest, InfoBuiltinsAreNotSupported)
{
    CapturingConsole console;
    // The capturing console is a local object, so the global pointer has to be put back before it
    // goes out of scope.
    tagIConsole* const saved = g_pConsole;
    g_pConsole = &console;
    Call("show_info", Args{});
    const double loaded = Call("load_info", Args{S("x")});
    g_pConsole = saved;
    EXPECT_EQ(loaded, 0.0);
    EXPECT_EQ(console.text, std::string(kShowInfoUnsupportedText) + kLoadInfoUnsupportedText);
}

// Ids follow the order of registration, starting at 0. The input group is only required to come
// somewhere after load_info, since other rows lie between, but within the group the ids must be
// consecutive. A plain TEST has no fixture, so it cleans the table and the header up itself.
TEST(DialogRegistration, DialogRowsComeFirstAndAroundTheScoreRows)
{
    UseFormat(kNewerFormat);
    const char* const messages[] = {"show_message",        "show_question", "show_message_async",
                                    "show_question_async", "show_error",    "show_info",
                                    "load_info"};
    for (size_t i = 0; i < sizeof(messages) / sizeof(messages[0]); ++i)
        EXPECT_EQ(IdOf(messages[i]), int32_t(i)) << messages[i];
    const char* const inputs[] = {"get_integer", "get_integer_async", "get_string", "get_string_async",
                                  "get_login_async", "get_open_filename"};
    const int32_t first = IdOf(inputs[0]);
    EXPECT_GT(first, IdOf("load_info"));
    for (size_t i = 0; i < sizeof(inputs) / sizeof(inputs[0]); ++i)
        EXPECT_EQ(IdOf(inputs[i]), first + int32_t(i)) << inputs[i];
    EXPECT_EQ(Builtin_GetArgCount(IdOf("show_error")), 2);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("show_info")), 0);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("get_login_async")), 2);
    Builtin_FreeAll();
    GameHeader_Reset();
}

} // namespace
