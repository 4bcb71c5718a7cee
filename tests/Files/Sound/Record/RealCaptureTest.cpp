// Recording through the system OpenAL library and its ALSA back end, with no
// sound card: ALSA's default device is a file device that reads a generated
// 16-bit mono 16 kHz file (not paced: its samples are there at once), and the library plays to its wave writer. The
// library and ALSA read their configuration once per process, so the files and the environment are set up before
// anything in this test program opens the library.
#include "tests/Files/Sound/Record/RecordFixture.h"

#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using namespace recordtest;

namespace
{
constexpr uint32_t kFileSamples = 16000; // one second
constexpr int16_t kFirstSample = 0x0101; // no sample of the file is 0
constexpr int kCycles = 5;
constexpr auto kGenerousTimeout = std::chrono::seconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(5);
constexpr const char* kDebianAlsaConf = "/usr/share/alsa/alsa.conf";

struct CaptureSetUp
{
    std::string directory;
    std::string inputPath;
    bool ready = false;
};
CaptureSetUp g_setUp;

int16_t FileSample(uint32_t i)
{
    return static_cast<int16_t>(kFirstSample + static_cast<int16_t>(i));
}

void RemoveDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_setUp.directory, ignored);
}

bool WriteInput()
{
    std::ofstream out(g_setUp.inputPath, std::ios::binary | std::ios::trunc);
    for (uint32_t i = 0; i < kFileSamples; ++i)
    {
        const int16_t sample = FileSample(i);
        out.write(reinterpret_cast<const char*>(&sample), sizeof(sample));
    }
    return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool MakeSetUp()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zk-capture-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    g_setUp.directory = pattern;
    std::atexit(RemoveDirectory);
    g_setUp.inputPath = pattern + "/in.raw";
    const std::string alsoft = pattern + "/alsoft.conf";
    const std::string asound = pattern + "/asound.conf";
    const bool written =
        WriteInput() &&
        WriteText(alsoft, "[general]\ndrivers = wave,alsa\n[wave]\nfile = " + pattern + "/out.wav\n" +
                              "[alsa]\ncapture = default\n") &&
        WriteText(asound, std::string("<") + kDebianAlsaConf + ">\n" + "pcm.!default {\n    type file\n" +
                              "    slave.pcm \"null\"\n    format \"raw\"\n    file \"/dev/null\"\n" + "    infile \"" +
                              g_setUp.inputPath + "\"\n}\n");
    return written && setenv("ALSOFT_CONF", alsoft.c_str(), 1) == 0 &&
           setenv("ALSA_CONFIG_PATH", asound.c_str(), 1) == 0 && unsetenv("ALSOFT_DRIVERS") == 0;
}

// Descriptors of this process open on the input file.
int DescriptorsOnInput()
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target == g_setUp.inputPath)
            ++count;
    }
    return count;
}

class RealCaptureTest : public RecordFixture
{
  protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { g_setUp.ready = MakeSetUp(); });
        ASSERT_TRUE(g_setUp.ready) << "the capture files could not be written";
        RecordFixture::SetUp();
        m_output = alcOpenDevice(nullptr);
        ASSERT_NE(g_SystemAL.handle, nullptr) << "the system OpenAL library (libopenal1) did not load";
        ASSERT_GE(Audio_GetRecorderCount(), 1) << m_console.text;
    }

    void TearDown() override
    {
        Audio_ResetForTest(); // closes the capture devices while the library is loaded
        if (m_output != nullptr)
            alcCloseDevice(m_output);
        RecordFixture::TearDown();
    }

    // Delivers and collects samples until `count` have arrived (or the
    // generous time-out, so a broken capture fails instead of hanging).
    std::vector<int16_t> Collect(size_t count)
    {
        std::vector<int16_t> samples;
        const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
        while (samples.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            Audio_PollRecorders();
            RunEvents();
            for (const RecordingEvent& event : g_events)
            {
                EXPECT_EQ(event.dataLength, static_cast<double>(event.samples.size() * 2));
                samples.insert(samples.end(), event.samples.begin(), event.samples.end());
            }
            g_events.clear();
            std::this_thread::sleep_for(kPollPause);
        }
        return samples;
    }

    ALCdevice* m_output = nullptr;
};

// Every sample of the file arrives, in order and whole: a sample split across
// two stores would shift every later one by a byte.
TEST_F(RealCaptureTest, TheBuffersHoldTheFileSamplesInOrder)
{
    ASSERT_EQ(Audio_StartRecording(0), 0) << m_console.text;
    const std::vector<int16_t> samples = Collect(kFileSamples);
    ASSERT_GE(samples.size(), kFileSamples) << m_console.text;
    for (uint32_t i = 0; i < kFileSamples; ++i)
        ASSERT_EQ(samples[i], FileSample(i)) << "sample " << i;
    EXPECT_EQ(Audio_StopRecording(0), 0);
}

TEST_F(RealCaptureTest, StartAndStopFiveTimesLeavesNoDescriptorOnTheFile)
{
    ASSERT_EQ(DescriptorsOnInput(), 0);
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(Audio_StartRecording(0), 0) << m_console.text;
        EXPECT_GE(DescriptorsOnInput(), 1); // the open device reads the file
        EXPECT_EQ(Audio_StopRecording(0), 0);
    }
    EXPECT_EQ(DescriptorsOnInput(), 0);
}

} // namespace
