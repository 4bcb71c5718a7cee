// The asynchronous dialogs end to end: the dialogs test program runs under a
// private X server and asks for a text, then a question. The test answers
// the real dialog window the way a user would, through xdotool: it types into
// the text dialog and presses OK, then presses YES on the question, and reads
// the two answer maps the program's asynchronous dialog event logs.
//
// Every wait is for a window state, an X event or a log line, bounded by a
// generous limit that fails the test with what was seen.
#include <gtest/gtest.h>

#include "RunnerProcess.h"
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "support/Xvfb.h"
#include "tools/gamedata/GameDataWriter.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Upper bounds only: a normal run takes a second or two.
constexpr auto kWait = 30s;
constexpr auto kPollInterval = 20ms;

constexpr const char* kTitle = "Dialog Probe";
// The dialog window's size; the game window is larger, so the size tells the
// two windows of the same title apart.
constexpr int kDialogWidth = 480;
constexpr int kDialogHeight = 240;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// The centres of the answer buttons: OK or YES a quarter across, above the
// bottom edge.
constexpr int kFirstButtonX = 120;
constexpr int kButtonY = 200;
constexpr int kEventOther = 7;
constexpr int kOtherAsyncDialog = 63;

constexpr const char* kTyped = "hello";
constexpr const char* kAskedPrefix = "dialogs: asked text ";

// The answer line the program logs for request `id`.
std::string AnswerLine(int id, const char* result, int value)
{
    return "dialogs: answer id " + std::to_string(id) + " status 1 result \"" + result + "\" value " +
           std::to_string(value) + "\n";
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    header.displayName = std::string(kTitle);
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Dialogs_Step", "vls_Object_Dialogs_AsyncDialog"});
    GameDataObject dialogs = TestGame_Object("obj_dialogs");
    dialogs.events[kTestGameStep] = {TestGame_On(0, "Dialogs_Step")};
    dialogs.events[kEventOther] = {TestGame_On(kOtherAsyncDialog, "Dialogs_AsyncDialog")};
    writer.SetObjects({dialogs});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_dialogs", kWindowWidth, kWindowHeight)});
    return writer.Build();
}

class DialogsGame : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xvfb.Start()) << m_xvfb.Error();
        m_game.WriteFile("assets/game.unx", GameImage());
        m_client = std::make_unique<X11Client>(); // on the server just started
        ASSERT_NE(m_client->Get(), nullptr);
        ASSERT_TRUE(m_game.Start({}, m_xvfb.DisplayName().c_str()));
    }

    Display* X() const { return m_client->Get(); }

    std::string Seen() const { return "\noutput:\n" + m_game.Stdout() + "\nerrors:\n" + m_game.Stderr(); }

    // The viewable top-level window of the title at the dialog's size; 0
    // when none shows within the limit.
    Window WaitForDialog() const
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline)
        {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (XQueryTree(X(), DefaultRootWindow(X()), &root, &parent, &children, &count))
            {
                for (unsigned int i = 0; i < count && found == 0; i++)
                {
                    XWindowAttributes a;
                    if (m_client->WindowName(children[i]) == kTitle && XGetWindowAttributes(X(), children[i], &a) &&
                        a.map_state == IsViewable && a.width == kDialogWidth && a.height == kDialogHeight)
                        found = children[i];
                }
                if (children != nullptr)
                    XFree(children);
            }
            if (found != 0)
                return found;
            std::this_thread::sleep_for(kPollInterval);
        }
        return 0;
    }

    // Waits until the program has handed `window` the keyboard focus, which
    // it does once the dialog is mapped.
    ::testing::AssertionResult WaitForFocus(Window window) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        Window focus = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int revert = 0;
            XGetInputFocus(X(), &focus, &revert);
            if (focus == window)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(kPollInterval);
        }
        return ::testing::AssertionFailure() << "the dialog never took the keyboard focus (it went to " << focus << ")";
    }

    // Waits for a structure event of `type` on the window the test watches.
    ::testing::AssertionResult WaitForStructureEvent(Window window, int type) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline)
        {
            XEvent event;
            while (XCheckWindowEvent(X(), window, StructureNotifyMask, &event))
                if (event.type == type)
                    return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(kPollInterval);
        }
        return ::testing::AssertionFailure() << "no X event of type " << type << " on the dialog window";
    }

    ::testing::AssertionResult Xdo(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        std::string error;
        if (!RunDisplayTool(arguments, m_xvfb.DisplayName(), kWait, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // Moves the pointer to (x, y) of the window and clicks the left button.
    // The server takes the tool's motion and button events in order, so the
    // click lands where the pointer went. (No "--sync": it waits for a
    // motion, and the second click goes where the pointer already is.)
    ::testing::AssertionResult Click(Window window, int x, int y) const
    {
        return Xdo(
            {"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click", "1"});
    }

    TestXvfb m_xvfb;
    RunnerProcess m_game{std::string(ZK_TEST_GAMES_DIR) + "/dialogs"};
    std::unique_ptr<X11Client> m_client;
};

TEST_F(DialogsGame, TheTextAndTheQuestionAreAnsweredInTurnAndEachAnswerReachesTheGame)
{
    const Window dialog = WaitForDialog();
    ASSERT_NE(dialog, 0u) << "no " << kDialogWidth << " x " << kDialogHeight << " window named " << kTitle << Seen();
    XSelectInput(X(), dialog, StructureNotifyMask);
    XSync(X(), False);
    ASSERT_TRUE(m_game.WaitForOutput(kAskedPrefix, kWait)) << Seen();
    // The request ids the two built-ins returned, the text's first.
    int textId = -1;
    int questionId = -1;
    const std::string asked = m_game.Stdout();
    ASSERT_EQ(std::sscanf(asked.c_str() + asked.find(kAskedPrefix), "dialogs: asked text %d question %d", &textId,
                          &questionId),
              2)
        << Seen();
    EXPECT_LT(textId, questionId);
    const std::string textAnswer = AnswerLine(textId, kTyped, 0);
    const std::string questionAnswer = AnswerLine(questionId, "1", 1);

    // The text dialog: typed through the keyboard focus, then OK.
    ASSERT_TRUE(WaitForFocus(dialog)) << Seen();
    ASSERT_TRUE(Xdo({"type", "--delay", "0", kTyped}));
    ASSERT_TRUE(Click(dialog, kFirstButtonX, kButtonY));
    ASSERT_TRUE(m_game.WaitForOutput(textAnswer, kWait)) << Seen();

    // The same window comes back with the question: hidden, then shown again.
    ASSERT_TRUE(WaitForStructureEvent(dialog, UnmapNotify)) << Seen();
    ASSERT_TRUE(WaitForStructureEvent(dialog, MapNotify)) << Seen();
    ASSERT_TRUE(Click(dialog, kFirstButtonX, kButtonY));

    // The second answer ends the game.
    ASSERT_TRUE(m_game.Wait(kWait)) << "the game did not end after the question" << Seen();
    EXPECT_EQ(m_game.ExitStatus(), 0) << Seen();
    const std::string output = m_game.Stdout();
    const size_t text = output.find(textAnswer);
    const size_t question = output.find(questionAnswer);
    EXPECT_NE(question, std::string::npos) << output;
    EXPECT_LT(text, question) << output;
    EXPECT_EQ(output.find("dialogs: no built-in"), std::string::npos) << output;
    EXPECT_EQ(SanitizerReports_Own(m_game.Stderr()), "") << m_game.Stderr();
}

} // namespace
