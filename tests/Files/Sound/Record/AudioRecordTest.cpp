// Recording over the mixer's capture device with one listed device and no
// system library: the test puts samples into the device's ring itself, so
// what a recorder delivers, and when, is exact.
#include "tests/Files/Sound/Record/RecordFixture.h"

#include "Files/Sound/ZkOpenAL/ALCdevice_capture.h"

#include <string>

using namespace recordtest;

namespace
{
// One device; the list ends with an empty name.
constexpr char kOneDevice[] = "Mic A\0";

// The \0 written in the literal ends "Mic A", and the terminator the compiler adds forms the empty
// name that closes the list. The array is static, so the pointer stays good for as long as the
// hook is installed.
const ALCchar* OneDeviceList()
{
    return kOneDevice;
}

class AudioRecordTest : public RecordFixture
{
  protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        // Installed after the base set-up has reset the engine; RecordFixture::TearDown takes the
        // hook out again, so the list does not reach later tests.
        Mixer_SetSystemCaptureListHook(OneDeviceList);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may take it
        // that device 0 exists.
        ASSERT_EQ(Audio_GetRecorderCount(), 1);
    }

    // The ring behind a recorder's capture device.
    static RingBuffer* RingOf(int32_t recorder)
    {
        CAudioRecorder* record = g_Audio.recorders.At(recorder);
        if (record == nullptr)
            return nullptr;
        // The cast is unchecked: it holds only while recorders are opened on this type of capture
        // device.
        return static_cast<ALCdevice_capture_openal*>(record->device)->ring;
    }

    // Puts `count` samples counting up from `first` into the ring.
    static void PutSamples(int32_t recorder, int count, int16_t first)
    {
        std::vector<int16_t> samples(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(first + i);
        RingBuffer* ring = RingOf(recorder);
        ASSERT_NE(ring, nullptr);
        // Write counts in bytes, two per sample, and must take them all, so the ring needs room
        // for the whole batch. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(ring->Write(samples.data(), static_cast<uint32_t>(count * 2)), static_cast<uint32_t>(count * 2));
    }
};

TEST_F(AudioRecordTest, InfoOfOneDeviceAnswersTheMapOrTheRightMessage)
{
    const int32_t map = Audio_GetRecorderInfo(0);
    ASSERT_GE(map, 0);
    EXPECT_EQ(AsyncTest_MapString(map, "name"), "Mic A");
    EXPECT_EQ(AsyncTest_MapReal(map, "index"), 0.0);
    EXPECT_EQ(AsyncTest_MapReal(map, "data_format"), 4.0);
    EXPECT_EQ(AsyncTest_MapReal(map, "sample_rate"), 16000.0);
    EXPECT_EQ(AsyncTest_MapReal(map, "channels"), 0.0);
    // The map is the caller's to destroy once its values have been read.
    DsMap_Destroy(map);

    struct Case
    {
        int32_t device;
        const char* line;
    };
    // With one device listed, 1 is the first index past the end and gets its own message, while 2
    // and -1 share the other one.
    const Case cases[] = {
        {1, "audio_get_recorder_info: device 1 no longer attached\n"},
        {2, "audio_get_recorder_info: device 2 not available\n"},
        {-1, "audio_get_recorder_info: device -1 not available\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        // The console gathers text, so it is emptied for each case to let the comparison cover
        // exactly one message.
        m_console.text.clear();
        EXPECT_EQ(Audio_GetRecorderInfo(c.device), -1);
        EXPECT_EQ(m_console.text, c.line);
    }
}

TEST_F(AudioRecordTest, StartRefusesBadDevicesAndASecondStartOfTheSameDevice)
{
    struct Case
    {
        int32_t device;
        const char* line;
    };
    const Case cases[] = {
        {1, "audio_start_recording: device 1 not available\n"},
        {2, "audio_start_recording: device 2 out of range\n"},
        {-1, "audio_start_recording: device -1 out of range\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        m_console.text.clear();
        EXPECT_EQ(Audio_StartRecording(c.device), -1);
        EXPECT_EQ(m_console.text, c.line);
    }
    // Drops the last refusal from the loop, so that the empty text below shows that a successful
    // start prints nothing.
    m_console.text.clear();
    EXPECT_EQ(Audio_StartRecording(0), 0);
    EXPECT_EQ(m_console.text, "");
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(m_console.text, "audio_start_recording: device 0 already recording\n");
}

TEST_F(AudioRecordTest, DeliversOnlyMoreThanATenthOfASecondAsOneEvent)
{
    ASSERT_EQ(Audio_StartRecording(0), 0);
    // At 16000 samples a second, 1600 samples are exactly a tenth of a second. The limit itself is
    // not enough, so the first tick must leave them in the ring.
    PutSamples(0, 1600, 100);
    Audio_Tick();
    RunEvents();
    EXPECT_TRUE(g_events.empty());

    // One more sample passes the limit. Its value 1700 is 100 + 1600, so it carries on the first
    // batch, and the single event must hold both: 1601 samples, or 3202 bytes.
    PutSamples(0, 1, 1700);
    Audio_Tick();
    RunEvents();
    ASSERT_EQ(g_events.size(), 1u);
    const RecordingEvent& event = g_events[0];
    EXPECT_EQ(event.kind, kAsyncEventAudioRecording);
    EXPECT_EQ(event.channelIndex, 0.0);
    EXPECT_EQ(event.dataLength, 3202.0);
    ASSERT_EQ(event.samples.size(), 1601u);
    for (size_t i = 0; i < event.samples.size(); ++i)
        ASSERT_EQ(event.samples[i], static_cast<int16_t>(100 + i)) << i;
    // The event machinery deleted the buffer after the event had run.
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(event.bufferId)), nullptr);
    // The delivery took everything that was waiting, not just a tenth of a second's worth.
    EXPECT_EQ(RingOf(0)->ReadAvailable(), 0u);
}

TEST_F(AudioRecordTest, NothingIsDeliveredWhileSuspended)
{
    ASSERT_EQ(Audio_StartRecording(0), 0);
    // 2000 samples are above the 1600 limit, so only the suspension can hold them back.
    PutSamples(0, 2000, 0);
    g_Audio.suspended = true;
    Audio_PollRecorders();
    // Cleared before the events run, so a missing event is down to the poll and not to the event
    // phase.
    g_Audio.suspended = false;
    RunEvents();
    EXPECT_TRUE(g_events.empty());
    // The suspended poll left the samples in the ring, and this one delivers them without any new
    // input.
    Audio_PollRecorders();
    RunEvents();
    EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(AudioRecordTest, StopFreesTheSlotAndASecondStopIsRefused)
{
    ASSERT_EQ(Audio_StartRecording(0), 0);
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(g_Audio.recorders.At(0), nullptr);
    m_console.text.clear();
    EXPECT_EQ(Audio_StopRecording(0), -1);
    // Index 7 was never started, yet it gets the same answer as the slot just emptied. The console
    // is not cleared between the two calls, so both lines are compared together.
    EXPECT_EQ(Audio_StopRecording(7), -1);
    EXPECT_EQ(m_console.text, "audio_stop_recording : recorder 0 is not currently recording\n"
                              "audio_stop_recording : recorder 7 is not currently recording\n");
    // The emptied slot is taken again.
    EXPECT_EQ(Audio_StartRecording(0), 0);
}

TEST_F(AudioRecordTest, ShutdownStopsEveryRecorder)
{
    ASSERT_EQ(Audio_StartRecording(0), 0);
    // The recorder is still running here, so the shutdown itself has to stop it and bring the
    // count to zero without printing anything.
    Audio_Shutdown();
    EXPECT_EQ(g_Audio.recorders.count, 0);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(AudioRecordTest, WithoutTheEngineEveryOperationAnswersItsNeutralResult)
{
    // The hook still lists one device, and SetUp counted it, so the zero below comes from this
    // switch alone. TearDown puts the saved value back.
    g_RunnerOptions.audioOn = false;
    EXPECT_EQ(Audio_GetRecorderCount(), 0);
    EXPECT_EQ(Audio_GetRecorderInfo(0), -1);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(m_console.text, "");
}

} // namespace
