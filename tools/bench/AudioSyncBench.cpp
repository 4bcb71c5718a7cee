// Sync-group benchmark: one looping sync group of N streamed Ogg Vorbis
// files, played in real time through the null output device (whose thread
// mixes in step with the clock), with the process CPU time taken over a
// stretch of wall time divided by the audio time played in it. The group's
// thread decodes every file and mixes them into the group's one source; the
// device's thread mixes that source. The main thread only sleeps.
//
// Usage: audio_sync_bench <directory of tone00.ogg ... tone31.ogg> [sounds...]
//        (default: 8 32)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggSync.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace
{
constexpr int kDefaultSoundCounts[] = {8, 32};
constexpr int kMaxSounds = 32;
// Mixer sources the Ogg layer is set up over: 128 gives groups of 32 slots.
constexpr int kOggSources = 128;
constexpr int kWarmUpMs = 1000;
constexpr int kMeasureMs = 10000;
constexpr int kTickMs = 100;

double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sleeps `ms` while printing the groups' log lines, as the frame would.
void Wait(int ms)
{
    for (int waited = 0; waited < ms; waited += kTickMs)
    {
        Thread_SleepMs(kTickMs);
        g_OggAudio.TickSyncGroups();
    }
}

std::string TonePath(const char* directory, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/tone%02d.ogg", index);
    return std::string(directory) + name;
}

bool Run(const char* directory, int sounds)
{
    if (sounds < 1 || sounds > kMaxSounds)
    {
        std::fprintf(stderr, "sounds must be 1 to %d\n", kMaxSounds);
        return false;
    }
    const int group = g_OggAudio.CreateSyncGroup(true);
    if (group < 0)
    {
        std::fprintf(stderr, "no sync group\n");
        return false;
    }
    std::vector<CSoundAsset*> assets;
    for (int i = 0; i < sounds; ++i)
    {
        auto* sound = new CSoundAsset();
        sound->streamed = 1;
        sound->path = MemoryManager_CopyText(TonePath(directory, i).c_str());
        assets.push_back(sound);
        if (g_OggAudio.PlaySound(sound, nullptr, group) < 0)
            std::fprintf(stderr, "sound %d not added\n", i);
    }
    g_OggAudio.PlaySyncGroup(group);
    Wait(kWarmUpMs);

    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wallStart = Seconds(CLOCK_MONOTONIC);
    const float positionStart = g_OggAudio.GetSyncGroupPosition(group);
    Wait(kMeasureMs);
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
    const float played = g_OggAudio.GetSyncGroupPosition(group) - positionStart;
    const COggSyncGroup* record = g_OggAudio.SyncGroup(group);
    const bool playing = g_OggAudio.IsSyncGroupPlaying(group);
    const int restarts = record != nullptr ? record->restartCount.load() : -1;
    std::printf("sounds %2d: %.4f CPU s per audio s (%.2f CPU s over %.2f s; group position moved %.2f s; "
                "%s, %d restarts)\n",
                sounds, cpu / wall, cpu, wall, static_cast<double>(played), playing ? "playing" : "not playing",
                restarts);

    g_OggAudio.DestroySyncGroup(group);
    for (CSoundAsset* sound : assets)
    {
        sound->Free();
        delete sound;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: audio_sync_bench <directory of tone00.ogg ...> [sounds...]\n");
        return 2;
    }
    ALCdevice_null device;
    Mixer_SetupDevice(&device);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    device.startPlayback();
    g_OggAudio.Init(OGG_THREAD_COUNT, kOggSources);

    bool ok = true;
    if (argc > 2)
        for (int i = 2; i < argc && ok; ++i)
            ok = Run(argv[1], std::atoi(argv[i]));
    else
        for (int sounds : kDefaultSoundCounts)
            ok = ok && Run(argv[1], sounds);

    g_OggAudio.Shutdown();
    device.stopPlayback();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return ok ? 0 : 1;
}
