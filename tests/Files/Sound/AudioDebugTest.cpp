// The audio debug panel, drawn on a canvas that records its calls: the
// titles, one row per source in a drawn state with its colour and columns,
// the bars of a source's queue with the marker on the current buffer, and
// nothing at all without a current context.
#include "Files/Sound/AudioDebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Files/Sound/AudioVoiceFixture.h"
#include "tests/Files/Sound/ZkOpenAL/MixerContextFixture.h"

namespace
{

struct DrawCall
{
    bool rect;
    float x;
    float y;
    float width;
    float height;
    uint32_t outline;
    uint32_t colour;
    std::string text;
};

std::vector<DrawCall> g_Calls;

// Each character is 10 wide: "MMM" 30, "MMMMM" 50, "MMMMMMMM" 80.
constexpr float kCharWidth = 10.0f;
constexpr float kLine = 20.0f;
constexpr float kFirstRowY = 100.0f + 2 * kLine;
// Columns from those widths.
constexpr float kBufferX = 40.0f;
constexpr float kProcessedX = 70.0f;
constexpr float kQueuedX = 100.0f;
constexpr float kGainX = 130.0f;
constexpr float kLabelX = 180.0f;
constexpr float kPositionX = 340.0f;
constexpr float kBarsX = 420.0f;

constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPausedColour = 0xFF00FFFFu;
constexpr uint32_t kStoppedColour = 0xFF0000FFu;
constexpr uint32_t kMarkColour = 0xFFFF0000u;

const AudioDebugCanvas kRecorder = {
    [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
        g_Calls.push_back({false, x, y, 0, 0, outline, colour, text});
    },
    [](uint32_t colour, float x, float y, float w, float h) {
        g_Calls.push_back({true, x, y, w, h, 0, colour, ""});
    },
    [](const char* text, int limit)
    { return static_cast<int>(kCharWidth) * static_cast<int>(std::min<size_t>(std::strlen(text), size_t(limit))); },
    []() { return kLine; },
};

std::vector<DrawCall> Draw()
{
    g_Calls.clear();
    Audio_DrawDebugOn(kRecorder);
    return g_Calls;
}

// The calls at row height y.
std::vector<DrawCall> Row(const std::vector<DrawCall>& calls, float y)
{
    std::vector<DrawCall> row;
    for (const DrawCall& c : calls)
        if (c.y == y)
            row.push_back(c);
    return row;
}

// The text printed at (x, y), or "<nothing>".
std::string TextAt(const std::vector<DrawCall>& calls, float x, float y)
{
    for (const DrawCall& c : calls)
        if (!c.rect && c.x == x && c.y == y)
            return c.text;
    return "<nothing>";
}

class AudioDebugPanelTest : public MixerContextFixture
{
  protected:
    void TearDown() override
    {
        g_Calls.clear();
        MixerContextFixture::TearDown();
    }

    // A buffer of `frames` frames of mono 16-bit silence.
    ALuint MakeBuffer(int frames)
    {
        ALuint name = GenBuffer();
        m_samples.emplace_back(size_t(frames), int16_t(0));
        alBufferData(name, AL_FORMAT_MONO16, m_samples.back().data(), frames * int(sizeof(int16_t)), 1000);
        return name;
    }

    std::vector<std::vector<int16_t>> m_samples;
};

TEST_F(AudioDebugPanelTest, NoCurrentContextDrawsNothingAtAll)
{
    GenSource();
    alcMakeContextCurrent(nullptr);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(AudioDebugPanelTest, TitlesThenOneRowPerSourceInADrawnState)
{
    const ALuint initial = GenSource();
    const ALuint stopped = GenSource();
    const ALuint paused = GenSource();
    const ALuint playing = GenSource();
    alSourceStop(stopped);
    Source(paused)->state = AL_PAUSED;
    Source(playing)->state = AL_PLAYING;
    ASSERT_EQ(Source(initial)->state, AL_INITIAL);

    const std::vector<DrawCall> calls = Draw();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Audio Debug!");
    EXPECT_EQ(calls[0].x, 10.0f);
    EXPECT_EQ(calls[0].y, 100.0f);
    EXPECT_EQ(calls[1].text, "Active Sources");
    EXPECT_EQ(calls[1].y, 100.0f + kLine);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(calls[size_t(i)].colour, kWhite);
        EXPECT_EQ(calls[size_t(i)].outline, kOutline);
    }

    // The initial source takes no row: the stopped one is first.
    struct Expected
    {
        ALuint name;
        uint32_t colour;
    };
    const Expected rows[] = {{stopped, kStoppedColour}, {paused, kPausedColour}, {playing, kWhite}};
    float y = kFirstRowY;
    for (const Expected& e : rows)
    {
        const std::vector<DrawCall> row = Row(calls, y);
        ASSERT_EQ(row.size(), 7u) << e.name;
        for (const DrawCall& c : row)
        {
            EXPECT_EQ(c.colour, e.colour) << c.text;
            EXPECT_EQ(c.outline, kOutline) << c.text;
        }
        EXPECT_EQ(TextAt(row, 10.0f, y), std::to_string(e.name));
        y += kLine;
    }
    EXPECT_TRUE(Row(calls, y).empty());

    // Without a voice: no buffer, no label.
    EXPECT_EQ(TextAt(calls, kBufferX, kFirstRowY), "-1");
    EXPECT_EQ(TextAt(calls, kProcessedX, kFirstRowY), "0");
    EXPECT_EQ(TextAt(calls, kQueuedX, kFirstRowY), "0");
    EXPECT_EQ(TextAt(calls, kGainX, kFirstRowY), "65536");
    EXPECT_EQ(TextAt(calls, kLabelX, kFirstRowY), "none      ");
    EXPECT_EQ(TextAt(calls, kPositionX, kFirstRowY), "00000000");
}

TEST_F(AudioDebugPanelTest, ThreeQueuedBuffersGiveThreeBarsAndOneMarker)
{
    const ALuint source = GenSource();
    const ALuint buffers[3] = {MakeBuffer(200), MakeBuffer(200), MakeBuffer(200)};
    alSourceQueueBuffers(source, 3, buffers);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    MixerSource* s = Source(source);
    s->state = AL_PAUSED;
    s->currentBuffer = Buffer(buffers[1]);
    s->positionFrames = 50;
    s->appliedGain = 0.5f;

    const std::vector<DrawCall> row = Row(Draw(), kFirstRowY);
    EXPECT_EQ(TextAt(row, kQueuedX, kFirstRowY), "3");
    EXPECT_EQ(TextAt(row, kGainX, kFirstRowY), "32768");
    EXPECT_EQ(TextAt(row, kPositionX, kFirstRowY), "00000032");
    std::vector<DrawCall> bars;
    std::vector<DrawCall> markers;
    for (const DrawCall& c : row)
        if (c.rect)
            (c.width == 1.0f ? markers : bars).push_back(c);
    ASSERT_EQ(bars.size(), 3u);
    for (size_t i = 0; i < bars.size(); ++i)
    {
        const float x = kBarsX + 105.0f * float(i);
        EXPECT_EQ(bars[i].x, x);
        EXPECT_EQ(bars[i].width, 100.0f);
        EXPECT_EQ(bars[i].height, kLine);
        EXPECT_EQ(bars[i].colour, kPausedColour);
        EXPECT_EQ(TextAt(row, x + 40.0f, kFirstRowY), std::to_string(buffers[i]));
    }
    for (const DrawCall& c : row)
        if (!c.rect && c.x >= kBarsX)
        {
            EXPECT_EQ(c.colour, kMarkColour);
            EXPECT_EQ(c.outline, 0u);
        }
    // 50 of 200 frames into the second bar.
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].x, kBarsX + 105.0f + 25.0f);
    EXPECT_EQ(markers[0].colour, kMarkColour);
}

TEST_F(AudioDebugPanelTest, CurrentBufferWithoutFramesHasNoMarker)
{
    const ALuint source = GenSource();
    const ALuint buffer = GenBuffer();
    alSourceQueueBuffers(source, 1, &buffer);
    MixerSource* s = Source(source);
    s->state = AL_PLAYING;
    s->currentBuffer = Buffer(buffer);
    s->positionFrames = 7;
    ASSERT_EQ(Buffer(buffer)->frameCount, 0);

    int rects = 0;
    for (const DrawCall& c : Row(Draw(), kFirstRowY))
        rects += c.rect ? 1 : 0;
    EXPECT_EQ(rects, 1);
}

class AudioDebugVoiceTest : public voicetest::AudioVoiceFixture
{
  protected:
    void TearDown() override
    {
        g_Calls.clear();
        AudioVoiceFixture::TearDown();
    }
};

TEST_F(AudioDebugVoiceTest, AVoiceShowsItsBufferAndLabelUntilItEnds)
{
    MakePool(2);
    const int32_t sound = AddSound("snd_beep");
    const int32_t handle = Audio_PlaySimpleSound(sound, 0, 1);
    CAudioVoice* voice = Voice(handle);
    ASSERT_NE(voice, nullptr);
    const MixerSource* source = SourceOf(voice);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(g_Audio.voices.At(int32_t(source->name) - 1), voice);
    const std::string buffer = std::to_string(g_Audio.sounds.At(sound)->mixerBuffer);

    std::vector<DrawCall> calls = Draw();
    EXPECT_EQ(TextAt(calls, 10.0f, kFirstRowY), std::to_string(source->name));
    EXPECT_EQ(TextAt(calls, kBufferX, kFirstRowY), buffer);
    EXPECT_EQ(TextAt(calls, kLabelX, kFirstRowY), "snd_beep  ");

    // The stopped source keeps its row, but without a voice it shows neither.
    Audio_StopVoice(voice, true);
    ASSERT_EQ(voice->active.load(), 0);
    calls = Draw();
    EXPECT_EQ(TextAt(calls, 10.0f, kFirstRowY), std::to_string(source->name));
    EXPECT_EQ(TextAt(calls, kBufferX, kFirstRowY), "-1");
    EXPECT_EQ(TextAt(calls, kLabelX, kFirstRowY), "none      ");
}

} // namespace
