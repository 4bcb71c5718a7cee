// The debug overlay drawn at the end of a frame: coloured timing bars for
// named phases of the frame, an fps line, an information box reached by a
// hidden click sequence, and the audio debug panels; text in a small built-in
// bitmap font. Everything is drawn through the shared vertex batch.
//
// Main thread only.
#pragma once

#include <cstdint>

// Overlay flag bits (g_DebugOverlayFlags).
constexpr uint32_t kOverlayFlagInfoBox = 0x01;
constexpr uint32_t kOverlayFlagFps = 0x02;
constexpr uint32_t kOverlayFlagSwitches = 0x08;
constexpr uint32_t kOverlayFlagAudio = 0x10;
constexpr uint32_t kOverlayFlagSyncGroup = 0x20;

// Which parts of the overlay are shown; 0 at start.
extern uint32_t g_DebugOverlayFlags;

constexpr int kOverlayMaxBars = 1024;
// Microseconds across the full width of the target (1/15 s).
constexpr float kOverlayBarScale = 66666.664f;
constexpr uint32_t kOverlayTotalBarColour = 0xFF000080u;
constexpr const char* kOverlayTotalBarName = "Total";
// Formatted overlay text is cut at this many bytes (terminator included).
constexpr int kOverlayTextBufferSize = 2048;

struct OverlayBar
{
    int64_t start; // microseconds of Timing_Time
    int64_t end;
    uint32_t colour; // 0xAABBGGRR
    const char* name; // not drawn
};

// One glyph of the overlay font: its place in the 256 x 128 font image, its
// advance (also the quad's width) and height, in texels.
struct OverlayGlyph
{
    uint8_t x;
    uint8_t y;
    uint8_t advance;
    uint8_t height;
};
constexpr int kOverlayGlyphCount = 256;
const OverlayGlyph& Overlay_GetGlyph(uint8_t c);

// What the overlay reads of subsystems that may not be there, filled by
// Wire_DebugOverlayServices (Files/Run/Wiring.h); a null member reads as "no"
// or does nothing.
struct DebugOverlayServices
{
    // The remote debugger is attached (the fps line is then drawn without
    // bars).
    bool (*remoteDebuggerActive)();
    // The size of the space clicks are matched in: the current room's (view
    // 0's port when views are on and view 0 is visible); false with no room.
    bool (*clickSpaceSize)(int* width, int* height);
    // Clears room drawing's per-frame draw-time counter.
    void (*clearRoomDrawTime)();
    // Object definitions were loaded with the marked variant ("*" in the box).
    bool (*objectsMarked)();
    // The game's name and version from the game-data header; false before
    // the header is loaded.
    bool (*gameVersion)(const char** name, int* major, int* minor);
    // The audio debug panel and the audio sync-group panel.
    void (*drawAudioPanel)();
    void (*drawSyncGroupPanel)();
};
DebugOverlayServices& DebugOverlay_Services();

// ---- Timing bars -------------------------------------------------------------
void Overlay_TimingReset();
void Overlay_TimingBegin(uint32_t colour, const char* name);
void Overlay_TimingEnd();
// Bars of the current frame, in the order they were opened (bar 0 "Total").
int Overlay_GetBarCount();
const OverlayBar* Overlay_GetBar(int index);
int Overlay_GetOpenDepth();
bool Overlay_IsTimingStarted();
// The frame rate measured at the last frame end.
float Overlay_GetFrameRate();

// ---- Set-up and frame end (called by the back end) ------------------------------
// Bar stack, bar scale, font texture (made once); timing not started.
void Overlay_Init();
// Releases the font texture.
void Overlay_Shutdown();
// The overlay part of the frame end: closes the timing, handles clicks and
// draws what the flags ask for.
void Overlay_FrameEnd();

// ---- Drawing -------------------------------------------------------------------
// A 2D set-up over the whole window and back.
void Overlay_Begin2D();
void Overlay_End2D();
void Overlay_DrawRect(uint32_t colour, float x, float y, float w, float h);
// Prints `text` at (x, y) (truncated to whole texels); the width drawn.
int Overlay_Print(uint32_t colour, const char* text, float x, float y);
void Overlay_Printf(int x, int y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
void Overlay_PrintfCentred(int y, int centreWidth, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Prints with a one-texel outline; the width drawn + 2 (0 for a null format).
int Overlay_PrintOutlined(int x, int y, uint32_t outlineColour, uint32_t textColour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The sum of the advances of at most `limit` characters.
int Overlay_TextWidth(const char* text, int limit);
// The height of one line of overlay text, in pixels.
constexpr float kOverlayLineHeight = 14.0f;
float Overlay_LineHeight();

// The hook error reports and message dialogs pass their text through for
// display: the text itself.
const char* Text_PassThrough(const char* text);

// ---- Click sequences -------------------------------------------------------------
// Handles one frame's clicks: the release of mouse button 1 at (x, y) in
// click-space coordinates inside a target of width x height. Called by the
// frame end with the pointer position; exposed for tests.
void Overlay_HandleClick(int x, int y, int width, int height);
// Clicks matched so far of the sequence being entered.
int Overlay_GetClickCount();

// interface settled
