// The buttons along the top and their keys, as a player uses them: the map
// art switch (log line and the other set's marker), the view modes (overlay,
// filter, back to normal), full screen on and off, the information panel,
// the music button's face, the shared keys C and M on the map, on an
// entrance and on the title, and R bringing back the title with everything
// reset.
#include <gtest/gtest.h>

#include "game/EndToEnd/MapViewerExpect.h"
#include "support/SanitizerReports.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr int kScale = 2;
constexpr double kFullscreenX = 460;
constexpr double kFilterX = 430;
constexpr double kMusicX = 400;
constexpr double kInfoX = 370;
constexpr double kMapArtX = 340;
constexpr double kButtonY = 15;
constexpr int kButtonHalf = 12;
// The panel's dark strip and a part of the map it dims.
constexpr int kStripTop = 175;
constexpr int kStripBottom = 217;
constexpr int kCreditsPixels = 200;
// The left neighbour of the current screen, which the overlay covers.
constexpr int kNeighbourLeft = 0;
constexpr int kNeighbourTop = 60;
constexpr int kNeighbourBottom = 200;
constexpr const char* kFullscreenOn = "Set Fullscreen 1";
constexpr const char* kFullscreenOff = "Set Fullscreen 0";
// Pictures in a row that must agree before a button's face counts as settled
// (a pressed button grows and shrinks back over ten steps).
constexpr int kSettled = 4;

int NeighbourLuma(const MapViewerPicture& p)
{
    return MapViewer_MeanLuma(p, kScale, kNeighbourLeft, kNeighbourTop, kMapViewerScreenLeft, kNeighbourBottom);
}

MapViewerScreen Start77(bool original = false)
{
    return {kMapViewerStartColumn, kMapViewerStartRow, original};
}

// The pixels of a button's square.
std::vector<int> Face(const MapViewerPicture& p, double x)
{
    std::vector<int> face;
    for (int y = (static_cast<int>(kButtonY) - kButtonHalf) * kScale; y < (kButtonY + kButtonHalf) * kScale; ++y)
        for (int px = (static_cast<int>(x) - kButtonHalf) * kScale; px < (x + kButtonHalf) * kScale; ++px)
        {
            const MapViewerRgb c = p.At(px, y);
            face.push_back((c.r << 16) | (c.g << 8) | c.b);
        }
    return face;
}

// Waits until the button's face is the same in kSettled pictures in a row.
std::vector<int> SettledFace(MapViewerSession& session, double x)
{
    std::vector<int> last;
    int same = 0;
    bool ok = false;
    session.WaitForPicture(
        [&](const MapViewerPicture& p)
        {
            std::vector<int> face = Face(p, x);
            same = face == last ? same + 1 : 0;
            last = std::move(face);
            return same >= kSettled;
        },
        &ok);
    return last;
}

// The credits: white text in the strip that the picture without the panel
// (`plain`) does not have.
int StripText(const MapViewerPicture& p)
{
    return p.Count(0, kStripTop * kScale, 480 * kScale, kStripBottom * kScale,
                   [](const MapViewerRgb& c) { return c.r > 230 && c.g > 230 && c.b > 230; });
}

bool PanelShown(const MapViewerPicture& p, const MapViewerPicture& plain)
{
    return StripText(p) > StripText(plain) + kCreditsPixels;
}

// ---- Map art -------------------------------------------------------------------------

TEST(MapViewerButtons, MapArtButtonSwitchesTheSetBothWays)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Click(kMapArtX, kButtonY));
    ASSERT_GE(session.WaitForLines(from, {"change= original"}), 0) << session.Log();
    EXPECT_TRUE(MapViewer_WaitForScreen(session, Start77(true), &why)) << why;
    from = session.LogLineCount();
    ASSERT_TRUE(session.Click(kMapArtX, kButtonY));
    ASSERT_GE(session.WaitForLines(from, {"change= artist"}), 0) << session.Log();
    EXPECT_TRUE(MapViewer_WaitForScreen(session, Start77(false), &why)) << why;
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// ---- View modes ----------------------------------------------------------------------

struct ModeCase
{
    const char* label;
    bool byKey;
};

// Test names in listings show the row's label.
void PrintTo(const ModeCase& row, std::ostream* out)
{
    *out << row.label;
}

constexpr ModeCase kModeCases[] = {{"KeyL", true}, {"FilterButton", false}};

class MapViewerViewModes : public testing::TestWithParam<ModeCase>
{
};

// Mode 1: the overlay covers the neighbours, the current screen stays exact;
// mode 2: the filter alters the whole picture; mode 0: the plain map again.
TEST_P(MapViewerViewModes, StepThroughOverlayFilterAndBack)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const auto step = [&] { return GetParam().byKey ? session.Key("l") : session.Click(kFilterX, kButtonY); };
    const int plain = NeighbourLuma(session.Screenshot());
    bool ok = false;

    ASSERT_TRUE(step());
    MapViewerPicture p =
        session.WaitForPicture([&](const MapViewerPicture& q)
                               { return MapViewer_MarkerAt(q, kScale) == Start77() && NeighbourLuma(q) != plain; },
                               &ok);
    session.KeepPicture(p, std::string("mode1_") + GetParam().label);
    EXPECT_TRUE(ok) << "mode 1: no overlay (neighbour luma " << NeighbourLuma(p) << ", plain " << plain << ")";

    ASSERT_TRUE(step());
    p = session.WaitForPicture([&](const MapViewerPicture& q) { return MapViewer_MarkerAt(q, kScale).column < 0; },
                               &ok);
    session.KeepPicture(p, std::string("mode2_") + GetParam().label);
    EXPECT_TRUE(ok) << "mode 2: the picture is not filtered";

    ASSERT_TRUE(step());
    p = session.WaitForPicture([&](const MapViewerPicture& q)
                               { return MapViewer_MarkerAt(q, kScale) == Start77() && NeighbourLuma(q) == plain; },
                               &ok);
    session.KeepPicture(p, std::string("mode0_") + GetParam().label);
    EXPECT_TRUE(ok) << "mode 0: the plain map is not back";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, MapViewerViewModes, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

// ---- Full screen ---------------------------------------------------------------------

class MapViewerFullscreen : public testing::TestWithParam<ModeCase>
{
};

TEST_P(MapViewerFullscreen, OnAndOff)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const auto toggle = [&] { return GetParam().byKey ? session.Key("f") : session.Click(kFullscreenX, kButtonY); };
    const size_t from = session.LogLineCount();
    ASSERT_TRUE(toggle());
    const long on = session.WaitForLines(from, {kFullscreenOn});
    ASSERT_GE(on, 0) << session.Log();
    ASSERT_TRUE(toggle());
    EXPECT_GE(session.WaitForLines(static_cast<size_t>(on), {kFullscreenOff}), 0) << session.Log();
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

constexpr ModeCase kFullscreenCases[] = {{"KeyF", true}, {"FullscreenButton", false}};
INSTANTIATE_TEST_SUITE_P(Inputs, MapViewerFullscreen, testing::ValuesIn(kFullscreenCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

// ---- Information panel and music -----------------------------------------------------

TEST(MapViewerButtons, InfoButtonShowsAndHidesThePanel)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const MapViewerPicture plain = session.Screenshot();
    ASSERT_TRUE(session.Click(kInfoX, kButtonY));
    bool ok = false;
    const MapViewerPicture shown =
        session.WaitForPicture([&](const MapViewerPicture& p) { return PanelShown(p, plain); }, &ok);
    session.KeepPicture(shown, "panel_shown");
    EXPECT_TRUE(ok) << "the panel is not shown";
    ASSERT_TRUE(session.Click(kInfoX, kButtonY));
    EXPECT_TRUE(MapViewer_WaitForScreen(session, Start77(), &why)) << "the panel stays: " << why;
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// The music button shows the muted face after a press and its first face
// after the second.
TEST(MapViewerButtons, MusicButtonSwitchesItsFaceAndBack)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const std::vector<int> playing = SettledFace(session, kMusicX);
    ASSERT_TRUE(session.Click(kMusicX, kButtonY));
    ASSERT_TRUE(session.MoveTo(240, 120)); // the pointer off the button
    const std::vector<int> muted = SettledFace(session, kMusicX);
    EXPECT_NE(muted, playing) << "the face did not change";
    ASSERT_TRUE(session.Click(kMusicX, kButtonY));
    ASSERT_TRUE(session.MoveTo(240, 120));
    EXPECT_EQ(SettledFace(session, kMusicX), playing) << "the first face is not back";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// ---- Shared keys and restart ---------------------------------------------------------

// C on the entrance of dungeon 1 presses the filter, full screen, entry and
// map-art buttons in object order.
TEST(MapViewerSharedKeys, COnAnEntrancePressesFourButtonsInOrder)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    for (int row = kMapViewerStartRow; row > 3; --row)
    {
        const size_t from = session.LogLineCount();
        ASSERT_TRUE(session.Key("Up"));
        ASSERT_GE(session.WaitForLines(from, MapViewer_MoveLines(7, row, 7, row - 1)), 0) << session.Log();
        ASSERT_TRUE(MapViewer_WaitForScreen(session, {7, row - 1, false}, &why)) << why;
    }
    const size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Key("c"));
    EXPECT_GE(session.WaitForLines(from, {kFullscreenOn, "entering Dungeon 1", "change= original"}), 0)
        << session.Log();
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// M on the map shows the panel and mutes; R then brings the title back with
// the panel hidden, and the map after it is plain (view mode 0) with the
// music button's first face.
TEST(MapViewerSharedKeys, MOnTheMapThenRestartResetsEverything)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const std::vector<int> playing = SettledFace(session, kMusicX);
    const MapViewerPicture plain = session.Screenshot();
    ASSERT_TRUE(session.Key("m"));
    bool ok = false;
    session.WaitForPicture([&](const MapViewerPicture& p) { return PanelShown(p, plain); }, &ok);
    EXPECT_TRUE(ok) << "M did not show the panel";
    EXPECT_NE(SettledFace(session, kMusicX), playing) << "M did not mute";
    ASSERT_TRUE(session.Key("l")); // view mode 1 as well
    ASSERT_TRUE(session.Key("r"));
    size_t from = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines()), 0) << session.Log();
    // Panel hidden and view mode 0: the plain marker and the plain neighbour.
    EXPECT_TRUE(MapViewer_WaitForScreen(session, Start77(), &why)) << why;
    EXPECT_EQ(SettledFace(session, kMusicX), playing) << "the music button is still muted";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// C and M on the title: full screen on and view mode 1 (seen once the map
// exists: L then gives mode 2); the panel over the title.
TEST(MapViewerSharedKeys, CAndMOnTheTitle)
{
    MapViewerSession session;
    ASSERT_TRUE(session.Start({})) << session.Error();
    ASSERT_TRUE(session.WaitForWindowSize(480 * kScale, 270 * kScale));
    size_t from = session.LogLineCount();
    bool ok = false;
    const MapViewerPicture plain = session.WaitForPicture(
        [](const MapViewerPicture& p) { return MapViewer_MeanLuma(p, kScale, 200, 120, 280, 150) > 0; }, &ok);
    ASSERT_TRUE(ok) << "the title is not drawn";
    ASSERT_TRUE(session.Key("m"));
    const MapViewerPicture panel =
        session.WaitForPicture([&](const MapViewerPicture& p) { return PanelShown(p, plain); }, &ok);
    session.KeepPicture(panel, "title_panel");
    EXPECT_TRUE(ok) << "M on the title did not show the panel";
    ASSERT_TRUE(session.Key("c"));
    EXPECT_GE(session.WaitForLines(from, {kFullscreenOn}), 0) << session.Log();
    from = session.LogLineCount();
    ASSERT_TRUE(session.Key("m")); // panel hidden again
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines()), 0) << session.Log();
    // Mode 1 already: the marker is exact, one L gives the filter.
    std::string why;
    EXPECT_TRUE(MapViewer_WaitForScreen(session, Start77(), &why)) << why;
    ASSERT_TRUE(session.Key("l"));
    session.WaitForPicture([](const MapViewerPicture& p) { return MapViewer_MarkerAt(p, kScale).column < 0; }, &ok);
    EXPECT_TRUE(ok) << "one L after C did not give view mode 2";
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

} // namespace
