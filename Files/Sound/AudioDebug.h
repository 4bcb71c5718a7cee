// The audio debug overlay: one row per mixer source of the current context
// with its state, buffer, gain and play position, and a bar per queued
// buffer. Drawn by the debug overlay at the end of a frame while its flags
// word holds kOverlayFlagAudio. Main thread only.
#pragma once

#include <cstdint>

// What the panel draws with. The overlay's own canvas draws through the
// debug overlay; tests give one that records the calls.
struct AudioDebugCanvas
{
    // Outlined text at (x, y).
    void (*print)(float x, float y, uint32_t outlineColour, uint32_t textColour, const char* text);
    void (*rect)(uint32_t colour, float x, float y, float width, float height);
    // The width of at most `limit` characters of `text`.
    int (*textWidth)(const char* text, int limit);
    float (*lineHeight)();
};

// The canvas of the debug overlay.
const AudioDebugCanvas& AudioDebug_OverlayCanvas();

// Draws the panel on `canvas`; nothing at all while no mixer context is
// current. Holds the context's lock while it draws.
void Audio_DrawDebugOn(const AudioDebugCanvas& canvas);
// Draws the panel on the debug overlay.
void Audio_DrawDebug();

// The debug overlay flags word becomes kOverlayFlagAudio when `on`, else 0.
void Audio_DebugOverlay(bool on);
