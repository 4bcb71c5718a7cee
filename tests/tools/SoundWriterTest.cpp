// The writer's SOND, AGRP and AUDO chunks and the audio-group file: the slot
// tables, the entry words, the audio entries, and the same data read back by
// the runner's audio loaders.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Run/CommandLine.h"
#include "Files/Sound/Audio_Main.h"
#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataSoundEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Checks the sound data twice: first word by word in the built image, then by handing the same
// bytes to the runner's audio loaders. TwoSounds and ThreeEntries supply the data for both, and a
// sound finds its bytes through its audioIndex, a slot number in the audio table. Both tables have
// an empty slot in the middle, which must stay in place as offset 0 so that later indices keep
// their meaning. The constant skips a chunk's tag and length words, to reach the slot count.
constexpr uint32_t kChunkHead = 8;

// Three slots, despite the name: the empty one in the middle puts snd_plain at index 2. The audio
// indices cross over, slot 0 using audio entry 2 and slot 2 using entry 0, so a loader that
// matched sounds to audio by position would be caught.
GameDataSounds TwoSounds()
{
    GameDataSound shot;
    shot.name = std::string("snd_shot");
    shot.kind = 102;
    shot.word8 = 7;
    shot.fileName = std::string("shot.ogg");
    shot.word16 = 9;
    shot.volume = 0.75f;
    shot.pitch = 1.5f;
    shot.audioGroup = 1;
    shot.audioIndex = 2;
    GameDataSound plain;
    plain.name = std::string("snd_plain");
    plain.audioIndex = 0;
    return {shot, std::nullopt, plain};
}

// Lengths 5 and 3 are not multiples of 4, so the entries show whether padding is added and whether
// the length word leaves it out.
GameDataAudioEntries ThreeEntries()
{
    return {std::vector<uint8_t>{1, 2, 3, 4, 5}, std::nullopt, std::vector<uint8_t>{9, 8, 7}};
}

TEST(SoundWriter, SondEntriesHoldTheNineWords)
{
    CGameDataWriter writer;
    writer.SetSounds(TwoSounds());
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("SOND") + kChunkHead;
    ASSERT_EQ(ImageU32(image, data), 3u);
    EXPECT_EQ(ImageU32(image, data + 8), 0u) << "an empty slot";
    const uint32_t shot = ImageU32(image, data + 4);
    const uint32_t plain = ImageU32(image, data + 12);
    // An empty slot takes up no entry, so the entries of slots 0 and 2 lie side by side, exactly
    // one entry size apart.
    EXPECT_EQ(plain - shot, kGameDataSoundEntrySize);
    EXPECT_EQ(ImageText(image, ImageU32(image, shot)), "snd_shot");
    EXPECT_EQ(ImageI32(image, shot + 4), 102);
    EXPECT_EQ(ImageU32(image, shot + 8), 7u);
    EXPECT_EQ(ImageText(image, ImageU32(image, shot + 12)), "shot.ogg");
    EXPECT_EQ(ImageU32(image, shot + 16), 9u);
    EXPECT_FLOAT_EQ(ImageF32(image, shot + 20), 0.75f);
    EXPECT_FLOAT_EQ(ImageF32(image, shot + 24), 1.5f);
    EXPECT_EQ(ImageI32(image, shot + 28), 1);
    EXPECT_EQ(ImageI32(image, shot + 32), 2);
    EXPECT_EQ(ImageU32(image, plain + 12), 0u) << "no file name";
}

TEST(SoundWriter, AudoEntriesAreLengthThenBytesOnWordBoundaries)
{
    CGameDataWriter writer;
    writer.SetAudio(ThreeEntries());
    writer.SetAudioGroups({{std::string("audiogroup_default")}, {std::string("music")}});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("AUDO") + kChunkHead;
    ASSERT_EQ(ImageU32(image, data), 3u);
    const uint32_t first = ImageU32(image, data + 4);
    const uint32_t third = ImageU32(image, data + 12);
    EXPECT_EQ(ImageU32(image, data + 8), 0u);
    EXPECT_EQ(first % 4, 0u);
    EXPECT_EQ(third % 4, 0u);
    EXPECT_EQ(ImageU32(image, first), 5u);
    EXPECT_EQ(image[first + 4], 1);
    // The fifth byte: 4 for the length word plus index 4. The entry ends at 9, so the next one can
    // start at 12 at the earliest to be on a word boundary.
    EXPECT_EQ(image[first + 8], 5);
    EXPECT_EQ(ImageU32(image, third), 3u);
    EXPECT_EQ(image[third + 6], 7);

    const uint32_t groups = writer.ChunkOffset("AGRP") + kChunkHead;
    ASSERT_EQ(ImageU32(image, groups), 2u);
    // Three steps: slot 1 gives the group's entry, the entry's first word gives the text offset,
    // and that gives the name.
    EXPECT_EQ(ImageText(image, ImageU32(image, ImageU32(image, groups + 8))), "music");
    // SOND and AGRP come early, AUDO with the big blobs at the end.
    const std::vector<std::string> tags = ImageTags(image);
    EXPECT_EQ(tags.back(), "AUDO");
}

TEST(SoundWriter, AudioGroupFileIsAFormWithOneAudoChunk)
{
    const std::vector<uint8_t> file = GameDataWriter_BuildAudioGroupFile(ThreeEntries());
    EXPECT_EQ(ImageTag(file, 0), "FORM");
    EXPECT_EQ(ImageU32(file, 4), file.size() - 8);
    EXPECT_EQ(ImageTag(file, 8), "AUDO");
    // The chunk runs to the end of the file, so its length is the file size less both 8-byte
    // heads. Any padding at the end has to be counted in both lengths.
    EXPECT_EQ(ImageU32(file, 12), file.size() - 16);
    ASSERT_EQ(ImageU32(file, 16), 3u);
    // The slot table starts at 20, after two heads and the count. Its offsets count from the start
    // of the file, which is why they index it directly below.
    const uint32_t first = ImageU32(file, 20);
    EXPECT_EQ(ImageU32(file, 24), 0u);
    const uint32_t third = ImageU32(file, 28);
    EXPECT_EQ(ImageU32(file, first), 5u);
    EXPECT_EQ(file[first + 4 + 4], 5);
    EXPECT_EQ(ImageU32(file, third), 3u);
    EXPECT_EQ(file[third + 4], 9);
}

// The runner's loaders read back what the writer wrote.
TEST(SoundWriter, RoundTripsThroughTheAudioLoaders)
{
    CGameDataWriter writer;
    writer.SetSounds(TwoSounds());
    writer.SetAudio(ThreeEntries());
    const std::vector<uint8_t> image = writer.Build();
    const auto size = static_cast<uint32_t>(image.size());
    // These pointers go into image's own buffer, so image must stay alive and unchanged for as
    // long as the loaded sounds are used.
    auto chunk = [&](const char* tag) { return image.data() + writer.ChunkOffset(tag) + kChunkHead; };
    auto length = [&](const char* tag) { return ImageU32(image, writer.ChunkOffset(tag) + 4); };

    ASSERT_TRUE(Audio_Load(chunk("SOND"), length("SOND"), image.data(), size));
    CSoundAsset* shot = Audio_GetSound(0);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_STREQ(Audio_SoundNameAt(0), "snd_shot");
    EXPECT_STREQ(shot->fileName, "shot.ogg");
    EXPECT_FLOAT_EQ(shot->gain, 0.75f);
    EXPECT_EQ(shot->compressed, 1);
    EXPECT_EQ(shot->audioGroup, 1);
    // The empty slot keeps its number, so the second real sound is found at 2, not 1.
    EXPECT_EQ(Audio_FindByName("snd_plain"), 2);

    // No group table: every sound becomes group 0 and gets its entry.
    ASSERT_TRUE(Audio_WAVs(chunk("AUDO"), length("AUDO"), image.data(), size, 0));
    ASSERT_NE(shot->embeddedData, nullptr);
    // embeddedData points at the entry's length word, not at its first data byte. Subtracting the
    // image start turns it back into an offset, and the 3 read there shows that audioIndex 2 led
    // to the three-byte entry.
    EXPECT_EQ(ImageU32(image, static_cast<uint32_t>(shot->embeddedData - image.data())), 3u);
    EXPECT_EQ(shot->audioGroup, 0);
    ASSERT_NE(Audio_GetSound(2)->embeddedData, nullptr);
    // Index 4 steps over the length word to the first data byte, 1, of audio entry 0.
    EXPECT_EQ(Audio_GetSound(2)->embeddedData[4], 1);

    // An audio-group file's AUDO chunk, its offsets counted from the file.
    const std::vector<uint8_t> file = GameDataWriter_BuildAudioGroupFile(ThreeEntries());
    // Content starts at 16, after the FORM and AUDO heads, and the word at 12 is the chunk's
    // length. The base passed is the file, not the image, because the offsets count from there.
    ASSERT_TRUE(Audio_WAVs(file.data() + 16, ImageU32(file, 12), file.data(), static_cast<uint32_t>(file.size()), 0));
    // The second load moves the same sound object over to the new buffer: the word at 28 is slot
    // 2, the sound's audioIndex.
    EXPECT_EQ(shot->embeddedData, file.data() + ImageU32(file, 28));
    // The loaders keep their sounds between calls, with pointers into image and file. Both vectors
    // are freed when the test returns, so the reset has to come before that.
    Audio_ResetForTest();
}

} // namespace
