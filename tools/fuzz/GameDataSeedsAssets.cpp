// Seeds of the visual assets: texture pages and entries (TXTR, TPAG), sprites
// (SPRT), backgrounds and tilesets (BGND), fonts (FONT), embedded images
// (EMBI) and texture groups (TGIN).
#include "tools/fuzz/GameDataSeeds.h"

#include "tools/gamedata/GameDataPng.h"

namespace
{

constexpr int32_t kSpriteSize = 16;
// Each row rounds up to whole bytes before the rows are counted: (16 + 7) / 8 = 2 bytes, times 16
// rows = 32 bytes a mask. The division is an integer one, so it has to stay ahead of the
// multiplication.
constexpr size_t kMaskBytes = (kSpriteSize + 7) / 8 * kSpriteSize;

// Page 0 holds a real 2 x 2 PNG, page 1 a stub; entries e0..e3 lie on them.
void AddPages(CGameDataWriter& writer)
{
    // Four words for a 2 x 2 image; the count has to equal the width times the height passed to
    // the encoder below. The last word differs from the others in its top byte, 0x80 instead of
    // 0xFF.
    const uint32_t pixels[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
    GameDataTexturePage png;
    GameDataPng_EncodeWords(pixels, 2, 2, &png.blob);
    writer.AddTexturePage(png);
    GameDataTexturePage stub;
    stub.flags = 1;
    stub.value = 7;
    // The blob starts like the PNG signature but leaves it at the fifth byte, so this page has
    // data without being a decodable image.
    stub.blob = {0x89, 'P', 'N', 'G', 1};
    writer.AddTexturePage(stub);
    for (int entry = 0; entry < 4; ++entry)
    {
        GameDataTexturePageEntry pageEntry;
        // The names e0 to e3 are the handles by which the sprites, backgrounds, fonts and embedded
        // images below refer to an entry. They are plain strings, so a rename here must be
        // repeated there.
        pageEntry.name = "e" + std::to_string(entry);
        pageEntry.x = int16_t(entry);
        pageEntry.width = int16_t(kSpriteSize);
        pageEntry.height = int16_t(kSpriteSize);
        pageEntry.drawnWidth = int16_t(kSpriteSize);
        pageEntry.drawnHeight = int16_t(kSpriteSize);
        pageEntry.frameWidth = int16_t(kSpriteSize);
        pageEntry.frameHeight = int16_t(kSpriteSize);
        // Alternates the pages: e0 and e2 lie on page 0, e1 and e3 on page 1, so that both pages
        // are referenced.
        pageEntry.page = int16_t(entry % 2);
        writer.AddTexturePageEntry(pageEntry);
    }
}

// Builds a fresh writer for each caller and returns it unbuilt, so what one seed adds does not
// reach another.
CGameDataWriter GameWithPages()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    AddPages(writer);
    return writer;
}

// Builds the shared base as it stands: the pages and entries are present, but no resource of this
// file uses them.
std::vector<uint8_t> Textures()
{
    return GameWithPages().Build();
}

// A skeleton with a bone, a region, a bounding box, an event and an
// animation, over one page of the atlas.
GameDataSkeletonBody SkeletonBody(uint32_t version)
{
    GameDataSkeletonBody body;
    body.version = version;
    // The page is 8 x 8 and its one region, "square", covers it whole. The region name has to
    // match the "square" attachment in the skeleton text, and the size the image encoded below.
    body.atlasText = "page.png\nsize: 8,8\nsquare\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n";
    // The parts refer to each other by name: bone "arm" hangs under "root", slot "s" shows
    // "square", slot "b" holds "box", and the animation fires the event "hit" declared above it. A
    // name changed in one place breaks the link. The box has three vertices, hence six
    // coordinates.
    body.skeletonText = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 4}],
"slots": [{"name": "s", "bone": "arm", "attachment": "square"}, {"name": "b", "bone": "root", "attachment": "box"}],
"skins": {"default": {"s": {"square": {"width": 8, "height": 8}},
  "b": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 8, 0, 0, 8]}}}},
"events": {"hit": {"int": 1}},
"animations": {"turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
  "events": [{"time": 0.5, "name": "hit"}]}}})";
    // 64 words for the 8 x 8 page; the two sizes below have to follow if this count changes.
    const std::vector<uint32_t> pixels(64, 0xFF00FF00u);
    GameDataSkeletonPage page = {8, 8, {}};
    GameDataPng_EncodeWords(pixels.data(), 8, 8, &page.bytes);
    body.pages.push_back(page);
    return body;
}

// Derives each sprite from the one before it by copying, so a field set early is carried on until
// a later copy clears it. The order of the statements therefore decides what each record holds.
std::vector<uint8_t> Sprites()
{
    CGameDataWriter writer = GameWithPages();
    GameDataSprite plain;
    plain.name = std::string("spr_plain");
    plain.frames = {"e0", "e1"};
    plain.collisionKind = 1;
    // One mask for each of the two frames, kMaskBytes long, with opposite halves of every byte
    // set.
    plain.masks = {std::vector<uint8_t>(kMaskBytes, 0xF0), std::vector<uint8_t>(kMaskBytes, 0x0F)};
    GameDataSprite extended = plain;
    extended.name = std::string("spr_extended");
    extended.extended = true;
    extended.recordVersion = 3;
    extended.playbackSpeed = 12.0f;
    extended.playbackSpeedType = 1;
    extended.xOrigin = 8;
    extended.yOrigin = 8;
    extended.bboxMode = 2;
    // Clears the masks copied from the plain sprite; the collision kind and the two frames are
    // kept.
    extended.masks = {};
    extended.sequence = GameDataSeed_Sequence();
    extended.nineSlice = std::array<int32_t, 10>{1, 2, 2, 2, 2, 0, 0, 0, 0, 0};
    // Copied after the sequence and nine-slice were set, so both have to be reset below, as have
    // the frames. The extended flag, origin and playback speed stay.
    GameDataSprite vector = extended;
    vector.name = std::string("spr_vector");
    vector.type = 1;
    vector.recordVersion = 1;
    vector.frames = {};
    vector.sequence.reset();
    vector.nineSlice.reset();
    vector.typeBody = {3, 0, 0, 0, 1, 0, 0, 0};
    GameDataSprite skeleton = vector;
    skeleton.name = std::string("spr_skeleton");
    skeleton.type = 2;
    // Drops the raw bytes copied from the vector sprite; the skeleton member carries this type's
    // data instead.
    skeleton.typeBody = {};
    skeleton.skeleton = SkeletonBody(3);
    GameDataSprite onePage = skeleton;
    onePage.name = std::string("spr_skeleton_v1");
    // The same skeleton content under body version 1 instead of 3, so that the two records differ
    // in name and body version alone.
    onePage.skeleton = SkeletonBody(1);
    // The empty slot takes index 1, which puts the extended sprite at 2 and the last skeleton at
    // 5.
    writer.SetSprites({plain, std::nullopt, extended, vector, skeleton, onePage});
    return writer.Build();
}

std::vector<uint8_t> Backgrounds()
{
    CGameDataWriter writer = GameWithPages();
    GameDataBackground plain;
    plain.name = std::string("bg_plain");
    plain.entry = "e2";
    plain.transparent = true;
    // The copy keeps the transparent flag; only the name and the entry change before the tileset
    // is attached.
    GameDataBackground tiles = plain;
    tiles.name = std::string("ts_tiles");
    tiles.entry = "e3";
    GameDataTileset tileset;
    tileset.tileWidth = 8;
    tileset.tileHeight = 8;
    tileset.borderX = 1;
    tileset.borderY = 1;
    tileset.columns = 2;
    tileset.framesPerTile = 2;
    tileset.tileCount = 2;
    tileset.frameTime = 100000;
    // Four ids, for 2 tiles of 2 frames each; a change to tileCount or framesPerTile needs a list
    // of matching length.
    tileset.tileIds = {0, 1, 1, 0};
    tiles.tileset = tileset;
    writer.SetBackgrounds({plain, std::nullopt, tiles});
    return writer.Build();
}

// Fills a font to suit the format: above 16 it has a fractional size and the two ascender fields,
// at 16 or below a whole size and the defaults of those fields. Font(17) gives 12.5 and Font(16)
// gives 12.
GameDataFont Font(uint8_t format)
{
    GameDataFont font;
    font.name = std::string("fnt_seed");
    font.family = std::string("Sans");
    font.size = format > 16 ? 12.5f : 12.0f;
    font.bold = true;
    font.antialias = 2;
    font.first = 32;
    font.last = 127;
    font.atlas = "e0";
    if (format > 16)
    {
        font.ascenderOffset = 2;
        font.ascender = 10;
    }
    GameDataFontGlyph space;
    space.code = 32;
    space.width = 4;
    space.height = 12;
    space.shift = 4;
    GameDataFontGlyph a = space;
    a.code = 'A';
    // Glyphs stand side by side: the space is 4 wide, so this one starts at 4, and with its width
    // of 8 the next starts at 12. The height of 12 comes from the copied space.
    a.x = 4;
    a.width = 8;
    a.shift = 9;
    // "V" has a glyph in this font and "W" has none, so the pairs cover both cases.
    a.kerning = {{'V', -1}, {'W', -2}};
    GameDataFontGlyph v = a;
    v.code = 'V';
    v.x = 12;
    // Assigned, not appended, because the copy brought the pairs of the "A" glyph along.
    v.kerning = {{'A', -1}};
    font.glyphs = {space, a, v};
    return font;
}

std::vector<uint8_t> Fonts(uint8_t format)
{
    CGameDataWriter writer = GameWithPages();
    GameDataHeader header = GameDataSeed_Header(format);
    // The base was given a header of format 17. This one carries the requested format, the same
    // value Font gets, so that the header and the font fields agree.
    writer.SetHeader(header);
    GameDataFont empty = Font(format);
    empty.name = std::string("fnt_empty");
    // Without glyphs and atlas entry the record keeps just its name, family, size and ranges: the
    // case of a font with nothing to draw.
    empty.glyphs = {};
    empty.atlas = "";
    writer.SetFonts({Font(format), std::nullopt, empty});
    return writer.Build();
}

std::vector<uint8_t> EmbeddedImagesAndGroups()
{
    CGameDataWriter writer = GameWithPages();
    GameDataEmbeddedImages images;
    // The third image names no entry, unlike the two that lie on e0 and e1.
    images.images = {{std::string("fallback"), "e0"}, {std::string("splash"), "e1"}, {std::string("none"), ""}};
    writer.SetEmbeddedImages(images);
    GameDataTextureGroups groups;
    GameDataTextureGroup first;
    first.name = std::string("Default");
    // The groups list members by index, not by name as the images above do; 0 and 1 are the two
    // pages made by AddPages.
    first.pages = std::vector<int32_t>{0, 1};
    first.sprites = std::vector<int32_t>{0};
    first.fonts = std::vector<int32_t>{0};
    first.tilesets = std::vector<int32_t>{2};
    GameDataTextureGroup second;
    second.name = std::string("Other");
    second.pages = std::vector<int32_t>{1};
    // A reset list is absent, which is not the same as a list that is present and empty. The
    // second group leaves out skeletons and tilesets this way.
    second.skeletons.reset();
    second.tilesets.reset();
    groups.groups = {first, std::nullopt, second};
    writer.SetTextureGroups(groups);
    return writer.Build();
}

} // namespace

std::vector<GameDataSeed> GameDataSeeds_Assets()
{
    // The two font seeds stand on either side of the format > 16 test in Font.
    return {
        {"textures.unx", Textures()},       {"sprites.unx", Sprites()},
        {"backgrounds.unx", Backgrounds()}, {"fonts.unx", Fonts(17)},
        {"fonts-16.unx", Fonts(16)},        {"embedded-images-groups.unx", EmbeddedImagesAndGroups()},
    };
}
