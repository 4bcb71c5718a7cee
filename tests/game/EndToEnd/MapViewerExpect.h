// What the running map viewer must show and log: the game's log lines built
// from the contributor tables, the screen marker of the map art read back
// from a screenshot, and the common start of most scenarios (the title left
// with Enter, the map at screen (7, 7)).
#pragma once

#include "game/EndToEnd/MapViewerSession.h"

#include <string>
#include <vector>

constexpr int kMapViewerStartColumn = 7;
constexpr int kMapViewerStartRow = 7;
// The current screen's top-left corner in the room while no glide runs.
constexpr int kMapViewerScreenLeft = 108;
constexpr int kMapViewerScreenTop = 48;
constexpr int kMapViewerScreenRight = 364;
constexpr int kMapViewerScreenBottom = 224;
// The name box and the point where the name is drawn.
constexpr int kMapViewerNameLeft = 265;
constexpr int kMapViewerNameTop = 240;
constexpr int kMapViewerNameBoxRight = 476;
constexpr int kMapViewerNameBoxBottom = 267;

struct MapViewerScreen
{
    int column = -1;
    int row = -1;
    bool original = false; // the "original" art set, else "artist"
    bool operator==(const MapViewerScreen& other) const
    {
        return column == other.column && row == other.row && original == other.original;
    }
};

// NAME[row * 16 + column], URL[...], DNAME[n], DURL[n] of the game's tables.
std::string MapViewer_Name(int column, int row);
std::string MapViewer_Link(int column, int row);
std::string MapViewer_DungeonName(int dungeon);
std::string MapViewer_DungeonLink(int dungeon);
std::string MapViewer_ProjectLink();

// The three lines of one move: the two position lines and the screen's name.
std::vector<std::string> MapViewer_MoveLines(int fromColumn, int fromRow, int toColumn, int toRow);
// Leaving the title: the 128 names column by column, then the move lines of
// (7, 7) onto itself.
std::vector<std::string> MapViewer_TitleLeaveLines();
// True when any of `lines` from `from` on is one of the game's own lines
// (a position line, a screen name, a dungeon line or an art change).
bool MapViewer_AnyGameLine(const std::vector<std::string>& lines, size_t from, size_t to);

// The screen whose marker sits exactly at the current screen's corner of a
// picture of the room at `scale` (column -1 when there is none there).
MapViewerScreen MapViewer_MarkerAt(const MapViewerPicture& picture, int scale);
// The window pixels MapViewer_MarkerAt reads (the marker block and a pixel
// round it), for screenshots of only that area.
MapViewerArea MapViewer_MarkerArea(int scale);
std::string MapViewer_Describe(const MapViewerScreen& screen);

// Mean brightness (0..255) of a room rectangle of the picture.
int MapViewer_MeanLuma(const MapViewerPicture& picture, int scale, int x0, int y0, int x1, int y1);

// Starts the session and leaves the title with Enter; returns the index of
// the log line after the start's lines, -1 on failure (with the reason added
// to `why`).
long MapViewer_StartOnMap(MapViewerSession& session, const MapViewerOptions& options, std::string* why);
// Waits until the screenshot shows `screen` at the current screen's corner.
bool MapViewer_WaitForScreen(MapViewerSession& session, const MapViewerScreen& screen, std::string* why);
