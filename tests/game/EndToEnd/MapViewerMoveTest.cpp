// Moving over the overworld and into dungeons, as a player does it:
// - each move by arrow key, by its letter key or by a click on the arrow
//   logs the two position lines and the new screen's name, and the map
//   glides until the new screen stands exactly where the old one stood
//   (the screen marker of the art, read back from the window);
// - rows and columns wrap around;
// - a held key moves once;
// - Enter on an entrance shows the boss room and logs the entry; inside,
//   the movement keys do nothing; Enter again returns to the entrance.
#include <gtest/gtest.h>

#include "game/EndToEnd/MapViewerExpect.h"
#include "game/Map/ContributorTables.h"
#include "support/SanitizerReports.h"
#include "tools/assets/BossArt.h"

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kColumns = 16;
constexpr int kRows = 8;
constexpr int kScale = 2;

enum class Direction
{
    Right,
    Left,
    Up,
    Down,
};

struct DirectionInput
{
    Direction direction;
    int dc;
    int dr;
    const char* key;
    const char* letter;
    double arrowX; // the arrow's centre in the room
    double arrowY;
};

constexpr DirectionInput kDirections[] = {
    {Direction::Right, 1, 0, "Right", "d", 471, 129},
    {Direction::Left, -1, 0, "Left", "a", 9, 129},
    {Direction::Up, 0, -1, "Up", "w", 246, 9},
    {Direction::Down, 0, 1, "Down", "s", 246, 261},
};

const DirectionInput& InputOf(Direction direction)
{
    for (const DirectionInput& input : kDirections)
        if (input.direction == direction)
            return input;
    return kDirections[0];
}

enum class MoveBy
{
    ArrowKey,
    LetterKey,
    Click,
};

struct Position
{
    int column;
    int row;
};

// One move from `at`: the input, then its three lines and the new screen.
// Returns false (with the reason) when either does not come.
bool Move(MapViewerSession& session, MoveBy by, Direction direction, Position* at, std::string* why)
{
    const DirectionInput& input = InputOf(direction);
    const Position to{(at->column + input.dc + kColumns) % kColumns, (at->row + input.dr + kRows) % kRows};
    const size_t from = session.LogLineCount();
    bool sent = false;
    switch (by)
    {
    case MoveBy::ArrowKey:
        sent = session.Key(input.key);
        break;
    case MoveBy::LetterKey:
        sent = session.Key(input.letter);
        break;
    case MoveBy::Click:
        sent = session.Click(input.arrowX, input.arrowY);
        break;
    }
    if (!sent)
    {
        *why += "xdotool failed\n";
        return false;
    }
    if (session.WaitForLines(from, MapViewer_MoveLines(at->column, at->row, to.column, to.row)) < 0)
    {
        *why += "no move lines for (" + std::to_string(at->column) + ", " + std::to_string(at->row) + ") to (" +
                std::to_string(to.column) + ", " + std::to_string(to.row) + "); log from there:\n";
        const std::vector<std::string> lines = session.LogLines();
        for (size_t i = from; i < lines.size(); ++i)
            *why += lines[i] + "\n";
        return false;
    }
    *at = to;
    return MapViewer_WaitForScreen(session, {to.column, to.row, false}, why);
}

// ---- Moves --------------------------------------------------------------------------------

struct MoveCase
{
    const char* label;
    MoveBy by;
};

// Test names in listings show the row's label.
void PrintTo(const MoveCase& row, std::ostream* out)
{
    *out << row.label;
}

constexpr MoveCase kMoveCases[] = {
    {"ArrowKeys", MoveBy::ArrowKey}, {"LetterKeys", MoveBy::LetterKey}, {"ArrowClicks", MoveBy::Click}};

// Every direction there and back, and a row wrap each way.
constexpr Direction kRoundTrip[] = {Direction::Right, Direction::Left, Direction::Left, Direction::Right,
                                    Direction::Up,    Direction::Down, Direction::Down, Direction::Up};

class MapViewerMoves : public testing::TestWithParam<MoveCase>
{
};

TEST_P(MapViewerMoves, EveryDirectionLogsAndGlidesExactlyOntoTheNextScreen)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    Position at{kMapViewerStartColumn, kMapViewerStartRow};
    for (Direction direction : kRoundTrip)
        ASSERT_TRUE(Move(session, GetParam().by, direction, &at, &why)) << why;
    EXPECT_EQ(at.column, kMapViewerStartColumn);
    EXPECT_EQ(at.row, kMapViewerStartRow);
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, MapViewerMoves, testing::ValuesIn(kMoveCases),
                         [](const testing::TestParamInfo<MoveCase>& info) { return info.param.label; });

// Right to the last column, then once more: column 0 of the same row, the
// longest glide (from the far right back to the far left).
TEST(MapViewerMoveWrap, RightFromTheLastColumnWrapsToTheFirst)
{
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    Position at{kMapViewerStartColumn, kMapViewerStartRow};
    while (at.column < kColumns - 1)
        ASSERT_TRUE(Move(session, MoveBy::ArrowKey, Direction::Right, &at, &why)) << why;
    ASSERT_TRUE(Move(session, MoveBy::ArrowKey, Direction::Right, &at, &why)) << why;
    EXPECT_EQ(at.column, 0);
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// A key held for many frames moves once.
TEST(MapViewerMoveWrap, AHeldKeyMovesOnce)
{
    constexpr auto kHeld = std::chrono::milliseconds(700);
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    const size_t from = session.LogLineCount();
    ASSERT_TRUE(session.KeyDown("Right"));
    ASSERT_GE(session.WaitForLines(from, MapViewer_MoveLines(7, 7, 8, 7)), 0) << session.Log();
    std::this_thread::sleep_for(kHeld);
    ASSERT_TRUE(session.KeyUp("Right"));
    // A later move proves every frame of the hold was handled.
    const size_t later = session.LogLineCount();
    ASSERT_TRUE(session.Key("Left"));
    ASSERT_GE(session.WaitForLines(later, MapViewer_MoveLines(8, 7, 7, 7)), 0) << session.Log();
    const std::vector<std::string> lines = session.LogLines();
    int moves = 0;
    for (size_t i = from; i < lines.size(); ++i)
        moves += lines[i].find(" prevX , ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(moves, 2) << session.Log();
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// ---- Dungeons -----------------------------------------------------------------------------

struct DungeonCase
{
    const char* label;
    int dungeon;
    std::vector<Direction> path; // from (7, 7)
};

// Test names in listings show the row's label.
void PrintTo(const DungeonCase& row, std::ostream* out)
{
    *out << row.label;
}

const std::vector<DungeonCase>& DungeonCases()
{
    static const std::vector<DungeonCase> cases = {
        {"Dungeon1", 1, {Direction::Up, Direction::Up, Direction::Up, Direction::Up}},
        {"Dungeon4", 4, {Direction::Up, Direction::Up, Direction::Up, Direction::Left, Direction::Left}},
        // (5, 0) the short way: down from the bottom row wraps to the top.
        {"Dungeon9", 9, {Direction::Down, Direction::Left, Direction::Left}},
    };
    return cases;
}

// Where the boss picture (240 x 176) stands in the room.
constexpr double kBossX = 120;
constexpr double kBossY = 33.75;
constexpr int kBossUniform = 3; // sample only inside areas of one colour this wide
constexpr int kBossSamples = 40;
constexpr int kColourTolerance = 24;

// The share (percent) of evenly coloured boss pixels the window shows.
int BossMatchPercent(const MapViewerPicture& picture, int dungeon)
{
    const AssetImage boss = BossArt_Make(dungeon);
    int tried = 0;
    int matched = 0;
    const int step = boss.width * boss.height / (kBossSamples * 4) + 1;
    for (int i = 0; i < boss.width * boss.height && tried < kBossSamples; i += step)
    {
        const int x = i % boss.width;
        const int y = i / boss.width;
        if (x < kBossUniform || y < kBossUniform || x >= boss.width - kBossUniform || y >= boss.height - kBossUniform)
            continue;
        const uint32_t centre = boss.rgba[static_cast<size_t>(y * boss.width + x)];
        bool even = AssetImage_Alpha(centre) == 255;
        for (int dy = -kBossUniform; dy <= kBossUniform && even; ++dy)
            for (int dx = -kBossUniform; dx <= kBossUniform && even; ++dx)
                even = boss.rgba[static_cast<size_t>((y + dy) * boss.width + x + dx)] == centre;
        if (!even)
            continue;
        ++tried;
        const MapViewerRgb seen =
            picture.At(static_cast<int>((kBossX + x + 0.5) * kScale), static_cast<int>((kBossY + y + 0.5) * kScale));
        matched += std::abs(seen.r - int(AssetImage_Red(centre))) <= kColourTolerance &&
                           std::abs(seen.g - int(AssetImage_Green(centre))) <= kColourTolerance &&
                           std::abs(seen.b - int(AssetImage_Blue(centre))) <= kColourTolerance
                       ? 1
                       : 0;
    }
    return tried > 0 ? matched * 100 / tried : 0;
}

class MapViewerDungeons : public testing::TestWithParam<DungeonCase>
{
};

TEST_P(MapViewerDungeons, EnterShowsTheBossRoomAndEnterAgainReturns)
{
    constexpr int kBossShown = 80;
    const DungeonCase& c = GetParam();
    MapViewerSession session;
    std::string why;
    ASSERT_GE(MapViewer_StartOnMap(session, {}, &why), 0) << why;
    Position at{kMapViewerStartColumn, kMapViewerStartRow};
    Position before = at;
    for (Direction direction : c.path)
    {
        before = at;
        ASSERT_TRUE(Move(session, MoveBy::ArrowKey, direction, &at, &why)) << why;
    }

    const size_t enter = session.LogLineCount();
    ASSERT_TRUE(session.Key("Return"));
    ASSERT_GE(session.WaitForLines(enter, {"entering Dungeon " + std::to_string(c.dungeon)}), 0) << session.Log();
    bool ok = false;
    const MapViewerPicture boss = session.WaitForPicture(
        [&](const MapViewerPicture& p) { return BossMatchPercent(p, c.dungeon) >= kBossShown; }, &ok);
    session.KeepPicture(boss, std::string("boss_") + c.label);
    EXPECT_TRUE(ok) << "boss picture not shown (" << BossMatchPercent(boss, c.dungeon) << "% of samples)";
    // Dungeon 4 has no link: its name stays grey, also under the pointer.
    if (c.dungeon == kDungeonWithoutLink)
    {
        ASSERT_TRUE(session.MoveTo(300, 250));
        const MapViewerPicture grey = session.WaitForPicture(
            [](const MapViewerPicture& p)
            {
                return p.Count(kMapViewerNameLeft * kScale, kMapViewerNameTop * kScale, kMapViewerNameBoxRight * kScale,
                               kMapViewerNameBoxBottom * kScale,
                               [](const MapViewerRgb& px) {
                                   return std::abs(px.r - 128) < 8 && std::abs(px.g - 128) < 8 &&
                                          std::abs(px.b - 128) < 8;
                               }) > 0;
            },
            &ok);
        EXPECT_TRUE(ok) << "the name of dungeon 4 is not grey";
        EXPECT_EQ(grey.Count(kMapViewerNameLeft * kScale, kMapViewerNameTop * kScale, kMapViewerNameBoxRight * kScale,
                             kMapViewerNameBoxBottom * kScale,
                             [](const MapViewerRgb& px) { return px.r < 40 && px.g > 215 && px.b > 215; }),
                  0)
            << "the name of dungeon 4 is lit";
    }
    // Inside, the movement keys do nothing: the lines up to the exit hold
    // none of the game's own.
    ASSERT_TRUE(session.Keys({"Right", "Left", "Up", "Down", "w", "a", "s", "d"}));
    ASSERT_TRUE(session.Key("Return"));
    std::vector<std::string> exitLines = {"Exiting Dungeon " + std::to_string(c.dungeon)};
    for (const std::string& line : MapViewer_MoveLines(before.column, before.row, at.column, at.row))
        exitLines.push_back(line);
    const long exited = session.WaitForLines(enter, exitLines);
    ASSERT_GE(exited, 0) << session.Log();
    const std::vector<std::string> lines = session.LogLines();
    size_t enteredAt = enter;
    while (enteredAt < lines.size() && lines[enteredAt] != "entering Dungeon " + std::to_string(c.dungeon))
        ++enteredAt;
    size_t exitAt = enteredAt;
    while (exitAt < lines.size() && lines[exitAt] != exitLines[0])
        ++exitAt;
    EXPECT_FALSE(MapViewer_AnyGameLine(lines, enteredAt + 1, exitAt)) << session.Log();
    // Back on the entrance's screen, with the map (and the arrows) back.
    EXPECT_TRUE(MapViewer_WaitForScreen(session, {at.column, at.row, false}, &why)) << why;
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

INSTANTIATE_TEST_SUITE_P(Entrances, MapViewerDungeons, testing::ValuesIn(DungeonCases()),
                         [](const testing::TestParamInfo<DungeonCase>& info) { return info.param.label; });

} // namespace
