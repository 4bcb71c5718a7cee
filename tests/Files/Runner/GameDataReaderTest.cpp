// The bounds-checked reader, the container check and the chunk walk.
#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Builds small game data images in memory and runs the reader, the container check and the chunk
// walk over them. PutWord writes a little-endian word, PutChunk adds a tag, a length and the data,
// and Container wraps the chunks in a FORM head. Reader tests must publish their bytes through Use
// before reading, because the reader works on the global g_GameDataImage, while the container and
// walk tests pass pointer and size directly. Failure texts are compared through a ConsoleCapture.
void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& image, const char* tag, const std::vector<uint8_t>& data)
{
    image.insert(image.end(), tag, tag + 4);
    PutWord(image, uint32_t(data.size()));
    image.insert(image.end(), data.begin(), data.end());
}

// A FORM container of the given chunks with a correct length.
std::vector<uint8_t> Container(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks)
{
    // The four zero bytes hold the place of the length, which is known only after the chunks have
    // been added.
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    for (const auto& [tag, data] : chunks)
        PutChunk(image, tag, data);
    // The length leaves out the eight bytes of the FORM tag and the length field itself.
    const uint32_t length = uint32_t(image.size() - 8);
    for (int i = 0; i < 4; ++i)
        image[4 + i] = uint8_t(length >> (8 * i));
    return image;
}

// Makes a byte vector the loaded image for the test's length.
class ReaderTest : public ::testing::Test
{
  protected:
    // Stores only a pointer into the vector, so the vector must outlive the reads and must not be
    // resized after this call.
    void Use(std::vector<uint8_t>& image)
    {
        g_GameDataImage.base = image.data();
        g_GameDataImage.size = uint32_t(image.size());
    }
    // The image vectors are locals of the tests, so the global must not keep pointing at them once
    // a test ends.
    void TearDown() override { g_GameDataImage = {nullptr, 0}; }
    ConsoleCapture capture;
};

TEST_F(ReaderTest, ReadsLittleEndianFieldsInsideTheChunk)
{
    std::vector<uint8_t> image(32, 0);
    const uint8_t fields[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x11, 0x22};
    memcpy(image.data() + 16, fields, sizeof(fields));
    Use(image);
    // The chunk's data starts at file offset 16, so chunk offset 0 is the first byte of fields.
    GameDataReader reader = GameDataReader_ForChunk({"TEST", 16, 16});
    EXPECT_EQ(GameDataReader_U32(&reader, 0), 0x04030201u);
    EXPECT_EQ(GameDataReader_U16(&reader, 0), 0x0201u);
    EXPECT_EQ(GameDataReader_I16(&reader, 4), -2);
    EXPECT_EQ(GameDataReader_U8(&reader, 3), 0x04u);
    // Bytes 6 to 9 are 00 00 80 3F, which read as 0x3F800000, the float 1.0. The offset is not a
    // multiple of four, so unaligned reads must work too.
    EXPECT_FLOAT_EQ(GameDataReader_F32(&reader, 6), 1.0f);
    EXPECT_EQ(GameDataReader_U64(&reader, 0), 0x0000FFFE04030201ull);
    // The At form takes a file offset, not a chunk offset: 16 here is the same place as 0 above.
    EXPECT_EQ(GameDataReader_U32At(&reader, 16), 0x04030201u);
    EXPECT_FALSE(reader.failed);
    EXPECT_EQ(capture.console.text, "");
}

TEST_F(ReaderTest, AReadPastTheChunkFailsOnceWithTheFileOffset)
{
    std::vector<uint8_t> image(32, 0xAA);
    Use(image);
    GameDataReader reader = GameDataReader_ForChunk({"TEST", 16, 8});
    EXPECT_EQ(GameDataReader_U32(&reader, 4), 0xAAAAAAAAu);
    EXPECT_EQ(GameDataReader_U32(&reader, 5), 0u); // bytes 5..8 of an 8-byte chunk
    EXPECT_TRUE(reader.failed);
    // After the first failure the reader still returns zero but prints nothing more, so the text
    // below holds a single line.
    EXPECT_EQ(GameDataReader_U64(&reader, 4), 0u);
    // The message gives the file offset: chunk start 16 plus read offset 5 is 21.
    EXPECT_EQ(capture.console.text, "bad game data: TEST at offset 21\n");
}

TEST_F(ReaderTest, FileOffsetReadsAreCheckedAgainstTheImage)
{
    std::vector<uint8_t> image(32, 0);
    Use(image);
    GameDataReader reader = GameDataReader_ForChunk({"TEST", 8, 8});
    // Bytes 28 to 31 lie outside the chunk, which ends at 16, but inside the 32-byte image, so the
    // read is allowed. One byte further on it would need byte 32 and fails.
    EXPECT_EQ(GameDataReader_U32At(&reader, 28), 0u);
    EXPECT_FALSE(reader.failed);
    GameDataReader_U32At(&reader, 29);
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(capture.console.text, "bad game data: TEST at offset 29\n");
    GameDataReader wrapping = GameDataReader_ForChunk({"TEST", 8, 8});
    // 0xFFFFFFFE plus 4 is 2 in 32 bits, which would pass a plain comparison with the image size.
    GameDataReader_U32At(&wrapping, 0xFFFFFFFEu); // the end would wrap in 32 bits
    EXPECT_TRUE(wrapping.failed);
}

TEST_F(ReaderTest, StringsMustEndInsideTheImage)
{
    std::vector<uint8_t> image = {0, 0, 0, 0, 'a', 'b', 0, 'c', 'd'};
    Use(image);
    GameDataReader reader = GameDataReader_ForImage();
    EXPECT_EQ(GameDataReader_String(&reader, 0), nullptr);
    EXPECT_FALSE(reader.failed) << "offset 0 means none";
    EXPECT_STREQ(GameDataReader_String(&reader, 4), "ab");
    EXPECT_EQ(GameDataReader_String(&reader, 7), nullptr); // "cd" has no terminator
    EXPECT_TRUE(reader.failed);
    GameDataReader past = GameDataReader_ForImage();
    // Offset 9 equals the image size, so there is not even a first byte to read.
    EXPECT_EQ(GameDataReader_String(&past, 9), nullptr);
    EXPECT_TRUE(past.failed);
    EXPECT_EQ(capture.console.text, "bad game data: FORM at offset 7\nbad game data: FORM at offset 9\n");
}

TEST_F(ReaderTest, RangeChecksAndCountsThatOverflow)
{
    std::vector<uint8_t> image(64, 0);
    Use(image);
    GameDataReader reader = GameDataReader_ForChunk({"TEST", 8, 40});
    EXPECT_TRUE(GameDataReader_Check(&reader, 0, 40));
    // 4 + 9 * 4 is 40, exactly the chunk size. Ten elements would need 44 and are refused below.
    EXPECT_TRUE(GameDataReader_CheckCount(&reader, 4, 9, 4));
    EXPECT_TRUE(GameDataReader_CheckAt(&reader, 0, 64));
    EXPECT_FALSE(reader.failed);
    EXPECT_FALSE(GameDataReader_CheckCount(&reader, 4, 10, 4));
    // A failed reader stays failed, so each further refusal gets a fresh one and stands on its
    // own.
    GameDataReader huge = GameDataReader_ForChunk({"TEST", 8, 40});
    // The true product is 2^64 + 4. Wrapped to 4 it would seem to end at byte 8, well inside the
    // chunk.
    EXPECT_FALSE(GameDataReader_CheckCount(&huge, 4, 0x4000000000000001ull, 4)); // product wraps 64 bits
    GameDataReader image64 = GameDataReader_ForChunk({"TEST", 8, 40});
    // 1 + 64 is 65, one byte past the 64-byte image.
    EXPECT_FALSE(GameDataReader_CheckAt(&image64, 1, 64));
}

TEST_F(ReaderTest, PatchGivesWritableBytesOnlyInsideTheImage)
{
    std::vector<uint8_t> image(16, 0);
    Use(image);
    GameDataReader reader = GameDataReader_ForImage();
    uint8_t* at = GameDataReader_Patch(&reader, 8, 4);
    ASSERT_EQ(at, image.data() + 8);
    GameData_StoreI32(at, -2);
    EXPECT_EQ(GameDataReader_I32At(&reader, 8), -2);
    // The value is stored in the image itself, low byte first: -2 is FE FF FF FF.
    EXPECT_EQ(image[8], 0xFE);
    // Bytes 13 to 16 are wanted, but the last one in the image is 15.
    EXPECT_EQ(GameDataReader_Patch(&reader, 13, 4), nullptr);
    EXPECT_TRUE(reader.failed);
}

TEST_F(ReaderTest, OwnFailureMessagePrintsOnlyOnce)
{
    std::vector<uint8_t> image(16, 0);
    Use(image);
    GameDataReader reader = GameDataReader_ForChunk({"SPRT", 8, 8});
    GameDataReader_Fail(&reader, "frame count too large");
    // Offset 100 is far outside the 8-byte chunk, yet this adds no message because the reader has
    // already failed.
    GameDataReader_U32(&reader, 100);
    GameDataReader_Fail(&reader, "again");
    EXPECT_EQ(capture.console.text, "bad game data: SPRT frame count too large\n");
}

TEST_F(ReaderTest, AReaderWithoutAnImageFailsEveryRead)
{
    // Use is not called, so the global image is empty and even an offset inside the chunk's stated
    // range has nothing behind it.
    GameDataReader reader = GameDataReader_ForChunk({"TEST", 8, 8});
    EXPECT_EQ(GameDataReader_U32(&reader, 0), 0u);
    EXPECT_TRUE(reader.failed);
}

TEST_F(ReaderTest, IsInImageCoversBaseToEnd)
{
    std::vector<uint8_t> image(16, 0);
    EXPECT_FALSE(GameData_IsInImage(image.data()));
    Use(image);
    EXPECT_TRUE(GameData_IsInImage(image.data()));
    // The address just past the last byte still counts as inside, so a true result does not mean
    // that the byte there can be read.
    EXPECT_TRUE(GameData_IsInImage(image.data() + 16));
    EXPECT_FALSE(GameData_IsInImage(image.data() + 17));
    int elsewhere = 0;
    EXPECT_FALSE(GameData_IsInImage(&elsewhere));
}

// ---- The container check -------------------------------------------------------------

struct ContainerCase
{
    const char* name;
    std::vector<uint8_t> image;
    bool ok;
    // The whole console text expected, compared exactly, so an accepted image must print nothing.
    const char* message;
};

TEST(GameDataContainerTest, SizeMustMatchTheFormLength)
{
    // The FORM length is 12: four bytes of tag, four of length and four of data. With the
    // eight-byte head the image is 20 bytes.
    std::vector<uint8_t> good = Container({{"STAT", {1, 2, 3, 4}}});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeLength = good;
    // 4294967295 + 8 does not fit in 32 bits, so the needed size in the message shows that the sum
    // is made in a wider type.
    hugeLength[4] = hugeLength[5] = hugeLength[6] = hugeLength[7] = 0xFF;
    const ContainerCase cases[] = {
        {"exact", good, true, ""},
        {"one byte more", longer, false, "Game data game.unx is 21 bytes but its FORM length 12 needs 20\n"},
        {"one byte less", shorter, false, "Game data game.unx is 19 bytes but its FORM length 12 needs 20\n"},
        {"length near 4 GiB", hugeLength, false,
         "Game data game.unx is 20 bytes but its FORM length 4294967295 needs 4294967303\n"},
        {"only the head",
         {'F', 'O', 'R', 'M', 0, 0, 0, 0},
         false,
         "Game data game.unx is 8 bytes, too short for its FORM container\n"},
        {"empty", {}, false, "Game data game.unx is 0 bytes, too short for its FORM container\n"},
    };
    for (const ContainerCase& c : cases)
    {
        // A new capture for each case keeps the messages of earlier cases out of the comparison.
        ConsoleCapture capture;
        // An empty vector may return a null data pointer. A non-null one is passed instead, so
        // this case tests the size, and null gets its own check after the loop.
        const uint8_t* data = c.image.empty() ? reinterpret_cast<const uint8_t*>("") : c.image.data();
        EXPECT_EQ(GameData_CheckContainer(data, uint32_t(c.image.size()), "game.unx"), c.ok) << c.name;
        EXPECT_EQ(capture.console.text, c.message) << c.name;
    }
    ConsoleCapture capture;
    EXPECT_FALSE(GameData_CheckContainer(nullptr, 0, "game.unx"));
}

// ---- The chunk walk -------------------------------------------------------------------

struct Visit
{
    std::vector<std::string> tags;
    std::vector<uint32_t> offsets;
    std::string refuse; // the visitor answers false for this tag
};

bool Record(const GameDataChunk& chunk, void* context)
{
    auto* visit = static_cast<Visit*>(context);
    // The visit is noted before the answer is given, so a refused chunk still shows up in tags.
    visit->tags.push_back(chunk.tag);
    visit->offsets.push_back(chunk.dataOffset);
    return visit->refuse != chunk.tag;
}

TEST(GameDataWalkTest, VisitsChunksInOrderSkippingEmptyOnes)
{
    const std::vector<uint8_t> image = Container({{"GEN8", {1, 2, 3, 4}}, {"STAT", {}}, {"OPTN", {5, 6, 7, 8}}});
    Visit visit;
    EXPECT_TRUE(GameData_WalkChunks(image.data(), uint32_t(image.size()), Record, &visit));
    EXPECT_EQ(visit.tags, (std::vector<std::string>{"GEN8", "OPTN"}));
    // GEN8 has its head at 8 and its data at 16 to 19. The empty STAT is only a head, at 20 to 27,
    // so OPTN's head is at 28 and its data at 36.
    EXPECT_EQ(visit.offsets, (std::vector<uint32_t>{16, 36}));
}

TEST(GameDataWalkTest, AFalseVisitIsRememberedButTheWalkGoesOn)
{
    const std::vector<uint8_t> image = Container({{"AAAA", {1, 2, 3, 4}}, {"BBBB", {5, 6, 7, 8}}});
    Visit visit;
    visit.refuse = "AAAA";
    // The result is false although the last visit succeeded, so one refusal decides the outcome
    // without hiding later chunks from the visitor.
    EXPECT_FALSE(GameData_WalkChunks(image.data(), uint32_t(image.size()), Record, &visit));
    EXPECT_EQ(visit.tags, (std::vector<std::string>{"AAAA", "BBBB"}));
}

TEST(GameDataWalkTest, AChunkRunningPastTheEndStopsTheWalk)
{
    std::vector<uint8_t> image = Container({{"AAAA", {1, 2, 3, 4}}, {"BBBB", {5, 6, 7, 8}}});
    // Byte 24 is the low byte of BBBB's length field. Its data starts at 28, so nine bytes would
    // run past the image end at 32. The message names the offset of the length field.
    image[24] = 9; // BBBB claims 9 bytes, 8 remain
    Visit visit;
    ConsoleCapture capture;
    EXPECT_FALSE(GameData_WalkChunks(image.data(), uint32_t(image.size()), Record, &visit));
    EXPECT_EQ(visit.tags, (std::vector<std::string>{"AAAA"}));
    EXPECT_EQ(capture.console.text, "bad game data: BBBB at offset 24\n");

    std::vector<uint8_t> cutHead = Container({{"AAAA", {1, 2, 3, 4}}});
    // Three bytes cannot hold a chunk's eight-byte head. The FORM length is left unchanged, so the
    // false result depends on the walk going by the size it is given.
    cutHead.insert(cutHead.end(), {'B', 'B', 'B'});
    Visit second;
    EXPECT_FALSE(GameData_WalkChunks(cutHead.data(), uint32_t(cutHead.size()), Record, &second));
    EXPECT_EQ(second.tags, (std::vector<std::string>{"AAAA"}));
}

TEST(GameDataWalkTest, ALengthNearFourGigabytesDoesNotWrap)
{
    std::vector<uint8_t> image = Container({{"AAAA", {1, 2, 3, 4}}});
    // Sets AAAA's length to 0xFFFFFFFF. Added to the data offset 16 in 32 bits it would give 15,
    // which looks as if it lies inside the 20-byte image.
    image[12] = image[13] = image[14] = image[15] = 0xFF;
    Visit visit;
    ConsoleCapture capture;
    EXPECT_FALSE(GameData_WalkChunks(image.data(), uint32_t(image.size()), Record, &visit));
    EXPECT_TRUE(visit.tags.empty());
}

} // namespace
