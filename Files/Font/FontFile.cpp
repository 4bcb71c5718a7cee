// Fonts from font files: the FreeType face, the glyph table built from the
// face's Unicode map (glyph records allocated one by one, with their kerning
// pairs), and the glyph cache the glyphs are rendered into on first use.
// No engine code runs inside a FreeType call, so no C++ exception can unwind
// through FreeType's frames.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontGlyphCache.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

// FreeType takes sizes in points of 1/72 inch, so at 96 dpi a size of 12 gives 12 * 96 / 72 = 16
// pixels per em.
constexpr int32_t kFontDpi = 96;
// FreeType's 26.6 fixed-point numbers have 64 units to the pixel.
constexpr float kFixed26_6 = 64.0f;
constexpr FT_ULong kBelowCode = 0x10000; // glyph codes are 16-bit
constexpr int32_t kAntialiasLevel = 3;
// InitRuntime clamps the requested range to 0 to 255. The range decides which glyphs get kerning
// pairs, not which glyphs exist.
constexpr int32_t kRuntimeFirstMin = 0;
constexpr int32_t kRuntimeLastMax = 255;
constexpr size_t kInitialPairs = 128;
constexpr FT_Long kStyleMask = FT_STYLE_FLAG_ITALIC | FT_STYLE_FLAG_BOLD;

// Shared by all faces opened here and created on first need.
FT_Library s_Library = nullptr;

// Kerning queries and glyph loads take the face's index, while records and stored pairs use the
// character code, so both are kept.
struct MappedCode
{
    FT_ULong code;
    FT_UInt index;
};

// Every code the face maps below 0x10000, ascending; `all` counts every
// mapped code.
std::vector<MappedCode> MappedCodes(FT_Face face, int32_t* all)
{
    std::vector<MappedCode> codes;
    *all = 0;
    FT_UInt index = 0;
    // The walk ends when FreeType sets the index to 0; the code itself cannot serve as the end
    // mark, since 0 may be mapped.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
    {
        // Codes from 0x10000 up are counted although they get no record; the count goes into the
        // sizing of the glyph cache.
        ++*all;
        if (code < kBelowCode)
            codes.push_back({code, index});
    }
    return codes;
}

// Rounds 26.6 units up to whole pixels: 64 gives 1, 65 gives 2 and -65 gives -1.
int32_t Px(FT_Pos value)
{
    return static_cast<int32_t>((value + 63) >> 6);
}

// The pairs sit directly behind the record in the same block, so one free releases both. With the
// range clamped to 0 to 255 there are at most 256 pairs, which fits the 16-bit count.
FontGlyphInfo* NewGlyph(uint16_t code, const std::vector<FontKerningPair>& pairs)
{
    const size_t bytes = sizeof(FontGlyphInfo) + pairs.size() * sizeof(FontKerningPair);
    auto* glyph = static_cast<FontGlyphInfo*>(ZK_ALLOC_ZEROED(bytes));
    glyph->code = code;
    glyph->kerningCount = static_cast<int16_t>(pairs.size());
    if (!pairs.empty())
        memcpy(glyph + 1, pairs.data(), pairs.size() * sizeof(FontKerningPair));
    return glyph;
}

// Pairs (c, amount) for every code c of `left` kerned before `right`.
std::vector<FontKerningPair> KerningPairs(FT_Face face, const std::vector<MappedCode>& left, FT_UInt right)
{
    std::vector<FontKerningPair> pairs;
    pairs.reserve(kInitialPairs);
    // One query per left code for each right glyph, up to 256 * 256 for a full range. The pairs
    // come out in ascending code order because the list is ascending.
    for (const MappedCode& c : left)
    {
        FT_Vector kerning = {};
        // Failed queries and zero kerning are left out, and a lookup that finds no pair counts as
        // 0.
        if (FT_Get_Kerning(face, c.index, right, FT_KERNING_DEFAULT, &kerning) == 0 && kerning.x != 0)
            pairs.push_back({static_cast<uint16_t>(c.code), static_cast<int16_t>(Px(kerning.x))});
    }
    return pairs;
}

FontGlyphInfo* SpaceGlyph(FT_Face face)
{
    FontGlyphInfo* glyph = NewGlyph(static_cast<uint16_t>(kFontSpaceCode), {});
    // If the face has no space, FreeType gives index 0 and the advance is that of its
    // missing-glyph shape. A failed load leaves the advance at 0.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, kFontSpaceCode), FT_LOAD_DEFAULT) == 0)
        glyph->shift = static_cast<int16_t>(Px(face->glyph->metrics.horiAdvance));
    return glyph;
}

// A glyph of a mapped code, not rendered yet.
FontGlyphInfo* CodeGlyph(FT_Face face, const MappedCode& mapped, const std::vector<MappedCode>* kerned)
{
    FontGlyphInfo* glyph =
        NewGlyph(static_cast<uint16_t>(mapped.code),
                 kerned != nullptr ? KerningPairs(face, *kerned, mapped.index) : std::vector<FontKerningPair>());
    // Both coordinates carry the mark until the glyph is rendered; FontRuntime_TouchGlyph tests
    // for it.
    glyph->x = kFontGlyphNotRendered;
    glyph->y = kFontGlyphNotRendered;
    // A glyph that fails to load stays in the table with zero size and advance.
    if (FT_Load_Glyph(face, mapped.index, FT_LOAD_DEFAULT) != 0)
        return glyph;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    glyph->width = static_cast<int16_t>(Px(m.width));
    // Measured from the ascender line down to the glyph's bottom, not just the shape's own height,
    // so all glyphs can share one top when drawn. Ascender 960, bearing 448 and height 640 units
    // give 1152, or 18 pixels.
    glyph->height = static_cast<int16_t>(Px(face->size->metrics.ascender - m.horiBearingY + m.height));
    glyph->shift = static_cast<int16_t>(Px(m.horiAdvance));
    glyph->offset = static_cast<int16_t>(Px(m.horiBearingX));
    return glyph;
}

FontGlyphCache* CacheOf(CFontVL* font)
{
    return font->m_pGlyphCache;
}

} // namespace

int FontRuntime_InitLibrary()
{
    // Zero means the library is ready, as with FreeType's own error codes, so repeated calls are
    // cheap.
    if (s_Library != nullptr)
        return 0;
    return FT_Init_FreeType(&s_Library);
}

void CFontVL::InitRuntime(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last,
                          bool antialias)
{
    // Drops what the font held before, since the steps below fill it from scratch.
    Clear();
    // For these fonts the family name is the file name, and OpenFace loads the file through it.
    m_pFamilyName = MemoryManager_CopyText(fileName);
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, kRuntimeFirstMin);
    m_last = std::min(last, kRuntimeLastMax);
    m_charset = 0;
    m_antialias = antialias ? kAntialiasLevel : 0;
    CreateFromFile();
}

bool CFontVL::OpenFace()
{
    const char* name = m_pFamilyName != nullptr ? m_pFamilyName : "";
    int length = 0;
    // A file in the save area takes precedence over one of the same name in the bundle, which is
    // also tried when the first read gives nothing.
    char* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &length) : nullptr;
    if (bytes == nullptr)
        bytes = LoadSave_ReadBundleFile(name, &length);
    if (bytes == nullptr || FontRuntime_InitLibrary() != 0)
    {
        ZK_FREE(bytes);
        g_pConsole->Output("FreeType :: unable to find font file %s\n", name);
        m_valid = false;
        return false;
    }
    // FreeType reads from this memory for as long as the face is open and makes no copy, so the
    // bytes must outlive the face.
    m_pFileBytes = reinterpret_cast<uint8_t*>(bytes);
    m_fileSize = length;
    // An existing cache is reused when the face is opened again, with its old cells freed first.
    if (m_pGlyphCache == nullptr)
        m_pGlyphCache = static_cast<FontGlyphCache*>(ZK_ALLOC_ZEROED(sizeof(FontGlyphCache)));
    FontCache_FreeCells(m_pGlyphCache);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(s_Library, m_pFileBytes, m_fileSize, 0, &face);
    if (error != 0)
    {
        g_pConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        m_valid = false;
        return false;
    }
    m_pGlyphCache->face = face;
    return true;
}

void CFontVL::CreateFromFile()
{
    if (!OpenFace())
        return;
    FT_Face face = m_pGlyphCache->face;
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Error error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(m_size * kFixed26_6), kFontDpi, kFontDpi);
    if (error != 0)
    {
        g_pConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        m_valid = false;
        return;
    }
    // Codes in the text are looked up as Unicode, so a face without such a map cannot be used.
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0)
    {
        g_pConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                           error);
        m_valid = false;
        return;
    }
    // Collected up front because the number of codes fixes the size of the glyph table.
    int32_t allMapped = 0;
    const std::vector<MappedCode> codes = MappedCodes(face, &allMapped);
    std::vector<MappedCode> kerned;
    for (const MappedCode& c : codes)
        if (c.code >= FT_ULong(m_first) && c.code <= FT_ULong(m_last))
            kerned.push_back(c);
    const bool kerning = FT_HAS_KERNING(face);
    // One slot more than the mapped codes, for the space record that is added first.
    auto** glyphs = static_cast<FontGlyphInfo**>(ZK_ALLOC_ZEROED(sizeof(FontGlyphInfo*) * (codes.size() + 1)));
    m_ppGlyphs = const_cast<const FontGlyphInfo**>(glyphs);
    glyphs[m_glyphCount++] = SpaceGlyph(face);
    for (const MappedCode& c : codes)
    {
        const bool inRange = c.code >= FT_ULong(m_first) && c.code <= FT_ULong(m_last);
        glyphs[m_glyphCount++] = CodeGlyph(face, c, kerning && inRange ? &kerned : nullptr);
    }
    // A face that maps the space yields a second record for that code; the stable sort keeps the
    // separately made one ahead of it.
    std::stable_sort(glyphs, glyphs + m_glyphCount,
                     [](const FontGlyphInfo* a, const FontGlyphInfo* b) { return a->code < b->code; });
    const FT_Size_Metrics& metrics = face->size->metrics;
    m_height = Px(metrics.height);
    // The added 1 stands for the extra space record.
    const FontCacheMetrics sizing = {m_height, Px(metrics.max_advance), static_cast<int32_t>(metrics.height),
                                     1 + allMapped};
    if (!FontCache_Create(m_pGlyphCache, FontCache_Plan(sizing)))
    {
        m_valid = false;
        return;
    }
    // Runs parallel to m_ppGlyphs by index, so the glyph order must not change from here on.
    m_ppCacheCells = static_cast<void**>(ZK_ALLOC_ZEROED(sizeof(void*) * size_t(m_glyphCount)));
    m_quadPadding = 0.0f;
    // Drawing falls back to this texture when the font has no atlas entry.
    m_ownTexture = m_pGlyphCache->textureId;
}

// ---- Faces of a font file -------------------------------------------------------------------

static_assert(kFontStyleItalic == FT_STYLE_FLAG_ITALIC && kFontStyleBold == FT_STYLE_FLAG_BOLD);

int32_t Font_FindFaceByStyle(const uint8_t* bytes, int32_t length, int32_t styleBits)
{
    if (bytes == nullptr || length <= 0 || FontRuntime_InitLibrary() != 0)
        return -1;
    // The first face tells how many the file holds; a face that does not
    // open has no style to match.
    FT_Long faceCount = 1;
    // The count starts at 1 and is corrected by each face that opens. If face 0 does not open, the
    // search ends there with -1.
    for (FT_Long index = 0; index < faceCount; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(s_Library, bytes, length, index, &face) != 0)
            continue;
        faceCount = face->num_faces;
        // The match is exact: asking for bold does not accept a bold italic face, and 0 accepts
        // only a face with neither flag.
        const bool match = (face->style_flags & kStyleMask) == FT_Long(styleBits);
        // Released before the result is returned, so no face outlives the search.
        FT_Done_Face(face);
        if (match)
            return int32_t(index);
    }
    return -1;
}

// ---- Services of the font table ------------------------------------------------------------

void FontRuntime_ReleaseFace(CFontVL* font)
{
    // Must run before FontRuntime_FreeCacheCells, which discards the cache that holds the face,
    // and while the glyph table still exists.
    FontGlyphCache* cache = CacheOf(font);
    if (cache != nullptr)
    {
        if (cache->face != nullptr)
            FT_Done_Face(cache->face);
        cache->face = nullptr;
        // The records go below; the texture goes with the font's own texture.
        for (FontGlyphCacheCell* cell = cache->head; cell != nullptr; cell = cell->next)
            cell->glyph = nullptr;
        cache->texture = nullptr;
        cache->textureId = kFontNoTexture;
    }
    // These records were allocated one by one, unlike those of built-in fonts, which share the
    // block of the glyph array.
    for (int32_t i = 0; i < font->m_glyphCount; ++i)
        ZK_FREE(const_cast<FontGlyphInfo*>(font->m_ppGlyphs[i]));
}

void FontRuntime_FreeCacheCells(CFontVL* font)
{
    FontGlyphCache* cache = CacheOf(font);
    if (cache == nullptr)
        return;
    FontCache_FreeCells(cache);
    ZK_FREE(cache);
    // CacheOf returns null from now on, which makes a second call harmless.
    font->m_pGlyphCache = nullptr;
}

void FontRuntime_TouchGlyph(CFontVL* font, int32_t index)
{
    FontGlyphCache* cache = CacheOf(font);
    // With no cache texture there is nowhere to render, and an index outside the table is ignored.
    if (cache == nullptr || cache->texture == nullptr || index < 0 || index >= font->m_glyphCount)
        return;
    auto* glyph = const_cast<FontGlyphInfo*>(font->m_ppGlyphs[index]);
    auto** cells = reinterpret_cast<FontGlyphCacheCell**>(font->m_ppCacheCells);
    const uint32_t frame = Graphics_FrameCounter();
    // Rendering waits until a glyph is first touched, so glyphs never used cost no room in the
    // texture.
    if (glyph->x == kFontGlyphNotRendered && glyph->y == kFontGlyphNotRendered)
        cells[index] = FontCache_RenderGlyph(cache, glyph, frame, font->m_antialias != 0);
    // The frame is stamped only while the cell still belongs to this glyph; rendering may have
    // given no cell, or the cell may hold another glyph.
    if (cells[index] != nullptr && cells[index]->glyph == glyph)
        cells[index]->frame = frame;
}
