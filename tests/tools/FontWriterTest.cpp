// The writer's FONT chunk: record and glyph layout in both record forms, and
// the descriptions it refuses.
#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataFontEncode.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

namespace
{

// Writes fonts through a small writer setup and checks the record at fixed offsets. SampleFont()
// gives a font that is valid in the current format, and Build() adds the texture page and the
// entry "page" that its atlas name refers to, then returns the image with the offsets the tests
// need. Tests for the short record first change the fields that form cannot hold. The refusal test
// makes one change per case and looks for the matching message.
GameDataFont SampleFont()
{
    GameDataFont font;
    font.name = std::string("fnt_ui");
    font.family = std::string("Serif");
    font.size = 10.5f;
    font.bold = false;
    font.italic = true;
    font.first = 0x20;
    font.charset = 3;
    font.antialias = 0;
    font.last = 0x7E;
    font.atlas = "page";
    font.xScale = 0.5f;
    font.yScale = 0.25f;
    font.ascenderOffset = -2;
    font.ascender = 11;
    GameDataFontGlyph a;
    a.code = 'a';
    a.x = 1;
    a.y = 2;
    a.width = 3;
    a.height = 4;
    a.shift = 5;
    a.offset = -6;
    GameDataFontGlyph b = a;
    b.code = 0xFF10;
    b.kerning = {{'a', -7}, {0xFF00, 8}};
    font.glyphs = {a, b};
    return font;
}

// Keeps the image with the offsets taken from the writer, since the writer itself is gone once
// Build() returns.
struct Built
{
    std::vector<uint8_t> image;
    uint32_t data = 0;  // FONT's data
    uint32_t entry = 0; // the atlas entry
};

// Callers name the format to get the short record; without it the newest format is written. The
// entry "page" is added even for fonts that do not use it.
Built Build(const GameDataFonts& fonts, uint8_t format = kGameDataWriterFormatVersion)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.formatVersion = format;
    writer.SetHeader(header);
    writer.AddTexturePage({});
    GameDataTexturePageEntry entry;
    entry.name = "page";
    writer.AddTexturePageEntry(entry);
    writer.SetFonts(fonts);
    Built built;
    built.image = writer.Build();
    // ChunkOffset() points at the chunk's tag; tag and length take 8 bytes.
    built.data = writer.ChunkOffset("FONT") + 8;
    built.entry = writer.TexturePageEntryOffset("page");
    return built;
}

TEST(FontWriterTest, RecordsAndGlyphsFollowTheCurrentLayout)
{
    const Built b = Build({std::nullopt, SampleFont()});
    const std::vector<uint8_t>& im = b.image;
    ASSERT_EQ(ImageU32(im, b.data), 2u);
    EXPECT_EQ(ImageU32(im, b.data + 4), 0u) << "an empty slot";
    const uint32_t r = ImageU32(im, b.data + 8);
    EXPECT_EQ(ImageText(im, ImageU32(im, r + 0)), "fnt_ui");
    EXPECT_EQ(ImageText(im, ImageU32(im, r + 4)), "Serif");
    EXPECT_FLOAT_EQ(ImageF32(im, r + 8), 10.5f);
    EXPECT_EQ(ImageI32(im, r + 12), 0);
    EXPECT_EQ(ImageI32(im, r + 16), 1);
    // Three values share the word: 0x20 in the low half, charset 3 in the third byte and the
    // antialias level plus one in the top byte. Level 0 is thus stored as 1, which keeps it apart
    // from a level that is not given.
    EXPECT_EQ(ImageU32(im, r + 20), 0x01030020u) << "first, charset, antialias + 1";
    EXPECT_EQ(ImageI32(im, r + 24), 0x7E);
    EXPECT_EQ(ImageU32(im, r + 28), b.entry);
    EXPECT_FLOAT_EQ(ImageF32(im, r + 32), 0.5f);
    EXPECT_FLOAT_EQ(ImageF32(im, r + 36), 0.25f);
    EXPECT_EQ(ImageI32(im, r + 40), -2);
    EXPECT_EQ(ImageI32(im, r + 44), 11);
    ASSERT_EQ(ImageI32(im, r + 48), 2);
    const uint32_t g0 = ImageU32(im, r + 52);
    const uint32_t g1 = ImageU32(im, r + 56);
    EXPECT_EQ(g0 % 4, 0u);
    EXPECT_EQ(g1, g0 + kGameDataFontGlyphHead) << "a glyph without pairs is 16 bytes";
    // Eight 16-bit fields make up the glyph head. The last is the number of kerning pairs, 0 for
    // this glyph.
    const int16_t expected[8] = {'a', 1, 2, 3, 4, 5, -6, 0};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ImageI16(im, g0 + 2 * i), expected[i]) << "field " << i;
    // 0xFF10 is negative when read as a signed 16-bit value, so it is cast back before the
    // comparison.
    EXPECT_EQ(uint16_t(ImageI16(im, g1)), 0xFF10);
    EXPECT_EQ(ImageI16(im, g1 + 14), 2);
    // Pairs follow the head at 4 bytes each, the other glyph's code first and then the signed
    // amount.
    EXPECT_EQ(ImageI16(im, g1 + 16), 'a');
    EXPECT_EQ(ImageI16(im, g1 + 18), -7);
    EXPECT_EQ(uint16_t(ImageI16(im, g1 + 20)), 0xFF00);
    EXPECT_EQ(ImageI16(im, g1 + 22), 8);
}

TEST(FontWriterTest, OlderFormatsWriteTheShortRecord)
{
    GameDataFont font = SampleFont();
    // The short record stores the size as an integer and has no ascender fields, so the sample's
    // 10.5, -2 and 11 would make the build fail.
    font.size = 9.0f;
    font.ascenderOffset = 0;
    font.ascender = 0;
    font.antialias.reset();
    font.atlas = "";
    const Built b = Build({font}, 16);
    const uint32_t r = ImageU32(b.image, b.data + 4);
    EXPECT_EQ(ImageI32(b.image, r + 8), 9) << "an integer size";
    EXPECT_EQ(ImageU32(b.image, r + 20), 0x00030020u) << "no antialias given";
    EXPECT_EQ(ImageU32(b.image, r + 28), 0u) << "no atlas";
    EXPECT_FLOAT_EQ(ImageF32(b.image, r + 36), 0.25f);
    // Without the two ascender words the glyph count moves from 48 to 40, and the two glyph
    // offsets after it fill the 8 bytes added below.
    EXPECT_EQ(ImageI32(b.image, r + 40), 2) << "the glyph count";
    EXPECT_EQ(ImageU32(b.image, r + 44), r + kGameDataFontLegacyRecordHead + 8) << "glyphs follow the offsets";
}

TEST(FontWriterTest, DescriptionsTheRunnerCannotReadFailTheBuild)
{
    struct Case
    {
        const char* what;
        void (*change)(GameDataFont&);
        uint8_t format;
        const char* message;
    };
    // Equal codes count as out of order, so a repeated glyph gets the same message as swapped
    // ones. Level 255 cannot be stored, because plus one it no longer fits its byte.
    const Case cases[] = {
        {"glyphs out of order", [](GameDataFont& f) { std::swap(f.glyphs[0], f.glyphs[1]); }, 17,
         "glyph codes must ascend"},
        {"a repeated glyph", [](GameDataFont& f) { f.glyphs[1].code = f.glyphs[0].code; }, 17,
         "glyph codes must ascend"},
        {"pairs out of order", [](GameDataFont& f) { std::swap(f.glyphs[1].kerning[0], f.glyphs[1].kerning[1]); }, 17,
         "kerning codes"},
        {"antialias 255", [](GameDataFont& f) { f.antialias = 255; }, 17, "antialias level 255"},
        {"ascender in the short record", [](GameDataFont& f) { f.ascender = 1; }, 16, "ascender fields"},
        {"fractional size in the short record", [](GameDataFont&) {}, 16, "integer size"},
        {"an unknown atlas", [](GameDataFont& f) { f.atlas = "nowhere"; }, 17, "nowhere"},
    };
    for (const Case& c : cases)
    {
        GameDataFont font = SampleFont();
        // The sample breaks more than one rule of the short record. The others are cleared so that
        // the wanted mistake is reported; the fractional case keeps its 10.5.
        if (c.format <= kGameDataFontLegacyFormat && std::string(c.what).find("fractional") == std::string::npos)
        {
            font.size = 10.0f;
            font.ascenderOffset = 0;
        }
        if (c.format <= kGameDataFontLegacyFormat)
            font.ascender = 0;
        // Runs after the clearing, or the ascender of 1 set by its case would be wiped out again.
        c.change(font);
        try
        {
            Build({font}, c.format);
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": the build succeeded";
        }
        catch (const GameDataWriterError& error)
        {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find("fnt_ui"), std::string::npos) << c.what << ": " << text;
        }
    }
}

} // namespace
