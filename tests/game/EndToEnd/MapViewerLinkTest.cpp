// The contributor's link, opened as a player opens it: key O or a click in
// the name box on the map and in dungeons, the project's link from the
// information panel, nothing for the dungeon without a link, nothing from
// the title (where no link exists yet, and O must not end the game). The
// opener is a stand-in recording its one argument; a case that must open
// nothing ends with an action that opens a known link, so the record shows
// that the earlier input was handled and opened nothing.
#include <gtest/gtest.h>

#include "game/EndToEnd/MapViewerExpect.h"
#include "support/SanitizerReports.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double kNameBoxX = 300;
constexpr double kNameBoxY = 250;
constexpr double kInfoButtonX = 370;
constexpr double kInfoButtonY = 15;
constexpr double kProjectX = 240;
constexpr double kProjectY = 196;
constexpr int kScale = 2;
// Frames for a pointer move to reach the game (a few at 60 steps per second).
constexpr auto kPointerSettle = std::chrono::milliseconds(150);

enum class OpenBy
{
    KeyO,
    NameBoxClick,
};

bool Open(MapViewerSession& session, OpenBy by)
{
    return by == OpenBy::KeyO ? session.Key("o") : session.Click(kNameBoxX, kNameBoxY);
}

// Starts on the map with the recording opener; fails with the reason when
// the system has no private mount namespaces.
#define START_RECORDING(session)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        MapViewerOptions options;                                                                                      \
        options.recordLinks = true;                                                                                    \
        std::string why;                                                                                               \
        const long started = MapViewer_StartOnMap(session, options, &why);                                             \
        ASSERT_GE(started, 0) << why;                                                                                  \
    } while (false)

bool EnterDungeonOne(MapViewerSession& session, std::string* why)
{
    int row = kMapViewerStartRow;
    for (int i = 0; i < 4; ++i, --row)
    {
        const size_t from = session.LogLineCount();
        if (!session.Key("Up") ||
            session.WaitForLines(from,
                                 MapViewer_MoveLines(kMapViewerStartColumn, row, kMapViewerStartColumn, row - 1)) < 0 ||
            !MapViewer_WaitForScreen(session, {kMapViewerStartColumn, row - 1, false}, why))
        {
            *why += "could not reach the entrance of dungeon 1\n" + session.Log();
            return false;
        }
    }
    const size_t from = session.LogLineCount();
    if (!session.Key("Return") || session.WaitForLines(from, {"entering Dungeon 1"}) < 0)
    {
        *why += "dungeon 1 not entered\n" + session.Log();
        return false;
    }
    return true;
}

struct LinkCase
{
    const char* label;
    OpenBy by;
};

// Test names in listings show the row's label.
void PrintTo(const LinkCase& row, std::ostream* out)
{
    *out << row.label;
}

constexpr LinkCase kLinkCases[] = {{"KeyO", OpenBy::KeyO}, {"NameBoxClick", OpenBy::NameBoxClick}};

class MapViewerLinks : public testing::TestWithParam<LinkCase>
{
};

// On the map the screen's link, in dungeon 1 the dungeon's link, each once.
TEST_P(MapViewerLinks, OpensTheScreensAndTheDungeonsLink)
{
    MapViewerSession session;
    START_RECORDING(session);
    ASSERT_TRUE(Open(session, GetParam().by));
    ASSERT_TRUE(session.WaitForLinks(1)) << session.Log();
    std::string why;
    ASSERT_TRUE(EnterDungeonOne(session, &why)) << why;
    ASSERT_TRUE(Open(session, GetParam().by));
    ASSERT_TRUE(session.WaitForLinks(2)) << session.Log();
    EXPECT_EQ(session.OpenedLinks(),
              (std::vector<std::string>{MapViewer_Link(kMapViewerStartColumn, kMapViewerStartRow),
                                        MapViewer_DungeonLink(1)}));
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, MapViewerLinks, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.label; });

// Dungeon 4 has no link: neither O nor a click opens anything. Leaving the
// dungeon and pressing O then opens the screen's link, and only that.
TEST(MapViewerLinksNone, DungeonFourOpensNothing)
{
    MapViewerSession session;
    START_RECORDING(session);
    std::string why;
    int column = kMapViewerStartColumn;
    int row = kMapViewerStartRow;
    for (const char* key : {"Up", "Up", "Up", "Left", "Left"})
    {
        const int toColumn = std::string(key) == "Left" ? column - 1 : column;
        const int toRow = std::string(key) == "Up" ? row - 1 : row;
        const size_t from = session.LogLineCount();
        ASSERT_TRUE(session.Key(key));
        ASSERT_GE(session.WaitForLines(from, MapViewer_MoveLines(column, row, toColumn, toRow)), 0) << session.Log();
        ASSERT_TRUE(MapViewer_WaitForScreen(session, {toColumn, toRow, false}, &why)) << why;
        column = toColumn;
        row = toRow;
    }
    size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, {"entering Dungeon 4"}), 0) << session.Log();
    ASSERT_TRUE(session.Key("o"));
    ASSERT_TRUE(session.Click(kNameBoxX, kNameBoxY));
    from = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, {"Exiting Dungeon 4"}), 0) << session.Log();
    ASSERT_TRUE(session.Key("o"));
    ASSERT_TRUE(session.WaitForLinks(1)) << session.Log();
    EXPECT_EQ(session.OpenedLinks(), (std::vector<std::string>{MapViewer_Link(column, row)}));
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// O on the title, before any link exists, does nothing and the game runs on:
// leaving the title then works as usual.
TEST(MapViewerLinksNone, KeyOOnTheTitleIsIgnored)
{
    MapViewerSession session;
    MapViewerOptions options;
    options.recordLinks = true;
    ASSERT_TRUE(session.Start(options)) << session.Error();
    ASSERT_TRUE(session.WaitForWindowSize(480 * kScale, 270 * kScale));
    ASSERT_TRUE(session.Key("o"));
    const size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines()), 0) << session.Log();
    ASSERT_TRUE(session.Key("o"));
    ASSERT_TRUE(session.WaitForLinks(1)) << session.Log();
    EXPECT_EQ(session.OpenedLinks(),
              (std::vector<std::string>{MapViewer_Link(kMapViewerStartColumn, kMapViewerStartRow)}));
    EXPECT_TRUE(session.Running());
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// The information panel: a press and release on the project line opens the
// project's link (on the release); with the panel hidden the same clicks
// open nothing.
TEST(MapViewerLinksPanel, TheProjectLinkOpensOnlyFromTheShownPanel)
{
    MapViewerSession session;
    START_RECORDING(session);
    ASSERT_TRUE(session.MoveTo(kProjectX, kProjectY));
    std::this_thread::sleep_for(kPointerSettle);
    ASSERT_TRUE(session.ButtonDown());
    ASSERT_TRUE(session.ButtonUp());
    ASSERT_TRUE(session.Click(kInfoButtonX, kInfoButtonY));
    ASSERT_TRUE(session.MoveTo(kProjectX, kProjectY));
    std::this_thread::sleep_for(kPointerSettle);
    ASSERT_TRUE(session.ButtonDown());
    std::this_thread::sleep_for(kPointerSettle);
    EXPECT_TRUE(session.OpenedLinks().empty()) << "opened on the press";
    ASSERT_TRUE(session.ButtonUp());
    ASSERT_TRUE(session.WaitForLinks(1)) << session.Log();
    EXPECT_EQ(session.OpenedLinks(), (std::vector<std::string>{MapViewer_ProjectLink()}));
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// The name is lit (cyan) while the pointer is inside the box and the link is
// not empty; on the box's right or bottom edge it is white.
struct HoverCase
{
    const char* label;
    double x;
    double y;
    bool lit;
};

constexpr HoverCase kHoverCases[] = {
    {"Inside", kNameBoxX, kNameBoxY, true},
    {"RightEdge", kMapViewerNameBoxRight, kNameBoxY, false},
    {"BottomEdge", kNameBoxX, kMapViewerNameBoxBottom, false},
};

TEST(MapViewerLinksHover, TheNameIsLitOnlyInsideTheBox)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const auto cyan = [](const MapViewerRgb& c) { return c.r < 40 && c.g > 215 && c.b > 215; };
    const auto white = [](const MapViewerRgb& c) { return c.r > 215 && c.g > 215 && c.b > 215; };
    for (const HoverCase& c : kHoverCases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(session.MoveTo(c.x, c.y));
        bool ok = false;
        const MapViewerPicture picture = session.WaitForPicture(
            [&](const MapViewerPicture& p)
            {
                const int lit = p.Count(kMapViewerNameLeft * kScale, kMapViewerNameTop * kScale,
                                        kMapViewerNameBoxRight * kScale, kMapViewerNameBoxBottom * kScale, cyan);
                const int plain = p.Count(kMapViewerNameLeft * kScale, kMapViewerNameTop * kScale,
                                          kMapViewerNameBoxRight * kScale, kMapViewerNameBoxBottom * kScale, white);
                return c.lit ? lit > 0 && plain == 0 : lit == 0 && plain > 0;
            },
            &ok, std::chrono::seconds(5));
        session.KeepPicture(picture, std::string("hover_") + c.label);
        EXPECT_TRUE(ok) << (c.lit ? "the name is not lit" : "the name is lit");
    }
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

} // namespace
