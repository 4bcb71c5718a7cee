// The audio engine: SOND/AGRP/AUDO loading over written game data (with
// corrupt offsets), sound ids by range, names, sound preparation, start-up
// with and without "-noaudio", the per-frame update, suspend and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Frame.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// What the service doubles saw, in call order.
struct ServiceLog
{
    // Call names in order. CountOf tallies them, and the tick and shutdown tests compare the whole
    // list, so a new Record call in a double changes what those tests expect.
    std::vector<std::string> calls;
    std::vector<std::string> groupNames;
    // Kept as the bare pointer the engine passed in, without copying the bytes. That lets a test
    // check that it points 4 bytes into the sound's own entry.
    const uint8_t* wavData = nullptr;
    uint32_t wavLength = 0;
    // The value the wav double returns. A test sets it before preparing sounds, either to a real
    // buffer name or to kSoundNoMixerBuffer for a failed load.
    int32_t wavResult = 0;
    int32_t oggThreads = 0;
    int32_t oggChannels = 0;
    // The answer of the groupCount double. At 0 the engine works as if the game had no audio
    // groups; the group tests set it to 2 before loading.
    int32_t groupCount = 0;
    bool mainThreadStreams = false;
    std::vector<int32_t> progress;
};
// Global because the doubles are lambdas without captures, used as plain function pointers, so
// they have no other place to keep what they saw.
ServiceLog g_Log;

void Record(const char* what)
{
    g_Log.calls.push_back(what);
}

int CountOf(const char* what)
{
    int n = 0;
    for (const std::string& call : g_Log.calls)
        n += call == what ? 1 : 0;
    return n;
}

// Starts from a copy of the current table and replaces its members one by one, then installs the
// result. A double that only needs to be seen records its name; the others return values that a
// test sets in g_Log or that are fixed here.
void InstallDoubles()
{
    AudioEngineServices s = Audio_EngineServices();
    s.soundHardwareStart = [] { Record("soundHardware"); };
    s.listenerCreate = [] { Record("listenerCreate"); };
    s.listenerApply = [] { Record("listenerApply"); };
    s.oggSetup = [](int32_t threads, int32_t channels)
    {
        Record("oggSetup");
        g_Log.oggThreads = threads;
        g_Log.oggChannels = channels;
    };
    s.oggTick = [] { Record("oggTick"); };
    s.oggServesFromMainThread = [] { return g_Log.mainThreadStreams; };
    s.oggShutdown = [] { Record("oggShutdown"); };
    s.oggSuspend = [] { Record("oggSuspend"); };
    s.oggResume = [] { Record("oggResume"); };
    // Returns a newly generated buffer name and not a made-up number, so the sound passes an
    // alIsBuffer check although nothing was decoded.
    s.decompressOgg = [](CSoundAsset*, const uint8_t*, uint32_t)
    {
        Record("decompressOgg");
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        return static_cast<int32_t>(buffer);
    };
    s.wavToMixerBuffer = [](const uint8_t* data, uint32_t length)
    {
        Record("wav");
        g_Log.wavData = data;
        g_Log.wavLength = length;
        return g_Log.wavResult;
    };
    s.groupsCreate = [](int32_t count, const char* const* names)
    {
        Record("groupsCreate");
        // A null name is logged as "(none)", since building a std::string from a null pointer is
        // undefined behaviour.
        for (int32_t i = 0; i < count; ++i)
            g_Log.groupNames.push_back(names[i] != nullptr ? names[i] : "(none)");
    };
    s.groupCount = [] { return g_Log.groupCount; };
    s.groupsCollectSounds = [] { Record("groupsCollect"); };
    s.groupAdvanceProgress = [](int32_t group) { g_Log.progress.push_back(group); };
    s.groupsTick = [] { Record("groupsTick"); };
    s.groupsShutdown = [] { Record("groupsShutdown"); };
    // Links just the first voice handle to sound 2 and answers -1 for other handles. A test that
    // expects a name through this handle must therefore load at least three sounds.
    s.voiceSoundId = [](int32_t handle) { return handle == kVoiceHandleFirst ? 2 : -1; };
    s.voicesTick = [] { Record("voicesTick"); };
    s.emittersTick = [] { Record("emittersTick"); };
    s.stopAllNow = [] { Record("stopAllNow"); };
    s.voicesFree = [] { Record("voicesFree"); };
    s.emittersClearVoices = [] { Record("emittersClearVoices"); };
    Audio_SetEngineServices(&s);
}

// Bytes standing for a sound's encoded data (the doubles never decode them).
std::vector<uint8_t> Bytes(size_t count, uint8_t first)
{
    // The values count up from `first`, so the first byte tells which entry was found: Bytes(5,
    // 20) holds 20, 21, 22, 23, 24. Past 255 they wrap to 0.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// `kind` decides the format flags, and `index` is the position in the AUDO table, which need not
// match the sound's own position in the SOND table.
GameDataSound Sound(const char* name, int32_t kind, int32_t index, int32_t group = 0, float volume = 1.0f)
{
    GameDataSound sound;
    sound.name = std::string(name);
    sound.kind = kind;
    sound.fileName = std::string(name) + ".wav";
    sound.volume = volume;
    sound.audioGroup = group;
    sound.audioIndex = index;
    return sound;
}

class AudioMainTest : public ::testing::Test
{
  protected:
    // The order matters. The old services are saved before they are replaced, and the engine is
    // reset before the log is cleared and the doubles go in, so a test begins with an empty log
    // and an empty engine.
    void SetUp() override
    {
        m_savedAudioOn = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true;
        LoadOptions(true);
        m_previousContext = alcGetCurrentContext();
        m_context = alcCreateContext(nullptr, nullptr);
        alcMakeContextCurrent(m_context);
        // Reads and drops any pending mixer error, because alGetError reports what an earlier call
        // left behind and a test that expects AL_NO_ERROR would fail for it.
        alGetError();
        m_savedServices = Audio_EngineServices();
        Audio_SetEngineServices(nullptr);
        Audio_ResetForTest();
        g_Log = {};
        InstallDoubles();
    }

    // The engine is reset first, while the doubles and the test's context are still in place. The
    // previous context is then made current before this one is destroyed, since a context must not
    // be destroyed while it is current.
    void TearDown() override
    {
        Audio_ResetForTest();
        Audio_SetEngineServices(&m_savedServices);
        alcMakeContextCurrent(m_previousContext);
        alcDestroyContext(m_context);
        alGetError();
        LoadOptions(false);
        g_RunnerOptions.audioOn = m_savedAudioOn;
    }

    // Sets the new-audio option through the real loader: it writes a small image with just a
    // header and options, then loads the OPTN chunk from it.
    void LoadOptions(bool newAudio)
    {
        GameDataOptions options;
        if (newAudio)
            options.flags |= kGameDataOptionNewAudio;
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader{});
        writer.SetOptions(options);
        std::vector<uint8_t> image = writer.Build();
        GameDataImage saved = g_GameDataImage;
        // Options_Load gets only the chunk, so the global image has to point at the written bytes
        // during the call. It is put back afterwards because `image` is gone when this function
        // returns.
        g_GameDataImage = {image.data(), uint32_t(image.size())};
        ASSERT_TRUE(Options_Load(ChunkOf(writer, image, "OPTN")));
        g_GameDataImage = saved;
        ASSERT_EQ(Options_UsesNewAudio(), newAudio);
    }

    // Rebuilds the chunk record by hand. In the image a chunk is a 4-byte tag, a 4-byte length and
    // then the data, so the data offset is the chunk's start plus kGameDataChunkHead.
    static GameDataChunk ChunkOf(const CGameDataWriter& writer, const std::vector<uint8_t>& image, const char* tag)
    {
        GameDataChunk chunk = {};
        const uint32_t at = writer.ChunkOffset(tag);
        std::memcpy(chunk.tag, tag, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, image.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    // Builds an image with the given sounds, groups and audio entries.
    void Build(const GameDataSounds& sounds, const GameDataAudioEntries& audio,
               const std::optional<GameDataAudioGroups>& groups = std::nullopt)
    {
        // A fresh writer keeps chunks of an earlier Build out of the new image. Replacing m_image
        // also leaves embeddedData pointers from an earlier load stale, so a test must load again
        // before it uses them.
        m_writer = CGameDataWriter();
        m_writer.SetHeader(GameDataHeader{});
        m_writer.SetSounds(sounds);
        m_writer.SetAudio(audio);
        // Without groups no audio groups are given to the writer, which differs from giving an
        // empty list.
        if (groups)
            m_writer.SetAudioGroups(*groups);
        m_image = m_writer.Build();
    }

    // Skips the tag and length, so the pointer is at the chunk's first data byte, which is where
    // the loaders begin.
    const uint8_t* Data(const char* tag) { return m_image.data() + m_writer.ChunkOffset(tag) + kGameDataChunkHead; }
    // Reads the length stored in the image itself, so the loaders get the same number that a real
    // chunk walk would find.
    uint32_t Length(const char* tag)
    {
        uint32_t length = 0;
        std::memcpy(&length, m_image.data() + m_writer.ChunkOffset(tag) + 4, sizeof(length));
        return length;
    }
    uint32_t Size() const { return static_cast<uint32_t>(m_image.size()); }

    // Chunk and image are both passed because the offsets in the tables count from the start of
    // the image and not from the start of the chunk.
    bool LoadSond() { return Audio_Load(Data("SOND"), Length("SOND"), m_image.data(), Size()); }
    bool LoadAudo(int32_t group) { return Audio_WAVs(Data("AUDO"), Length("AUDO"), m_image.data(), Size(), group); }
    bool LoadAgrp() { return AudioGroup_Load(Data("AGRP"), Length("AGRP"), m_image.data(), Size()); }

    // The file offset of the AUDO table entry `index`.
    uint32_t AudoTableAt(uint32_t index) { return m_writer.ChunkOffset("AUDO") + kGameDataChunkHead + 4 + 4 * index; }
    // Copies with memcpy, as an offset in the image need not be aligned for a 32-bit read.
    uint32_t U32At(uint32_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, m_image.data() + at, sizeof(value));
        return value;
    }
    // Overwrites four bytes in place without changing the size, which lets a test damage one field
    // and leave the rest of the image valid.
    void PutU32(uint32_t at, uint32_t value) { std::memcpy(m_image.data() + at, &value, sizeof(value)); }

    // Kept after Build because its ChunkOffset is what finds each chunk in m_image.
    CGameDataWriter m_writer;
    // Must stay alive and unmoved while sounds are loaded: their embeddedData points straight into
    // these bytes.
    std::vector<uint8_t> m_image;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previousContext = nullptr;
    AudioEngineServices m_savedServices{};
    bool m_savedAudioOn = true;
};

// ---- Loading ------------------------------------------------------------------------------

TEST_F(AudioMainTest, SondEntriesFillTheRecordsAndNames)
{
    // The middle slot is empty on purpose. The sound after it must keep index 2, so a hole may not
    // shift later ids.
    Build({Sound("snd_shot", 101, 0, 0, 0.5f), std::nullopt, Sound("snd_music", 100, 1, 3)},
          {Bytes(10, 1), Bytes(6, 50)});
    ASSERT_TRUE(LoadSond());
    ASSERT_EQ(g_Audio.sounds.count, 3);
    ASSERT_EQ(Audio_SoundNameCount(), 3);

    CSoundAsset* shot = Audio_GetSound(0);
    ASSERT_NE(shot, nullptr);
    EXPECT_STREQ(shot->fileName, "snd_shot.wav");
    EXPECT_FLOAT_EQ(shot->gain, 0.5f);
    EXPECT_FLOAT_EQ(shot->pitch, 1.0f);
    // The SOND load knows neither the duration nor a mixer buffer; both hold their "unknown" and
    // "none" values until later steps.
    EXPECT_FLOAT_EQ(shot->length, kSoundLengthUnknown);
    EXPECT_EQ(shot->mixerBuffer, kSoundNoMixerBuffer);
    EXPECT_EQ(shot->channels, 1);
    EXPECT_EQ(shot->audioDataIndex, 0);
    EXPECT_STREQ(Audio_SoundNameAt(0), "snd_shot");

    // An entry offset of 0 leaves an empty slot with no name.
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_SoundNameAt(1), nullptr);
    EXPECT_STREQ(Audio_GetName(1), "<undefined>");

    CSoundAsset* music = Audio_GetSound(2);
    ASSERT_NE(music, nullptr);
    // The group is kept as written at this point. With no groups in the game, it is the AUDO load
    // that later turns it into 0.
    EXPECT_EQ(music->audioGroup, 3);
    EXPECT_EQ(music->audioDataIndex, 1);
    EXPECT_STREQ(Audio_GetName(2), "snd_music");
}

// Checks how the one kind number splits into three flags, using values at and just beyond the
// edges of each range.
TEST_F(AudioMainTest, KindSetsTheFormatFlags)
{
    struct Row
    {
        int32_t kind;
        uint8_t streamed, compressed, decompressOnLoad;
    };
    // Kinds 1 to 100 are streamed and compressed, 102 is compressed only, and 103 is decompressed
    // on load. The rest, among them -5, 0, 101 and 104, set no flag, so 100 and 101 lie on two
    // sides of an edge.
    const Row rows[] = {{-5, 0, 0, 0},  {0, 0, 0, 0},   {1, 1, 1, 0},   {50, 1, 1, 0},
                        {99, 1, 1, 0},  {100, 1, 1, 0}, {101, 0, 0, 0}, {102, 0, 1, 0},
                        {103, 0, 0, 1}, {104, 0, 0, 0}, {105, 0, 0, 0}, {9999, 0, 0, 0}};
    GameDataSounds sounds;
    for (const Row& row : rows)
        sounds.push_back(Sound(("k" + std::to_string(row.kind)).c_str(), row.kind, 0));
    Build(sounds, {Bytes(4, 0)});
    ASSERT_TRUE(LoadSond());
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].kind);
        CSoundAsset* sound = Audio_GetSound(static_cast<int32_t>(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->streamed, rows[i].streamed);
        EXPECT_EQ(sound->compressed, rows[i].compressed);
        EXPECT_EQ(sound->decompressOnLoad, rows[i].decompressOnLoad);
    }
}

// Two sounds named "dup" sit at 1 and 3, and the search must give 3. A search that stopped at the
// first match from the front would give 1.
TEST_F(AudioMainTest, SameNameFindsTheHigherIndex)
{
    Build({Sound("a", 101, 0), Sound("dup", 101, 0), Sound("b", 101, 0), Sound("dup", 101, 0)}, {Bytes(4, 0)});
    ASSERT_TRUE(LoadSond());
    EXPECT_EQ(Audio_FindByName("dup"), 3);
    EXPECT_EQ(Audio_FindByName("a"), 0);
    EXPECT_EQ(Audio_FindByName("missing"), -1);
    EXPECT_EQ(Audio_FindByName(nullptr), -1);
}

// Going from three sounds to one and then to none shows that a load replaces the table and does
// not add to it. After the empty table the arrays themselves are null, not just counted as 0.
TEST_F(AudioMainTest, ReloadingReplacesAndAnEmptyTableFreesEverything)
{
    Build({Sound("a", 101, 0), Sound("b", 101, 0), Sound("c", 101, 0)}, {Bytes(4, 0)});
    ASSERT_TRUE(LoadSond());
    Build({Sound("z", 101, 0)}, {Bytes(4, 0)});
    ASSERT_TRUE(LoadSond());
    EXPECT_EQ(g_Audio.sounds.count, 1);
    EXPECT_STREQ(Audio_SoundNameAt(0), "z");
    Build({}, {});
    ASSERT_TRUE(LoadSond());
    EXPECT_EQ(g_Audio.sounds.count, 0);
    EXPECT_EQ(g_Audio.sounds.items, nullptr);
    EXPECT_EQ(g_Audio.soundNames.items, nullptr);
}

// The sounds use the table out of order (1, 0, 2, 7), so the data can only be right if it is found
// through audioDataIndex and not through the sound's own position.
TEST_F(AudioMainTest, AudoPointsEachSoundAtItsEntry)
{
    Build({Sound("a", 101, 1), Sound("b", 101, 0), Sound("c", 101, 2), Sound("d", 101, 7)},
          {Bytes(10, 1), Bytes(5, 20), std::nullopt});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(0));
    const uint8_t* a = Audio_GetSound(0)->embeddedData;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, m_image.data() + U32At(AudoTableAt(1)));
    uint32_t length = 0;
    // embeddedData points at the entry's 4-byte length, with the audio right behind it. Sound "a"
    // uses entry 1, so the length is 5 and the byte at offset 4 is 20.
    std::memcpy(&length, a, 4);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(a[4], 20);
    EXPECT_EQ(Audio_GetSound(1)->embeddedData, m_image.data() + U32At(AudoTableAt(0)));
    // An empty entry and an index past the table give no data.
    EXPECT_EQ(Audio_GetSound(2)->embeddedData, nullptr);
    EXPECT_EQ(Audio_GetSound(3)->embeddedData, nullptr);
}

// With a group count of 0, loading group 1 still succeeds but sets no data, and the group 2
// written for "a" becomes 0. Loading group 0 then fills both sounds.
TEST_F(AudioMainTest, WithoutGroupsEverySoundIsGroupZeroAndOtherGroupsSetNoData)
{
    Build({Sound("a", 101, 0, 2), Sound("b", 101, 1, 0)}, {Bytes(4, 1), Bytes(4, 9)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(1));
    EXPECT_EQ(Audio_GetSound(0)->audioGroup, 0);
    EXPECT_EQ(Audio_GetSound(0)->embeddedData, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->embeddedData, nullptr);
    ASSERT_TRUE(LoadAudo(0));
    EXPECT_NE(Audio_GetSound(0)->embeddedData, nullptr);
    EXPECT_NE(Audio_GetSound(1)->embeddedData, nullptr);
}

// The same kind of data with two groups: now the written group stays, and loading group 1 fills
// "a" but leaves "b", which is in group 0, without data.
TEST_F(AudioMainTest, WithGroupsAudoSetsOnlyTheSoundsOfItsGroup)
{
    g_Log.groupCount = 2;
    Build({Sound("a", 101, 0, 1), Sound("b", 101, 1, 0)}, {Bytes(4, 1), Bytes(4, 9)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(1));
    EXPECT_EQ(Audio_GetSound(0)->audioGroup, 1);
    EXPECT_NE(Audio_GetSound(0)->embeddedData, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->embeddedData, nullptr);
}

TEST_F(AudioMainTest, AgrpNamesTheGroups)
{
    Build({}, {}, GameDataAudioGroups{{std::string("audiogroup_default")}, {std::string("music")}});
    ASSERT_TRUE(LoadAgrp());
    ASSERT_EQ(CountOf("groupsCreate"), 1);
    EXPECT_EQ(g_Log.groupNames, (std::vector<std::string>{"audiogroup_default", "music"}));

    // An AGRP chunk with no entries loads successfully without calling groupsCreate. The log is
    // cleared first, so the call from the earlier load is not counted.
    Build({}, {}, GameDataAudioGroups{});
    g_Log = {};
    InstallDoubles();
    ASSERT_TRUE(LoadAgrp());
    EXPECT_EQ(CountOf("groupsCreate"), 0);
}

// Damages one 32-bit field at a time and expects the loader that reads it to return false. Since
// the bounds are checked against the image size, a missing check would read outside m_image.
TEST_F(AudioMainTest, CorruptOffsetsFailTheLoadWithoutReadingOutside)
{
    Build({Sound("a", 101, 0), Sound("b", 101, 1)}, {Bytes(8, 1), Bytes(8, 2)});
    // The SOND data begins with the count, followed by the entry offsets: the first at +4 and the
    // second at +8.
    const uint32_t sond = m_writer.ChunkOffset("SOND") + kGameDataChunkHead;
    const std::vector<uint8_t> good = m_image;

    struct Case
    {
        const char* what;
        uint32_t at;
        uint32_t value;
        bool sond; // which loader reads it
    };
    // The file offset of the second sound's entry. Its first field is the name offset, and the
    // file-name offset is at +12.
    const uint32_t entry1 = U32At(sond + 8);
    // The values fail in different ways. Size() - 8 starts inside the image but leaves too little
    // room for an entry, while 0xFFFFFFF0 would wrap to a small number if a size were added in 32
    // bits.
    const Case cases[] = {
        {"SOND count past the chunk", sond, 0x40000000u, true},
        {"SOND entry past the image", sond + 4, Size() - 8, true},
        {"SOND entry offset huge", sond + 8, 0xFFFFFFF0u, true},
        {"name offset past the image", entry1, Size() + 100, true},
        {"file-name offset past the image", entry1 + 12, 0xFFFFFFFFu, true},
        {"AUDO count past the chunk", AudoTableAt(0) - 4, 1000000, false},
        {"AUDO entry offset past the image", AudoTableAt(1), Size() + 4, false},
        {"AUDO length past the image", U32At(AudoTableAt(0)), 0x7FFFFFFFu, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the undamaged image and an empty engine, so a failure comes from
        // its own field alone.
        m_image = good;
        Audio_ResetForTest();
        PutU32(c.at, c.value);
        if (c.sond)
        {
            EXPECT_FALSE(LoadSond());
            continue;
        }
        // The AUDO cases leave SOND intact, and it has to load first because AUDO only fills in
        // records that already exist.
        ASSERT_TRUE(LoadSond());
        EXPECT_FALSE(LoadAudo(0));
    }
    // A chunk that does not lie inside the image given with it.
    m_image = good;
    Audio_ResetForTest();
    // The length of the whole image, counted from a point after its start, runs past the end.
    EXPECT_FALSE(Audio_Load(Data("SOND"), Size(), m_image.data(), Size()));
    // Here the chunk lies before the 4-byte image it is given with, so a check of the end alone
    // would not be enough.
    EXPECT_FALSE(Audio_Load(Data("SOND"), 8, m_image.data() + Size(), 4));
}

// These forms take only a chunk, which holds an offset and a length, so they find the bytes
// through g_GameDataImage. It has to be set before the calls and put back after them.
TEST_F(AudioMainTest, TheDispatcherFormsReadTheGameDataImage)
{
    Build({Sound("a", 101, 0)}, {Bytes(4, 1)}, GameDataAudioGroups{{std::string("g0")}});
    GameDataImage saved = g_GameDataImage;
    g_GameDataImage = {m_image.data(), Size()};
    EXPECT_TRUE(Audio_LoadChunk(ChunkOf(m_writer, m_image, "SOND")));
    EXPECT_TRUE(AudioGroup_LoadChunk(ChunkOf(m_writer, m_image, "AGRP")));
    EXPECT_TRUE(Audio_WAVsChunk(ChunkOf(m_writer, m_image, "AUDO")));
    g_GameDataImage = saved;
    EXPECT_NE(Audio_GetSound(0)->embeddedData, nullptr);
    EXPECT_EQ(g_Log.groupNames, std::vector<std::string>{"g0"});
}

// ---- Sound ids ----------------------------------------------------------------------------

TEST_F(AudioMainTest, SoundIdsResolveByRange)
{
    Build({Sound("a", 101, 0)}, {Bytes(4, 1)});
    ASSERT_TRUE(LoadSond());
    auto* buffer = new CSoundAsset();
    auto* queue = new CSoundAsset();
    auto* stream = new CSoundAsset();
    auto* destroyed = new CSoundAsset();
    // A destroyed record still takes up its slot, but looking it up must give null as if the slot
    // were empty.
    destroyed->destroyed = 1;
    g_Audio.bufferSounds.Insert(buffer);
    // Makes two empty slots. The queue first lands in slot 0 and is then moved to slot 1 by hand,
    // which leaves a hole in front of a used slot.
    g_Audio.queues.Resize(2);
    // Insert takes the first empty slot.
    EXPECT_EQ(g_Audio.queues.Insert(queue), 0);
    g_Audio.queues.items[0] = nullptr;
    g_Audio.queues.items[1] = queue;
    g_Audio.streams.Insert(stream);
    EXPECT_EQ(g_Audio.streams.Insert(destroyed), 1);

    struct Case
    {
        int32_t id;
        CSoundAsset* expected;
    };
    // An id is the base of its range plus a slot number. The rows cover a used slot, a hole, a
    // slot past the end and a destroyed record, and the last three give null.
    const Case cases[] = {
        {-1, nullptr},
        {0, g_Audio.sounds.items[0]},
        {1, nullptr},
        {kSoundIdBufferBase, buffer},
        {kSoundIdBufferBase + 1, nullptr},
        {kSoundIdQueueBase, nullptr},
        {kSoundIdQueueBase + 1, queue},
        {kSoundIdStreamBase, stream},
        {kSoundIdStreamBase + 1, nullptr}, // destroyed
        {kVoiceHandleBase, nullptr},
        {kVoiceHandleFirst, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Audio_GetSound(c.id), c.expected) << c.id;

    // The type is 0 for an ordinary sound and 1 for a streamed one. An id that finds no live sound
    // gives -1.
    EXPECT_EQ(Audio_GetType(0), 0);
    stream->streamed = 1;
    EXPECT_EQ(Audio_GetType(kSoundIdStreamBase), 1);
    EXPECT_EQ(Audio_GetType(kSoundIdStreamBase + 1), -1);
    // Buffer sounds, queues and streams have no name.
    EXPECT_STREQ(Audio_GetName(kSoundIdBufferBase), "<undefined>");
}

// Nothing was inserted, so even the first id of a range is past the end of its table and must give
// null.
TEST_F(AudioMainTest, NoBufferSoundsResolveNothing)
{
    EXPECT_EQ(Audio_GetSound(kSoundIdBufferBase), nullptr);
    EXPECT_EQ(Audio_GetSound(kSoundIdStreamBase), nullptr);
}

// Handles count up by one per call from 400001. A voice's name is found in two steps: the service
// turns the handle into a sound id, here 2, and that id gives "c".
TEST_F(AudioMainTest, VoiceHandlesStartAt400001AndNameTheirSound)
{
    Build({Sound("a", 101, 0), Sound("b", 101, 0), Sound("c", 101, 0)}, {Bytes(4, 1)});
    ASSERT_TRUE(LoadSond());
    EXPECT_EQ(Audio_NextVoiceHandle(), 400001);
    EXPECT_EQ(Audio_NextVoiceHandle(), 400002);
    EXPECT_STREQ(Audio_GetName(kVoiceHandleFirst), "c");
    EXPECT_STREQ(Audio_GetName(kVoiceHandleBase), "<undefined>");
    // The double answers -1 for this handle, and -1 is no sound, so the fallback text is returned.
    EXPECT_STREQ(Audio_GetName(kVoiceHandleFirst + 5), "<undefined>");
}

// ---- Preparation --------------------------------------------------------------------------

TEST_F(AudioMainTest, PreparingGivesEachFormatItsPlayableForm)
{
    // One sound for each format, with entries of 12, 7, 9 and 4 bytes, so a wrong entry shows up
    // as a wrong length. "nodata" uses index 9 of a table with four entries and so has no data at
    // all.
    Build({Sound("wav", 101, 0), Sound("ogg", 102, 1), Sound("whole", 103, 2), Sound("stream", 100, 3),
           Sound("nodata", 101, 9)},
          {Bytes(12, 1), Bytes(7, 2), Bytes(9, 3), Bytes(4, 4)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(0));
    ALuint wavBuffer = 0;
    alGenBuffers(1, &wavBuffer);
    g_Log.wavResult = static_cast<int32_t>(wavBuffer);
    // Allocated through the memory manager because preparation gets rid of it; the streamed sound
    // must end with a null path.
    Audio_GetSound(3)->path = MemoryManager_CopyText("old");
    Audio_PrepareSounds();

    CSoundAsset* wav = Audio_GetSound(0);
    EXPECT_EQ(wav->mixerBuffer, static_cast<int32_t>(wavBuffer));
    // Preparation steps over the 4-byte length, so the decoder gets the audio bytes alone and the
    // length as a separate number.
    EXPECT_EQ(g_Log.wavData, wav->embeddedData + 4);
    EXPECT_EQ(g_Log.wavLength, 12u);

    CSoundAsset* ogg = Audio_GetSound(1);
    // A sound that stays compressed is not copied: it points into the loaded image and has no
    // mixer buffer.
    EXPECT_EQ(ogg->compressedData, ogg->embeddedData + 4);
    EXPECT_EQ(ogg->compressedLength, 7u);
    EXPECT_EQ(ogg->mixerBuffer, kSoundNoMixerBuffer);

    // Kind 103 gets both: the compressed range is set, and the decompressed result is kept as a
    // mixer buffer.
    CSoundAsset* whole = Audio_GetSound(2);
    EXPECT_EQ(whole->compressedLength, 9u);
    EXPECT_TRUE(Sound_HasMixerBuffer(whole->mixerBuffer));
    EXPECT_EQ(alIsBuffer(static_cast<ALuint>(whole->mixerBuffer)), AL_TRUE);

    EXPECT_EQ(Audio_GetSound(3)->path, nullptr);
    EXPECT_EQ(Audio_GetSound(3)->mixerBuffer, kSoundNoMixerBuffer);
    EXPECT_EQ(Audio_GetSound(4)->mixerBuffer, kSoundNoMixerBuffer);
    // One call each shows that the streamed sound and the one without data reached neither
    // decoder.
    EXPECT_EQ(CountOf("wav"), 1);
    EXPECT_EQ(CountOf("decompressOgg"), 1);
    EXPECT_EQ(CountOf("groupsCollect"), 1);
}

// Covers two failures: the decoder returns no buffer, or it returns one while a mixer error is
// pending. The sound ends without a buffer in both.
TEST_F(AudioMainTest, AWavThatCannotBeLoadedLeavesTheSoundSilent)
{
    Build({Sound("bad", 101, 0)}, {Bytes(12, 1)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(0));
    g_Log.wavResult = kSoundNoMixerBuffer;
    Audio_PrepareSounds();
    EXPECT_EQ(Audio_GetSound(0)->mixerBuffer, kSoundNoMixerBuffer);

    // A buffer made while the mixer reports an error is not kept.
    Audio_GetSound(0)->mixerBuffer = kSoundNoMixerBuffer;
    // Takes the installed doubles and changes one member, so the other services still behave as
    // before.
    AudioEngineServices engine = Audio_EngineServices();
    engine.wavToMixerBuffer = [](const uint8_t*, uint32_t)
    {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // Remembers the buffer name here, because the sound will not keep it and the last check
        // needs it.
        g_Log.wavResult = static_cast<int32_t>(buffer);
        alSourcePlay(0xDEAD); // leaves AL_INVALID_NAME behind
        return static_cast<int32_t>(buffer);
    };
    Audio_SetEngineServices(&engine);
    Audio_PrepareSounds();
    EXPECT_EQ(Audio_GetSound(0)->mixerBuffer, kSoundNoMixerBuffer);
    // Dropping the name is not enough. The buffer itself must be deleted, or it would leak in the
    // mixer.
    EXPECT_EQ(alIsBuffer(static_cast<ALuint>(g_Log.wavResult)), AL_FALSE);
}

// With two groups, the general preparation handles group 0 only. Sounds of group 1 stay
// unprepared, even though their data is set, until Audio_PrepareGroupSounds(1) runs.
TEST_F(AudioMainTest, GroupSoundsWaitForTheirGroup)
{
    g_Log.groupCount = 2;
    Build({Sound("g0", 102, 0, 0), Sound("g1", 102, 1, 1), Sound("g1b", 102, 1, 1)}, {Bytes(4, 1), Bytes(6, 2)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(0));
    ASSERT_TRUE(LoadAudo(1));
    Audio_PrepareSounds();
    EXPECT_NE(Audio_GetSound(0)->compressedData, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->compressedData, nullptr);

    Audio_PrepareGroupSounds(1);
    EXPECT_EQ(Audio_GetSound(1)->compressedLength, 6u);
    EXPECT_EQ(Audio_GetSound(2)->compressedLength, 6u);
    // Progress is reported once for each sound prepared in the group: two sounds, so two entries
    // of 1, even though both share AUDO entry 1.
    EXPECT_EQ(g_Log.progress, (std::vector<int32_t>{1, 1}));
}

// Audio is switched off only after loading, so the data is there and it is the option alone that
// stops the work. No group progress is reported either.
TEST_F(AudioMainTest, NothingIsPreparedWhileTheEngineIsOff)
{
    Build({Sound("wav", 101, 0)}, {Bytes(12, 1)});
    ASSERT_TRUE(LoadSond());
    ASSERT_TRUE(LoadAudo(0));
    g_RunnerOptions.audioOn = false;
    Audio_PrepareSounds();
    Audio_PrepareGroupSounds(0);
    EXPECT_EQ(CountOf("wav"), 0);
    EXPECT_TRUE(g_Log.progress.empty());
}

// ---- Start-up, the frame and shutdown -----------------------------------------------------

TEST_F(AudioMainTest, InitMakesThePoolAndSetsTheListener)
{
    Audio_Init();
    EXPECT_EQ(g_Audio.channelCount, 128);
    EXPECT_EQ(g_Audio.channelLimit, 128);
    ASSERT_NE(g_Audio.sources, nullptr);
    // Looks up each of the 128 names in the test's own context, which proves that the sources were
    // created there and are not just numbers in an array.
    for (int32_t i = 0; i < g_Audio.channelCount; ++i)
        EXPECT_NE(Mixer_FindSource(m_context, g_Audio.sources[i]), nullptr) << i;
    EXPECT_EQ(g_Log.oggThreads, 4);
    EXPECT_EQ(g_Log.oggChannels, 128);
    EXPECT_EQ(m_context->distanceModel, AL_INVERSE_DISTANCE);
    EXPECT_FLOAT_EQ(m_context->listenerAt[2], 1.0f);
    EXPECT_FLOAT_EQ(m_context->listenerUp[1], 1.0f);
    EXPECT_EQ(g_Log.calls.front(), "soundHardware");
    EXPECT_EQ(CountOf("listenerCreate"), 1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The sound hardware hook still runs with audio off, but start-up stops before the listener and
// the sources. Later calls must cope with that: the type is -1, the name is the fallback and a
// tick does nothing.
TEST_F(AudioMainTest, NoAudioMakesTheLegacyLayerButNoSources)
{
    g_RunnerOptions.audioOn = false;
    Audio_Init();
    EXPECT_EQ(CountOf("soundHardware"), 1);
    EXPECT_EQ(CountOf("listenerCreate"), 0);
    EXPECT_EQ(g_Audio.sources, nullptr);
    EXPECT_EQ(g_Audio.channelCount, 0);
    EXPECT_FALSE(Audio_IsEnabled());
    EXPECT_FALSE(Audio_IsRunning());
    EXPECT_EQ(Audio_GetType(0), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    Audio_Tick();
    EXPECT_EQ(CountOf("voicesTick"), 0);
}

// Audio is on here, but the loaded options do not ask for the new engine, so no sources are made.
TEST_F(AudioMainTest, WithoutNewAudioInitStopsAfterTheLegacyLayer)
{
    LoadOptions(false);
    Audio_Init();
    EXPECT_EQ(CountOf("soundHardware"), 1);
    EXPECT_EQ(g_Audio.sources, nullptr);
    LoadOptions(true);
}

TEST_F(AudioMainTest, TickRunsItsStepsInOrderAndEndsFades)
{
    Build({Sound("a", 101, 0, 0, 0.25f)}, {Bytes(4, 1)});
    ASSERT_TRUE(LoadSond());
    CSoundAsset* sound = Audio_GetSound(0);
    sound->fadeStartGain = 0.25f;
    sound->fadeTargetGain = 0.75f;
    sound->fadeStartTime = 0;
    sound->fadeEndTime = 1; // long past
    Audio_Tick();
    // The exact comparison works because a finished fade assigns the target and does not
    // interpolate up to it. An end time of 0 then marks that no fade is running.
    EXPECT_EQ(sound->gain, 0.75f);
    EXPECT_EQ(sound->fadeEndTime, 0);
    // The whole list is compared, so both the order and the absence of further recorded calls are
    // checked.
    EXPECT_EQ(g_Log.calls,
              (std::vector<std::string>{"groupsTick", "listenerApply", "oggTick", "voicesTick", "emittersTick"}));
    EXPECT_NE(g_AudioFrameTime.load(), 0);
}

// At time 250 of 1000 the gain is 0.2 + 0.8 * 0.25 = 0.4. At exactly 1000 it reaches 1.0 with the
// end time still set; only a later time, 1001, clears the end to 0.
TEST_F(AudioMainTest, FadeMovesAlongTheLineUntilItsEnd)
{
    float gain = 0.0f;
    int64_t end = 1000;
    Sound_RunFade(gain, 0.2f, 1.0f, 0, end, 250);
    EXPECT_FLOAT_EQ(gain, 0.4f);
    EXPECT_EQ(end, 1000);
    Sound_RunFade(gain, 0.2f, 1.0f, 0, end, 1000);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    Sound_RunFade(gain, 0.2f, 1.0f, 0, end, 1001);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(end, 0);
    // No fade runs: nothing changes.
    gain = 0.3f;
    Sound_RunFade(gain, 0.2f, 1.0f, 0, end, 5);
    EXPECT_EQ(gain, 0.3f);
    // A fade that ends where it starts reaches its target without dividing by 0.
    end = 10;
    Sound_RunFade(gain, 0.2f, 0.9f, 10, end, 10);
    EXPECT_EQ(gain, 0.9f);
    EXPECT_EQ(end, 0);
}

// While suspended, neither the tick nor the stream poll does its work. The second resume finds
// nothing suspended and must not call oggResume again.
TEST_F(AudioMainTest, SuspendedEngineDoesNotTick)
{
    Audio_Suspend();
    Audio_Tick();
    Audio_PollStreams();
    EXPECT_EQ(CountOf("voicesTick"), 0);
    EXPECT_EQ(CountOf("oggSuspend"), 1);
    Audio_Resume();
    Audio_Resume();
    EXPECT_EQ(CountOf("oggResume"), 1);
    Audio_Tick();
    EXPECT_EQ(CountOf("voicesTick"), 1);
}

// The full tick calls oggTick whatever the mode, but this extra poll does so only when the Ogg
// layer reports that it is served from the main thread.
TEST_F(AudioMainTest, PollStreamsServesTheOggLayerOnlyFromTheMainThreadMode)
{
    Audio_PollStreams();
    EXPECT_EQ(CountOf("oggTick"), 0);
    g_Log.mainThreadStreams = true;
    Audio_PollStreams();
    EXPECT_EQ(CountOf("oggTick"), 1);
}

TEST_F(AudioMainTest, ShutdownStopsVoicesDeletesSourcesAndFreesRecords)
{
    Build({Sound("a", 101, 0)}, {Bytes(4, 1)});
    ASSERT_TRUE(LoadSond());
    Audio_Init();
    // Read now because shutdown sets the source array to null, and the name is needed to check
    // that the source is gone.
    ALuint first = g_Audio.sources[0];
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alSourcei(first, AL_BUFFER, static_cast<ALint>(buffer));
    g_Audio.bufferSounds.Insert(new CSoundAsset());
    // Drops what start-up recorded, so the comparison below sees the calls of the shutdown alone.
    g_Log.calls.clear();
    Audio_Shutdown();
    // The order is part of the contract: voices stop first and their records are freed last, after
    // the emitters have let go of them.
    EXPECT_EQ(g_Log.calls, (std::vector<std::string>{"stopAllNow", "oggShutdown", "groupsShutdown",
                                                     "emittersClearVoices", "voicesFree"}));
    EXPECT_EQ(Mixer_FindSource(m_context, first), nullptr);
    EXPECT_EQ(g_Audio.sources, nullptr);
    EXPECT_EQ(g_Audio.sounds.count, 0);
    EXPECT_EQ(g_Audio.bufferSounds.count, 0);
    EXPECT_EQ(Audio_SoundNameCount(), 0);
    // The buffer was detached before its source went, so it can be deleted.
    alDeleteBuffers(1, &buffer);
    // Deleting a buffer that is still attached to a source gives AL_INVALID_OPERATION, so no error
    // here proves that it was detached.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Copies of the three tables are taken before wiring and set again at the end, so later tests do
// not run with these hooks installed.
TEST_F(AudioMainTest, RunnerHooksReachTheEngine)
{
    const GamePrepareServices prepare = GameData_PrepareServices();
    const FrameServices frame = Frame_Services();
    const RoomTransitionServices transition = RoomTransition_Services();
    Wire_GamePrepareServices();
    Wire_FrameServices();
    Wire_RoomTransitionServices();
    EXPECT_EQ(GameData_PrepareServices().audioInit, &Audio_Init);
    EXPECT_EQ(GameData_PrepareServices().audioGroupsPrepare, &Audio_PrepareSounds);
    EXPECT_EQ(Frame_Services().audioTick, &Audio_Tick);
    // An ASSERT and not an EXPECT, because the next line calls through this pointer.
    ASSERT_EQ(RoomTransition_Services().audioStopAll, &Audio_StopAllNow);
    RoomTransition_Services().audioStopAll();
    EXPECT_EQ(CountOf("stopAllNow"), 1);
    GameData_SetPrepareServices(&prepare);
    Frame_SetServices(&frame);
    RoomTransition_SetServices(&transition);
}

} // namespace

namespace
{

// The wiring leaves no engine service empty.
TEST_F(AudioMainTest, TheWiringFillsEveryEngineService)
{
    // Empties the table first, so a member that is set afterwards can only have come from the
    // wiring.
    Audio_SetEngineServices(nullptr);
    Wire_AudioEngineServices();
    const AudioEngineServices& s = Audio_EngineServices();
    // The members have different function types, so they are cast to one pointer type and checked
    // in a single loop.
    const void* members[] = {
        reinterpret_cast<const void*>(s.soundHardwareStart),
        reinterpret_cast<const void*>(s.listenerCreate),
        reinterpret_cast<const void*>(s.listenerApply),
        reinterpret_cast<const void*>(s.oggSetup),
        reinterpret_cast<const void*>(s.oggTick),
        reinterpret_cast<const void*>(s.oggServesFromMainThread),
        reinterpret_cast<const void*>(s.oggShutdown),
        reinterpret_cast<const void*>(s.oggSuspend),
        reinterpret_cast<const void*>(s.oggResume),
        reinterpret_cast<const void*>(s.decompressOgg),
        reinterpret_cast<const void*>(s.wavToMixerBuffer),
        reinterpret_cast<const void*>(s.groupsCreate),
        reinterpret_cast<const void*>(s.groupCount),
        reinterpret_cast<const void*>(s.groupsCollectSounds),
        reinterpret_cast<const void*>(s.groupAdvanceProgress),
        reinterpret_cast<const void*>(s.groupsTick),
        reinterpret_cast<const void*>(s.groupsShutdown),
        reinterpret_cast<const void*>(s.voiceSoundId),
        reinterpret_cast<const void*>(s.voicesTick),
        reinterpret_cast<const void*>(s.emittersTick),
        reinterpret_cast<const void*>(s.stopAllNow),
        reinterpret_cast<const void*>(s.voicesFree),
        reinterpret_cast<const void*>(s.emittersClearVoices),
    };
    // Each member is one function pointer, so equal sizes mean an equal number of members. Adding
    // a service breaks the build here until it is listed above.
    static_assert(sizeof(members) == sizeof(AudioEngineServices), "every member is listed");
    for (size_t i = 0; i < std::size(members); ++i)
        EXPECT_NE(members[i], nullptr) << "member " << i;
}

} // namespace
