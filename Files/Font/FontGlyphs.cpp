// The font object's life cycle, glyph lookup, kerning and measuring.
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Platform/MemoryManager.h"

namespace
{

// Builds, copies and clears fonts, and finds and measures their glyphs. A font holds an array of
// pointers to glyph records sorted by code; lookups search it by halving, and the measuring
// functions add up the advances of the records found. Work that only fonts made from files need
// goes through this table of functions, whose entries are tested for null before each call here.
// Clear is the common ground of construction, destruction and copying: it releases what the font
// owns and restores the defaults.
FontRuntimeServices s_FontRuntimeServices = {};

} // namespace

// Copies the table, so the caller's struct need not live on; null empties it. Clear and the
// destructor skip a missing releaseFace or freeCacheCells, so the table must stay set until the
// last file font is gone.
void Font_SetRuntimeServices(const FontRuntimeServices* services)
{
    s_FontRuntimeServices = services != nullptr ? *services : FontRuntimeServices{};
}

const FontRuntimeServices& Font_RuntimeServices()
{
    return s_FontRuntimeServices;
}

// ---- Life cycle ------------------------------------------------------------------------

CFontVL::CFontVL()
    : m_pFamilyName(nullptr), m_pAtlasEntry(nullptr), m_alphaSize(0), m_pAlpha(nullptr), m_ppGlyphs(nullptr),
      m_pFileBytes(nullptr), m_pGlyphCache(nullptr), m_ppCacheCells(nullptr), m_fileSize(0), m_size(0.0f),
      m_ascenderOffset(0), m_ascender(0), m_charset(0), m_antialias(0), m_first(0), m_last(0), m_spriteIndex(0),
      m_atlasWidth(0), m_atlasHeight(0), m_height(0), m_ownTexture(kFontNoTexture), m_glyphCount(0), m_xScale(0.0f),
      m_yScale(0.0f), m_quadPadding(0.0f), m_bold(false), m_italic(false), m_valid(false), m_pOwnedEntry(nullptr),
      m_pOwnedImage(nullptr)
{
    // Clear releases whatever the members point to, so the list above has to null them first.
    Clear();
}

CFontVL::~CFontVL()
{
    Clear();
    // Clear does not release m_pGlyphCache, so its cells are freed here, after the face.
    if (s_FontRuntimeServices.freeCacheCells != nullptr && m_pGlyphCache != nullptr)
        s_FontRuntimeServices.freeCacheCells(this);
}

void CFontVL::Clear()
{
    ZK_FREE(m_pFamilyName);
    m_pFamilyName = nullptr;
    // The face owns the glyph records a file font allocated one by one.
    if (m_pFileBytes != nullptr && s_FontRuntimeServices.releaseFace != nullptr)
        s_FontRuntimeServices.releaseFace(this);
    // The bytes go after releaseFace, and nulling the pointer keeps a second Clear from releasing
    // the face again.
    ZK_FREE(m_pFileBytes);
    m_pFileBytes = nullptr;
    m_fileSize = 0;
    // The built-in font's entry lives in the glyph block: its handle dies first.
    if (m_pOwnedEntry != nullptr)
        TPE_Unregister(TPE_HandleOf(m_pOwnedEntry));
    m_pOwnedEntry = nullptr;
    // Frees only the pointer array, not the records it points to.
    ZK_FREE(const_cast<FontGlyphInfo**>(m_ppGlyphs));
    m_ppGlyphs = nullptr;
    m_glyphCount = 0;
    ZK_FREE(m_ppCacheCells);
    m_ppCacheCells = nullptr;
    FreeTexture();
    // The texture read these bytes: they go after it.
    ZK_FREE(m_pOwnedImage);
    m_pOwnedImage = nullptr;
    ZK_FREE(m_pAlpha);
    m_pAlpha = nullptr;
    m_alphaSize = 0;
    m_pAtlasEntry = nullptr;
    m_atlasWidth = 0;
    m_atlasHeight = 0;
    m_charset = 0;
    m_antialias = 0;
    m_quadPadding = 0.0f;
    m_first = kFontDefaultFirst;
    m_last = kFontDefaultLast;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_spriteIndex = kFontNoSprite;
    m_bold = false;
    m_italic = false;
    m_valid = true;
    m_size = kFontDefaultSize;
    m_xScale = 1.0f;
    m_yScale = 1.0f;
    m_height = 0;
    m_ownTexture = kFontNoTexture;
}

// Deletes only the font's own texture, never the atlas entry's. Resetting the handle makes a
// repeated call do nothing.
void CFontVL::FreeTexture()
{
    if (m_ownTexture == kFontNoTexture)
        return;
    Texture_Delete(m_ownTexture);
    m_ownTexture = kFontNoTexture;
}

// Sprite fonts and fonts without a name end up with no texture of their own. The name, atlas size
// and alpha must be set before the call.
void CFontVL::RecreateTexture()
{
    FreeTexture();
    if (m_spriteIndex != kFontNoSprite || m_pFamilyName == nullptr || m_pFamilyName[0] == '\0')
        return;
    m_ownTexture = Texture_CreateFromAlpha(m_atlasWidth, m_atlasHeight, m_pAlpha);
}

// The source must be a different font, because Clear would free the name and glyph array before
// they are read. It must also keep its glyph records alive as long as the copy uses them. The
// scales return to 1, and the atlas entry, file bytes and cache cells are not taken over.
void CFontVL::CopyFrom(const CFontVL& other)
{
    Clear();
    m_pFamilyName = MemoryManager_CopyText(other.m_pFamilyName);
    m_size = other.m_size;
    m_ascenderOffset = other.m_ascenderOffset;
    m_ascender = other.m_ascender;
    m_bold = other.m_bold;
    m_italic = other.m_italic;
    m_first = other.m_first;
    m_last = other.m_last;
    m_charset = other.m_charset;
    m_antialias = other.m_antialias;
    m_spriteIndex = other.m_spriteIndex;
    m_height = other.m_height;
    // The glyph records are shared; the pointer array is this font's own.
    m_glyphCount = other.m_glyphCount;
    if (m_glyphCount > 0)
    {
        const size_t bytes = sizeof(FontGlyphInfo*) * static_cast<size_t>(m_glyphCount);
        m_ppGlyphs = static_cast<const FontGlyphInfo**>(ZK_ALLOC(bytes));
        memcpy(m_ppGlyphs, other.m_ppGlyphs, bytes);
    }
    if (m_spriteIndex == kFontNoSprite)
    {
        m_atlasWidth = other.m_atlasWidth;
        m_atlasHeight = other.m_atlasHeight;
        if (other.m_pAlpha != nullptr && other.m_alphaSize > 0)
        {
            m_alphaSize = other.m_alphaSize;
            m_pAlpha = static_cast<uint8_t*>(ZK_ALLOC(static_cast<size_t>(m_alphaSize)));
            memcpy(m_pAlpha, other.m_pAlpha, static_cast<size_t>(m_alphaSize));
        }
    }
    RecreateTexture();
}

// ---- Properties ----------------------------------------------------------------------------

int32_t CFontVL::GetLineHeight() const
{
    // The fraction is dropped: height 15 at scale 1.5 gives 22.
    return static_cast<int32_t>(static_cast<float>(m_height) * m_yScale);
}

int64_t CFontVL::GetTexture() const
{
    if (m_pAtlasEntry != nullptr)
        return TPE_HandleOf(m_pAtlasEntry);
    return m_ownTexture;
}

// ---- Lookup ----------------------------------------------------------------------------------

const FontKerningPair* FontGlyphInfo::FindKerning(uint16_t preceding) const
{
    // The pairs must be in ascending order of code. With no pairs hi starts at -1 and the result
    // is null.
    const FontKerningPair* pairs = Pairs();
    int32_t lo = 0;
    int32_t hi = kerningCount - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint16_t code = pairs[mid].code;
        if (code == preceding)
            return &pairs[mid];
        if (code < preceding)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Needs the records in ascending order of code. Among 32, 65, 66 and 97, a search for 66 tries
// index 1, moves lo to 2 and finds it there.
int32_t CFontVL::FindGlyphIndex(uint16_t code) const
{
    int32_t lo = 0;
    int32_t hi = m_glyphCount - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint16_t found = m_ppGlyphs[mid]->code;
        if (found == code)
            return mid;
        if (found < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

const FontGlyphInfo* CFontVL::FindGlyph(uint32_t code)
{
    // The search uses the low 16 bits of the code, so 0x10041 looks up 0x0041.
    int32_t index = FindGlyphIndex(static_cast<uint16_t>(code));
    if (index < 0)
        index = FindGlyphIndex(kFontFallbackCode);
    if (index < 0)
        return nullptr;
    // Runs before the record is returned, so the caller reads it after the touch. Measuring comes
    // through here too.
    if (m_ppCacheCells != nullptr && s_FontRuntimeServices.touchGlyph != nullptr)
        s_FontRuntimeServices.touchGlyph(this, index);
    return m_ppGlyphs[index];
}

// The advance is unscaled; the measuring functions apply m_xScale themselves.
int32_t CFontVL::GetGlyphAdvance(uint32_t code)
{
    const FontGlyphInfo* glyph = FindGlyph(code);
    return glyph != nullptr ? glyph->shift : 0;
}

// ---- Measuring ----------------------------------------------------------------------------------

int32_t CodeText_Length(const uint32_t* codes)
{
    int32_t length = 0;
    if (codes != nullptr)
        while (codes[length] != 0)
            ++length;
    return length;
}

int32_t CFontVL::MeasureWidth(const uint32_t* codes, float spacing)
{
    if (codes == nullptr)
        return 0;
    int32_t width = 0;
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = FindGlyph(*code);
        // The sum is cut to a whole number after each step. Two glyphs of shift 7 at scale 1.5
        // without spacing give 10, then 20, where MeasurePrefix gives 21.
        if (glyph != nullptr)
            width = static_cast<int32_t>(static_cast<float>(width) + static_cast<float>(glyph->shift) * m_xScale);
        if (code[1] != 0)
            width = static_cast<int32_t>(static_cast<float>(width) + spacing);
    }
    return width;
}

float CFontVL::MeasurePrefix(const uint32_t* codes, int32_t count, float spacing)
{
    if (codes == nullptr || count < 1)
        return 0.0f;
    float width = 0.0f;
    for (int32_t i = 0; i < count && codes[i] != 0; ++i)
    {
        const FontGlyphInfo* glyph = FindGlyph(codes[i]);
        if (glyph != nullptr)
            width += static_cast<float>(glyph->shift) * m_xScale;
        // Spacing is also added after the last counted code when more text follows, so the result
        // is where the next glyph starts. Reading one code ahead stays inside the text because
        // codes[i] is not the terminator.
        if (codes[i + 1] != 0)
            width += spacing;
    }
    return width;
}
