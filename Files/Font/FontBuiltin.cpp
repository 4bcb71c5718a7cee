// The runner's own fonts: the "debug" font, made from a table of glyph
// rectangles on a texture the graphics layer supplies, and fonts made from a
// built-in description (glyphs, kerning and a PNG atlas). Each one's glyph
// pointers, glyph records (with their kerning pairs) and atlas entry share
// one allocation (freed as the glyph array); the entry is registered so that
// scripts see it through a handle.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Platform/MemoryManager.h"

CFontVL::CFontVL(const uint8_t* glyphRects, int32_t first, int32_t last, int32_t textureId) : CFontVL()
{
    m_pFamilyName = MemoryManager_CopyText(kFontDebugName);
    m_size = kFontDebugSize;
    m_antialias = kFontDebugAntialias;
    m_quadPadding = kFontDebugPadding;
    m_first = first;
    m_last = last;
    const int32_t count = glyphRects != nullptr && last >= first ? last - first + 1 : 0;
    const size_t pointerBytes = sizeof(FontGlyphInfo*) * static_cast<size_t>(count);
    const size_t recordBytes = sizeof(FontGlyphInfo) * static_cast<size_t>(count);
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(pointerBytes + recordBytes + sizeof(TexturePageEntry)));
    auto** pointers = reinterpret_cast<const FontGlyphInfo**>(block);
    auto* records = reinterpret_cast<FontGlyphInfo*>(block + pointerBytes);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* rect = glyphRects + static_cast<size_t>(i) * kFontDebugRectBytes;
        FontGlyphInfo& glyph = records[i];
        glyph.code = static_cast<uint16_t>(first + i);
        glyph.x = rect[0];
        glyph.y = rect[1];
        glyph.width = rect[2];
        glyph.height = rect[3];
        glyph.shift = rect[2];
        glyph.offset = 0;
        glyph.kerningCount = 0;
        if (glyph.height > m_height)
            m_height = glyph.height;
        pointers[i] = &records[i];
    }
    m_ppGlyphs = pointers;
    m_glyphCount = count;

    auto* entry = reinterpret_cast<TexturePageEntry*>(block + pointerBytes + recordBytes);
    entry->width = kFontDebugAtlasWidth;
    entry->height = kFontDebugAtlasHeight;
    entry->drawnWidth = kFontDebugAtlasWidth;
    entry->drawnHeight = kFontDebugAtlasHeight;
    entry->frameWidth = kFontDebugAtlasWidth;
    entry->frameHeight = kFontDebugAtlasHeight;
    entry->texturePage = static_cast<int16_t>(textureId);
    m_pAtlasEntry = entry;
    m_pOwnedEntry = entry;
    m_atlasWidth = kFontDebugAtlasWidth;
    m_atlasHeight = kFontDebugAtlasHeight;
    TPE_Register(entry);
}

// ---- Fonts from built-in descriptions ----------------------------------------------------

namespace
{

// Atlas sizes an entry's 16-bit fields can hold.
constexpr int kAtlasSideMax = INT16_MAX;

// The pairs of a glyph that still fit the description's total; a glyph whose
// pairs would run past it keeps none.
int16_t PairsThatFit(const FontBuiltinGlyph& glyph, int32_t pairsLeft)
{
    if (glyph.kerningCount <= 0 || glyph.kerning == nullptr || glyph.kerningCount > pairsLeft)
        return 0;
    return glyph.kerningCount;
}

// Writes the glyph records, each followed by its pairs, from `next` on and
// points `pointers` at them; returns the tallest glyph's height.
int32_t CopyGlyphs(const FontBuiltinRecord& record, int32_t count, const FontGlyphInfo** pointers, uint8_t* next)
{
    int32_t height = 0;
    int32_t pairsLeft = record.kerningPairCount;
    for (int32_t i = 0; i < count; ++i)
    {
        const FontBuiltinGlyph& source = record.glyphs[i];
        const int16_t kept = PairsThatFit(source, pairsLeft);
        auto* glyph = reinterpret_cast<FontGlyphInfo*>(next);
        *glyph = FontGlyphInfo{source.code,   source.x,     source.y,      source.width,
                               source.height, source.shift, source.offset, kept};
        const size_t pairBytes = sizeof(FontKerningPair) * static_cast<size_t>(kept);
        if (kept > 0)
            memcpy(glyph + 1, source.kerning, pairBytes);
        pairsLeft -= kept;
        height = std::max<int32_t>(height, glyph->height);
        pointers[i] = glyph;
        next += sizeof(FontGlyphInfo) + pairBytes;
    }
    return height;
}

// An entry covering a whole width x height texture.
void FillWholeEntry(TexturePageEntry* entry, int width, int height, int32_t texture)
{
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    entry->drawnWidth = entry->width;
    entry->drawnHeight = entry->height;
    entry->frameWidth = entry->width;
    entry->frameHeight = entry->height;
    entry->texturePage = static_cast<int16_t>(texture);
}

} // namespace

CFontVL::CFontVL(const FontBuiltinRecord& record) : CFontVL()
{
    m_pFamilyName = MemoryManager_CopyText(record.familyName != nullptr ? record.familyName : "");
    m_size = static_cast<float>(record.size);
    m_bold = record.bold != 0;
    m_italic = record.italic != 0;
    FontRange_Apply(this, record.range);
    m_last = record.last;
    m_xScale = record.xScale;
    m_yScale = record.yScale;

    // Pointers, then each glyph record followed by its pairs, then the entry.
    const int32_t count = record.glyphs != nullptr && record.glyphCount > 0 ? record.glyphCount : 0;
    const int32_t pairs = std::max<int32_t>(record.kerningPairCount, 0);
    const size_t pointerBytes = sizeof(FontGlyphInfo*) * static_cast<size_t>(count);
    const size_t recordBytes =
        sizeof(FontGlyphInfo) * static_cast<size_t>(count) + sizeof(FontKerningPair) * static_cast<size_t>(pairs);
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(pointerBytes + recordBytes + sizeof(TexturePageEntry)));
    auto** pointers = reinterpret_cast<const FontGlyphInfo**>(block);
    m_height = CopyGlyphs(record, count, pointers, block + pointerBytes);
    m_ppGlyphs = pointers;
    m_glyphCount = count;

    int width = 0;
    int height = 0;
    int format = 0;
    if (record.png == nullptr || record.pngSize == 0 ||
        !PNG_ReadInfo(record.png, static_cast<int>(record.pngSize), &width, &height, &format) ||
        width > kAtlasSideMax || height > kAtlasSideMax)
        return;
    // The texture reads the image when it is first drawn: the copy stays.
    m_pOwnedImage = static_cast<uint8_t*>(ZK_ALLOC(record.pngSize));
    memcpy(m_pOwnedImage, record.png, record.pngSize);
    m_ownTexture = Texture_CreateFromFileData(m_pOwnedImage, record.pngSize);
    if (m_ownTexture == kNoTextureId)
        return;
    auto* entry = reinterpret_cast<TexturePageEntry*>(block + pointerBytes + recordBytes);
    FillWholeEntry(entry, width, height, m_ownTexture);
    m_pAtlasEntry = entry;
    m_pOwnedEntry = entry;
    m_atlasWidth = width;
    m_atlasHeight = height;
    TPE_Register(entry);
}
