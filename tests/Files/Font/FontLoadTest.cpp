// The font table and the FONT chunk: loading from images the writer builds
// (both record layouts), malformed records, glyph lookup with its fallback,
// kerning lookup and text measuring; the built-in fonts made from a glyph
// rectangle table or from a font description.
#include "Files/Font/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

constexpr uint16_t kA = 'A';
constexpr uint16_t kB = 'B';
constexpr uint16_t kV = 'V';
constexpr uint16_t kWide = 0xFF21; // above 0x7FFF: codes compare unsigned

// Widens each byte to a 32-bit code and appends the zero that CodeText_Length and the measuring
// calls stop at, so "" becomes {0}. Going through unsigned char keeps a byte of 0x80 or more from
// being sign-extended to a huge code. Callers may pass Codes("AB").data() straight into a call,
// because the temporary vector lives until that full expression ends; keep the vector in a
// variable when the pointer is needed longer.
std::vector<uint32_t> Codes(const char* text)
{
    std::vector<uint32_t> codes;
    for (const char* c = text; *c != 0; ++c)
        codes.push_back(static_cast<unsigned char>(*c));
    codes.push_back(0);
    return codes;
}

// Derives x from the code so that a misread glyph shows up: 'V' is 86, 86 % 16 = 6, so x is 60.
// The x values are not unique: kA and kWide both end in hex digit 1 and get 10. Shift and height
// are parameters because the expected widths and line heights are computed from them.
GameDataFontGlyph Glyph(uint16_t code, int16_t shift, int16_t height, std::vector<GameDataFontKerning> kerning = {})
{
    GameDataFontGlyph glyph;
    glyph.code = code;
    glyph.x = static_cast<int16_t>(code % 16 * 10);
    glyph.y = 2;
    glyph.width = 5;
    glyph.height = height;
    glyph.shift = shift;
    glyph.offset = 1;
    glyph.kerning = std::move(kerning);
    return glyph;
}

// "fnt_main": A, B (kerned after A by -2), V (after A by -3, after B by +1),
// the fallback glyph and a glyph above 0x7FFF.
GameDataFont MainFont()
{
    GameDataFont font;
    font.name = std::string("fnt_main");
    font.family = std::string("Sans");
    // Negative so that the load has to take the absolute value; the field test expects 14.
    font.size = -14.0f;
    font.bold = true;
    font.italic = false;
    font.first = 30;
    font.charset = 1;
    font.antialias = 2;
    font.last = 0x2600;
    // Has to equal the name of the texture page entry that Load writes, since the field test
    // expects m_pAtlasEntry to point at that entry.
    font.atlas = "atlas";
    font.xScale = 1.5f;
    font.yScale = 2.0f;
    font.ascenderOffset = 3;
    font.ascender = 9;
    // Each pair names the preceding code and the amount. V also carries a pair for kWide, which
    // checks the pair search with a code above 0x7FFF. The glyph heights 8, 8, 10, 6 and 7 make 10
    // the expected font height.
    font.glyphs = {Glyph(kA, 7, 8), Glyph(kB, 7, 8, {{kA, -2}}), Glyph(kV, 6, 10, {{kA, -3}, {kB, 1}, {kWide, 4}}),
                   Glyph(kFontFallbackCode, 4, 6), Glyph(kWide, 9, 7)};
    return font;
}

// "fnt_plain": A and B only, no fallback glyph, no atlas.
GameDataFont PlainFont()
{
    // Charset and antialias stay at the writer's defaults here; the load test expects both to end
    // up as 0 in the font.
    GameDataFont font;
    font.name = std::string("fnt_plain");
    font.family = std::string("Mono");
    font.size = 12.0f;
    font.glyphs = {Glyph(kA, 7, 8), Glyph(kB, 7, 8)};
    return font;
}

// Builds a game data image in memory and loads fonts from it. Loaded fonts keep pointers into
// m_image for their glyph records and atlas entry, so the image has to stay put while they are in
// use. A second Load replaces the image; fetch fonts again with Font_Get afterwards instead of
// keeping older pointers.
class FontLoadTest : public ::testing::Test
{
  protected:
    // Runs after each test, passed or failed. The services are cleared before Font_Reset because a
    // reset calls initLibrary, and a hook installed by a test should be gone by then. The image
    // pointer is cleared last, after the fonts and the entry table that can refer into the image.
    void TearDown() override
    {
        Font_SetRuntimeServices(nullptr);
        Font_Reset();
        TPE_ResetTable();
        g_GameDataImage = {nullptr, 0};
    }

    // Writes the header and the fonts; loads the header, then FONT.
    bool Load(const GameDataFonts& fonts, uint8_t format = kGameDataWriterFormatVersion)
    {
        CGameDataWriter writer;
        GameDataHeader header;
        header.formatVersion = format;
        writer.SetHeader(header);
        writer.AddTexturePage({});
        GameDataTexturePageEntry entry;
        entry.name = "atlas";
        entry.x = 4;
        entry.y = 8;
        entry.width = 160;
        entry.height = 20;
        writer.AddTexturePageEntry(entry);
        writer.SetFonts(fonts);
        m_image = writer.Build();
        m_fontChunk = writer.ChunkOffset("FONT");
        m_entryOffset = writer.TexturePageEntryOffset("atlas");
        // Set before either loader runs: file offsets are resolved against this image, and
        // GameData_IsInImage is asked about it later. It borrows m_image's storage and owns
        // nothing.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // The header is loaded before FONT because it carries the format version, which is what
        // distinguishes the two record layouts. EXPECT is used since an ASSERT returns without a
        // value and would not compile in a function that returns bool.
        EXPECT_TRUE(GameHeader_LoadGen8(TestGameData_ChunkAt(m_image, writer.ChunkOffset("GEN8"))));
        // Starts from an empty table, so a test that calls Load twice finds its font at handle 0
        // both times.
        Font_Reset();
        return Font_LoadAll(TestGameData_ChunkAt(m_image, m_fontChunk));
    }

    // Copies the bytes instead of casting the pointer, so the offset need not be aligned. The
    // caller has to keep at + 4 within the image; nothing checks it here.
    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        std::memcpy(&value, m_image.data() + at, 4);
        return value;
    }
    // Takes the image as a parameter so that corruptions go into a copy and m_image stays intact.
    // It overwrites four bytes, which can cover two neighbouring 16-bit fields.
    void PutWord(std::vector<uint8_t>& image, uint32_t at, uint32_t value)
    {
        std::memcpy(image.data() + at, &value, 4);
    }
    // File offset of the n-th record offset word of the chunk.
    uint32_t RecordSlot(int n) const { return m_fontChunk + kGameDataChunkHead + 4 + 4 * uint32_t(n); }

    // Owns the bytes that g_GameDataImage and the loaded glyph records point into.
    std::vector<uint8_t> m_image;
    uint32_t m_fontChunk = 0;
    // Position of the "atlas" entry in the image, used to check that a font points at the entry
    // itself and not at a copy.
    uint32_t m_entryOffset = 0;
};

TEST_F(FontLoadTest, RecordsLoadWithEveryField)
{
    // The empty record in the middle still takes a handle: the plain font gets 2, Font_Count is 3
    // and Font_CountLoaded is 2.
    ASSERT_TRUE(Load({MainFont(), std::nullopt, PlainFont()}));
    EXPECT_EQ(Font_Count(), 3);
    EXPECT_EQ(Font_CountLoaded(), 2);
    CFontVL* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(Font_GetName(0), "fnt_main");
    EXPECT_STREQ(font->GetFontName(), "Sans");
    EXPECT_FALSE(GameData_IsInImage(font->GetFontName())) << "the family name is the font's own copy";
    EXPECT_FLOAT_EQ(font->GetSize(), 14.0f) << "the absolute value of the stored size";
    EXPECT_TRUE(font->GetBold());
    EXPECT_FALSE(font->GetItalic());
    EXPECT_EQ(font->GetFirst(), 30);
    EXPECT_EQ(font->GetLast(), 0x2600);
    EXPECT_EQ(font->m_charset, 1);
    EXPECT_EQ(font->m_antialias, 2);
    EXPECT_FLOAT_EQ(font->m_xScale, 1.5f);
    EXPECT_FLOAT_EQ(font->m_yScale, 2.0f);
    EXPECT_EQ(font->m_ascenderOffset, 3);
    EXPECT_EQ(font->m_ascender, 9);
    EXPECT_EQ(font->m_pAtlasEntry, reinterpret_cast<TexturePageEntry*>(m_image.data() + m_entryOffset));
    EXPECT_EQ(font->m_atlasWidth, 160);
    EXPECT_EQ(font->m_atlasHeight, 20);
    EXPECT_EQ(font->m_spriteIndex, kFontNoSprite);
    EXPECT_EQ(font->m_ownTexture, kFontNoTexture);
    EXPECT_FLOAT_EQ(font->m_quadPadding, 0.0f);
    ASSERT_EQ(font->m_glyphCount, 5);
    EXPECT_EQ(font->m_height, 10) << "the largest glyph height";
    // The height of 10 times the y scale of 2.0.
    EXPECT_EQ(font->GetLineHeight(), 20);
    for (int i = 0; i < font->m_glyphCount; ++i)
        EXPECT_TRUE(GameData_IsInImage(font->m_ppGlyphs[i])) << "glyph records are read in place";
    const FontGlyphInfo* v = font->FindGlyph(kV);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, kV % 16 * 10);
    EXPECT_EQ(v->y, 2);
    EXPECT_EQ(v->width, 5);
    EXPECT_EQ(v->height, 10);
    EXPECT_EQ(v->shift, 6);
    EXPECT_EQ(v->offset, 1);
    ASSERT_EQ(v->kerningCount, 3);

    EXPECT_EQ(Font_Get(1), nullptr) << "an empty record";
    EXPECT_FALSE(Font_IsValid(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    CFontVL* plain = Font_Get(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_pAtlasEntry, nullptr);
    EXPECT_EQ(plain->m_atlasWidth, 0);
    EXPECT_EQ(plain->m_charset, 0) << "a zero charset byte is not taken";
    EXPECT_EQ(plain->m_antialias, 0) << "a zero antialias byte is not taken";
    EXPECT_EQ(Font_Find("fnt_plain"), 2);
    EXPECT_EQ(Font_Find("fnt_main"), 0);
    // Names are matched with regard to case.
    EXPECT_EQ(Font_Find("fnt_Main"), -1);
    // Slot 1 is empty and reports this placeholder as its name, yet a search for the placeholder
    // must not return it.
    EXPECT_EQ(Font_Find("<undefined>"), -1);
}

TEST_F(FontLoadTest, OlderRecordsHaveAnIntegerSizeAndNoAscender)
{
    // Ascender values are zeroed because format 16 records do not hold them, and the size is a
    // whole number because that layout stores an integer.
    GameDataFont font = MainFont();
    font.size = 12.0f;
    font.ascenderOffset = 0;
    font.ascender = 0;
    ASSERT_TRUE(Load({font}, 16));
    ASSERT_NE(Font_Get(0), nullptr);
    EXPECT_FLOAT_EQ(Font_Get(0)->GetSize(), 12.0f);
    EXPECT_EQ(Font_Get(0)->m_ascenderOffset, 0);
    EXPECT_EQ(Font_Get(0)->m_ascender, 0);
    // The fields and glyphs behind the size are checked too: reading them with the other layout
    // would take them from the wrong offsets.
    EXPECT_FLOAT_EQ(Font_Get(0)->m_xScale, 1.5f);
    EXPECT_EQ(Font_Get(0)->m_glyphCount, 5);
    EXPECT_NE(Font_Get(0)->FindGlyph(kWide), nullptr);

    font.size = -12.0f;
    ASSERT_TRUE(Load({font}));
    EXPECT_FLOAT_EQ(Font_Get(0)->GetSize(), 12.0f);
}

// Each corruption fails the load with the reader's message; none reads
// outside the image (the sanitizers watch).
TEST_F(FontLoadTest, MalformedChunksFailTheLoad)
{
    ASSERT_TRUE(Load({MainFont()}));
    const std::vector<uint8_t> good = m_image;
    // Follows the first offset word of the chunk to the record. The fixed distances used below,
    // such as 48 for the glyph count and 52 for the first glyph offset, hold for the default
    // format that this Load writes.
    const uint32_t record = Word(RecordSlot(0));
    const uint32_t firstGlyph = Word(record + 52);
    const uint32_t size = uint32_t(good.size());
    struct Case
    {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Several values start inside the image but leave too few bytes: a record at size - 8 has 8
    // bytes, while its glyph offsets begin at 52. The count 0xFFFFFFF0 tests for wrap-around:
    // times 4 bytes per slot, the low 32 bits are 0xFFFFFFC0, or -64, which a careless end check
    // would accept. In the last case the little-endian word 0xFFFF0007 puts 7 into the 16-bit
    // field at 12 and 0xFFFF, that is -1, into the kerning count at 14.
    const Case cases[] = {
        {"record count past the chunk", m_fontChunk + kGameDataChunkHead, 1000},
        {"record count near 2^32", m_fontChunk + kGameDataChunkHead, 0xFFFFFFF0u},
        {"record offset past the image", RecordSlot(0), size - 8},
        {"family name offset past the image", record + 4, size + 100},
        {"asset name offset past the image", record + 0, size},
        {"atlas entry past the image", record + 28, size - 10},
        {"negative glyph count", record + 48, 0xFFFFFFFFu},
        {"glyph count past the image", record + 48, 0x10000000u},
        {"glyph offset 0", record + 52, 0},
        {"glyph offset past the image", record + 52, size - 4},
        {"kerning pairs past the image", firstGlyph + 14, 0x00007FFFu},
        {"negative kerning count", firstGlyph + 12, 0xFFFF0007u},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so that corruptions do not add up and each failure has a
        // single cause.
        std::vector<uint8_t> image = good;
        PutWord(image, c.at, c.value);
        g_GameDataImage = {image.data(), uint32_t(image.size())};
        CapturingConsole console;
        tagIConsole* old = g_pConsole;
        g_pConsole = &console;
        EXPECT_FALSE(Font_LoadAll(TestGameData_ChunkAt(image, m_fontChunk))) << c.what;
        // Restored before the local console goes out of scope. The checks in this loop are
        // EXPECTs, which do not return, so this line is reached even when one fails.
        g_pConsole = old;
        EXPECT_NE(console.text.find("bad game data"), std::string::npos) << c.what << ": " << console.text;
        // Drops whatever was loaded before the failure while this iteration's image still exists.
        Font_Reset();
    }
    // The global still points at the last iteration's copy, which has been destroyed, so it goes
    // back to the fixture's image.
    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
}

TEST_F(FontLoadTest, UnknownCharactersFallBackToTheStandInGlyph)
{
    ASSERT_TRUE(Load({MainFont(), PlainFont()}));
    CFontVL* main = Font_Get(0);
    CFontVL* plain = Font_Get(1);
    const FontGlyphInfo* standIn = main->FindGlyph(kFontFallbackCode);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(main->FindGlyph('z'), standIn);
    EXPECT_EQ(main->FindGlyph(0xFFFF), standIn);
    // A code above 0x7FFF that the font does have must find its own glyph and not the fallback.
    EXPECT_EQ(main->FindGlyph(kWide)->code, kWide);
    // The fallback glyph's shift of 4, not multiplied by the font's x scale of 1.5.
    EXPECT_EQ(main->GetGlyphAdvance('z'), 4);
    EXPECT_EQ(plain->FindGlyph('z'), nullptr);
    EXPECT_EQ(plain->GetGlyphAdvance('z'), 0);
    EXPECT_EQ(plain->MeasureWidth(Codes("AzB").data(), 0.0f), 14) << "a missing glyph measures 0";
    // With scale 1 nothing is truncated and the sum is plain: 7 for A, 4 for the fallback in place
    // of z, 7 for B, giving 18.
    main->m_xScale = 1.0f;
    EXPECT_EQ(main->MeasureWidth(Codes("AzB").data(), 0.0f), 18);
}

TEST_F(FontLoadTest, KerningPairsAreFoundByThePrecedingCode)
{
    ASSERT_TRUE(Load({MainFont()}));
    const FontGlyphInfo* v = Font_Get(0)->FindGlyph(kV);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->FindKerning(kA), nullptr);
    EXPECT_EQ(v->FindKerning(kA)->amount, -3);
    EXPECT_EQ(v->FindKerning(kB)->amount, 1);
    // The third pair, with a code above 0x7FFF: a signed comparison would order it before the
    // letters.
    ASSERT_NE(v->FindKerning(kWide), nullptr);
    EXPECT_EQ(v->FindKerning(kWide)->amount, 4);
    EXPECT_EQ(v->FindKerning('C'), nullptr);
    EXPECT_EQ(Font_Get(0)->FindGlyph(kA)->FindKerning(kA), nullptr) << "no pairs at all";
}

TEST_F(FontLoadTest, MeasuringTruncatesAfterEveryStepAndIgnoresKerning)
{
    ASSERT_TRUE(Load({MainFont()}));
    CFontVL* font = Font_Get(0); // x scale 1.5
    const std::vector<uint32_t> ab = Codes("AB");
    // 10.5 -> 10, + 0.6 -> 10, + 10.5 -> 20.
    EXPECT_EQ(font->MeasureWidth(ab.data(), 0.6f), 20);
    // The prefix width is a float and is not truncated: 10.5 + 0.6 + 10.5 = 21.6. No spacing
    // follows B, because the text ends there.
    EXPECT_FLOAT_EQ(font->MeasurePrefix(ab.data(), 2, 0.6f), 21.6f);
    // One code of two: 10.5 for A plus 0.6, since B still follows.
    EXPECT_FLOAT_EQ(font->MeasurePrefix(ab.data(), 1, 0.6f), 11.1f) << "spacing when more text follows";
    EXPECT_FLOAT_EQ(font->MeasurePrefix(ab.data(), 9, 0.0f), 21.0f) << "stops at the terminating zero";
    EXPECT_FLOAT_EQ(font->MeasurePrefix(ab.data(), 0, 0.6f), 0.0f);
    EXPECT_FLOAT_EQ(font->MeasurePrefix(nullptr, 3, 0.6f), 0.0f);
    EXPECT_EQ(font->MeasureWidth(nullptr, 1.0f), 0);
    EXPECT_EQ(font->MeasureWidth(Codes("").data(), 1.0f), 0);
    font->m_xScale = 1.0f;
    // 7 + 6 = 13; applying the pair would give 10.
    EXPECT_EQ(font->MeasureWidth(Codes("AV").data(), 0.0f), 13) << "the A-V pair (-3) is not measured";
    EXPECT_EQ(CodeText_Length(Codes("AVB").data()), 3);
    EXPECT_EQ(CodeText_Length(nullptr), 0);
}

TEST_F(FontLoadTest, DeletedFontsLeaveEmptySlots)
{
    ASSERT_TRUE(Load({MainFont(), PlainFont()}));
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    // With two fonts the valid handles are 0 and 1, so -1 and 2 lie just outside either end.
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_EQ(Font_Get(0), nullptr);
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_STREQ(Font_GetName(7), "<undefined>");
    EXPECT_STREQ(Font_GetName(-1), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_main"), -1);
    EXPECT_EQ(Font_Count(), 2) << "handles are not reused";
    EXPECT_EQ(Font_CountLoaded(), 1);
    // Unlike Font_Delete, this removes the slots as well, so the count falls to 0. TearDown still
    // calls Font_Reset afterwards, so a reset has to work after a shutdown.
    Font_Shutdown();
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_EQ(Font_Get(1), nullptr);
}

TEST_F(FontLoadTest, TheAtlasIsSeenThroughItsCheckedHandle)
{
    ASSERT_TRUE(Load({MainFont(), PlainFont()}));
    CFontVL* font = Font_Get(0);
    // Two different "nothing" values are told apart: this one for a font whose atlas entry is not
    // registered, kFontNoTexture below for a font without any atlas.
    EXPECT_EQ(font->GetTexture(), kTextureValueNone) << "no registration yet";
    // The handle refers to an entry inside m_image; TearDown empties the table before the image is
    // destroyed.
    const int64_t handle = TPE_Register(font->m_pAtlasEntry);
    ASSERT_GE(handle, kTPEHandleBase);
    EXPECT_EQ(font->GetTexture(), handle);
    EXPECT_EQ(TPE_FromHandle(font->GetTexture()), font->m_pAtlasEntry);
    EXPECT_EQ(Font_Get(1)->GetTexture(), kFontNoTexture) << "no atlas and no own texture";
}

TEST_F(FontLoadTest, AlphaMergesIntoTheTopByte)
{
    // Alpha above 1 is limited to 255, and the old top byte 0x12 is replaced, not blended.
    EXPECT_EQ(Font_ColourWithAlpha(0x12345678u, 1.5f), 0xFF345678u);
    EXPECT_EQ(Font_ColourWithAlpha(0x12345678u, 1.0f), 0xFF345678u);
    // 0.5 * 255 = 127.5, truncated to 127, which is 0x7F.
    EXPECT_EQ(Font_ColourWithAlpha(0x12345678u, 0.5f), 0x7F345678u);
    EXPECT_EQ(Font_ColourWithAlpha(0x12345678u, 0.0f), 0x00345678u);
    // A negative alpha leaves the colour as it is, keeping 0x12; it is not limited to 0.
    EXPECT_EQ(Font_ColourWithAlpha(0x12345678u, -1.0f), 0x12345678u);
}

TEST_F(FontLoadTest, TheDebugFontComesFromAGlyphRectangleTable)
{
    // Four bytes per glyph: x, y, width, height. The codes 'A' to 'C' are inclusive, so three
    // glyphs use all twelve bytes, and B is read from bytes 4 to 7: 10, 2, 5, 11.
    const uint8_t rects[] = {1, 2, 6, 9, 10, 2, 5, 11, 20, 2, 7, 8};
    // Declared outside the block so that it can be looked up again after the font's destructor has
    // run.
    int64_t handle = -1;
    {
        CFontVL font(rects, 'A', 'C', 5);
        EXPECT_STREQ(font.GetFontName(), "debug");
        EXPECT_FLOAT_EQ(font.GetSize(), 10.0f);
        EXPECT_EQ(font.m_antialias, 3);
        EXPECT_FLOAT_EQ(font.m_quadPadding, 0.5f);
        EXPECT_FLOAT_EQ(font.m_xScale, 1.0f);
        EXPECT_EQ(font.GetFirst(), 'A');
        EXPECT_EQ(font.GetLast(), 'C');
        ASSERT_EQ(font.m_glyphCount, 3);
        EXPECT_EQ(font.m_height, 11);
        const FontGlyphInfo* b = font.FindGlyph('B');
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->x, 10);
        EXPECT_EQ(b->y, 2);
        EXPECT_EQ(b->width, 5);
        EXPECT_EQ(b->height, 11);
        // The table has no advance of its own, so the shift equals the width.
        EXPECT_EQ(b->shift, 5);
        EXPECT_EQ(b->offset, 0);
        EXPECT_EQ(b->kerningCount, 0);
        // The widths 6, 5 and 7 at scale 1.
        EXPECT_EQ(font.MeasureWidth(Codes("ABC").data(), 0.0f), 18);
        handle = font.GetTexture();
        const TexturePageEntry* entry = TPE_FromHandle(handle);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->x, 0);
        EXPECT_EQ(entry->width, 256);
        EXPECT_EQ(entry->height, 128);
        EXPECT_EQ(entry->frameWidth, 256);
        EXPECT_EQ(entry->frameHeight, 128);
        EXPECT_EQ(entry->xOffset, 0);
        // The last constructor argument is passed on as the texture page of the entry.
        EXPECT_EQ(entry->texturePage, 5);
        EXPECT_EQ(font.m_atlasWidth, 256);
    }
    EXPECT_EQ(TPE_FromHandle(handle), nullptr) << "the handle dies with the font";
}

// A description's glyphs, their kerning and its image are copied: the font
// keeps them after the caller's copies are gone, and the image becomes the
// font's own texture, which its atlas entry covers whole.
TEST_F(FontLoadTest, ABuiltInDescriptionIsCopiedWithItsKerningAndItsImage)
{
    constexpr int32_t kImageWidth = 32;
    constexpr int32_t kImageHeight = 16;
    constexpr uint32_t kImagePixel = 0xFF336699u;
    // Every pixel has the same colour, so checking the first decoded texel is enough.
    std::vector<uint32_t> pixels(size_t(kImageWidth * kImageHeight), kImagePixel);
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_EncodeWords(pixels.data(), kImageWidth, kImageHeight, &png));
    std::vector<FontKerningPair> afterA = {{kA, -2}};
    std::vector<FontKerningPair> afterAB = {{kA, -3}, {kB, 1}};
    // Fields in order: code, x, y, width, height, shift, offset, number of pairs, pairs. The
    // pointers refer to the two vectors above, which therefore have to outlive the constructor
    // call.
    std::vector<FontBuiltinGlyph> glyphs = {{kA, 1, 2, 6, 9, 7, 0, 0, nullptr},
                                            {kB, 10, 2, 5, 11, 7, 1, 1, afterA.data()},
                                            {kV, 20, 2, 7, 8, 6, 0, 2, afterAB.data()}};
    // First 30, charset 1, antialias level 2 (stored as 3).
    const uint32_t range = 30u | 1u << 16 | 3u << 24;
    // The 3 after the glyph pointer is the total of kerning pairs, 1 for B plus 2 for V, and not a
    // second glyph count.
    const FontBuiltinRecord record = {
        "fnt_builtin",        "Pixel",   12, 1, 0, range, 0x2600, 1.5f, 2.0f, 3, glyphs.data(), 3,
        uint32_t(png.size()), png.data()};
    int64_t handle = -1;
    int32_t texture = kNoTextureId;
    {
        CFontVL font(record);
        // The sources are overwritten in place at their old size instead of being freed. A font
        // that still pointed at them would read zeros and fail the checks below, rather than read
        // released memory.
        afterA = {{kA, 0}};
        afterAB = {{kA, 0}, {kB, 0}};
        glyphs.assign(glyphs.size(), FontBuiltinGlyph{});
        std::fill(png.begin(), png.end(), uint8_t(0));

        EXPECT_STREQ(font.GetFontName(), "Pixel");
        EXPECT_FLOAT_EQ(font.GetSize(), 12.0f);
        EXPECT_TRUE(font.GetBold());
        EXPECT_FALSE(font.GetItalic());
        EXPECT_EQ(font.GetFirst(), 30);
        EXPECT_EQ(font.GetLast(), 0x2600);
        EXPECT_EQ(font.m_charset, 1);
        EXPECT_EQ(font.m_antialias, 2);
        EXPECT_FLOAT_EQ(font.m_xScale, 1.5f);
        EXPECT_FLOAT_EQ(font.m_yScale, 2.0f);
        // The largest of the heights 9, 11 and 8; the line height is 11 times the y scale of 2.0.
        EXPECT_EQ(font.m_height, 11);
        EXPECT_EQ(font.GetLineHeight(), 22);
        ASSERT_EQ(font.m_glyphCount, 3);
        const FontGlyphInfo* b = font.FindGlyph(kB);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ((std::vector<int>{b->x, b->y, b->width, b->height, b->shift, b->offset}),
                  (std::vector<int>{10, 2, 5, 11, 7, 1}));
        ASSERT_NE(b->FindKerning(kA), nullptr);
        EXPECT_EQ(b->FindKerning(kA)->amount, -2);
        const FontGlyphInfo* v = font.FindGlyph(kV);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->kerningCount, 2);
        EXPECT_EQ(v->FindKerning(kA)->amount, -3);
        EXPECT_EQ(v->FindKerning(kB)->amount, 1);
        EXPECT_EQ(font.FindGlyph(kA)->FindKerning(kB), nullptr);
        // Measuring ignores kerning: 7, 7 and 6 at x scale 1.5, truncated
        // after each step (10, 20, 29).
        EXPECT_EQ(font.MeasureWidth(Codes("ABV").data(), 0.0f), 29);

        handle = font.GetTexture();
        const TexturePageEntry* entry = TPE_FromHandle(handle);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(
            (std::vector<int>{entry->x, entry->y, entry->width, entry->height, entry->frameWidth, entry->frameHeight}),
            (std::vector<int>{0, 0, kImageWidth, kImageHeight, kImageWidth, kImageHeight}));
        // The entry names the texture that the font made from the image; the id is kept to check
        // after the block that the texture is gone.
        texture = entry->texturePage;
        EXPECT_EQ(texture, font.m_ownTexture);
        bool decodedPng = false;
        bool decodedPage = false;
        // The two flags report how the pixels were obtained and have to be handed back unchanged
        // to GPUTexture_FreeSourcePixels. The PNG was zeroed above, so a correct colour shows that
        // the font decodes its own copy.
        uint8_t* texels = GPUTexture_GetPixels(Texture_GetObject(texture), &decodedPng, &decodedPage);
        ASSERT_NE(texels, nullptr) << "the texture reads the font's own copy of the image";
        uint32_t first = 0;
        std::memcpy(&first, texels, sizeof(first));
        EXPECT_EQ(first, kImagePixel);
        GPUTexture_FreeSourcePixels(texels, decodedPng, decodedPage);
    }
    EXPECT_EQ(TPE_FromHandle(handle), nullptr) << "the handle dies with the font";
    EXPECT_FALSE(Texture_Exists(texture)) << "so does its texture";
}

// Pairs past the description's total are not copied: the glyph that would
// run past it keeps none. Without an image the font still measures.
TEST_F(FontLoadTest, ABuiltInDescriptionKeepsOnlyThePairsItCounts)
{
    const FontKerningPair afterA[] = {{kA, -2}};
    const FontKerningPair afterAB[] = {{kA, -3}, {kB, 1}};
    const FontBuiltinGlyph glyphs[] = {
        {kA, 0, 0, 6, 9, 7, 0, 0, nullptr}, {kB, 0, 0, 5, 9, 7, 0, 1, afterA}, {kV, 0, 0, 7, 9, 6, 0, 2, afterAB}};
    // The total of 2 pairs is one short of what the glyphs ask for. B takes one; V would bring the
    // sum to 3 and so gets none, not just the one that would still fit. The image size 0 and null
    // pointer mean that no texture is made.
    const FontBuiltinRecord record = {"fnt_short", "Pixel", 10, 0, 0, 32, 127, 1.0f, 1.0f, 3, glyphs, 2, 0, nullptr};
    CFontVL font(record);
    EXPECT_EQ(font.FindGlyph(kB)->kerningCount, 1);
    EXPECT_EQ(font.FindGlyph(kV)->kerningCount, 0);
    EXPECT_EQ(font.MeasureWidth(Codes("AB").data(), 0.0f), 14);
    EXPECT_EQ(font.GetTexture(), kFontNoTexture);
    EXPECT_EQ(font.m_pAtlasEntry, nullptr);
}

// At namespace scope because the lambda below captures nothing and still has to read the error and
// count its calls.
int s_libraryError = 0;
int s_libraryStarts = 0;

TEST_F(FontLoadTest, ResetStartsTheFontLibraryAndReportsItsError)
{
    // Starts from the current services and replaces just initLibrary, so the other entries keep
    // their values.
    FontRuntimeServices fonts = Font_RuntimeServices();
    fonts.initLibrary = []
    {
        ++s_libraryStarts;
        return s_libraryError;
    };
    Font_SetRuntimeServices(&fonts);
    CapturingConsole console;
    tagIConsole* old = g_pConsole;
    g_pConsole = &console;
    // Set again here, since the counters would keep their values if the test ran twice in one
    // process.
    s_libraryStarts = 0;
    s_libraryError = 0;
    // Succeeds and must print nothing: the final comparison is for the whole console text, which
    // holds a single message.
    Font_Reset();
    s_libraryError = 7;
    Font_Reset();
    // Put back before the checks, so the global does not outlive the local console it pointed at.
    g_pConsole = old;
    EXPECT_EQ(s_libraryStarts, 2);
    EXPECT_EQ(console.text, "Error while initialising FreeType 7\n");
}

TEST_F(FontLoadTest, TheWiringSetsTheReset)
{
    // Kept by value and put back at the end, because the wiring changes global services that other
    // tests also see. The check in between is an EXPECT, so a failure does not skip the restore.
    const GameDataTableServices savedTables = GameData_TableServices();
    Wire_GameDataTableServices();
    EXPECT_EQ(GameData_TableServices().resetFonts, &Font_Reset);
    GameData_SetTableServices(&savedTables);
}

} // namespace
