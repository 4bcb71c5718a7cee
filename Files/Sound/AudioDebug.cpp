// The audio debug panel: a row per mixer source, bars for its queue.
#include "Files/Sound/AudioDebug.h"

#include <cstdio>
#include <cstring>

#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"

namespace
{

constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr uint32_t kTitleColour = 0xFFFFFFFFu;
constexpr uint32_t kOutlineColour = 0x0FF00000u;
constexpr uint32_t kPlayingColour = 0xFFFFFFFFu;
constexpr uint32_t kPausedColour = 0xFF00FFFFu;
constexpr uint32_t kStoppedColour = 0xFF0000FFu;
constexpr uint32_t kBufferNameColour = 0xFFFF0000u;
constexpr uint32_t kBufferNameOutline = 0;
constexpr uint32_t kMarkerColour = 0xFFFF0000u;
constexpr float kBarWidth = 100.0f;
// Leaves a gap of 5 between bars that are 100 wide.
constexpr float kBarStep = 105.0f;
constexpr float kBarNameOffset = 40.0f;
constexpr float kMarkerWidth = 1.0f;
// Gain is printed as a whole number: 1.0 shows as 65536 and 0.5 as 32768.
constexpr float kGainScale = 65536.0f;
constexpr int kTextSize = 64;
constexpr const char* kNoLabel = "none";

// Column positions of a row, from the widths of "MMM", "MMMMM" and "MMMMMMMM".
struct Columns
{
    float buffer;
    float processed;
    float queued;
    float gain;
    float label;
    float position;
    float bars;
};

float Width(const AudioDebugCanvas& canvas, const char* text)
{
    return static_cast<float>(canvas.textWidth(text, static_cast<int>(std::strlen(text))));
}

// Derives the columns from the canvas's own text widths, so they follow its font. If the three
// samples measure 30, 50 and 80, the columns start at 40, 70, 100, 130, 180, 340 and 420.
Columns MeasureColumns(const AudioDebugCanvas& canvas)
{
    const float w3 = Width(canvas, "MMM");
    const float w5 = Width(canvas, "MMMMM");
    const float w8 = Width(canvas, "MMMMMMMM");
    Columns c = {};
    c.buffer = kLeft + w3;
    c.processed = kLeft + 2 * w3;
    c.queued = kLeft + 3 * w3;
    c.gain = kLeft + 4 * w3;
    c.label = c.gain + w5;
    c.position = c.label + 2 * w8;
    c.bars = c.label + 3 * w8;
    return c;
}

// The row colour of a source's state; false for states that take no row.
bool RowColour(ALenum state, uint32_t* colour)
{
    switch (state)
    {
    case AL_PLAYING:
        *colour = kPlayingColour;
        return true;
    case AL_PAUSED:
        *colour = kPausedColour;
        return true;
    case AL_STOPPED:
        *colour = kStoppedColour;
        return true;
    // AL_INITIAL ends here. The colour is not written, so the caller must not use it after a false
    // result.
    default:
        return false;
    }
}

// The voice playing on the source: the voice table's entry at the source's
// name - 1, when there is one and it is active.
const CAudioVoice* VoiceOf(const MixerSource* source)
{
    const CAudioVoice* voice = g_Audio.voices.At(static_cast<int32_t>(source->name) - 1);
    return voice != nullptr && voice->active.load() != 0 ? voice : nullptr;
}

// The format must hold exactly one conversion for a long long. Narrower counters are widened by
// the parameter, which is why callers can pass them without a cast.
void PrintNumber(const AudioDebugCanvas& canvas, float x, float y, uint32_t colour, const char* format, long long n)
{
    char text[kTextSize];
    std::snprintf(text, sizeof(text), format, n);
    canvas.print(x, y, kOutlineColour, colour, text);
}

void DrawRowText(const AudioDebugCanvas& canvas, const Columns& c, const MixerSource* source, float y, uint32_t colour)
{
    // Without an active voice the row still appears, but its buffer column shows -1 and its label
    // reads "none".
    const MixerBuffer* current = VoiceOf(source) != nullptr ? source->currentBuffer : nullptr;
    char text[kTextSize];
    PrintNumber(canvas, kLeft, y, colour, "%lld", source->name);
    PrintNumber(canvas, c.buffer, y, colour, "%lld", current != nullptr ? static_cast<long long>(current->name) : -1);
    PrintNumber(canvas, c.processed, y, colour, "%lld", source->buffersProcessed);
    PrintNumber(canvas, c.queued, y, colour, "%lld", source->buffersQueued);
    PrintNumber(canvas, c.gain, y, colour, "%lld", static_cast<long long>(source->appliedGain * kGainScale));
    // Short labels are padded to ten characters. Longer ones are not cut at ten, only at the 63
    // characters the text array can hold.
    std::snprintf(text, sizeof(text), "%-10s",
                  current != nullptr && current->label != nullptr ? current->label : kNoLabel);
    canvas.print(c.label, y, kOutlineColour, colour, text);
    // The play position is in frames, written in hexadecimal: frame 44100 shows as 0000ac44.
    std::snprintf(text, sizeof(text), "%08x", source->positionFrames);
    canvas.print(c.position, y, kOutlineColour, colour, text);
}

void DrawQueueBars(const AudioDebugCanvas& canvas, const Columns& c, const MixerSource* source, float y,
                   float lineHeight, uint32_t colour)
{
    // Bars run to the right in queue order, one step each; an empty queue draws none.
    float x = c.bars;
    for (const MixerBuffer* buffer = source->queueHead; buffer != nullptr; buffer = buffer->nextInQueue)
    {
        canvas.rect(colour, x, y, kBarWidth, lineHeight);
        char text[kTextSize];
        std::snprintf(text, sizeof(text), "%u", buffer->name);
        canvas.print(x + kBarNameOffset, y, kBufferNameOutline, kBufferNameColour, text);
        // The marker goes by the source's own current buffer, with no test for an active voice, so
        // it can appear in a row whose buffer column shows -1. The frame count test keeps the
        // division below from dividing by zero.
        if (buffer == source->currentBuffer && buffer->frameCount > 0)
        {
            // At frame 11025 of a 44100-frame buffer the marker stands 25 units into the 100-unit
            // bar.
            const float along =
                static_cast<float>(source->positionFrames) * kBarWidth / static_cast<float>(buffer->frameCount);
            canvas.rect(kMarkerColour, x + along, y, kMarkerWidth, lineHeight);
        }
        x += kBarStep;
    }
}

// The overlay places text at whole positions, so fractions are dropped. Passing the text through
// "%s" keeps a percent sign in a label from being read as a format.
void PrintOnOverlay(float x, float y, uint32_t outlineColour, uint32_t textColour, const char* text)
{
    Overlay_PrintOutlined(static_cast<int>(x), static_cast<int>(y), outlineColour, textColour, "%s", text);
}

void RectOnOverlay(uint32_t colour, float x, float y, float width, float height)
{
    Overlay_DrawRect(colour, x, y, width, height);
}

// The functions are matched by position, so their order must follow the fields of
// AudioDebugCanvas.
constexpr AudioDebugCanvas kOverlayCanvas = {PrintOnOverlay, RectOnOverlay, Overlay_TextWidth, Overlay_LineHeight};

} // namespace

const AudioDebugCanvas& AudioDebug_OverlayCanvas()
{
    return kOverlayCanvas;
}

void Audio_DrawDebugOn(const AudioDebugCanvas& canvas)
{
    // Held until the function returns, which covers the whole walk over the source list and each
    // source's queue.
    MixerContextLock lock;
    const ALCcontext_struct* context = lock.context();
    if (context == nullptr)
        return;
    const float lineHeight = canvas.lineHeight();
    canvas.print(kLeft, kTop, kOutlineColour, kTitleColour, "Audio Debug!");
    canvas.print(kLeft, kTop + lineHeight, kOutlineColour, kTitleColour, "Active Sources");
    const Columns columns = MeasureColumns(canvas);
    float y = kTop + 2 * lineHeight;
    for (const MixerSource* source = context->firstSource; source != nullptr; source = source->next)
    {
        uint32_t colour = 0;
        // A source without a row does not advance y, so the visible rows stay packed together.
        if (!RowColour(source->state, &colour))
            continue;
        DrawRowText(canvas, columns, source, y, colour);
        DrawQueueBars(canvas, columns, source, y, lineHeight, colour);
        y += lineHeight;
    }
}

void Audio_DrawDebug()
{
    Audio_DrawDebugOn(kOverlayCanvas);
}

void Audio_DebugOverlay(bool on)
{
    // The whole word is replaced, so switching this panel on or off also clears any other overlay
    // flag.
    g_DebugOverlayFlags = on ? kOverlayFlagAudio : 0;
}
