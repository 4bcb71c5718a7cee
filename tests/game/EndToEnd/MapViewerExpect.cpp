/*
 * Builds the log lines and screen checks that the map viewer's end-to-end tests compare a running
 * session with. Expected text comes from the contributor tables, so the move and title sequences
 * are assembled from the same name lookup. On the picture side, a marker colour is decoded into
 * column, row and art set, and is accepted only if its block sits exactly at the target corner.
 * The waiting functions join both halves: input is sent, the log is awaited, then the marker. They
 * append failure reasons to the caller's string and never clear it.
 */
#include "game/EndToEnd/MapViewerExpect.h"
#include "game/Map/ContributorTables.h"
#include "tools/assets/MapArt.h"

#include <cstdlib>

namespace
{

constexpr int kRedStep = 16;
constexpr int kGreenStep = 32;
// Half a step less one, so a value on a step boundary is rejected: column 7 is centred on 7 * 16 +
// 8 = 120 and accepts red 113 to 127. Green follows the same rule with its step of 32.
constexpr int kRedTolerance = 7;
constexpr int kGreenTolerance = 15;
constexpr int kBlueArtist = 40;
constexpr int kBlueOriginal = 216;
// Blue 0 to 80 reads as artist and 176 to 255 as original; values between are no marker, whichever
// side of kBlueSplit they fall on.
constexpr int kBlueTolerance = 40;
constexpr int kBlueSplit = 128;
// Smaller than the 16 between the reds of neighbouring columns, so the centre colours of two
// different markers do not compare as the same.
constexpr int kSameTolerance = 6;

bool Same(const MapViewerRgb& a, const MapViewerRgb& b)
{
    return std::abs(a.r - b.r) <= kSameTolerance && std::abs(a.g - b.g) <= kSameTolerance &&
           std::abs(a.b - b.b) <= kSameTolerance;
}

// The screen a marker colour names, or column -1 when the colour is none.
MapViewerScreen Decode(const MapViewerRgb& c)
{
    MapViewerScreen screen;
    const int column = c.r / kRedStep;
    const int row = c.g / kGreenStep;
    const bool original = c.b >= kBlueSplit;
    if (column >= kMapArtColumns || row >= kMapArtRows)
        return screen;
    // Black is no marker: red 0 lies 8 from column 0's centre, one more than allowed.
    if (std::abs(c.r - (column * kRedStep + kRedStep / 2)) > kRedTolerance ||
        std::abs(c.g - (row * kGreenStep + kGreenStep / 2)) > kGreenTolerance ||
        std::abs(c.b - (original ? kBlueOriginal : kBlueArtist)) > kBlueTolerance)
        return screen;
    return MapViewerScreen{column, row, original};
}

} // namespace

std::string MapViewer_Name(int column, int row)
{
    // The column must stay below kOverworldColumns: 16 in row 0 would give the index of column 0
    // in row 1. A null entry becomes an empty string, because std::string cannot be built from
    // null.
    const char* name = ContributorTables_OverworldName(row * kOverworldColumns + column);
    return name != nullptr ? name : "";
}
std::string MapViewer_Link(int column, int row)
{
    const char* link = ContributorTables_OverworldLink(row * kOverworldColumns + column);
    return link != nullptr ? link : "";
}
std::string MapViewer_DungeonName(int dungeon)
{
    const char* name = ContributorTables_DungeonName(dungeon);
    return name != nullptr ? name : "";
}
std::string MapViewer_DungeonLink(int dungeon)
{
    const char* link = ContributorTables_DungeonLink(dungeon);
    return link != nullptr ? link : "";
}
std::string MapViewer_ProjectLink()
{
    return kProjectLink;
}

std::vector<std::string> MapViewer_MoveLines(int fromColumn, int fromRow, int toColumn, int toRow)
{
    // The spacing belongs to the expected text, including the blank after Y: a step right from (7,
    // 7) gives "7 prevX , 7 prevY", then "8 X , 7 Y ", then the destination's name.
    return {std::to_string(fromColumn) + " prevX , " + std::to_string(fromRow) + " prevY",
            std::to_string(toColumn) + " X , " + std::to_string(toRow) + " Y ", MapViewer_Name(toColumn, toRow)};
}

std::vector<std::string> MapViewer_TitleLeaveLines()
{
    std::vector<std::string> lines;
    // Dividing by the row count makes the row run fastest: with 8 rows, i = 9 is column 1, row 1.
    for (int i = 0; i < kOverworldScreenCount; ++i)
        lines.push_back(MapViewer_Name(i / kOverworldRows, i % kOverworldRows));
    for (const std::string& line :
         MapViewer_MoveLines(kMapViewerStartColumn, kMapViewerStartRow, kMapViewerStartColumn, kMapViewerStartRow))
        lines.push_back(line);
    return lines;
}

bool MapViewer_AnyGameLine(const std::vector<std::string>& lines, size_t from, size_t to)
{
    // The range excludes `to` and is cut at the end of the log, so an empty range gives false.
    for (size_t at = from; at < to && at < lines.size(); ++at)
    {
        const std::string& line = lines[at];
        // Entry and exit lines both contain "Dungeon ", so a caller checking the time inside a
        // dungeon must leave them out of the range.
        if (line.find(" prevX , ") != std::string::npos || line.find(" X , ") != std::string::npos ||
            line.find("Dungeon ") != std::string::npos || line.rfind("change= ", 0) == 0)
            return true;
        for (int k = 0; k < kOverworldScreenCount; ++k)
            if (line == MapViewer_Name(k % kOverworldColumns, k / kOverworldColumns))
                return true;
    }
    return false;
}

MapViewerScreen MapViewer_MarkerAt(const MapViewerPicture& picture, int scale)
{
    const int left = kMapViewerScreenLeft * scale;
    const int top = kMapViewerScreenTop * scale;
    // The last window pixel inside the block, hence the - 1; the block covers `scale` window
    // pixels for each room pixel.
    const int right = (kMapViewerScreenLeft + kMapArtMarkerSize) * scale - 1;
    const int bottom = (kMapViewerScreenTop + kMapArtMarkerSize) * scale - 1;
    const MapViewerRgb corner = picture.At(left, top);
    const MapViewerScreen screen = Decode(corner);
    if (screen.column < 0)
        return screen;
    // The whole block, and nothing of it a room pixel further left or up:
    // the map stands exactly at its target.
    const bool block = Same(picture.At(right, top), corner) && Same(picture.At(left, bottom), corner) &&
                       Same(picture.At(right, bottom), corner);
    // A map still gliding by even one window pixel leaves marker colour just outside one edge, or
    // misses a corner, and is reported as no marker.
    const bool exact = !Same(picture.At(left - 1, top), corner) && !Same(picture.At(left, top - 1), corner) &&
                       !Same(picture.At(right + 1, top), corner) && !Same(picture.At(left, bottom + 1), corner);
    return block && exact ? screen : MapViewerScreen{};
}

MapViewerArea MapViewer_MarkerArea(int scale)
{
    // One window pixel beyond the block on each side.
    constexpr int kMargin = 1;
    // At scale 2 the left edge is 108 * 2 - 1 = 215, the `left - 1` that MapViewer_MarkerAt reads.
    // The far edges are one more than the largest coordinate it reads.
    return MapViewerArea{kMapViewerScreenLeft * scale - kMargin, kMapViewerScreenTop * scale - kMargin,
                         (kMapViewerScreenLeft + kMapArtMarkerSize) * scale + kMargin,
                         (kMapViewerScreenTop + kMapArtMarkerSize) * scale + kMargin};
}

std::string MapViewer_Describe(const MapViewerScreen& screen)
{
    if (screen.column < 0)
        return "no marker";
    return std::string(screen.original ? "original" : "artist") + " screen (" + std::to_string(screen.column) + ", " +
           std::to_string(screen.row) + ")";
}

int MapViewer_MeanLuma(const MapViewerPicture& picture, int scale, int x0, int y0, int x1, int y1)
{
    long sum = 0;
    long count = 0;
    for (int y = y0 * scale; y < y1 * scale; ++y)
        for (int x = x0 * scale; x < x1 * scale; ++x)
        {
            const MapViewerRgb c = picture.At(x, y);
            // The weights add up to 1000, so white stays 255; the division rounds down for each
            // pixel and again for the mean.
            sum += (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
            ++count;
        }
    // An empty rectangle gives 0, the same result as a black one.
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

bool MapViewer_WaitForScreen(MapViewerSession& session, const MapViewerScreen& screen, std::string* why)
{
    bool ok = false;
    const int scale = session.Scale();
    // Only the marker's area is read while waiting; a failure keeps the
    // whole window.
    const MapViewerPicture marker = session.WaitForPictureOf(
        {MapViewer_MarkerArea(scale)},
        [&](const MapViewerPicture& p) { return MapViewer_MarkerAt(p, scale) == screen; }, &ok);
    if (!ok)
    {
        *why += "expected " + MapViewer_Describe(screen) + ", the window shows " +
                MapViewer_Describe(MapViewer_MarkerAt(marker, scale)) + "\n" + session.Problem();
        // Taken after the wait has ended, so this picture can be later than the one described in
        // the message.
        session.KeepPicture(session.Screenshot(),
                            "expected_" + std::to_string(screen.column) + "_" + std::to_string(screen.row));
    }
    return ok;
}

long MapViewer_StartOnMap(MapViewerSession& session, const MapViewerOptions& options, std::string* why)
{
    if (!session.Start(options))
    {
        *why += session.Error() + "\n";
        return -1;
    }
    // Counted before the key is sent, so lines logged at once in response still fall inside the
    // awaited range.
    const size_t from = session.LogLineCount();
    if (!session.Key("Return"))
    {
        *why += "xdotool failed\n";
        return -1;
    }
    const long after = session.WaitForLines(from, MapViewer_TitleLeaveLines());
    if (after < 0)
    {
        *why += "the title was not left; log:\n" + session.Log() + "\n";
        return -1;
    }
    // The names and move lines alone do not show that the map has reached its place, so the start
    // also requires the artist marker of (7, 7).
    if (!MapViewer_WaitForScreen(session, {kMapViewerStartColumn, kMapViewerStartRow, false}, why))
        return -1;
    return after;
}
