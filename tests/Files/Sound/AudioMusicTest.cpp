/*
 * Drives the music player from name to last sample: names are turned into Ogg paths, short
 * built-in tones are written to a sandboxed bundle folder, and the mixer source is queried while
 * they play. Starting fills up to two buffers; after that MusicPlayer_Tick has to be called
 * regularly, since it decodes ahead, refills the buffers and notices the end. All tests share the
 * global g_MusicPlayer, so one that changes its gain puts it back. Tests that check exact amounts
 * suspend the mixer context, so no buffer is used up between two calls.
 */
#include "Files/Sound/AudioMusic.h"
#include "tests/Files/Sound/LegacyMixerFixture.h"
#include "tests/Files/Sound/OggToneMono.h"
#include "tests/Files/Sound/OggToneStereo.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Generous: the null device keeps pace with the clock, so a one-second tune
// ends in about a second; this only bounds a hang.
constexpr auto kMusicTimeout = std::chrono::seconds(20);

// The extra byte is for the terminating zero, as kMusicPathMax counts only the characters.
std::string MakePath(const char* name)
{
    char out[kMusicPathMax + 1];
    MusicPlayer_MakePath(name, out);
    return out;
}

ALint SourceInt(ALenum parameter)
{
    // Starts at -1, so a query that fails and writes nothing is not mistaken for a real 0.
    ALint value = -1;
    alGetSourcei(g_MusicPlayer.source, parameter, &value);
    return value;
}

// Ticks the channel until the music ends; false on the timeout.
bool TickUntilEnded()
{
    auto end = std::chrono::steady_clock::now() + kMusicTimeout;
    while (MusicPlayer_IsPlaying())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MusicPlayer_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(AudioMusicPath, NamesMapToTheirOggFiles)
{
    struct Case
    {
        const char* name;
        const char* path;
    };
    // A name without a leading slash or backslash is lower-cased and put under "assets/"; one with
    // it keeps its case and folder. The last four characters are then replaced by ".ogg", whatever
    // they are: "assets/ab" loses "s/ab" and becomes "asset.ogg". A path under four characters,
    // such as "/ab", stays as it is.
    const Case cases[] = {
        {"Music/Theme.MP3", "assets/music/theme.ogg"},
        {"/Data/Song.MID", "/Data/Song.ogg"},
        {"\\Data\\Song.wav", "\\Data\\Song.ogg"},
        {"/ab", "/ab"},
        {"/", "/"},
        {"/abc", ".ogg"},
        {"ab", "asset.ogg"}, // the last four characters of the whole path
        {"", "ass.ogg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePath(c.name), c.path) << c.name;
}

// The 2001 characters are cut to the limit before the ending is replaced, so even a cut path still
// ends in ".ogg".
TEST(AudioMusicPath, LongNamesAreCutToThePathLimit)
{
    std::string name = "/" + std::string(2000, 'x');
    std::string path = MakePath(name.c_str());
    ASSERT_EQ(path.size(), kMusicPathMax);
    EXPECT_EQ(path.substr(path.size() - 4), ".ogg");
}

class AudioMusic : public LegacyMixerTest
{
  protected:
    void SetUp() override
    {
        LegacyMixerTest::SetUp();
        ASSERT_TRUE(m_areas.Enter("musictest"));
    }
    void TearDown() override
    {
        LegacyMixerTest::TearDown();
        m_areas.Leave();
    }

    // Writes `bytes` as <bundle>/<relative> and returns the absolute path.
    std::string WriteBundleFile(const std::string& relative, const unsigned char* bytes, size_t size)
    {
        fs::path path = m_areas.BundleDir() / relative;
        // The size is passed on because Ogg data contains zero bytes, and a string built from the
        // pointer alone would stop at the first one.
        TestFileAreas::WriteFile(path, std::string(reinterpret_cast<const char*>(bytes), size));
        return path.string();
    }

    TestFileAreas m_areas;
};

TEST_F(AudioMusic, MissingOrUnreadableFilesPlayNothing)
{
    ConsoleCapture capture;
    EXPECT_FALSE(OpenAL_PlayMP3("Music/Absent.mp3", false));
    EXPECT_FALSE(MusicPlayer_IsPlaying());
    // The request is printed even when the file is missing; the "playing" line appears only for
    // music that starts.
    EXPECT_EQ(capture.console.text, "OpenAL_PlayMP3: Music/Absent.mp3\n");

    const unsigned char junk[] = "this is not an Ogg Vorbis stream at all";
    std::string path = WriteBundleFile("junk.ogg", junk, sizeof(junk));
    capture.console.text.clear();
    EXPECT_FALSE(MusicPlayer_Start(path.c_str(), false));
    EXPECT_FALSE(MusicPlayer_IsPlaying());
    // rfind with position 0 tests for a prefix, so the error number after it may vary.
    EXPECT_EQ(capture.console.text.rfind("Could not open Ogg stream: Error -", 0), 0u) << capture.console.text;
}

TEST_F(AudioMusic, RelativeNamePlaysTheLowerCasedBundleFileToItsEnd)
{
    WriteBundleFile("music/theme.ogg", kOggToneMono1000, sizeof(kOggToneMono1000));
    ConsoleCapture capture;
    ASSERT_TRUE(OpenAL_PlayMP3("Music/Theme.MP3", false));
    EXPECT_TRUE(MusicPlayer_IsPlaying());
    EXPECT_EQ(capture.console.text, "OpenAL_PlayMP3: Music/Theme.MP3\nplaying assets/music/theme.ogg\n");
    EXPECT_EQ(g_MusicPlayer.channels, 1);
    EXPECT_EQ(g_MusicPlayer.format, AL_FORMAT_MONO16);

    // Shorter than one block: only the first buffer is loaded.
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 1);
    ALint bytes = 0;
    alGetBufferi(g_MusicPlayer.buffers[0], AL_SIZE, &bytes);
    EXPECT_EQ(bytes, 2000); // 1000 mono 16-bit frames

    ASSERT_TRUE(TickUntilEnded());
    // Reaching the end also cleans up: the queue is empty and the stream is closed without a call
    // to MusicPlayer_Stop.
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(g_MusicPlayer.streamOpen, 0);
}

TEST_F(AudioMusic, LoopingShortMusicFillsBothBuffersAndKeepsPlaying)
{
    std::string path = WriteBundleFile("loop.ogg", kOggToneMono1000, sizeof(kOggToneMono1000));
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), true));
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 2);
    ALint bytes = 0;
    alGetBufferi(g_MusicPlayer.buffers[1], AL_SIZE, &bytes);
    // The tune has just 2000 bytes, so the decoder must go back to its start, as often as needed,
    // to fill a whole block.
    EXPECT_EQ(bytes, kMusicBlockSize);

    // Past more than two whole blocks of sound, the loop still plays.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < end)
    {
        MusicPlayer_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(MusicPlayer_IsPlaying());
    EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);

    MusicPlayer_Stop();
    EXPECT_FALSE(MusicPlayer_IsPlaying());
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(g_MusicPlayer.streamOpen, 0);
}

// The tune is longer than one block, so both buffers are queued at the start and the rest can only
// be heard if ticks refill them.
TEST_F(AudioMusic, LongMusicStreamsThroughRefillsToItsEnd)
{
    std::string path = WriteBundleFile("long.ogg", kOggToneStereo44100, sizeof(kOggToneStereo44100));
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), false));
    EXPECT_EQ(g_MusicPlayer.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 2);
    ASSERT_TRUE(TickUntilEnded());
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 0);
}

TEST_F(AudioMusic, DecodingAheadNeverTouchesAQueuedBuffer)
{
    std::string path = WriteBundleFile("long.ogg", kOggToneStereo44100, sizeof(kOggToneStereo44100));
    ALCcontext* context = alcGetCurrentContext();
    alcSuspendContext(context); // no mix: nothing is processed
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), false));
    // A copy of the block the source is holding, to compare after decoding ahead. New data must
    // collect elsewhere, or it would change sound that is still waiting to be played.
    std::vector<uint8_t> queued(g_MusicPlayer.bufferBlocks[0], g_MusicPlayer.bufferBlocks[0] + kMusicBlockSize);
    MusicPlayer_Update(1000); // decodes a whole block ahead
    EXPECT_EQ(g_MusicPlayer.decodeFill, kMusicBlockSize);
    EXPECT_EQ(memcmp(queued.data(), g_MusicPlayer.bufferBlocks[0], kMusicBlockSize), 0);
    alcProcessContext(context);
}

TEST_F(AudioMusic, FirstTickCountsSixteenMilliseconds)
{
    std::string path = WriteBundleFile("long.ogg", kOggToneStereo44100, sizeof(kOggToneStereo44100));
    ALCcontext* context = alcGetCurrentContext();
    alcSuspendContext(context);
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), false));
    // 0 means that no tick has happened yet, so there is no elapsed time to measure and a fixed 16
    // ms is used.
    g_MusicPlayer.lastTickTime = 0;
    MusicPlayer_Tick();
    // 16 ms of 2 channels at 44100 Hz, 2 bytes each: 2822 bytes, + 128,
    // rounded down to a multiple of 256.
    EXPECT_EQ(g_MusicPlayer.decodeFill, 2816);
    EXPECT_NE(g_MusicPlayer.lastTickTime, 0);
    alcProcessContext(context);
}

TEST_F(AudioMusic, PauseHoldsTheMusicAndResumeGoesOn)
{
    std::string path = WriteBundleFile("long.ogg", kOggToneStereo44100, sizeof(kOggToneStereo44100));
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), true));
    MusicPlayer_Pause();
    EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PAUSED);
    int32_t fill = g_MusicPlayer.decodeFill;
    MusicPlayer_Tick(); // a paused source is left alone
    EXPECT_EQ(g_MusicPlayer.decodeFill, fill);
    // Paused music still counts as playing, so a caller must not take this as proof that sound is
    // being heard.
    EXPECT_TRUE(MusicPlayer_IsPlaying());
    MusicPlayer_Resume();
    EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(AudioMusic, ANewPlayStopsTheCurrentMusicAndStartsFromTheTop)
{
    std::string looped = WriteBundleFile("a.ogg", kOggToneStereo44100, sizeof(kOggToneStereo44100));
    std::string shortTune = WriteBundleFile("b.ogg", kOggToneMono1000, sizeof(kOggToneMono1000));
    ASSERT_TRUE(MusicPlayer_Start(looped.c_str(), true));
    // Lets the first tune run for about 100 ms, so the new one has to replace a stream that is in
    // use.
    for (int i = 0; i < 20; ++i)
    {
        MusicPlayer_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(MusicPlayer_Play(shortTune.c_str(), false));
    EXPECT_EQ(g_MusicPlayer.format, AL_FORMAT_MONO16);
    // The looped tune had two buffers queued. A count of 1 shows that they were removed and that
    // the short tune starts with its own.
    EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 1);
    ASSERT_TRUE(TickUntilEnded());
}

TEST_F(AudioMusic, GainIsKeptBeforeAndAfterTheSourceExists)
{
    // The gain is stored in the player, so it can be set before any music has started.
    MusicPlayer_SetGain(0.25f);
    EXPECT_FLOAT_EQ(g_MusicPlayer.gain, 0.25f);
    std::string path = WriteBundleFile("a.ogg", kOggToneMono1000, sizeof(kOggToneMono1000));
    ASSERT_TRUE(MusicPlayer_Start(path.c_str(), false));
    MusicPlayer_SetGain(0.5f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    MusicPlayer_Stop();
    // Puts the full gain back, as the stored value would otherwise carry over to the next test.
    MusicPlayer_SetGain(1.0f);
}
} // namespace
