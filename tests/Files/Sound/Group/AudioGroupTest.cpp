// Audio groups: the table, loading a group file on its own thread, progress,
// the load event and unloading once no voice plays the group.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tests/Files/Sound/OggToneMono.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{
constexpr int kGroups = 3;
constexpr int kMusicSounds = 8; // all in group 1
// Size of the mixer buffer each sound must have once the mono tone is decoded.
constexpr int kMonoBytes = 2000;

struct GroupEvent
{
    int kind;
    std::string type;
    double groupId;
};
// Filled by RecordEvent and emptied in SetUp, so each test sees only its own events.
std::vector<GroupEvent> g_events;

// The hook receives only a map id, so the fields are copied out for the test to check later.
void RecordEvent(int kind, int32_t map)
{
    g_events.push_back({kind, AsyncTest_MapString(map, "type"), AsyncTest_MapReal(map, "group_id")});
}

void PutU32(std::string& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A group file: 8 header bytes, the tag, the chunk length, then an AUDO
// table of `entries` offsets (from the file start), each entry the mono tone.
std::string GroupFile(int entries, const char* tag = "AUDO")
{
    std::string table;
    PutU32(table, static_cast<uint32_t>(entries));
    // Offsets count from the file start, so they include the 16 bytes before the table, then the
    // count and the offsets themselves. With eight entries the first one lies at 16 + 4 + 32 = 52.
    const uint32_t firstEntry = 16 + 4 + 4 * static_cast<uint32_t>(entries);
    // Each entry is a 4-byte length followed by the Ogg bytes, with no padding, so entry i lies at
    // firstEntry + i * entryBytes.
    const uint32_t entryBytes = 4 + sizeof(kOggToneMono1000);
    for (int i = 0; i < entries; ++i)
        PutU32(table, firstEntry + static_cast<uint32_t>(i) * entryBytes);
    for (int i = 0; i < entries; ++i)
    {
        PutU32(table, sizeof(kOggToneMono1000));
        table.append(reinterpret_cast<const char*>(kOggToneMono1000), sizeof(kOggToneMono1000));
    }
    std::string file = "FORM";
    // The outer length stays zero; the tests load such files successfully.
    PutU32(file, 0);
    file.append(tag, 4);
    // Counts the table alone, without the 16 bytes before it. The malformed-file test overwrites
    // this field at byte 12.
    PutU32(file, static_cast<uint32_t>(table.size()));
    return file + table;
}

class AudioGroupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        ASSERT_TRUE(m_areas.Enter("audiogroups"));
        g_events.clear();
        Async_SetEventHook(RecordEvent);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        m_previousContext = alcGetCurrentContext();
        // Each test gets a mixer context of its own, so its buffers do not mix with those of other
        // tests. The context current before is kept for TearDown.
        m_context = alcCreateContext(nullptr, nullptr);
        alcMakeContextCurrent(m_context);
        alGetError();
        // Both service tables are copied by value before the nullptr calls reset them, since
        // TearDown restores them from these copies.
        m_savedEngine = Audio_EngineServices();
        m_savedVoice = AudioVoice_Services();
        Audio_SetEngineServices(nullptr);
        AudioVoice_SetServices(nullptr);
        SetNewAudio(true);
        Audio_ResetForTest();
        m_savedAudioOn = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true; // no "-noaudio"
        // Wiring has to follow the reset of the services: MakeGroupsAndSounds calls the group
        // functions through that table.
        Wire_AudioOggMembers();
        Wire_AudioGroupMembers();
    }

    void TearDown() override
    {
        // Groups are freed first, while their sounds, voices and the mixer context still exist.
        AudioGroup_FreeAll();
        for (CAudioVoice* voice : m_voices)
            delete voice;
        // The list still points at the voices just deleted, so it is emptied before the reset can
        // walk it.
        g_Audio.voices.Clear();
        Audio_ResetForTest();
        Audio_SetEngineServices(&m_savedEngine);
        AudioVoice_SetServices(&m_savedVoice);
        g_RunnerOptions.audioOn = m_savedAudioOn;
        SetNewAudio(false);
        // The earlier context becomes current again before the test's own is destroyed, so a
        // destroyed context is never the current one.
        alcMakeContextCurrent(m_previousContext);
        alcDestroyContext(m_context);
        alGetError();
        // Drains pending events while the hook is still set, so none is left over for the next
        // test.
        Async_ProcessRequests();
        Async_SetEventHook(nullptr);
        g_pConsole = m_savedConsole;
        m_areas.Leave();
    }

    // The options chunk's new-audio switch, loaded from a written OPTN chunk.
    void SetNewAudio(bool on)
    {
        GameDataOptions options;
        if (on)
            options.flags |= kGameDataOptionNewAudio;
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader{});
        writer.SetOptions(options);
        // Kept in a member rather than a local, so the bytes stay valid after this call for
        // anything that still points into them.
        m_optionsImage = writer.Build();
        // The loaders find chunk data through the global image, so it points at the written one
        // only while they run.
        GameDataImage saved = g_GameDataImage;
        g_GameDataImage = {m_optionsImage.data(), uint32_t(m_optionsImage.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(Chunk(writer, "GEN8")));
        ASSERT_TRUE(Options_Load(Chunk(writer, "OPTN")));
        g_GameDataImage = saved;
        ASSERT_EQ(Options_UsesNewAudio(), on);
    }

    GameDataChunk Chunk(const CGameDataWriter& writer, const char* tag)
    {
        const uint32_t at = writer.ChunkOffset(tag);
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, tag, 4);
        // The chunk's offset points past its head, at the data. The length is read from the head
        // itself, right after the 4-byte tag.
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_optionsImage.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    // Groups "default", "music", "voices"; eight sounds of group 1 and one of
    // group 2, all decoded whole when their group loads.
    void MakeGroupsAndSounds()
    {
        const char* names[kGroups] = {"default", "music", "voices"};
        Audio_EngineServices().groupsCreate(kGroups, names);
        // Sounds 0 to 7 go to group 1 with data indices 0 to 7. Sound 8 goes to group 2 with data
        // index 0, because each group file numbers its entries from zero.
        for (int i = 0; i < kMusicSounds + 1; ++i)
        {
            auto* sound = new CSoundAsset();
            // Makes the load itself decode the sound into a mixer buffer, which is what the tests
            // look for.
            sound->decompressOnLoad = 1;
            sound->audioGroup = i < kMusicSounds ? 1 : 2;
            sound->audioDataIndex = i < kMusicSounds ? i : 0;
            sound->fileName = MemoryManager_CopyText("tone");
            // Both arrays grow together, because a sound's id is its index in each of them.
            g_Audio.sounds.Resize(i + 1);
            g_Audio.soundNames.Resize(i + 1);
            g_Audio.sounds.items[i] = sound;
            g_Audio.soundNames.items[i] = MemoryManager_CopyText(("tone" + std::to_string(i)).c_str());
        }
        // Must come last: the groups' lists are built from the audioGroup of the sounds already in
        // the table.
        Audio_EngineServices().groupsCollectSounds();
    }

    void WriteGroupFile(int group, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / ("audiogroup" + std::to_string(group) + ".dat"), bytes);
    }

    // Waits for the load thread to return, then runs the frame step once.
    static void FinishLoad(int index)
    {
        CAudioGroup* group = AudioGroup_Get(index);
        ASSERT_NE(group->loadThread, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The deadline turns a stuck load thread into a failed assertion instead of a test that
        // hangs.
        while (group->loadThread->running.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(group->loadThread->running.load());
        // The thread only prepares the sounds; the group becomes loaded in this step, on the
        // test's own thread.
        AudioGroup_Tick();
    }

    // Makes a voice that counts as playing through its active flag alone, with no sound behind it.
    // It ends only when a test clears the flag. The fixture owns it and deletes it in TearDown.
    CAudioVoice* PlayingVoiceOf(int32_t soundId)
    {
        auto* voice = new CAudioVoice();
        voice->soundId = soundId;
        voice->active.store(1);
        g_Audio.voices.Insert(voice);
        m_voices.push_back(voice);
        return voice;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previousContext = nullptr;
    AudioEngineServices m_savedEngine{};
    AudioVoiceServices m_savedVoice{};
    std::vector<CAudioVoice*> m_voices;
    bool m_savedAudioOn = true;
    std::vector<uint8_t> m_optionsImage;
};

TEST_F(AudioGroupTest, GroupZeroIsAlwaysLoadedAndNeverChanges)
{
    // No table exists yet, and still group 0 reads as loaded at 100 percent, while group 1 reads
    // as not loaded.
    EXPECT_EQ(AudioGroup_Count(), 0);
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100.0);
    EXPECT_FALSE(AudioGroup_Start(0));
    EXPECT_FALSE(AudioGroup_Unload(0));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
    EXPECT_STREQ(AudioGroup_GetName(0), "<undefined>");

    MakeGroupsAndSounds();
    EXPECT_FALSE(AudioGroup_Start(0));
    EXPECT_FALSE(AudioGroup_Unload(0));
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    // The stored state stays unloaded: group 0 is reported as loaded because of its index, not its
    // state.
    EXPECT_EQ(AudioGroup_Get(0)->state, AUDIOGROUP_UNLOADED);
}

TEST_F(AudioGroupTest, TableNamesAndSoundLists)
{
    MakeGroupsAndSounds();
    EXPECT_EQ(AudioGroup_Count(), kGroups);
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    EXPECT_STREQ(AudioGroup_GetName(2), "voices");
    EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
    EXPECT_STREQ(AudioGroup_GetName(-1), "<undefined>");
    CAudioGroup* music = AudioGroup_Get(1);
    EXPECT_EQ(music->soundCount, kMusicSounds);
    EXPECT_EQ(music->soundsListed, kMusicSounds);
    EXPECT_EQ(music->soundList[7], g_Audio.sounds.items[7]);
    EXPECT_EQ(AudioGroup_Get(2)->soundCount, 1);
    EXPECT_EQ(AudioGroup_Get(0)->soundCount, 0);
    EXPECT_FALSE(AudioGroup_Start(0)) << "a group without sounds cannot load";
}

TEST_F(AudioGroupTest, MissingOrMalformedFilesAreRefused)
{
    MakeGroupsAndSounds();
    EXPECT_FALSE(AudioGroup_Start(2));
    // Comparing the whole text also shows that no "Loading..." line was printed for a load that
    // never began.
    EXPECT_EQ(m_console.text, "Failed to load audiogroup2.dat\n");

    std::string tooLong = GroupFile(1);
    const uint32_t pastEnd = static_cast<uint32_t>(tooLong.size());
    // Claims the whole file's size for the table, 16 bytes more than really follow the header.
    std::memcpy(&tooLong[12], &pastEnd, 4);
    std::string empty = GroupFile(1);
    std::memset(&empty[12], 0, 4);
    // In turn: a wrong tag, a table of length zero, a table running past the end, and a file that
    // stops before the length field. The last string needs its explicit count of 12, or it would
    // end at the first zero after "FORM".
    for (const std::string& bytes : {GroupFile(1, "AUDX"), empty, tooLong, std::string("FORM\0\0\0\0AUDO", 12)})
    {
        m_console.text.clear();
        WriteGroupFile(2, bytes);
        EXPECT_FALSE(AudioGroup_Start(2));
        EXPECT_EQ(m_console.text, "Format error loading audiogroup2.dat\n");
        // A refused file leaves no state or data behind, which is also what lets the next round
        // start afresh.
        EXPECT_EQ(AudioGroup_Get(2)->state, AUDIOGROUP_UNLOADED);
        EXPECT_EQ(AudioGroup_Get(2)->fileData, nullptr);
    }
}

TEST_F(AudioGroupTest, LoadingPreparesEverySoundAndPostsTheEvent)
{
    MakeGroupsAndSounds();
    WriteGroupFile(1, GroupFile(kMusicSounds));
    ASSERT_TRUE(AudioGroup_Start(1));
    // No frame step has run since the start, so the group still counts as loading here, however
    // quickly its thread finished.
    EXPECT_FALSE(AudioGroup_Start(1)) << "already loading";
    EXPECT_FALSE(AudioGroup_Unload(1)) << "not loaded yet";
    EXPECT_NE(m_console.text.find("Audio group 1 -> Loading...\n"), std::string::npos);
    FinishLoad(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 100.0);
    EXPECT_NE(m_console.text.find("Audio group 1 -> Loaded\n"), std::string::npos);
    EXPECT_FALSE(AudioGroup_IsLoaded(2));

    for (int i = 0; i < kMusicSounds; ++i)
    {
        const int32_t buffer = g_Audio.sounds.items[i]->mixerBuffer;
        ASSERT_TRUE(Sound_HasMixerBuffer(buffer)) << i;
        ALint size = 0;
        alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
        EXPECT_EQ(size, kMonoBytes) << i;
    }
    EXPECT_FALSE(Sound_HasMixerBuffer(g_Audio.sounds.items[kMusicSounds]->mixerBuffer)) << "group 2 untouched";

    // Events are delivered here. Exactly one arrives for the whole group, not one per sound.
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kAsyncEventAudioGroup);
    EXPECT_EQ(g_events[0].type, "audiogroup_load");
    EXPECT_EQ(g_events[0].groupId, 1.0);
}

TEST_F(AudioGroupTest, ProgressCountsWholePercentsPerSound)
{
    MakeGroupsAndSounds();
    WriteGroupFile(1, GroupFile(kMusicSounds));
    ASSERT_TRUE(AudioGroup_Start(1));
    FinishLoad(1);
    // Replay the preparation's progress steps of an eight-sound group.
    CAudioGroup* group = AudioGroup_Get(1);
    // The finished group is set back by hand, so each step can be checked without racing the load
    // thread.
    group->state = AUDIOGROUP_LOADING;
    group->soundsLoaded = 0;
    group->percent = 0;
    // Percentages are cut, not rounded: one sound of eight is 12.5 and gives 12, three are 37.5
    // and give 37, and all eight reach exactly 100.
    const double expected[] = {12, 25, 37, 50, 62, 75, 87, 100};
    EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
    for (double percent : expected)
    {
        AudioGroup_StepProgress(group);
        EXPECT_EQ(AudioGroup_GetProgress(1), percent);
    }
    // Put back to match the data the group really holds, before TearDown frees it.
    group->state = AUDIOGROUP_LOADED;
}

TEST_F(AudioGroupTest, UnloadWaitsForPlayingVoicesThenFreesBuffersAndCanReload)
{
    MakeGroupsAndSounds();
    WriteGroupFile(1, GroupFile(kMusicSounds));
    ASSERT_TRUE(AudioGroup_Start(1));
    FinishLoad(1);
    // Noted now because unloading clears the sound's own record of it, and the test must still ask
    // whether the buffer exists.
    const ALuint buffer = static_cast<ALuint>(g_Audio.sounds.items[3]->mixerBuffer);
    CAudioVoice* voice = PlayingVoiceOf(3);

    ASSERT_TRUE(AudioGroup_Unload(1));
    // A second request is refused while the first is still waiting for voices to end.
    EXPECT_FALSE(AudioGroup_Unload(1));
    EXPECT_EQ(AudioGroup_Get(1)->state, AUDIOGROUP_UNLOADING);
    EXPECT_NE(voice->stopCounter, 0) << "the group's voices are told to stop";
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    // While a voice is active, the step must leave both the buffers and the file data alone, since
    // the voice may still read them.
    AudioGroup_Tick();
    EXPECT_EQ(AudioGroup_Get(1)->state, AUDIOGROUP_UNLOADING) << "a voice still plays";
    EXPECT_TRUE(alIsBuffer(buffer));
    EXPECT_NE(AudioGroup_Get(1)->fileData, nullptr);

    // Nothing mixes this voice, so the test ends it itself; the next step then finds no voice of
    // the group and frees everything.
    voice->active.store(0);
    AudioGroup_Tick();
    EXPECT_EQ(AudioGroup_Get(1)->state, AUDIOGROUP_UNLOADED);
    EXPECT_NE(m_console.text.find("Audio group 1 -> Unloading...\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("Audio group 1 -> Unloaded\n"), std::string::npos);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(g_Audio.sounds.items[3]->mixerBuffer, kSoundNoMixerBuffer);
    EXPECT_EQ(AudioGroup_Get(1)->fileData, nullptr);

    // The thread object is reused for a second load.
    Thread* thread = AudioGroup_Get(1)->loadThread;
    ASSERT_TRUE(AudioGroup_Start(1));
    EXPECT_EQ(AudioGroup_Get(1)->loadThread, thread);
    FinishLoad(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    // The first unload left this sound without a buffer, so having one now shows that the second
    // load decoded it again.
    EXPECT_TRUE(Sound_HasMixerBuffer(g_Audio.sounds.items[3]->mixerBuffer));
}
} // namespace
