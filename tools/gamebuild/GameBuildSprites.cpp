/*
 * Makes the pictures, encodes them as PNG texture pages and binds them to sprite slots. Filter
 * patterns and map parts each fill a page of their own, while interface pictures, boss rooms and
 * the font are packed together on shared pages. A sprite or font finds its pixels through a
 * texture page entry of the same name, so each picture's name must match in both places. The slot
 * table is passed through the three steps and given to the writer at the end.
 */
#include "tools/gamebuild/GameBuildSprites.h"

#include "tools/assets/BossArt.h"
#include "tools/assets/FilterPatterns.h"
#include "tools/assets/MapArt.h"
#include "tools/assets/PixelFont.h"
#include "tools/assets/UiArt.h"
#include "tools/gamedata/GameDataPng.h"

#include <algorithm>
#include <limits>

// The last column indexes the frames that MapArt_Make returns for the row's set.
const GameBuildMapPart kGameBuildMapParts[kGameBuildMapPartCount] = {
    {kSpr_map_artist_1, "spr_map_artist_1", static_cast<int32_t>(MapArtSet::Artist), 0},
    {kSpr_map_artist_2, "spr_map_artist_2", static_cast<int32_t>(MapArtSet::Artist), 1},
    {kSpr_map_artist_3, "spr_map_artist_3", static_cast<int32_t>(MapArtSet::Artist), 2},
    {kSpr_map_original_1, "spr_map_original_1", static_cast<int32_t>(MapArtSet::Original), 0},
    {kSpr_map_original_2, "spr_map_original_2", static_cast<int32_t>(MapArtSet::Original), 1},
    {kSpr_map_original_3, "spr_map_original_3", static_cast<int32_t>(MapArtSet::Original), 2},
};

// AtlasPictures walks the game's boss slots by the art side's count, so a dungeon added on one
// side only must fail here.
static_assert(kDungeonCount == kBossArtCount);

namespace
{

constexpr int32_t kAtlasMaxHeight = 2048;
constexpr int32_t kBboxModeFullImage = 1;
constexpr int32_t kCollisionBox = 0;
constexpr float kFontSize = static_cast<float>(kPixelFontCellHeight);

// A picture bound for a sprite slot, with its origin.
struct SpritePicture
{
    int32_t slot;
    std::string name;
    AssetImage image;
    int32_t originX = 0;
    int32_t originY = 0;
};

// Entry fields are 16-bit signed, so a side must lie in 1 to 32767. Without this test the casts in
// WholeEntry would turn 40000 into -25536.
bool FitsEntry(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= std::numeric_limits<int16_t>::max() &&
           height <= std::numeric_limits<int16_t>::max();
}

// Source, drawn and frame sizes are equal because the pictures are stored untrimmed. The casts
// narrow without a check, so the caller must pass values that fit.
GameDataTexturePageEntry WholeEntry(const std::string& name, int32_t page, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    GameDataTexturePageEntry entry;
    entry.name = name;
    entry.x = static_cast<int16_t>(x);
    entry.y = static_cast<int16_t>(y);
    entry.width = entry.drawnWidth = entry.frameWidth = static_cast<int16_t>(width);
    entry.height = entry.drawnHeight = entry.frameHeight = static_cast<int16_t>(height);
    entry.page = static_cast<int16_t>(page);
    return entry;
}

// The box edges are inclusive, so a width of 16 gives a right edge of 15. The single frame is the
// sprite's own name, which must also be the name of its texture page entry.
GameDataSprite BitmapSprite(const std::string& name, int32_t width, int32_t height, int32_t originX, int32_t originY)
{
    GameDataSprite sprite;
    sprite.name = name;
    sprite.width = width;
    sprite.height = height;
    sprite.bboxLeft = 0;
    sprite.bboxTop = 0;
    sprite.bboxRight = width - 1;
    sprite.bboxBottom = height - 1;
    sprite.bboxMode = kBboxModeFullImage;
    sprite.collisionKind = kCollisionBox;
    sprite.xOrigin = originX;
    sprite.yOrigin = originY;
    sprite.frames = {name};
    return sprite;
}

// Refuses a second picture for a slot, so two tables cannot overwrite each other's sprites. The
// message dereferences the name, which must therefore be set.
bool PlaceSprite(GameDataSprites& sprites, int32_t slot, GameDataSprite sprite, std::string& error)
{
    if (slot < 0 || slot >= kGameBuildSpriteSlots || sprites[static_cast<size_t>(slot)])
    {
        error = "sprite slot " + std::to_string(slot) + " of " + *sprite.name + " is out of range or taken";
        return false;
    }
    sprites[static_cast<size_t>(slot)] = std::move(sprite);
    return true;
}

// A page holding exactly one picture, which fills it.
bool AddWholePage(CGameDataWriter& writer, const std::string& name, const std::vector<uint8_t>& png, int32_t width,
                  int32_t height)
{
    // Tested before the page is added, so a refused picture leaves no page without an entry.
    if (!FitsEntry(width, height))
        return false;
    const int page = writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(WholeEntry(name, page, 0, 0, width, height));
    return true;
}

// With a page to itself, a pattern spans the whole texture and has no neighbours that sampling
// could pick up.
bool AddPatterns(CGameDataWriter& writer, GameDataSprites& sprites, std::string& error)
{
    for (const FilterPatternSprite& row : kFilterPatternSprites)
    {
        const FilterPattern pattern = row.make();
        std::vector<uint8_t> png;
        if (!GameDataPng_Encode(pattern.rgba.data(), pattern.width, pattern.height, &png) ||
            !AddWholePage(writer, row.name, png, pattern.width, pattern.height))
        {
            error = std::string("cannot encode the pattern ") + row.name;
            return false;
        }
        if (!PlaceSprite(sprites, row.spriteIndex, BitmapSprite(row.name, pattern.width, pattern.height, 0, 0), error))
            return false;
    }
    return true;
}

bool AddImagePage(CGameDataWriter& writer, GameDataSprites& sprites, const SpritePicture& picture, std::string& error)
{
    std::vector<uint8_t> png;
    // AssetImage holds one 32-bit word a pixel, hence the word form of the encoder.
    if (!GameDataPng_EncodeWords(picture.image.rgba.data(), picture.image.width, picture.image.height, &png) ||
        !AddWholePage(writer, picture.name, png, picture.image.width, picture.image.height))
    {
        error = "cannot encode the picture of " + picture.name;
        return false;
    }
    return PlaceSprite(
        sprites, picture.slot,
        BitmapSprite(picture.name, picture.image.width, picture.image.height, picture.originX, picture.originY), error);
}

bool AddMapParts(CGameDataWriter& writer, GameDataSprites& sprites, const GameBuildArtOptions& options,
                 std::string& error)
{
    // The frames live for one pass only, so just one set is held in memory at a time.
    for (MapArtSet set : {MapArtSet::Artist, MapArtSet::Original})
    {
        MapArtOptions art;
        // Contributor keys apply to the artist set alone; the other set is made with default
        // options.
        if (set == MapArtSet::Artist)
            art.styleKeys = options.styleKeys;
        MapArtFrames frames = MapArt_Make(set, art);
        for (const GameBuildMapPart& part : kGameBuildMapParts)
        {
            if (part.set != static_cast<int32_t>(set))
                continue;
            if (part.part < 0 || part.part >= kMapArtFrameCount)
            {
                error = std::string("map part out of range: ") + part.name;
                return false;
            }
            // The frame is moved out, so no two rows of a set may name the same part: the second
            // would get an emptied image.
            SpritePicture picture{part.slot, part.name, std::move(frames.frames[part.part]), 0, 0};
            if (!AddImagePage(writer, sprites, picture, error))
                return false;
        }
    }
    return true;
}

// The pictures that share atlas pages: interface, boss rooms.
std::vector<SpritePicture> AtlasPictures()
{
    std::vector<SpritePicture> pictures;
    for (const UiArtSprite& row : kUiArtSprites)
        pictures.push_back({row.spriteIndex, row.name, row.make(), row.originX, row.originY});
    // BossArt_Make counts from 1 while the slot and name arrays count from 0, so slot kSpr_boss[0]
    // gets boss 1.
    for (int32_t n = 0; n < kBossArtCount; ++n)
        pictures.push_back({kSpr_boss[n], kBossArtNames[n], BossArt_Make(n + 1), 0, 0});
    return pictures;
}

// Copies row by row without clipping, so the picture must lie inside the page; the positions from
// GameBuild_PackAtlas ensure that. With y = 2 and x = 5, row 1 starts at word 3 * pageWidth + 5.
void Blit(std::vector<uint32_t>& page, int32_t pageWidth, const AssetImage& image, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < image.height; ++row)
        std::copy_n(image.rgba.begin() + static_cast<std::ptrdiff_t>(row) * image.width, image.width,
                    page.begin() + (static_cast<std::ptrdiff_t>(y + row) * pageWidth + x));
}

// Glyph positions are copied unchanged although the font image may land anywhere on a shared page:
// they are relative to the entry that `atlas` names, not to the page.
GameDataFont PixelFontRecord(const PixelFont& font)
{
    GameDataFont record;
    record.name = std::string(kGameBuildFontName);
    record.family = std::string("Pixel");
    record.size = kFontSize;
    record.first = static_cast<uint16_t>(kPixelFontFirstCode);
    record.last = kPixelFontFallbackCode;
    record.atlas = kGameBuildFontName;
    record.ascenderOffset = 0;
    record.ascender = font.lineHeight;
    for (const PixelFontGlyph& glyph : font.glyphs)
        record.glyphs.push_back(
            {glyph.code, glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset, {}});
    return record;
}

// Interface pictures, boss rooms and the font atlas, packed onto shared pages.
bool AddAtlas(CGameDataWriter& writer, GameDataSprites& sprites, std::string& error)
{
    std::vector<SpritePicture> pictures = AtlasPictures();
    const PixelFont font = PixelFont_Make();
    std::vector<GameBuildAtlasItem> items;
    for (const SpritePicture& picture : pictures)
        items.push_back({picture.name, picture.image.width, picture.image.height});
    // The font goes last, at index pictures.size(). Both loops below use that to tell it from the
    // sprites, so items and pictures must keep the same order.
    items.push_back({kGameBuildFontName, font.atlas.width, font.atlas.height});
    std::vector<int32_t> heights;
    if (!GameBuild_PackAtlas(items, kAtlasMaxHeight, heights))
    {
        error = "a picture does not fit an atlas page";
        return false;
    }
    // Zero words are fully transparent, so the gaps between pictures stay clear. Pages are
    // allocated only now because packing decides how many there are and how tall each is.
    std::vector<std::vector<uint32_t>> pages;
    for (int32_t height : heights)
        pages.emplace_back(static_cast<size_t>(kGameBuildAtlasWidth) * static_cast<size_t>(height), 0u);
    std::vector<int> pageIds;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const AssetImage& image = i < pictures.size() ? pictures[i].image : font.atlas;
        Blit(pages[static_cast<size_t>(items[i].page)], kGameBuildAtlasWidth, image, items[i].x, items[i].y);
    }
    for (size_t p = 0; p < pages.size(); ++p)
    {
        std::vector<uint8_t> png;
        if (!GameDataPng_EncodeWords(pages[p].data(), kGameBuildAtlasWidth, heights[p], &png))
        {
            error = "cannot encode atlas page " + std::to_string(p);
            return false;
        }
        // Maps the packer's page number to the writer's id. They differ because patterns and map
        // parts have already added pages.
        pageIds.push_back(writer.AddTexturePage({0, 0, png}));
    }
    for (size_t i = 0; i < items.size(); ++i)
    {
        const GameBuildAtlasItem& item = items[i];
        writer.AddTexturePageEntry(
            WholeEntry(item.name, pageIds[static_cast<size_t>(item.page)], item.x, item.y, item.width, item.height));
        // The font needs an entry but has no sprite slot.
        if (i >= pictures.size())
            continue;
        const SpritePicture& picture = pictures[i];
        if (!PlaceSprite(sprites, picture.slot,
                         BitmapSprite(picture.name, item.width, item.height, picture.originX, picture.originY), error))
            return false;
    }
    GameDataFonts fonts(kGameBuildFontSlots);
    fonts[kGameBuildFontIndex] = PixelFontRecord(font);
    writer.SetFonts(fonts);
    return true;
}

} // namespace

// Fills rows from left to right in the given order; a row is as high as its tallest item. Were the
// width 100 and the gap 2, items of 60 x 10, 30 x 20 and 40 x 5 would land at (0, 0), (62, 0) and
// (0, 22), on a page 27 high. On false, the items and heights are only partly filled in.
bool GameBuild_PackAtlas(std::vector<GameBuildAtlasItem>& items, int32_t maxHeight, std::vector<int32_t>& pageHeights)
{
    pageHeights.clear();
    int32_t page = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t rowHeight = 0;
    for (GameBuildAtlasItem& item : items)
    {
        // An item that passes fits an empty page, so one move to a new row and one to a new page
        // are enough below.
        if (item.width <= 0 || item.height <= 0 || item.width > kGameBuildAtlasWidth || item.height > maxHeight)
            return false;
        // The trailing gap is not counted, so an item may end exactly at the right edge.
        if (x + item.width > kGameBuildAtlasWidth)
        {
            x = 0;
            y += rowHeight + kGameBuildAtlasGap;
            rowHeight = 0;
        }
        // With a limit of 100 and a gap of 2, a row at y = 50 and 30 high wraps to y = 82. An item
        // 25 high would reach 107, so the page closes at 82 - 2 = 80.
        if (y + item.height > maxHeight)
        {
            // A fresh row has not begun to use its height yet.
            pageHeights.push_back(x == 0 ? y - kGameBuildAtlasGap : y + rowHeight);
            ++page;
            x = 0;
            y = 0;
            rowHeight = 0;
        }
        item.page = page;
        item.x = x;
        item.y = y;
        x += item.width + kGameBuildAtlasGap;
        rowHeight = std::max(rowHeight, item.height);
    }
    // The loop records a page's height only on leaving it, so the last one is added here; an empty
    // list yields no pages.
    if (!items.empty())
        pageHeights.push_back(y + rowHeight);
    return true;
}

// On failure the writer may already hold pages and entries, so the caller must discard it, as
// GameBuild_Make does with its local one.
bool GameBuild_AddSpritesAndFont(CGameDataWriter& writer, const GameBuildArtOptions& options, std::string& error)
{
    GameDataSprites sprites(kGameBuildSpriteSlots);
    if (!AddPatterns(writer, sprites, error) || !AddMapParts(writer, sprites, options, error) ||
        !AddAtlas(writer, sprites, error))
        return false;
    writer.SetSprites(sprites);
    return true;
}
