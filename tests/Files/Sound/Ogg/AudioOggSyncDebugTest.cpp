// The sync-group panel of the debug overlay, drawn on a canvas that records
// its calls: nothing without a selected group, the count alone for a
// selection without a group, and for a group its header, one bar per queued
// mix buffer with the play marker on the first, and one line per sound
// coloured by the source's state. The group's thread is held; the test runs
// each pass and mixes each block itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/AudioDebug.h"
#include "tests/Files/Sound/Ogg/OggSyncFixture.h"

namespace
{
using namespace oggsynctest;

// The recording canvas reports this same line height, so the expected rows hold only while the
// panel steps by the height it is given: header at 100, bars at 100 + 2 * 20 = 140, first sound
// line at 140 + 2 * 20 = 180.
constexpr float kLine = 20.0f;
constexpr float kBarsY = 100.0f + 2 * kLine;
constexpr float kFirstSoundY = kBarsY + 2 * kLine;

// 0xAABBGGRR
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

struct DrawCall
{
    // Tells the two kinds of call apart. A text entry leaves width and height at 0, and a
    // rectangle leaves outline at 0 and text empty.
    bool rect;
    float x;
    float y;
    float width;
    float height;
    uint32_t outline;
    uint32_t colour;
    std::string text;
};

// Shared by the canvas callbacks and Draw. It sits at file level because the callbacks capture
// nothing and could not reach a local list.
std::vector<DrawCall> g_Calls;

// The initialisers are positional, so their order must follow the members of AudioDebugCanvas. The
// text width is 10 units for each character up to the limit, which keeps measured widths
// independent of any font.
const AudioDebugCanvas kRecorder = {
    [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
        g_Calls.push_back({false, x, y, 0, 0, outline, colour, text});
    },
    [](uint32_t colour, float x, float y, float w, float h) {
        // Here the colour comes before the position, the reverse of the text callback, so the
        // fields are reordered to suit DrawCall.
        g_Calls.push_back({true, x, y, w, h, 0, colour, ""});
    },
    [](const char* text, int limit)
    { return 10 * static_cast<int>(std::min<size_t>(std::strlen(text), size_t(limit))); },
    []() { return kLine; },
};

std::vector<DrawCall> Draw()
{
    // Clearing first makes the list hold one drawing. The result is returned as a copy, so a list
    // kept by a test survives the next Draw.
    g_Calls.clear();
    g_OggAudio.DrawSyncGroupDebugOn(kRecorder);
    return g_Calls;
}

std::vector<DrawCall> Texts(const std::vector<DrawCall>& calls)
{
    std::vector<DrawCall> texts;
    for (const DrawCall& c : calls)
        if (!c.rect)
            texts.push_back(c);
    return texts;
}

std::vector<DrawCall> Rects(const std::vector<DrawCall>& calls)
{
    std::vector<DrawCall> rects;
    for (const DrawCall& c : calls)
        if (c.rect)
            rects.push_back(c);
    return rects;
}

// The text printed at (10, y), or "<nothing>".
const DrawCall* TextAt(const std::vector<DrawCall>& calls, float y)
{
    // Exact float comparison works because the expected coordinates are small whole numbers, which
    // a float holds exactly. The returned pointer points into the given list, so that list has to
    // outlive it.
    for (const DrawCall& c : calls)
        if (!c.rect && c.x == 10.0f && c.y == y)
            return &c;
    return nullptr;
}

std::string SoundLine(int slot, const char* name, int64_t total, int channels, int rate, int64_t position)
{
    char text[256];
    // The first number in the text is the length, the bracketed one the length again, and synclen
    // the position wrapped at it. With a total of 0 the position is printed as it is, which avoids
    // dividing by zero for a stream that was not opened.
    std::snprintf(text, sizeof(text), "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", slot, name,
                  static_cast<long long>(total), channels, rate,
                  static_cast<long long>(total > 0 ? position % total : position), static_cast<long long>(total));
    return text;
}

class AudioOggSyncDebugTest : public oggsynctest::OggSyncFixture
{
  protected:
    void TearDown() override
    {
        g_Calls.clear();
        OggSyncFixture::TearDown();
    }

    // The colours of the sound lines, in order.
    static std::vector<uint32_t> LineColours(const std::vector<DrawCall>& calls, int sounds)
    {
        std::vector<uint32_t> colours;
        for (int k = 0; k < sounds; ++k)
        {
            const DrawCall* line = TextAt(calls, kFirstSoundY + static_cast<float>(k) * kLine);
            // A missing line yields 0, which equals none of the named colours, so the comparison
            // fails and shows which line was absent.
            colours.push_back(line != nullptr ? line->colour : 0u);
        }
        return colours;
    }
};

TEST_F(AudioOggSyncDebugTest, NoSelectedGroupDrawsNothing)
{
    // A group exists here, so the empty drawing is due to the selection of -1 and not to an empty
    // table.
    Group(false, {Tone440()});
    g_OggAudio.SetDebugSyncGroup(-1);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(AudioOggSyncDebugTest, ASelectionWithoutAGroupPrintsOnlyTheCount)
{
    Group(false, {Tone440()});
    const int emptied = Group(false, {Tone660()});
    g_OggAudio.DestroySyncGroup(emptied);
    // Three ways to select no group: a slot whose group was destroyed, an index past the two
    // created, and a negative number other than -1. The count still reads 2 because destroying a
    // group does not lower it.
    for (const int selected : {emptied, 7, -2})
    {
        g_OggAudio.SetDebugSyncGroup(selected);
        const std::vector<DrawCall> calls = Draw();
        // An assertion that ends the test, since the checks below index the first call.
        ASSERT_EQ(calls.size(), 1u) << selected;
        EXPECT_FALSE(calls[0].rect);
        EXPECT_EQ(calls[0].x, 10.0f);
        EXPECT_EQ(calls[0].y, 100.0f);
        EXPECT_EQ(calls[0].outline, kBlack);
        EXPECT_EQ(calls[0].text, "Audio Sync Count 2") << selected;
    }
}

TEST_F(AudioOggSyncDebugTest, AGroupNotYetPlayedShowsItsHeaderNoBarsAndYellowLines)
{
    // This extra group moves the one under test to index 1, so a header that printed a fixed 0
    // would be noticed.
    Group(false, {Tone440()});
    const int index = Group(false, {Tone440(), Tone660()});
    // Set by hand: the header prints this counter as its number of fails, and no pass has run that
    // could have changed it.
    G(index).restartCount.store(3);
    g_OggAudio.SetDebugSyncGroup(index);
    const std::vector<DrawCall> calls = Draw();
    EXPECT_TRUE(Rects(calls).empty());
    const std::vector<DrawCall> texts = Texts(calls);
    // Header, queue line and one line for each of the two sounds.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "Audio Sync Count 2 Debug 1, 2 channels, 3 fails");
    EXPECT_EQ(texts[0].y, 100.0f);
    EXPECT_EQ(texts[1].text, "0 buffers queued");
    EXPECT_EQ(texts[1].y, kBarsY);
    // No stream was opened yet: its figures are all 0.
    EXPECT_EQ(texts[2].text, SoundLine(0, "tone440", 0, 0, 0, 0));
    EXPECT_EQ(texts[3].text, SoundLine(1, "tone660", 0, 0, 0, 0));
    EXPECT_EQ(LineColours(calls, 2), (std::vector<uint32_t>{kYellow, kYellow}));
    for (const DrawCall& c : texts)
        EXPECT_EQ(c.outline, kBlack) << c.text;
}

TEST_F(AudioOggSyncDebugTest, APlayingGroupShowsBarsTheMarkerAndEachSoundsWrappedPosition)
{
    const int index = Group(true, {Tone440(), Tone660()});
    g_OggAudio.SetDebugSyncGroup(index);
    g_OggAudio.PlaySyncGroup(index);
    // The pass fills and queues two buffers and starts the source; the block mixed next moves the
    // play marker off the left edge.
    G(index).Pass();
    Mix();
    std::vector<DrawCall> calls = Draw();
    const std::vector<DrawCall> rects = Rects(calls);
    // Two bars and then the marker, which is drawn last so that it lies over the first bar.
    ASSERT_EQ(rects.size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rects[i].colour, kWhite);
        // Bars are 100 wide with a gap of 5, so the second one starts at 10 + 105 = 115.
        EXPECT_EQ(rects[i].x, 10.0f + 105.0f * static_cast<float>(i));
        EXPECT_EQ(rects[i].y, kBarsY);
        EXPECT_EQ(rects[i].width, 100.0f);
        EXPECT_EQ(rects[i].height, kLine);
    }
    // 1600 mono frames played of a 16384-byte buffer.
    EXPECT_EQ(rects[2].colour, kRed);
    // The marker is placed by bytes: 1600 frames * 2 bytes = 3200 of 16384, or about 19.5 % of the
    // bar, which puts it near x = 29.5.
    EXPECT_FLOAT_EQ(rects[2].x, 10.0f + 100.0f * (1600.0f * 2.0f / 16384.0f));
    EXPECT_EQ(rects[2].width, 1.0f);
    EXPECT_EQ(TextAt(calls, kBarsY)->text, "2 buffers queued");
    EXPECT_EQ(TextAt(calls, kFirstSoundY)->text, SoundLine(0, "tone440", kFrames440, 1, 48000, 2 * kChunkFrames));
    EXPECT_EQ(LineColours(calls, 2), (std::vector<uint32_t>{kGreen, kGreen}));

    // Past the shorter sound's end each line wraps at its own length.
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).position.load() > kFrames440 + kChunkFrames; }));
    // Read once for both expected lines. No pass runs between this read and the drawing, so the
    // panel sees the same position.
    const int64_t position = G(index).position.load();
    calls = Draw();
    EXPECT_EQ(TextAt(calls, kFirstSoundY)->text, SoundLine(0, "tone440", kFrames440, 1, 48000, position));
    EXPECT_EQ(TextAt(calls, kFirstSoundY + kLine)->text, SoundLine(1, "tone660", kFrames660, 1, 48000, position));
    // Guards the test itself: if both remainders were equal, a line wrapped at the other sound's
    // length would pass unnoticed.
    EXPECT_NE(position % kFrames440, position % kFrames660);
}

TEST_F(AudioOggSyncDebugTest, LineColoursFollowTheSourceStateAndEachSoundsGain)
{
    // The pointer is kept because the test changes this sound's gain after the group has started.
    CSoundAsset* quiet = Tone660();
    const int index = Group(true, {Tone440(), quiet});
    g_OggAudio.SetDebugSyncGroup(index);
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    quiet->gain = 0.005f;
    g_OggAudio.TickSyncGroups(); // the frame's housekeeping publishes the gains
    EXPECT_EQ(LineColours(Draw(), 2), (std::vector<uint32_t>{kGreen, kRed}));
    // No pass runs between the two gain changes, so the colour follows the published gain alone
    // and not a newly mixed buffer. At 0.005 a playing sound is red, at 0.02 green again.
    quiet->gain = 0.02f;
    g_OggAudio.TickSyncGroups();
    EXPECT_EQ(LineColours(Draw(), 2), (std::vector<uint32_t>{kGreen, kGreen}));

    g_OggAudio.PauseSyncGroup(index);
    // Pause and stop are requests that the group carries out in its next pass, so each needs one
    // before the drawing shows the new state.
    G(index).Pass();
    EXPECT_EQ(LineColours(Draw(), 2), (std::vector<uint32_t>{kBlue, kBlue}));
    g_OggAudio.StopSyncGroup(index);
    G(index).Pass();
    const std::vector<DrawCall> calls = Draw();
    // The sounds stay in the group after a stop, so their lines are still drawn, though the bars
    // are gone.
    EXPECT_EQ(LineColours(calls, 2), (std::vector<uint32_t>{kMagenta, kMagenta}));
    EXPECT_TRUE(Rects(calls).empty()) << "a stopped group has nothing queued";
    EXPECT_EQ(TextAt(calls, kBarsY)->text, "0 buffers queued");
}

} // namespace
