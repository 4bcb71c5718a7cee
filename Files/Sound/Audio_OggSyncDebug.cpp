// The sync-group panel of the debug overlay: the selected group's header,
// a bar per buffer queued on its source with the play position on the first,
// and a line per sound added, coloured by the source's state.
#include <cinttypes>
#include <cstdio>

#include "Files/Sound/AudioDebug.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggSync.h"

namespace
{

// Overlay colours are 0xAABBGGRR.
constexpr uint32_t kOutline = 0xFF000000u; // black
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Read from the top byte down this is alpha FF, blue 00, green 00, red FF, so it is opaque red.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBarWidth = 100.0f;
// Bars are 100 wide and start 105 apart, which leaves a gap of 5 between them.
constexpr float kBarStep = 105.0f;
constexpr float kMarkerWidth = 1.0f;
constexpr float kMixHalfBytes = 16384.0f;
// The comparison in LineColour is strict, so a gain of exactly 0.01 counts as silent.
constexpr float kAudibleGain = 0.01f;
constexpr int kTextSize = 256;
// Stands in for a missing sound or file name, so that the %s in DrawSounds gets a real string.
constexpr const char* kNoSound = "NULL";

// What a sound line shows, copied under the group's mutex.
struct SlotLine
{
    // Borrowed from the asset, not copied, so it may be used only while the asset is sure to stay;
    // DrawSounds prints it with the mutex still held.
    const char* name;
    int channels;
    int rate;
    // In frames, as StartGroup stores it from ov_pcm_total; 0 until a start has filled it in.
    int64_t totalLength;
    float gain;
};

void Print(const AudioDebugCanvas& canvas, float x, float y, uint32_t colour, const char* text)
{
    canvas.print(x, y, kOutline, colour, text);
}

// The line colour for a source state; playing depends on the sound's gain.
uint32_t LineColour(ALint state, float gain)
{
    // The state belongs to the one source all the sounds share, so lines differ in colour only
    // while it plays, by gain. The default case takes AL_INITIAL, a source that has not been
    // played.
    switch (state)
    {
    case AL_PAUSED:
        return kBlue;
    case AL_STOPPED:
        return kMagenta;
    case AL_PLAYING:
        return gain > kAudibleGain ? kGreen : kRed;
    default:
        return kYellow;
    }
}

// The caller must hold the group's mutex, because pendingSound is a plain pointer. The figures and
// the gain are atomics that the group's thread stores.
SlotLine ReadSlot(const COggSyncGroup& group, int k)
{
    const CSoundAsset* sound = group.channels[k].pendingSound;
    const SyncSlotFigures& figures = group.slotFigures[k];
    SlotLine line = {};
    line.name = sound != nullptr && sound->fileName != nullptr ? sound->fileName : kNoSound;
    line.channels = figures.channels.load(std::memory_order_acquire);
    line.rate = figures.rate.load(std::memory_order_acquire);
    line.totalLength = figures.totalLength.load(std::memory_order_acquire);
    line.gain = group.soundGains[k].load(std::memory_order_acquire);
    return line;
}

// The group position within a sound of `totalLength` frames (the position
// itself while the length is not known).
int64_t SyncLength(int64_t position, int64_t totalLength)
{
    // With position 250000 and length 100000 the result is 50000. The test also keeps a length of
    // 0 out of the modulo.
    return totalLength > 0 ? position % totalLength : position;
}

// Takes the mutex only for the look at slot 0 and lets it go before drawing; the queue figures
// come straight from OpenAL.
void DrawQueue(const AudioDebugCanvas& canvas, COggSyncGroup& group, float y, float lineHeight)
{
    ALint queued = 0;
    ALint offset = 0;
    alGetSourcei(group.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group.source, AL_SAMPLE_OFFSET, &offset);
    int firstChannels = 0;
    {
        MutexLock lock(&group.mutex);
        // Slot 0 decides the format of the whole mix, so its channel count is enough to turn
        // frames into bytes.
        if (group.soundsAdded.load(std::memory_order_acquire) > 0 && group.channels[0].pendingSound != nullptr)
            firstChannels = group.slotFigures[0].channels.load(std::memory_order_acquire);
    }
    // The count is still 0 before the first start; 1 keeps the marker moving where 0 would pin it
    // to the left edge.
    if (firstChannels <= 0)
        firstChannels = 1;
    // Two queued buffers give bars at x = 10 and x = 115.
    for (ALint i = 0; i < queued; ++i)
        canvas.rect(kWhite, kLeft + static_cast<float>(i) * kBarStep, y, kBarWidth, lineHeight);
    if (queued > 0)
    {
        // Frames times 2 bytes times channels, as a share of one buffer. An offset of 2048 in
        // stereo is 8192 bytes, or 0.5, and puts the marker at 10 + 50 = 60.
        const float played = static_cast<float>(offset) * 2.0f * static_cast<float>(firstChannels) / kMixHalfBytes;
        canvas.rect(kRed, kLeft + kBarWidth * played, y, kMarkerWidth, lineHeight);
    }
    char text[kTextSize];
    std::snprintf(text, sizeof(text), "%d buffers queued", queued);
    Print(canvas, kLeft, y, kWhite, text);
}

// Draws one line per sound, moving y down by a line height each time.
void DrawSounds(const AudioDebugCanvas& canvas, COggSyncGroup& group, float y, float lineHeight)
{
    ALint state = AL_INITIAL;
    alGetSourcei(group.source, AL_SOURCE_STATE, &state);
    // Read once, so that every line is worked out from the same group position.
    const int64_t position = group.position.load(std::memory_order_acquire);
    // Held until the last line is printed, since the lines use names that belong to the pending
    // sounds.
    MutexLock lock(&group.mutex);
    const int added = group.soundsAdded.load(std::memory_order_acquire);
    // Bounded by the capacity as well as the count, as both arrays are indexed by k.
    for (int k = 0; k < added && k < group.capacity; ++k)
    {
        const SlotLine line = ReadSlot(group, k);
        char text[kTextSize];
        std::snprintf(text, sizeof(text),
                      "Channel %d : %s : %" PRId64 " bytes %d channels %d hz synclen %" PRId64 " (%" PRId64 ")", k,
                      line.name, line.totalLength, line.channels, line.rate, SyncLength(position, line.totalLength),
                      line.totalLength);
        Print(canvas, kLeft, y, LineColour(state, line.gain), text);
        y += lineHeight;
    }
}

} // namespace

void COggAudio::DrawSyncGroupDebugOn(const AudioDebugCanvas& canvas)
{
    // With -1 nothing is drawn, not even the count.
    if (debugSyncGroup == -1)
        return;
    char text[kTextSize];
    COggSyncGroup* group = SyncGroup(debugSyncGroup);
    // A selected index without a usable group still shows the number of slots in use, which
    // includes slots emptied by DestroySyncGroup.
    if (group == nullptr || group->channels == nullptr)
    {
        std::snprintf(text, sizeof(text), "Audio Sync Count %d", syncGroupCount);
        Print(canvas, kLeft, kTop, kWhite, text);
        return;
    }
    std::snprintf(text, sizeof(text), "Audio Sync Count %d Debug %d, %d channels, %d fails", syncGroupCount,
                  debugSyncGroup, group->soundsAdded.load(std::memory_order_acquire),
                  group->restartCount.load(std::memory_order_acquire));
    Print(canvas, kLeft, kTop, kWhite, text);
    const float lineHeight = canvas.lineHeight();
    // One line is left blank under the header and another under the bars: with a line height of 12
    // the header is at 100, the bars at 124 and the first sound at 148.
    const float y = kTop + 2 * lineHeight;
    DrawQueue(canvas, *group, y, lineHeight);
    DrawSounds(canvas, *group, y + 2 * lineHeight, lineHeight);
}

// Draws on the overlay's own canvas; DrawSyncGroupDebugOn does the work for whichever canvas it is
// given.
void COggAudio::DrawSyncGroupDebug()
{
    DrawSyncGroupDebugOn(AudioDebug_OverlayCanvas());
}
