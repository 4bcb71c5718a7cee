// SPRT from the writer: the record layout of both forms and the mistakes
// that fail the build. (Loading what it writes is covered by the sprite
// loader's tests.)
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include "tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

// Builds sprites through the writer, reads their records back word by word, and checks the error
// text for descriptions that must be refused. This helper supplies what a frame needs before a
// sprite can name it: a texture page holding one PNG pixel, and an entry called "frame" that
// sprites refer to by name. Offsets are asked for after Build, and a frame in a record is the
// image offset of its page entry. Skeleton bodies are also encoded directly, without a writer, and
// compared byte for byte.
CGameDataWriter WriterWithEntry()
{
    CGameDataWriter writer;
    const uint32_t pixel = 0xFFFFFFFFu;
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(&pixel, 1, 1, &png));
    writer.AddTexturePage({0, 0, png});
    GameDataTexturePageEntry entry;
    entry.name = "frame";
    writer.AddTexturePageEntry(entry);
    return writer;
}

TEST(SpriteWriter, TheShortRecordFollowsTheLayout)
{
    CGameDataWriter writer = WriterWithEntry();
    GameDataSprite sprite;
    sprite.name = "spr";
    sprite.width = 9;
    sprite.height = 2;
    sprite.bboxLeft = 1;
    sprite.bboxRight = 2;
    sprite.bboxBottom = 3;
    sprite.bboxTop = 4;
    sprite.collisionKind = 1;
    sprite.xOrigin = 5;
    sprite.yOrigin = 6;
    // An empty name stands for a frame without a texture page entry. It still counts as a frame,
    // but is written as offset 0.
    sprite.frames = {"frame", ""};
    sprite.masks = {{1, 2, 3, 4}}; // (9 + 7) / 8 = 2 bytes x 2 rows
    writer.SetSprites({std::nullopt, sprite});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("SPRT") + 8;
    EXPECT_EQ(ImageU32(image, data), 2u);
    EXPECT_EQ(ImageU32(image, data + 4), 0u);
    const uint32_t record = ImageU32(image, data + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, record)), "spr");
    // The words after the name, from record + 4 to record + 56: the size, the box as left, right,
    // bottom, top, then five words that include collisionKind, the origin and last the frame
    // count. The test leaves the rest at their defaults, so changing a default breaks this list.
    const int32_t words[] = {9, 2, 1, 2, 3, 4, 1, 0, 1, 0, 1, 5, 6, 2};
    for (uint32_t i = 0; i < 14; i++)
        EXPECT_EQ(ImageI32(image, record + 4 + 4 * i), words[i]) << "word " << i + 1;
    EXPECT_EQ(ImageU32(image, record + 60), writer.TexturePageEntryOffset("frame"));
    EXPECT_EQ(ImageU32(image, record + 64), 0u);
    EXPECT_EQ(ImageU32(image, record + 68), 1u);
    // The four mask bytes 1, 2, 3, 4 read as one little-endian word. They directly follow the mask
    // count.
    EXPECT_EQ(ImageU32(image, record + 72), 0x04030201u);
}

TEST(SpriteWriter, TheExtendedRecordCarriesItsBlocks)
{
    CGameDataWriter writer = WriterWithEntry();
    GameDataSprite sprite;
    sprite.extended = true;
    sprite.recordVersion = 3;
    sprite.playbackSpeed = 15.0f;
    sprite.frames = {"frame"};
    sprite.sequence = GameDataSequence{};
    sprite.sequence->name = "seq";
    sprite.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 5, 6, 7, 8, 9};
    writer.SetSprites({sprite});
    const std::vector<uint8_t> image = writer.Build();
    // The first slot is at 12: 8 for the chunk head and 4 for the count.
    const uint32_t record = ImageU32(image, writer.ChunkOffset("SPRT") + 12);
    // Where the short record has its frame count, the extended one has -1. No real count is
    // negative, so this word tells the two forms apart.
    EXPECT_EQ(ImageI32(image, record + 56), -1);
    EXPECT_EQ(ImageI32(image, record + 60), 3);
    EXPECT_EQ(ImageF32(image, record + 68), 15.0f);
    // The sequence and nine-slice blocks lie outside the fixed words and are reached through these
    // two offsets, so the frame count at 84 stays in place whatever their size.
    const uint32_t sequence = ImageU32(image, record + 76);
    const uint32_t nine = ImageU32(image, record + 80);
    EXPECT_EQ(ImageU32(image, record + 84), 1u) << "the body's frame count";
    EXPECT_EQ(ImageText(image, ImageU32(image, sequence + 4)), "seq");
    EXPECT_EQ(ImageI32(image, nine), 1);
    // The tenth and last value, at 9 * 4 = 36.
    EXPECT_EQ(ImageI32(image, nine + 36), 9);
}

TEST(SpriteWriter, MistakesFailTheBuild)
{
    CGameDataWriter writer = WriterWithEntry();
    GameDataSprite badMask;
    badMask.name = "bad";
    // Two bytes cannot cover a mask of the default sprite size, for which the writer expects 32.
    badMask.masks = {{1, 2}};
    GameDataSprite badBlocks;
    // All zeros still count as settings being present, and this sprite is not marked extended.
    badBlocks.nineSlice = std::array<int32_t, 10>{};
    GameDataSprite missing;
    missing.frames = {"nowhere"};
    // Each sprite has its own fault, and the checks below want all three in one error, so the
    // build must go on past a bad record.
    writer.SetSprites({badMask, badBlocks, missing});
    try
    {
        writer.Build();
        FAIL() << "the build succeeded";
    }
    catch (const GameDataWriterError& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("SPRT record 0: mask 0 holds 2 bytes, not 32"), std::string::npos) << text;
        EXPECT_NE(text.find("SPRT record 1: nine-slice settings need"), std::string::npos) << text;
        EXPECT_NE(text.find("nowhere"), std::string::npos) << text;
    }
}

// Skeleton bodies: the one-page layout of versions 0 and 1, the page records
// of versions 2 and 3, and the mistakes that fail the build.
TEST(SpriteWriter, SkeletonBodiesFollowTheirVersionsLayout)
{
    GameDataSkeletonBody body;
    body.skeletonText = "{}";
    body.atlasText = "abc";
    body.pages = {{7, 9, {1, 2, 3, 4, 5}}, {2, 3, {6}}};
    std::vector<std::string> errors;
    body.version = 3;
    const std::vector<uint8_t> pages = GameDataEncode_SkeletonBody(body, "test", errors);
    // Five words come first: the version, a zero, the lengths 2 and 3 of the two texts, and the
    // page count. The texts follow without terminators or padding, so the first page starts at
    // byte 25, off any word boundary. Each page is its two numbers, its byte count and its bytes.
    const std::vector<uint8_t> expectPages = {3, 0,   0,   0,   0,   0,   0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0,
                                              0, '{', '}', 'a', 'b', 'c', 7, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 1,
                                              2, 3,   4,   5,   2,   0,   0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 6};
    EXPECT_EQ(pages, expectPages);

    body.version = 1;
    // Versions 0 and 1 hold exactly one page, so the second has to go before encoding.
    body.pages.resize(1);
    const std::vector<uint8_t> onePage = GameDataEncode_SkeletonBody(body, "test", errors);
    // With a single page there is no page count: the fifth word is the page's byte count, 5, and
    // its numbers 7 and 9 come before the texts instead of after them. The page's bytes end the
    // body.
    const std::vector<uint8_t> expectOne = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0,   0,   0,   3,   0,   0, 0, 5, 0, 0,
                                            0, 7, 0, 0, 0, 9, 0, 0, 0, '{', '}', 'a', 'b', 'c', 1, 2, 3, 4, 5};
    EXPECT_EQ(onePage, expectOne);
    EXPECT_TRUE(errors.empty());

    const struct
    {
        uint32_t version;
        size_t pages;
        const char* error;
    } mistakes[] = {
        {0, 0, "exactly one page"},
        {1, 2, "exactly one page"},
        {4, 1, "version must be 0 to 3"},
    };
    for (const auto& mistake : mistakes)
    {
        body.version = mistake.version;
        body.pages.assign(mistake.pages, GameDataSkeletonPage{1, 1, {0}});
        // The encoder adds to the caller's list, so without this the count of one below would fail
        // from the second case on.
        errors.clear();
        GameDataEncode_SkeletonBody(body, "ctx", errors);
        // This has to stop the test on failure, because the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u) << mistake.version;
        EXPECT_NE(errors[0].find(mistake.error), std::string::npos) << errors[0];
    }
}

TEST(SpriteWriter, ASkeletonBodyNeedsTheSkeletonType)
{
    CGameDataWriter writer;
    GameDataSprite sprite;
    sprite.name = "skel";
    sprite.extended = true;
    // The skeleton is present but the type is 1 instead of 2, which is the mismatch under test.
    sprite.type = 1;
    sprite.skeleton = GameDataSkeletonBody{3, "{}", "", {}};
    GameDataHeader header;
    header.majorVersion = 2;
    writer.SetHeader(header);
    writer.SetSprites({sprite});
    try
    {
        writer.Build();
        FAIL() << "the build succeeded";
    }
    catch (const GameDataWriterError& error)
    {
        // Only this message is looked for, so other complaints in the same error would not fail
        // the test.
        EXPECT_NE(std::string(error.what()).find("a skeleton body needs sprite type 2"), std::string::npos)
            << error.what();
    }
}

} // namespace
