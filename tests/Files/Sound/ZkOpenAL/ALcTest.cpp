// Devices, contexts, the listener, the error word and the format helpers.
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Sound/ZkOpenAL/MixerContextFixture.h"
#include "tests/support/CapturingConsole.h"
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records the device operations it is asked for, in order, into a log the
// test owns (the log outlives the device, which alcCloseDevice deletes).
struct RecordingDevice : ALCdevice_struct
{
    explicit RecordingDevice(std::vector<std::string>* log) : m_log(log) {}
    // The entry shows when a device is deleted. Tests that keep the device on the stack declare
    // the log before it, so the log is still alive when this runs.
    ~RecordingDevice() override { m_log->push_back("destroy"); }
    void openPlayback() override { m_log->push_back("openPlayback"); }
    void closePlayback() override { m_log->push_back("closePlayback"); }
    void resetPlayback() override { m_log->push_back("resetPlayback"); }
    void startPlayback() override { m_log->push_back("startPlayback"); }
    void stopPlayback() override { m_log->push_back("stopPlayback"); }
    void lock() override { m_log->push_back("lock"); }
    void unlock() override { m_log->push_back("unlock"); }
    void openRecording() override { m_log->push_back("openRecording"); }
    void closeRecording() override { m_log->push_back("closeRecording"); }
    void startRecording() override { m_log->push_back("startRecording"); }
    void stopRecording() override { m_log->push_back("stopRecording"); }
    void readSamples(void* destination, int count) override
    {
        // Only the count goes into the log; the pointer is kept aside for a direct comparison, and
        // nothing is written to the caller's memory.
        m_log->push_back("readSamples " + std::to_string(count));
        lastDestination = destination;
    }
    // Answers the number a test has set and adds no log entry.
    int availableSamples() override { return samplesWaiting; }

    std::vector<std::string>* m_log;
    void* lastDestination = nullptr;
    int samplesWaiting = 0;
};

// Puts a capturing console in place for one scope. The destructor restores the earlier one, also
// when a failed assertion leaves the test early.
struct ConsoleSwap
{
    ConsoleSwap() : previous(g_pConsole) { g_pConsole = &console; }
    ~ConsoleSwap() { g_pConsole = previous; }
    CapturingConsole console;
    tagIConsole* previous;
};

using MixerContextTest = MixerContextFixture;
} // namespace

TEST(MixerFormat, ChannelsAndBytesOfEveryKnownCode)
{
    struct Case
    {
        ALenum format;
        int channels;
        int bytes;
    };
    // Codes are written as numbers, so the table also pins their values. Bytes are those of one
    // sample in one channel: 0x1103 gives 2 channels of 2 bytes, a 4-byte frame. Unknown codes
    // give 0 for both. Four and six channel formats are known here although alBufferData refuses
    // the ones tried in the buffer tests.
    const Case cases[] = {
        {0x1100, 1, 1},  {0x1101, 1, 2},  {0x1102, 2, 1},  {0x1103, 2, 2},  {0x10010, 1, 4}, {0x10011, 2, 4},
        {0x10012, 1, 8}, {0x10013, 2, 8}, {0x1204, 4, 1},  {0x1205, 4, 2},  {0x1206, 4, 4},  {0x120A, 6, 1},
        {0x120B, 6, 2},  {0x120C, 6, 4},  {0x120D, 7, 1},  {0x120E, 7, 2},  {0x120F, 7, 4},  {0x1210, 8, 1},
        {0x1211, 8, 2},  {0x1212, 8, 4},  {0x10004, 4, 1}, {0x10005, 4, 2}, {0, 0, 0},       {0x1104, 0, 0},
        {0x1207, 0, 0},  {-1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Mixer_FormatChannels(c.format), c.channels);
        EXPECT_EQ(Mixer_FormatBytes(c.format), c.bytes);
    }
}

TEST(MixerDevice, BaseFieldsEveryDeviceStartsWith)
{
    std::vector<std::string> log;
    RecordingDevice device(&log);
    EXPECT_EQ(device.lastError, 0u);
    EXPECT_EQ(device.outputFormat, 0x1103);
    EXPECT_EQ(device.outputFrequency, 48000u);
    // 1600 frames at 48000 Hz make each update 33.3 ms long.
    EXPECT_EQ(device.updateSize, 1600u);
    EXPECT_EQ(device.numUpdates, 1u);
    EXPECT_FLOAT_EQ(device.unusedFloat, 0.25f);
    EXPECT_EQ(device.listenerMask, 1u);
    // The base makes no thread; a device type that needs one creates it itself, as the null device
    // does.
    EXPECT_EQ(device.outputThread, nullptr);
    EXPECT_EQ(alcGetError(&device), ALC_NO_ERROR);
}

TEST(MixerDevice, CloseStopsClosesThenDeletesAndAnswersOne)
{
    std::vector<std::string> log;
    // On the heap because alcCloseDevice deletes the device. After that call only the log may be
    // read.
    auto* device = new RecordingDevice(&log);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
    // Playback stops before the output is closed, so nothing is still feeding it, and the deletion
    // comes last because both earlier steps are calls on the device.
    EXPECT_EQ(log, (std::vector<std::string>{"stopPlayback", "closePlayback", "destroy"}));
}

TEST(MixerDevice, CaptureFunctionsForwardToTheRecordingOperationsAndCloseDeletes)
{
    std::vector<std::string> log;
    auto* device = new RecordingDevice(&log);
    short samples[16];
    alcCaptureStart(device);
    alcCaptureSamples(device, samples, 16);
    // Read before the close below, which deletes the device.
    EXPECT_EQ(device->lastDestination, samples);
    alcCaptureStop(device);
    EXPECT_EQ(alcCaptureCloseDevice(device), ALC_TRUE);
    // The second stopRecording comes from alcCaptureCloseDevice, which stops again whether or not
    // the caller did. A device's stopRecording must therefore bear being called twice.
    EXPECT_EQ(log, (std::vector<std::string>{"startRecording", "readSamples 16", "stopRecording", "stopRecording",
                                             "closeRecording", "destroy"}));
}

TEST(MixerDevice, CaptureFunctionsOnANullDeviceDoNothingAndAnswerNoSamples)
{
    short samples[4] = {1, 2, 3, 4};
    alcCaptureStart(nullptr);
    alcCaptureSamples(nullptr, samples, 4);
    alcCaptureStop(nullptr);
    EXPECT_EQ(alcCaptureCloseDevice(nullptr), ALC_TRUE);
    EXPECT_EQ(samples[0], 1);
    // Starting from -1 tells a written 0 apart from a value left untouched.
    ALCint out = -1;
    alcGetIntegerv(nullptr, ALC_CAPTURE_SAMPLES, 1, &out);
    EXPECT_EQ(out, 0);
}

TEST(MixerDevice, CaptureSampleCountNeedsRoomForOneValue)
{
    std::vector<std::string> log;
    RecordingDevice device(&log);
    device.samplesWaiting = 777;
    ALCint out = -1;
    // A size of 0 leaves no room for the answer, so out keeps its -1 although 777 samples are
    // waiting.
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, &out);
    EXPECT_EQ(out, -1);
    // Room for one value but nowhere to put it: the call must return without writing through the
    // null pointer.
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, nullptr);
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &out);
    EXPECT_EQ(out, 777);
}

TEST(MixerDevice, UnsupportedQueriesLogAndAnswerNothing)
{
    std::vector<std::string> log;
    RecordingDevice device(&log);
    ConsoleSwap swap;
    ALCint out = -1;
    alcGetIntegerv(&device, 0x1234, 1, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(alcGetString(&device, 0x1006), nullptr);
    // With a device given this is refused with a message; only a null device asks for the capture
    // list, as a test below shows.
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    // 4660 and 4102 are 0x1234 and 0x1006 in decimal. The text is compared whole, so the order of
    // the messages and the absence of others are checked too.
    EXPECT_EQ(swap.console.text, "ZkOpenAl alcGetIntegerv currently does not support parameter 4660\n"
                                 "ZkOpenAl alcGetIntegerv currently does not support parameter 4102\n"
                                 "ZkOpenAl alcGetString currently does not support getting the name of a device\n");
}

TEST(MixerDevice, DeviceNameOnlyForADevice)
{
    std::vector<std::string> log;
    RecordingDevice device(&log);
    ASSERT_NE(alcGetString(&device, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "ZkOpenAL Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
}

TEST(MixerDevice, CaptureDeviceListComesFromTheSystemLibraryHook)
{
    // The hook is shared by the whole program, so the test clears it before the first check and
    // again at the end.
    Mixer_SetSystemCaptureListHook(nullptr);
    EXPECT_EQ(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    // The names are separated by zeros and the list ends with an empty name: the last written zero
    // plus the literal's own terminator. It is static so that the lambda can return it without a
    // capture.
    static const char kList[] = "Mic A\0Mic B\0";
    Mixer_SetSystemCaptureListHook([]() -> const ALCchar* { return kList; });
    // Compares pointers, not text: the hook's own list is passed on, not a copy.
    EXPECT_EQ(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), kList);
    Mixer_SetSystemCaptureListHook(nullptr);
}

TEST_F(MixerContextTest, NewContextHoldsItsInitialValues)
{
    std::vector<std::string> log;
    RecordingDevice device(&log);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    EXPECT_EQ(alcGetContextsDevice(context), &device);
    EXPECT_EQ(alcGetCurrentContext(), m_context); // creating does not make current
    // Without a distance model distance does not change the volume; standard OpenAL starts with
    // the clamped inverse model instead.
    EXPECT_EQ(context->distanceModel, AL_NONE);
    EXPECT_EQ(context->lastError, AL_NO_ERROR);
    EXPECT_FLOAT_EQ(context->listenerUp[1], 1.0f);
    // The listener looks down the negative z axis with y up, the usual OpenAL orientation.
    EXPECT_FLOAT_EQ(context->listenerAt[2], -1.0f);
    EXPECT_FLOAT_EQ(context->listenerGain, 1.0f);
    EXPECT_FLOAT_EQ(context->speedOfSound, 343.3f);
    EXPECT_FLOAT_EQ(context->dopplerFactor, 1.0f);
    EXPECT_EQ(context->listenerMask, 1u);
    EXPECT_NE(context->mutex, nullptr);
    // Each context counts its names from 1, which leaves 0 free to mean no object.
    EXPECT_EQ(context->nextSourceName, 1u);
    EXPECT_EQ(context->nextBufferName, 1u);
    alcDestroyContext(context);
    alcDestroyContext(nullptr);
    EXPECT_TRUE(log.empty()); // the context does not own its device
}

TEST_F(MixerContextTest, GetErrorAnswersTheLastErrorThenZero)
{
    // This raises AL_INVALID_VALUE and the next call AL_INVALID_ENUM. The later error replaces the
    // earlier one, where standard OpenAL would keep the first until it is read.
    alListenerf(AL_GAIN, -1.0f);
    alListenerf(0x9999, 1.0f);
    EXPECT_EQ(m_context->lastError, AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerContextTest, ListenerGainAndVectors)
{
    alListenerf(AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(m_context->listenerGain, 0.5f);
    alListenerf(AL_GAIN, -0.1f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_FLOAT_EQ(m_context->listenerGain, 0.5f);

    alListener3f(AL_POSITION, 1, 2, 3);
    alListener3f(AL_VELOCITY, 4, 5, 6);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(m_context->listenerPosition[2], 3.0f);
    EXPECT_FLOAT_EQ(m_context->listenerVelocity[0], 4.0f);
    // An orientation takes six values, so the three-value call refuses it even with zeros.
    alListener3f(AL_ORIENTATION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

    // The first three values are the direction faced, the last three the up vector.
    const float orientation[6] = {0, 0, -2, 0, 3, 0}; // kept as given, not normalised
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(m_context->listenerAt[2], -2.0f);
    EXPECT_FLOAT_EQ(m_context->listenerUp[1], 3.0f);
    const float position[3] = {7, 8, 9};
    alListenerfv(AL_POSITION, position);
    EXPECT_FLOAT_EQ(m_context->listenerPosition[0], 7.0f);
    const float gain[1] = {0.25f};
    alListenerfv(AL_GAIN, gain);
    EXPECT_FLOAT_EQ(m_context->listenerGain, 0.25f);
    // A direction belongs to sources, so the listener refuses it although three values are
    // supplied.
    alListenerfv(AL_DIRECTION, position);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixerContextTest, DistanceModelAcceptsNoneAndTheEightModels)
{
    for (ALenum model : {0, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006, 0xD007, 0xD008})
    {
        alDistanceModel(model);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(m_context->distanceModel, model);
    }
    for (ALenum model : {1, 0xD000, 0xD009, -1})
    {
        alDistanceModel(model);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        // 0xD008 is the last model set by the loop above, and refused values must leave it in
        // place. They include 0xD000 and 0xD009, just outside the accepted range.
        EXPECT_EQ(m_context->distanceModel, 0xD008);
    }
}

TEST_F(MixerContextTest, WithoutACurrentContextNothingIsCreated)
{
    // Made while the context is current, so the checks can show that it is out of reach without
    // one and back again afterwards.
    ALuint buffer = GenBuffer();
    alcMakeContextCurrent(nullptr);
    // Recognisable values: if they survive the call, it wrote no names.
    ALuint names[2] = {77, 78};
    alGenSources(2, names);
    EXPECT_EQ(names[0], 77u);
    EXPECT_EQ(names[1], 78u);
    EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
    // With a context this would raise AL_INVALID_VALUE; without one there is nowhere to record it,
    // and alGetError answers no error.
    alListenerf(AL_GAIN, -1.0f);
    alSourcePlay(1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alcMakeContextCurrent(m_context);
    EXPECT_EQ(m_context->firstSource, nullptr);
    EXPECT_EQ(alIsBuffer(buffer), AL_TRUE);
}

TEST_F(MixerContextTest, ListenerMaskReachesSourcesThatStartPlaying)
{
    Mixer_SetListenerMask(6);
    EXPECT_EQ(m_context->listenerMask, 6u);
    ALuint source = GenSource();
    // A new source starts with mask 1, not with the context's 6. It takes over the context's mask
    // only when it starts to play.
    EXPECT_EQ(Source(source)->listenerMask, 1u);
    alSourcePlay(source);
    EXPECT_EQ(Source(source)->listenerMask, 6u);
    alcMakeContextCurrent(nullptr);
    Mixer_SetListenerMask(9); // no context: nothing to set
    alcMakeContextCurrent(m_context);
    EXPECT_EQ(m_context->listenerMask, 6u);
}

// While suspended the context's mutex is held, so another thread (a mixing
// device) cannot take it until the context is processed again.
TEST_F(MixerContextTest, SuspendHoldsTheContextMutexUntilProcess)
{
    auto tryLockElsewhere = [this]()
    {
        int result = -1;
        // The attempt has to come from another thread, since a mutex that its holder may lock
        // again would let this one through.
        std::thread other(
            [&]()
            {
                result = pthread_mutex_trylock(&m_context->mutex->handle);
                // A lock that was obtained is given back at once, before the thread ends, or the
                // context would stay locked for good.
                if (result == 0)
                    pthread_mutex_unlock(&m_context->mutex->handle);
            });
        // Joining first makes sure that result has been written before it is read.
        other.join();
        return result;
    };
    alcSuspendContext(m_context);
    EXPECT_EQ(tryLockElsewhere(), EBUSY);
    // Called on the thread that suspended, because a pthread mutex must be unlocked by the thread
    // that locked it.
    alcProcessContext(m_context);
    EXPECT_EQ(tryLockElsewhere(), 0);
}

TEST_F(MixerContextTest, DestroyingAContextFreesItsRecordsAndOwnedData)
{
    int64_t before = MixerLiveAllocations();
    ALCcontext* context = alcCreateContext(nullptr, nullptr);
    // Sources and buffers are created in the current context, so the new one has to be current
    // while it is filled.
    alcMakeContextCurrent(context);
    ALuint sources[3];
    alGenSources(3, sources);
    // Leaves one deleted and two live sources for the destruction to deal with.
    alDeleteSources(1, sources);
    ALuint buffer = GenBuffer();
    void* data = ZK_ALLOC(64);
    alBufferData(buffer, AL_FORMAT_MONO16, data, 64, 22050);
    Mixer_SetBufferOwnsData(buffer);
    Mixer_SetBufferLabel(buffer, "sound");
    // The buffer is still held by a source when the context goes, and that must not keep it or its
    // data from being freed.
    alSourcei(sources[1], AL_BUFFER, static_cast<ALint>(buffer));
    // Switches back first, so the context destroyed below is not the current one.
    alcMakeContextCurrent(m_context);
    EXPECT_GT(MixerLiveAllocations(), before + 5); // context, mutex, 3 sources, buffer, data, label
    alcDestroyContext(context);
    EXPECT_EQ(MixerLiveAllocations(), before);
}
