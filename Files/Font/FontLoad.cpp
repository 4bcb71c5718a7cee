// The FONT chunk: {record count, record offsets (0 = empty slot)}; every
// offset counts from the start of the image. A record holds the names, the
// style, the atlas entry and the offsets of its glyph records, which are read
// in place. Everything a record refers to is checked against the image first.
#include <cmath>
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Platform/MemoryManager.h"

namespace
{

// Record fields, both layouts.
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordFamily = 4;
constexpr uint32_t kRecordSize = 8;
constexpr uint32_t kRecordBold = 12;
constexpr uint32_t kRecordItalic = 16;
// One word packs three settings: the first character code in the low 16 bits, then a charset byte,
// then an antialias byte. FontRange_Apply takes it apart.
constexpr uint32_t kRecordRange = 20;
constexpr uint32_t kRecordLast = 24;
constexpr uint32_t kRecordAtlas = 28;
constexpr uint32_t kRecordXScale = 32;
constexpr uint32_t kRecordYScale = 36;
// Current layout only.
constexpr uint32_t kRecordAscenderOffset = 40;
constexpr uint32_t kRecordAscender = 44;
constexpr uint32_t kRecordGlyphCount = 48;
// Also serves as the size of the fixed part: LoadFromData checks 52 bytes, which takes in the
// glyph count at 48. The offset table starts right after and is checked once the count is known.
constexpr uint32_t kRecordGlyphs = 52;
// Format 16 and below.
constexpr uint32_t kLegacyGlyphCount = 40;
constexpr uint32_t kLegacyGlyphs = 44;
// Format 16 still takes the legacy path; 17 is the first to use the current layout.
constexpr int32_t kLegacyFormatLast = 16;

// The packed range word.
constexpr uint32_t kRangeFirstMask = 0xFFFF;
constexpr uint32_t kRangeCharsetShift = 16;
constexpr uint32_t kRangeAntialiasShift = 24;
constexpr uint32_t kByteMask = 0xFF;

constexpr uint32_t kWordSize = 4;

// Positions relative to the start of the record. They are the only thing ReadGlyphs needs to know
// about a layout, so one loop serves both.
struct GlyphLayout
{
    uint32_t countAt;
    uint32_t offsetsAt;
};

bool ReadAtlas(CFontVL* font, GameDataReader* reader, uint32_t recordOffset)
{
    const uint32_t entryOffset = GameDataReader_U32At(reader, recordOffset + kRecordAtlas);
    // A font without an atlas entry is accepted, but a read that failed must not pass for one, so
    // the reader's flag decides the answer.
    if (entryOffset == 0)
        return !reader->failed;
    if (!GameDataReader_CheckAt(reader, entryOffset, sizeof(TexturePageEntry)))
        return false;
    // The entry is used in place, not copied, so the image has to stay in memory for as long as
    // the font uses this pointer.
    font->m_pAtlasEntry = reinterpret_cast<TexturePageEntry*>(reader->image + entryOffset);
    font->m_atlasWidth = font->m_pAtlasEntry->width;
    font->m_atlasHeight = font->m_pAtlasEntry->height;
    return true;
}

// One glyph record and its kerning pairs, in the image; null (reader failed)
// when they do not fit or the offset is 0.
const FontGlyphInfo* ReadGlyph(GameDataReader* reader, uint32_t glyphOffset)
{
    if (glyphOffset == 0)
    {
        GameDataReader_Fail(reader, "font glyph offset 0");
        return nullptr;
    }
    if (!GameDataReader_CheckAt(reader, glyphOffset, sizeof(FontGlyphInfo)))
        return nullptr;
    const auto* glyph = reinterpret_cast<const FontGlyphInfo*>(reader->image + glyphOffset);
    // Has to come before the cast below: a count of -1 turned into uint64_t would be an enormous
    // number, and its product with the pair size would wrap.
    if (glyph->kerningCount < 0)
    {
        GameDataReader_Fail(reader, "font glyph with a negative kerning count");
        return nullptr;
    }
    const uint64_t pairBytes = uint64_t(sizeof(FontKerningPair)) * uint64_t(glyph->kerningCount);
    // The pairs follow the glyph record directly, so the second check starts where the first one
    // ended.
    if (!GameDataReader_CheckAt(reader, glyphOffset + uint32_t(sizeof(FontGlyphInfo)), pairBytes))
        return nullptr;
    return glyph;
}

// Fills the font's glyph pointer array and derives the line height from the glyphs. A false return
// can leave the font partly filled, and the caller is then expected to discard it.
bool ReadGlyphs(CFontVL* font, GameDataReader* reader, uint32_t recordOffset, GlyphLayout layout)
{
    const int32_t count = GameDataReader_I32At(reader, recordOffset + layout.countAt);
    if (reader->failed)
        return false;
    if (count < 0)
    {
        GameDataReader_Fail(reader, "font with a negative glyph count");
        return false;
    }
    const uint32_t offsetsAt = recordOffset + layout.offsetsAt;
    // Covers the whole offset table in one go, so the reads in the loop stay inside the image. The
    // product is taken in 64 bits: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
    if (!GameDataReader_CheckAt(reader, offsetsAt, uint64_t(count) * kWordSize))
        return false;
    // A font without glyphs is valid. It gets no array, and its glyph fields and height keep the
    // values they had.
    if (count == 0)
        return true;
    auto** glyphs = static_cast<const FontGlyphInfo**>(ZK_ALLOC(sizeof(FontGlyphInfo*) * size_t(count)));
    // Handed to the font before it is filled, so that on a failure midway the array is still
    // reachable through the font. The pointers in it lead into the image; only the array itself is
    // allocated.
    font->m_ppGlyphs = glyphs;
    font->m_glyphCount = count;
    int32_t height = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        glyphs[i] = ReadGlyph(reader, GameDataReader_U32At(reader, offsetsAt + uint32_t(i) * kWordSize));
        if (glyphs[i] == nullptr)
        {
            // Nothing may ever look through a partly filled array.
            font->m_glyphCount = i;
            return false;
        }
        // The font is as high as its highest glyph: heights 12, 18 and 15 give 18. The search
        // starts at 0, so the result is never negative.
        if (glyphs[i]->height > height)
            height = glyphs[i]->height;
    }
    font->m_height = height;
    return true;
}

// The fields both layouts share; the size is read by the caller.
bool ReadCommon(CFontVL* font, GameDataReader* reader, uint32_t recordOffset)
{
    const uint32_t familyOffset = GameDataReader_U32At(reader, recordOffset + kRecordFamily);
    const char* family = GameDataReader_String(reader, familyOffset);
    if (reader->failed)
        return false;
    // Copied only after the flag has been tested, so a family name that could not be read never
    // reaches the font. The copy belongs to the font, not to the image.
    font->m_pFamilyName = MemoryManager_CopyText(family);
    font->m_bold = GameDataReader_I32At(reader, recordOffset + kRecordBold) != 0;
    font->m_italic = GameDataReader_I32At(reader, recordOffset + kRecordItalic) != 0;
    FontRange_Apply(font, GameDataReader_U32At(reader, recordOffset + kRecordRange));
    font->m_last = GameDataReader_I32At(reader, recordOffset + kRecordLast);
    font->m_xScale = GameDataReader_F32At(reader, recordOffset + kRecordXScale);
    font->m_yScale = GameDataReader_F32At(reader, recordOffset + kRecordYScale);
    // The reads above are not tested one by one; the flag is looked at once here, before the atlas
    // offset is followed.
    return !reader->failed && ReadAtlas(font, reader, recordOffset);
}

} // namespace

// For 0x02010020 the first code is 0x20 (32), the charset 1 and the antialias level 2 - 1 = 1. A
// zero charset or antialias byte means "not given" and leaves the font's present value alone,
// whereas the first code is overwritten even by 0.
void FontRange_Apply(CFontVL* font, uint32_t range)
{
    font->m_first = static_cast<int32_t>(range & kRangeFirstMask);
    const uint32_t charset = (range >> kRangeCharsetShift) & kByteMask;
    const uint32_t antialias = (range >> kRangeAntialiasShift) & kByteMask;
    if (charset != 0)
        font->m_charset = static_cast<int32_t>(charset);
    // Stored one too high so that 0 can mean "not given": a byte of 1 sets level 0.
    if (antialias != 0)
        font->m_antialias = static_cast<int32_t>(antialias) - 1;
}

bool CFontVL::LoadFromData(GameDataReader* reader, uint32_t recordOffset)
{
    if (GameData_FormatVersion() <= kLegacyFormatLast)
        return LoadFromLegacyData(reader, recordOffset);
    if (!GameDataReader_CheckAt(reader, recordOffset, kRecordGlyphs))
        return false;
    // Only the magnitude counts: a stored -12.0 gives a size of 12.0.
    m_size = std::fabs(GameDataReader_F32At(reader, recordOffset + kRecordSize));
    m_ascenderOffset = GameDataReader_I32At(reader, recordOffset + kRecordAscenderOffset);
    m_ascender = GameDataReader_I32At(reader, recordOffset + kRecordAscender);
    return ReadCommon(this, reader, recordOffset) &&
           ReadGlyphs(this, reader, recordOffset, {kRecordGlyphCount, kRecordGlyphs});
}

// The older layout has the size as an integer and no ascender fields, so its glyph count sits at
// 40 instead of 48. The check of 44 bytes just includes that count.
bool CFontVL::LoadFromLegacyData(GameDataReader* reader, uint32_t recordOffset)
{
    if (!GameDataReader_CheckAt(reader, recordOffset, kLegacyGlyphs))
        return false;
    m_size = static_cast<float>(GameDataReader_I32At(reader, recordOffset + kRecordSize));
    m_ascenderOffset = 0;
    m_ascender = 0;
    return ReadCommon(this, reader, recordOffset) &&
           ReadGlyphs(this, reader, recordOffset, {kLegacyGlyphCount, kLegacyGlyphs});
}

bool Font_LoadAll(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    // The count is tested against the data before the table is sized by it, so a damaged count
    // cannot cause a huge allocation. The offsets start after the count word: for three records
    // they lie at 4, 8 and 12.
    if (!GameDataReader_CheckCount(&reader, kWordSize, count, kWordSize))
        return false;
    // Destroys all fonts present, including those added at run time. The new slots start out null,
    // which is what the skipped empty records rely on.
    FontTable_Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t recordOffset = GameDataReader_U32(&reader, kWordSize + i * kWordSize);
        // The slot stays empty instead of being closed up, so the handles of later fonts still
        // equal their record index.
        if (recordOffset == 0)
            continue;
        // Resolved before the font is created, so a bad name leaves nothing to release.
        const char* name = GameDataReader_String(&reader, GameDataReader_U32At(&reader, recordOffset + kRecordName));
        if (reader.failed)
            return false;
        auto* font = new CFontVL();
        if (!font->LoadFromData(&reader, recordOffset))
        {
            delete font;
            return false;
        }
        // The table owns the font and the name copy from here on. If a later record fails, the
        // fonts already set stay in the table although the answer is false.
        FontTable_Set(static_cast<int32_t>(i), font, MemoryManager_CopyText(name));
    }
    return !reader.failed;
}
