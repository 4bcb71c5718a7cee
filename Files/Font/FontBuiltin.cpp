// The built-in "debug" font, made from a table of glyph rectangles on a
// texture the graphics layer supplies. Its glyph pointers, glyph records and
// atlas entry share one allocation (freed as the glyph array); the entry is
// registered so that scripts see it through a handle.
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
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
