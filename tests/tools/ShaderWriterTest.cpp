// SHDR as the writer lays it out, and the descriptions it refuses.
#include "tools/gamedata/GameDataWriter.h"

#include "WriterTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Builds SHDR chunks through the writer and reads the words back at hand-computed offsets, so a
// change of layout shows up as a wrong word. Content starts with a slot count and one offset per
// slot, and those offsets, like the ones inside an entry, count from the start of the image. The
// last test gives the writer descriptions it has to refuse and reads the collected complaints from
// the thrown error.
TEST(ShaderWriter, EntriesHoldTextsAttributesAndTheExtensionBlock)
{
    GameDataShader shader;
    shader.name = "sh_a";
    shader.type = 2;
    shader.sources[2] = "vertex";
    shader.sources[3] = "fragment";
    shader.attributes = {std::string("in_Position"), std::nullopt};
    shader.extension = true;
    shader.blobs[1] = {7, 8, 9};
    shader.blobs[5] = {1};
    CGameDataWriter writer;
    writer.SetShaders({std::nullopt, shader});
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t data = writer.ChunkOffset("SHDR") + 8;
    EXPECT_EQ(ImageU32(image, data), 2u);
    EXPECT_EQ(ImageU32(image, data + 4), 0u) << "an empty slot is offset 0";
    // Slot 1 is the second offset after the count: data + 4 + 1 * 4.
    const uint32_t entry = ImageU32(image, data + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, entry)), "sh_a");
    // The extension flag is bit 31 of the type word, so type 2 is stored as 0x80000002.
    EXPECT_EQ(ImageU32(image, entry + 4), 0x80000002u);
    EXPECT_EQ(ImageU32(image, entry + 8), 0u);
    EXPECT_EQ(ImageText(image, ImageU32(image, entry + 16)), "vertex");
    EXPECT_EQ(ImageText(image, ImageU32(image, entry + 20)), "fragment");
    EXPECT_EQ(ImageU32(image, entry + 40), 2u);
    EXPECT_EQ(ImageText(image, ImageU32(image, entry + 44)), "in_Position");
    EXPECT_EQ(ImageU32(image, entry + 48), 0u);

    // The block follows the attribute offsets directly: the count at 40, then two offsets at 44
    // and 48, giving 52. With another number of attributes it would start elsewhere.
    const uint32_t block = entry + 52;
    EXPECT_EQ(ImageI32(image, block), 2);
    EXPECT_EQ(ImageU32(image, block + 4), 0u) << "empty blob 1";
    EXPECT_EQ(ImageU32(image, block + 8), 0u);
    const uint32_t blob2 = ImageU32(image, block + 12);
    EXPECT_EQ(ImageU32(image, block + 16), 3u);
    EXPECT_EQ(image.at(blob2), 7);
    EXPECT_EQ(image.at(blob2 + 2), 9);
    EXPECT_EQ(ImageU32(image, block + 36), 0u);
    // Blob slots are 8 bytes apart after the version word, so blobs[5] sits at 4 + 5 * 8 = 44.
    EXPECT_EQ(image.at(ImageU32(image, block + 44)), 1);
}

TEST(ShaderWriter, AVersionOneBlockEndsAfterTheSizedBlobs)
{
    GameDataShader a;
    a.extension = true;
    a.extensionVersion = 1;
    GameDataShader b;
    b.name = "next";
    CGameDataWriter writer;
    writer.SetShaders({a, b});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("SHDR") + 8;
    // The gap between neighbouring entries gives the first one's size: 40 fixed bytes and an
    // attribute count of 0 make 44, then a version word and four 8-byte blob slots make 36.
    EXPECT_EQ(ImageU32(image, data + 8) - ImageU32(image, data + 4), 44u + 36u);
}

TEST(ShaderWriter, DescriptionsTheLayoutCannotHoldFailTheBuild)
{
    GameDataShader bit31;
    // Bit 31 belongs to the extension flag, so a type that already uses it could not be told from
    // a flagged one.
    bit31.type = 0x80000001u;
    GameDataShader blobWithoutBlock;
    blobWithoutBlock.blobs[0] = {1};
    GameDataShader sixthInVersionOne;
    sixthInVersionOne.extension = true;
    sixthInVersionOne.extensionVersion = 1;
    // Messages count blobs from 1, so index 5 is blob 6.
    sixthInVersionOne.blobs[5] = {1};
    GameDataShader blobInVersionZero;
    blobInVersionZero.extension = true;
    blobInVersionZero.extensionVersion = 0;
    blobInVersionZero.blobs[2] = {1};
    CGameDataWriter writer;
    // One faulty entry for each rule, in a single build: all four must be reported together, so
    // the writer may not stop at the first.
    writer.SetShaders({bit31, blobWithoutBlock, sixthInVersionOne, blobInVersionZero});
    try
    {
        writer.Build();
        FAIL() << "the build should fail";
    }
    catch (const GameDataWriterError& error)
    {
        const std::string message = error.what();
        EXPECT_NE(message.find("SHDR entry 0: the type"), std::string::npos) << message;
        EXPECT_NE(message.find("SHDR entry 1: blobs are written only with the extension block"), std::string::npos);
        EXPECT_NE(message.find("SHDR entry 2: blobs 5 and 6 need extension version 2 or more"), std::string::npos);
        EXPECT_NE(message.find("SHDR entry 3: blobs need extension version 1 or more"), std::string::npos);
    }
}

} // namespace
