// Fonts: the font table, the font object with its glyph records and kerning
// pairs, the FONT chunk loader, glyph lookup with its fallback glyph, text
// measuring and glyph drawing into the shared vertex batch.
//
// Text reaches these routines as zero-terminated arrays of 32-bit character
// codes (callers decode UTF-8 first); glyphs are keyed by 16-bit codes.
//
// Glyph records of data fonts are read in place from the game-data image (the
// loader checks that every record and its kerning pairs lie inside the image)
// and are never freed; the glyph pointer array is the font's.
//
// A font's atlas is a texture-page entry. Scripts never see its address:
// CFontVL::GetTexture gives the entry's checked handle (TexturePageEntry.h),
// or the font's own texture id.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

struct TexturePageEntry;
struct FontGlyphCache;

// ---- Glyph records --------------------------------------------------------------

// A kerning pair, attached to the second character of the pair: the amount is
// added to the advance when `code` precedes the glyph.
struct __attribute__((packed)) FontKerningPair
{
    uint16_t code;
    int16_t amount;
};
static_assert(sizeof(FontKerningPair) == 4);

// The 16-byte glyph record, followed in memory by its kerning pairs sorted by
// ascending code. Alignment 1: records are read in place from the image.
struct __attribute__((packed)) FontGlyphInfo
{
    uint16_t code;
    int16_t x; // cell in the atlas, relative to the atlas entry's region
    int16_t y;
    int16_t width; // sprite fonts: the frame index
    int16_t height;
    int16_t shift;  // horizontal advance in atlas pixels
    int16_t offset; // horizontal drawing offset in atlas pixels
    int16_t kerningCount;

    const FontKerningPair* Pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
    // The pair whose first character is `preceding`, or null (binary search,
    // codes compared as unsigned 16-bit values).
    const FontKerningPair* FindKerning(uint16_t preceding) const;
};
static_assert(sizeof(FontGlyphInfo) == 16);
static_assert(alignof(FontGlyphInfo) == 1);

// Stand-in for a character the font has no glyph for.
constexpr uint16_t kFontFallbackCode = 0x25AF;
// Glyph cells of runtime file fonts that have no pixels yet.
constexpr int16_t kFontGlyphNotRendered = -1;

// ---- Built-in font descriptions ----------------------------------------------------

// One glyph of a built-in font description: the glyph record's fields and its
// kerning pairs (`kerningCount` of them, sorted by code).
struct FontBuiltinGlyph
{
    uint16_t code;
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int16_t shift;
    int16_t offset;
    int16_t kerningCount;
    const FontKerningPair* kerning;
};

// A font the runner carries itself (the default font of newer game data):
// the fields of a FONT record, its glyphs sorted by code, and its atlas as
// PNG bytes covering the whole texture.
struct FontBuiltinRecord
{
    const char* assetName;
    const char* familyName;
    int32_t size;
    int32_t bold;
    int32_t italic;
    uint32_t range; // packed as in the FONT record: first code, charset, antialias
    int32_t last;
    float xScale;
    float yScale;
    int32_t glyphCount;
    const FontBuiltinGlyph* glyphs;
    int32_t kerningPairCount; // all glyphs' pairs together
    uint32_t pngSize;
    const uint8_t* png;
};

// ---- The font object ------------------------------------------------------------

constexpr int32_t kFontDefaultFirst = 32;
constexpr int32_t kFontDefaultLast = 128;
constexpr float kFontDefaultSize = 12.0f;
constexpr int32_t kFontNoSprite = -1;
constexpr int32_t kFontNoTexture = -1;
// Below this |angle| (degrees) text is drawn unrotated.
constexpr float kFontRotateThreshold = 0.001f;
constexpr float kFontDegreesToRadians = 0.017453292f;
constexpr uint32_t kFontSpaceCode = 32;
// The built-in "debug" font.
constexpr const char* kFontDebugName = "debug";
constexpr float kFontDebugSize = 10.0f;
constexpr int32_t kFontDebugAntialias = 3;
constexpr float kFontDebugPadding = 0.5f;
constexpr int16_t kFontDebugAtlasWidth = 256;
constexpr int16_t kFontDebugAtlasHeight = 128;
constexpr int32_t kFontDebugRectBytes = 4;

class CFontVL
{
  public:
    CFontVL();
    // The built-in "debug" font: one glyph per code from first to last, each
    // from 4 bytes of `glyphRects` (x, y, width, height) on the texture's
    // 256 x 128 region.
    CFontVL(const uint8_t* glyphRects, int32_t first, int32_t last, int32_t textureId);
    // A font from a built-in description: the glyphs and their kerning pairs
    // copied into one block, the PNG bytes copied and made into the font's
    // own texture, which the atlas entry covers whole. Without a texture
    // (no image) the font still measures.
    explicit CFontVL(const FontBuiltinRecord& record);
    virtual ~CFontVL();
    CFontVL(const CFontVL&) = delete;
    CFontVL& operator=(const CFontVL&) = delete;

    void Clear();
    // Fills the font from the FONT record at `recordOffset` (a file offset)
    // in the layout of the current format version. False, with the reader
    // failed, when the record or anything it refers to does not lie inside
    // the image.
    bool LoadFromData(GameDataReader* reader, uint32_t recordOffset);
    bool LoadFromLegacyData(GameDataReader* reader, uint32_t recordOffset);
    // A font from a font file (FontFile.cpp): a cleared font named after the
    // file, first at least 0 and last at most 255, antialias level 3 when
    // asked, then CreateFromFile. Valid is false when it failed.
    void InitRuntime(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last,
                     bool antialias);
    void CreateFromFile();
    // A font whose characters are the sprite's frames (FontSprite.cpp);
    // valid is false when the sprite cannot serve.
    void InitFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);

    // The glyph of a code, else the U+25AF glyph, else null.
    const FontGlyphInfo* FindGlyph(uint32_t code);
    int32_t GetGlyphAdvance(uint32_t code);
    // Kerning is not measured.
    int32_t MeasureWidth(const uint32_t* codes, float spacing);
    float MeasurePrefix(const uint32_t* codes, int32_t count, float spacing);
    int32_t GetLineHeight() const;
    // The atlas entry's handle when there is an atlas (-1 when the entry has
    // no live registration), else the own texture id.
    int64_t GetTexture() const;

    const char* GetFontName() const { return m_pFamilyName; }
    float GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }

    void FreeTexture();
    void RecreateTexture();
    void CopyFrom(const CFontVL& other);

    // Colours are 0xBBGGRR (the top byte is kept only for a negative alpha).
    void Draw(const uint32_t* codes, uint32_t colour, float x, float y, float alpha);
    void DrawSpaced(const uint32_t* codes, uint32_t colour, float x, float y, float alpha, float spacing,
                    float spaceExtra);
    void DrawTransformed(const uint32_t* codes, uint32_t colour, float x, float y, float xScale, float yScale,
                         float angle, float alpha);
    void DrawColour(const uint32_t* codes, uint32_t c1, uint32_t c2, float x, float y, float alpha, uint32_t c3,
                    uint32_t c4);
    void DrawTransformedColour(const uint32_t* codes, uint32_t c1, uint32_t c2, float x, float y, float xScale,
                               float yScale, float angle, float alpha, uint32_t c3, uint32_t c4);

    // Fields, in the order of the font object.
    char* m_pFamilyName;             // owned
    TexturePageEntry* m_pAtlasEntry; // in the image, or null
    int32_t m_alphaSize;
    uint8_t* m_pAlpha;                // owned
    const FontGlyphInfo** m_ppGlyphs; // owned array, sorted by code
    uint8_t* m_pFileBytes;            // owned; runtime file fonts
    FontGlyphCache* m_pGlyphCache;    // runtime file fonts
    void** m_ppCacheCells;            // parallel to the glyphs; runtime file fonts
    int32_t m_fileSize;
    float m_size;
    int32_t m_ascenderOffset;
    int32_t m_ascender;
    int32_t m_charset;
    int32_t m_antialias;
    int32_t m_first;
    int32_t m_last;
    int32_t m_spriteIndex;
    int32_t m_atlasWidth;
    int32_t m_atlasHeight;
    int32_t m_height;
    int32_t m_ownTexture;
    int32_t m_glyphCount;
    float m_xScale;
    float m_yScale;
    float m_quadPadding;
    bool m_bold;
    bool m_italic;
    bool m_valid;

  private:
    int32_t FindGlyphIndex(uint16_t code) const;
    bool OpenFace();

    // The built-in font's atlas entry, which lives in the glyph block and is
    // registered for a handle; null for every other font.
    TexturePageEntry* m_pOwnedEntry;
    // A built-in description's PNG bytes, which its texture reads.
    uint8_t* m_pOwnedImage;
};

int32_t CodeText_Length(const uint32_t* codes);

// The alpha byte merged into a glyph colour: (int)(alpha x 255), at most
// 255; a negative alpha leaves the colour's top byte as passed.
uint32_t Font_ColourWithAlpha(uint32_t colour, float alpha);

// ---- The font table ----------------------------------------------------------------

constexpr const char* kFontUndefinedName = "<undefined>";

void Font_Reset();
// The FONT chunk loader of the main pass.
bool Font_LoadAll(const GameDataChunk& chunk);
CFontVL* Font_Get(int32_t handle);
bool Font_IsValid(int32_t handle);
const char* Font_GetName(int32_t handle);
int32_t Font_Find(const char* name);
int32_t Font_Count();
int32_t Font_CountLoaded();
bool Font_Delete(int32_t handle);
void Font_FreeAllTextures();
void Font_Shutdown();

// ---- Services of the runtime-font module -----------------------------------------------

// Fonts made from font files at run time keep a library face and a glyph
// cache; filled by Wire_FontRuntimeServices (Files/Run/Wiring.h). While a
// member is null no library is started, data fonts have no cache, and
// nothing is released.
struct FontRuntimeServices
{
    // Starts the font library: 0, or the library's error code.
    int (*initLibrary)();
    // Frees a file font's face and the glyph records it allocated.
    void (*releaseFace)(CFontVL* font);
    // Frees every cell of the font's glyph cache.
    void (*freeCacheCells)(CFontVL* font);
    // A file font's glyph at `index` is about to be used: renders it into the
    // cache when it has no pixels yet and stamps its cell with the frame.
    void (*touchGlyph)(CFontVL* font, int32_t index);
};
// Copies the table; null clears it.
void Font_SetRuntimeServices(const FontRuntimeServices* services);
const FontRuntimeServices& Font_RuntimeServices();

// The corner-id switch of the draw-colour module (shader_enable_corner_id).
// Null: off.
extern bool (*g_pFontCornerIdsEnabled)();

// interface settled
