// The map viewer from its start: the window size that each display size
// gives, the title with its buttons and no game line, the three ways of
// leaving the title (Enter, Space, a click on the title) with the 128 name
// lines and the map at screen (7, 7), and the restart from view mode 2,
// which must show the title normally again.
#include <gtest/gtest.h>

#include "game/EndToEnd/MapViewerExpect.h"
#include "support/SanitizerReports.h"
#include "tools/assets/UiArt.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr int kRoomWidth = 480;
constexpr int kRoomHeight = 270;
constexpr int kTitleX = 240;
constexpr int kTitleY = 135;
constexpr int kButtonY = 15;
constexpr int kButtonXs[] = {460, 430, 400, 370};
// Half the side of the square read round a button's centre.
constexpr int kButtonHalf = 4;
// A drawn title or button differs from the black room colour.
constexpr int kDrawnLuma = 12;
// The mean brightness of the title room's black.
constexpr int kBlackLuma = 2;
// Frames after which the title stands still (the first frames may be black).
constexpr int kSettledPictures = 3;

bool Drawn(const MapViewerRgb& c)
{
    return c.r + c.g + c.b > kDrawnLuma;
}

struct DisplaySize
{
    const char* label;
    int width;
    int height;
    int scale;
};

// Test names in listings show the row's label.
void PrintTo(const DisplaySize& row, std::ostream* out)
{
    *out << row.label;
}

// Window = 480 s x 270 s, s the largest whole scale that fits the display
// less 20 px; beyond the largest scale the game keeps scale 1.
constexpr DisplaySize kDisplaySizes[] = {
    {"FullHd", 1920, 1080, 3}, {"Laptop", 1366, 768, 2}, {"Hd", 1280, 720, 2},
    {"Svga", 800, 600, 1},     {"Uhd", 3840, 2160, 7},   {"Beyond", 9140, 5150, 1},
};

class MapViewerWindowSize : public testing::TestWithParam<DisplaySize>
{
};

// The areas the title check reads, in window pixels at `scale`: the title,
// the four buttons, and the map marker's area.
struct TitleAreas
{
    MapViewerArea title;
    std::vector<MapViewerArea> buttons;
    std::vector<MapViewerArea> all;
};

TitleAreas TitleAreasAt(int s)
{
    TitleAreas areas;
    areas.title = MapViewerArea{(kTitleX - kUiTitleWidth / 4) * s, (kTitleY - kUiTitleHeight / 4) * s,
                                (kTitleX + kUiTitleWidth / 4) * s, (kTitleY + kUiTitleHeight / 4) * s};
    for (int x : kButtonXs)
        areas.buttons.push_back(MapViewerArea{(x - kButtonHalf) * s, (kButtonY - kButtonHalf) * s,
                                              (x + kButtonHalf) * s, (kButtonY + kButtonHalf) * s});
    areas.all = areas.buttons;
    areas.all.push_back(areas.title);
    areas.all.push_back(MapViewer_MarkerArea(s));
    return areas;
}

bool AnyDrawn(const MapViewerPicture& picture, const MapViewerArea& area)
{
    return picture.Count(area.x0, area.y0, area.x1, area.y1, Drawn) > 0;
}

// The title at (240, 135) and the four buttons along the top are drawn; the
// map is not; the game has logged nothing yet. Screenshots hold only the
// areas the check reads (a whole UHD window costs seconds under the
// sanitizers).
TEST_P(MapViewerWindowSize, TitleInAWindowOfTheScaledRoom)
{
    const DisplaySize size = GetParam();
    MapViewerSession session;
    MapViewerOptions options;
    options.screenWidth = size.width;
    options.screenHeight = size.height;
    ASSERT_TRUE(session.Start(options)) << session.Error();
    ASSERT_TRUE(session.WaitForWindowSize(kRoomWidth * size.scale, kRoomHeight * size.scale))
        << "window " << session.Window().width << " x " << session.Window().height;
    const TitleAreas areas = TitleAreasAt(size.scale);
    int settled = 0;
    bool ok = false;
    const MapViewerPicture picture = session.WaitForPictureOf(
        areas.all,
        [&](const MapViewerPicture& p)
        {
            bool buttons = true;
            for (const MapViewerArea& button : areas.buttons)
                buttons = buttons && AnyDrawn(p, button);
            settled = AnyDrawn(p, areas.title) && buttons ? settled + 1 : 0;
            return settled >= kSettledPictures;
        },
        &ok);
    session.KeepPicture(picture, std::string("title_") + size.label);
    EXPECT_TRUE(ok) << "title or buttons not drawn";
    EXPECT_EQ(MapViewer_MarkerAt(picture, size.scale).column, -1) << "the map is drawn under the title";
    const std::vector<std::string> lines = session.LogLines();
    EXPECT_FALSE(MapViewer_AnyGameLine(lines, 0, lines.size())) << session.Log();
    EXPECT_TRUE(session.Running());
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Displays, MapViewerWindowSize, testing::ValuesIn(kDisplaySizes),
                         [](const testing::TestParamInfo<DisplaySize>& info) { return info.param.label; });

// ---- Leaving the title --------------------------------------------------------------

enum class LeaveBy
{
    Enter,
    Space,
    Click,
};

struct LeaveCase
{
    const char* label;
    LeaveBy input;
};

// Test names in listings show the row's label.
void PrintTo(const LeaveCase& row, std::ostream* out)
{
    *out << row.label;
}

constexpr LeaveCase kLeaveCases[] = {{"Enter", LeaveBy::Enter}, {"Space", LeaveBy::Space}, {"Click", LeaveBy::Click}};

class MapViewerLeaveTitle : public testing::TestWithParam<LeaveCase>
{
};

// The names column by column, the position lines of (7, 7), its name; the
// map shows screen (7, 7) of the "artist" set; the name is drawn in the box.
TEST_P(MapViewerLeaveTitle, LogsEveryNameAndShowsTheMiddleOfTheBottomRow)
{
    MapViewerSession session;
    ASSERT_TRUE(session.Start({})) << session.Error();
    ASSERT_TRUE(session.WaitForWindowSize(kRoomWidth * 2, kRoomHeight * 2));
    // The player acts once the title is on the screen.
    int settled = 0;
    bool shown = false;
    session.WaitForPicture(
        [&](const MapViewerPicture& p)
        {
            const bool drawn =
                p.Count((kTitleX - 40) * 2, (kTitleY - 20) * 2, (kTitleX + 40) * 2, (kTitleY + 20) * 2, Drawn) > 0;
            settled = drawn ? settled + 1 : 0;
            return settled >= kSettledPictures;
        },
        &shown);
    ASSERT_TRUE(shown) << "the title is not drawn";
    const size_t from = session.LogLineCount();
    switch (GetParam().input)
    {
    case LeaveBy::Enter:
        ASSERT_TRUE(session.Key("Return"));
        break;
    case LeaveBy::Space:
        ASSERT_TRUE(session.Key("space"));
        break;
    case LeaveBy::Click:
        // As a player does: the pointer comes onto the title, then clicks.
        ASSERT_TRUE(session.MoveTo(kTitleX / 2, kTitleY / 2));
        ASSERT_TRUE(session.Click(kTitleX, kTitleY));
        break;
    }
    const long after = session.WaitForLines(from, MapViewer_TitleLeaveLines());
    ASSERT_GE(after, 0) << session.Log();
    // Nothing of the game's own before the names: the 128 lines come first.
    EXPECT_FALSE(MapViewer_AnyGameLine(session.LogLines(), 0, from));
    std::string why;
    EXPECT_TRUE(MapViewer_WaitForScreen(session, {kMapViewerStartColumn, kMapViewerStartRow, false}, &why)) << why;
    // "@ " + the name, white, in the name box (the pointer is away from it
    // unless the title was clicked, which is above the box either way).
    const MapViewerPicture picture = session.Screenshot();
    const int white = picture.Count(kMapViewerNameLeft * 2, kMapViewerNameTop * 2, kMapViewerNameBoxRight * 2,
                                    kMapViewerNameBoxBottom * 2,
                                    [](const MapViewerRgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_GT(white, 0) << "no white name text";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, MapViewerLeaveTitle, testing::ValuesIn(kLeaveCases),
                         [](const testing::TestParamInfo<LeaveCase>& info) { return info.param.label; });

// ---- Restart ------------------------------------------------------------------------

// R in view mode 2 (filter on): the title is drawn normally again, and the
// next L starts from mode 0 (to mode 1: the overlay, not the filter), so the
// map after Enter shows its marker exactly.
TEST(MapViewerRestart, FromViewModeTwoShowsTheTitleAndStartsModesAgain)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    ASSERT_TRUE(session.Key("l"));
    ASSERT_TRUE(session.Key("l"));
    // Mode 2: the filter alters the picture, so the marker is no longer exact.
    bool ok = false;
    session.WaitForPicture([](const MapViewerPicture& p) { return MapViewer_MarkerAt(p, 2).column < 0; }, &ok);
    EXPECT_TRUE(ok) << "view mode 2 left the picture unfiltered";

    ASSERT_TRUE(session.Key("r"));
    int settled = 0;
    // The title's room is black beside the title; the filtered map before
    // the restart is not (and has no exact marker either).
    const MapViewerPicture title = session.WaitForPicture(
        [&](const MapViewerPicture& p)
        {
            const bool drawn =
                p.Count((kTitleX - 40) * 2, (kTitleY - 20) * 2, (kTitleX + 40) * 2, (kTitleY + 20) * 2, Drawn) > 0;
            const bool blackBeside = MapViewer_MeanLuma(p, 2, 0, 60, kMapViewerScreenLeft, 200) <= kBlackLuma;
            settled = drawn && blackBeside && MapViewer_MarkerAt(p, 2).column < 0 ? settled + 1 : 0;
            return settled >= kSettledPictures;
        },
        &ok);
    session.KeepPicture(title, "restart_title");
    EXPECT_TRUE(ok) << "the title is not shown after the restart";

    const size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines()), 0) << session.Log();
    EXPECT_TRUE(MapViewer_WaitForScreen(session, {kMapViewerStartColumn, kMapViewerStartRow, false}, &why)) << why;
    // L now gives mode 1: the overlay darkens the neighbouring screens and
    // keeps the current one (and its marker) as it is.
    const int before = MapViewer_MeanLuma(session.Screenshot(), 2, 0, 60, kMapViewerScreenLeft, 200);
    ASSERT_TRUE(session.Key("l"));
    const MapViewerPicture overlay = session.WaitForPicture(
        [&](const MapViewerPicture& p)
        {
            return MapViewer_MarkerAt(p, 2).column == kMapViewerStartColumn &&
                   MapViewer_MeanLuma(p, 2, 0, 60, kMapViewerScreenLeft, 200) != before;
        },
        &ok);
    session.KeepPicture(overlay, "restart_mode1");
    EXPECT_TRUE(ok) << "L after the restart did not give view mode 1";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

} // namespace
