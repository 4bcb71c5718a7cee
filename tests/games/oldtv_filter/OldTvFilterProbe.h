// What the oldtv_filter test program and the game data written for it agree
// on: the probe units that follow the game's own units in the code table, the
// probe objects, the picture the painter draws, and the files through which
// the test talks to the running program.
//
// The program's code table is the game's unit manifest (game/GameUnits.h)
// followed by the probe units below, so every position the game data names
// is a manifest position or kOldTvProbeFirstUnit + n.
//
// The painter fills a room of kOldTvPictureWidth x kOldTvPictureHeight (the
// window's size) over the room colour with eight saturated colour bars on
// top and three grey blocks below. The reader counts frames in its Draw GUI
// End event, which runs after every preset's (its layer is nearer); on the
// configured frame it writes the window as a binary PPM and ends the game.
// In bench mode it also times every filter pass and the whole filter per
// frame (with glFinish around them, the batch flushed first) and logs the
// means, with the draw calls the filter made; and after the filter it times
// the fill floor: one full-window draw of one window-sized probe surface into
// another through the copy shader (which samples and writes, unblended), set
// up and timed as a filter pass is.
#pragma once

#include <cstdint>

// X(function, unit name)
#define ZK_OLDTV_PROBE_UNITS(X)                                                                                        \
    X(OldTvProbe_Painter_Draw, "vls_Object_obj_probe_painter_Draw_0")                                                  \
    X(OldTvProbe_Reader_DrawGUIBegin, "vls_Object_obj_probe_reader_Draw_74")                                           \
    X(OldTvProbe_Reader_DrawGUIEnd, "vls_Object_obj_probe_reader_Draw_75")

enum OldTvProbeUnit : int32_t
{
#define ZK_OLDTV_PROBE_ENUM(function, name) kOldTvProbeUnit_##function,
    ZK_OLDTV_PROBE_UNITS(ZK_OLDTV_PROBE_ENUM)
#undef ZK_OLDTV_PROBE_ENUM
        kOldTvProbeUnitCount
};

// Object indices of the probe objects: slots the game's own objects leave free.
constexpr int32_t kOldTvProbePainterObject = 0;
constexpr int32_t kOldTvProbeReaderObject = 1;

// Files beside the program (the runner starts in its own directory). The
// configuration holds lines "frames <n>" (the frame whose picture is
// written; default 3) and "bench <0|1>".
constexpr const char* kOldTvProbeConfigFile = "oldtv_probe.cfg";
constexpr const char* kOldTvProbePictureFile = "picture.ppm";
constexpr int32_t kOldTvProbeDefaultFrames = 3;
// Bench mode: frames before this one are not timed (buffers, shader
// programs and textures settle).
constexpr int32_t kOldTvProbeWarmUpFrames = 5;

// The copy shader: the game data's shader after the filter's seven.
constexpr int32_t kOldTvProbeCopyShader = 7;
constexpr const char* kOldTvProbeCopyShaderName = "shd_probe_copy";

// Bench log lines: "bench filter <ms per frame> frames <n> draws <n>" (the
// draw calls of all timed frames) and, one per pass shader (the copy shader's
// the floor), "bench pass <shader> <ms per run> runs <n>".
constexpr const char* kOldTvProbeBenchFilterLine = "bench filter";
constexpr const char* kOldTvProbeBenchPassLine = "bench pass";
constexpr const char* kOldTvProbeDoneLine = "probe: picture written";

// ---- The picture (room coordinates = window pixels) -----------------------------

constexpr int32_t kOldTvPictureWidth = 640;
// 672 rows for the presets' 224 scanlines: three rows a line, so the rows
// sample the line pattern at three different heights (two rows a line would
// sample a symmetric pattern at two equally bright heights).
constexpr int32_t kOldTvPictureHeight = 672;
// Room colour, 0xBBGGRR: a light grey that fills the corners.
constexpr uint32_t kOldTvPictureBackground = 0xC8C8C8;

// Eight bars, kOldTvBarWidth wide from kOldTvBarsLeft, rows kOldTvBarsTop to
// kOldTvBarsBottom; colours 0xBBGGRR, every one far from grey.
constexpr int32_t kOldTvBarCount = 8;
constexpr int32_t kOldTvBarsLeft = 64;
constexpr int32_t kOldTvBarWidth = 64;
constexpr int32_t kOldTvBarsTop = 48;
constexpr int32_t kOldTvBarsBottom = 224;
constexpr uint32_t kOldTvBarColours[kOldTvBarCount] = {
    0x0000FF, // red
    0x00FF00, // green
    0xFF0000, // blue
    0x00FFFF, // yellow
    0xFFFF00, // cyan
    0xFF00FF, // magenta
    0x0080FF, // orange
    0xFF0080, // violet
};

// Three blocks below the bars: white, mid grey (holding the window's
// centre), black.
constexpr int32_t kOldTvBlockCount = 3;
constexpr int32_t kOldTvBlocksTop = 256;
constexpr int32_t kOldTvBlocksBottom = 608;
struct OldTvBlock
{
    int32_t left;
    int32_t right;
    uint32_t colour;
};
constexpr OldTvBlock kOldTvBlocks[kOldTvBlockCount] = {
    {64, 256, 0xFFFFFF},
    {256, 384, 0x808080},
    {384, 576, 0x000000},
};
