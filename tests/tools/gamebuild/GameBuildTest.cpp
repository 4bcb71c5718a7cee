// The built game data read back: every asset at its slot with its name, size
// and origin, the object table with parents and events bound to the right
// units, scripts and global bodies at their table positions, the pattern
// pages, the sounds, the font and the rooms.
#include "tests/tools/gamebuild/GameBuildFile.h"

#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "game/GameUnits.h"
#include "tools/assets/MapArt.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWord = 4;
constexpr int32_t kCodeNone = -1;

// ---- Expected data, as the game's code needs it ---------------------------------------

struct SpriteRow
{
    int32_t slot;
    const char* name;
    int32_t width;
    int32_t height;
    int32_t originX;
    int32_t originY;
};
const SpriteRow kSprites[] = {
    {0, "spr_scanline", 8, 8, 0, 0},
    {1, "spr_map_original_2", 256, 1408, 0, 0},
    {2, "spr_title", 256, 96, 128, 48},
    {3, "spr_namebox", 216, 32, 0, 0},
    {4, "spr_btn_fullscreen", 24, 24, 12, 12},
    {5, "spr_btn_filter", 24, 24, 12, 12},
    {6, "spr_btn_info", 24, 24, 12, 12},
    {7, "spr_btn_mapchange", 24, 24, 12, 12},
    {8, "spr_map_artist_1", 1280, 1408, 0, 0},
    {9, "spr_btn_entry", 16, 16, 8, 8},
    {10, "spr_arrow", 12, 24, 6, 12},
    {11, "spr_boss1", 240, 176, 0, 0},
    {12, "spr_boss2", 240, 176, 0, 0},
    {13, "spr_boss3", 240, 176, 0, 0},
    {14, "spr_boss4", 240, 176, 0, 0},
    {15, "spr_map_original_1", 1280, 1408, 0, 0},
    {16, "spr_btn_music_on", 24, 24, 12, 12},
    {17, "spr_boss5", 240, 176, 0, 0},
    {18, "spr_boss6", 240, 176, 0, 0},
    {19, "spr_map_artist_2", 256, 1408, 0, 0},
    {20, "spr_chromatic", 256, 256, 0, 0},
    {21, "spr_boss7", 240, 176, 0, 0},
    {22, "spr_boss8", 240, 176, 0, 0},
    {23, "spr_map_original_3", 2560, 1408, 0, 0},
    {24, "spr_boss9", 240, 176, 0, 0},
    {26, "spr_overlay", 480, 270, 0, 0},
    {28, "spr_map_artist_3", 2560, 1408, 0, 0},
    {29, "spr_tubemask", 512, 512, 0, 0},
    {32, "spr_static", 256, 256, 0, 0},
    {34, "spr_noise", 256, 256, 0, 0},
    {35, "spr_btn_music_off", 24, 24, 12, 12},
};
// The 31 rows above plus the 5 empty slots below, so adding a sprite changes these tables
// together.
constexpr int32_t kSpriteSlots = 36;
const int32_t kEmptySpriteSlots[] = {25, 27, 30, 31, 33};
const int32_t kPatternSlots[] = {0, 20, 29, 32, 34};

// The three parts of each art set, left to right, drawn at drawX, +1280, +1536.
const int32_t kArtistParts[] = {8, 19, 28};
const int32_t kOriginalParts[] = {15, 1, 23};
const int32_t kPartDrawX[] = {0, 1280, 1536};
// 16 columns of 256 by 8 rows of 176 pixels, the screen grid that the marker test walks.
constexpr int32_t kMapWidth = 4096;
constexpr int32_t kMapHeight = 1408;

// Objects: events as keys "type,number".
struct ObjectRow
{
    // The position in OBJT. The parent column and the instances placed in the rooms refer to
    // objects by this number; a parent of -1 means none.
    int32_t index;
    const char* name;
    int32_t parent;
    int32_t sprite;
    const char* events; // C, A1, S, M4, M56, D0, D75, K<n>, P
};
// The events are an object's own, not those of its parent: obj_arrowup lists no S or M4 because
// obj_arrow_abstract, its parent 4, carries them.
const ObjectRow kObjects[] = {
    {0, "CTRL", -1, -1, "C A1 S M56 D0 K70 K76 K79 K82 P"},
    {1, "obj_infobutton", -1, 6, "C S M4 K77 P"},
    {2, "obj_HTML5PAD", -1, -1, "C M56 D0 P"},
    {3, "obj_arrowup", 4, 10, "C K38 K87 P"},
    {4, "obj_arrow_abstract", -1, -1, "S M4 P"},
    {5, "obj_name", -1, 3, "C S M4 P"},
    {6, "obj_OLDTVFilter_PresetBase", -1, -1, "C D75 P"},
    {7, "obj_arrowdown", 4, 10, "C K40 K83 P"},
    {8, "obj_OLDTVFilter_BW", 6, -1, "C P"},
    {9, "obj_shader", -1, 5, "C S M4 K67 P"},
    {10, "obj_arrowleft", 4, 10, "C K37 K65 P"},
    {11, "obj_OLDTVFilter_VHS", 6, -1, "C P"},
    {12, "obj_OLDTVFilter_Composite", 6, -1, "C P"},
    {13, "obj_OLDTVFilter_RGB", 6, -1, "C P"},
    {14, "obj_map", -1, -1, "C S D0 P"},
    {15, "obj_OLDTVFilter_SVideo", 6, -1, "C P"},
    {16, "obj_dungeon", -1, -1, "D0 P"},
    {17, "obj_artistData", -1, -1, "P"},
    {18, "obj_title", -1, 2, "C M4 K13 K32 P"},
    {19, "obj_OLDTVFilter_Scanline_Only", 6, -1, "C P"},
    {20, "obj_OLDTVFilter_Tube_Only", 6, -1, "C P"},
    {21, "obj_fullscreen", -1, 4, "C S M4 K67 P"},
    {22, "obj_audiobutton", -1, 16, "C S M4 K77 P"},
    {23, "obj_entryButton", -1, 9, "C S M4 K13 K67 P"},
    {24, "obj_arrowright", 4, 10, "C K39 K68 P"},
    {25, "obj_mapchange", -1, 7, "C S M4 K67 P"},
    {26, "obj_OLDTVFilter_Logo", 6, -1, "P"},
};
// The number of event codes over all rows of kObjects, so it changes with the table.
constexpr int32_t kOwnEventCount = 98;

struct SoundRow
{
    int32_t slot;
    const char* name;
    // 101 goes with the RIFF rows and 102 with the OggS rows of the table.
    int32_t kind;
    const char* magic;
};
const SoundRow kSounds[] = {
    {0, "snd_dungeon", 102, "OggS"}, {2, "snd_click", 101, "RIFF"},   {3, "snd_move", 101, "RIFF"},
    {5, "snd_door", 101, "RIFF"},    {7, "snd_special", 102, "OggS"}, {8, "snd_title", 102, "OggS"},
    {9, "snd_map", 102, "OggS"},
};
// Seven slots are used; 1, 4 and 6 have no row and must be empty.
constexpr int32_t kSoundSlots = 10;

// ---- Reading records --------------------------------------------------------------------

const char* const kEventWords[] = {"Create", "",         "Alarm", "Step", "", "", "Mouse",    "",
                                   "Draw",   "KeyPress", "",      "",     "", "", "PreCreate"};

// "C" -> "0,0" ... as the event key of the table above.
std::string KeyOfCode(const std::string& code)
{
    // Needs a non-empty code; ExpectedKeys splits on white space and so passes no empty one. M56
    // becomes 6,56, while C, S and P have the fixed number 0.
    const char letter = code[0];
    const std::string number = code.substr(1);
    switch (letter)
    {
    case 'C':
        return "0,0";
    case 'P':
        return "14,0";
    case 'A':
        return "2," + number;
    case 'S':
        return "3,0";
    case 'M':
        return "6," + number;
    case 'D':
        return "8," + number;
    case 'K':
        return "9," + number;
    // An unknown letter gives a key that no event read from the file can have, so a typing slip in
    // the table fails the comparison.
    default:
        return "?" + code;
    }
}

std::set<std::string> ExpectedKeys(const char* events)
{
    std::set<std::string> keys;
    std::istringstream in(events);
    std::string code;
    while (in >> code)
        keys.insert(KeyOfCode(code));
    return keys;
}

std::string UnitName(int32_t id)
{
    // Expanded from ZK_GAME_UNITS, so a name's index is its unit's id and the order of that list
    // matters here. The vector is built once, at the first call.
    static const std::vector<std::string> names = {
#define ZK_TEST_UNIT_NAME(kind, rest) "vls_" #kind "_" #rest,
        ZK_GAME_UNITS(ZK_TEST_UNIT_NAME)
#undef ZK_TEST_UNIT_NAME
    };
    // An id outside the list gives a text with the number in it, which equals no unit name and
    // shows the bad id in the failure.
    return id >= 0 && id < int32_t(names.size()) ? names[size_t(id)] : "<id " + std::to_string(id) + ">";
}

struct SpriteRecord
{
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bbox[4] = {}; // left, right, bottom, top
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::vector<uint32_t> frames; // TPAG entry offsets
};

// Short form: fifteen words, the frame count last, then the frame entries.
SpriteRecord ReadSprite(const GameBuildFile& file, uint32_t at)
{
    SpriteRecord s;
    // Word 0 holds the file offset of the name, not the text itself. Words 7 to 9 of the record
    // are not read.
    s.name = file.Text(file.U32(at));
    s.width = file.I32(at + 1 * kWord);
    s.height = file.I32(at + 2 * kWord);
    for (uint32_t i = 0; i < 4; ++i)
        s.bbox[i] = file.I32(at + (3 + i) * kWord);
    s.bboxMode = file.I32(at + 10 * kWord);
    s.collisionKind = file.I32(at + 11 * kWord);
    s.originX = file.I32(at + 12 * kWord);
    s.originY = file.I32(at + 13 * kWord);
    const uint32_t count = file.U32(at + 14 * kWord);
    // The bound of 16 keeps a broken count from running on through the file. The tests ask for
    // exactly one frame, so a list cut here still fails them.
    for (uint32_t i = 0; i < count && i < 16; ++i)
        s.frames.push_back(file.U32(at + (15 + i) * kWord));
    return s;
}

struct PageEntry
{
    // The order is the file's: eleven 16-bit numbers, 22 bytes, with x at byte 0 and page at byte
    // 20. ReadEntry fills the struct by position, so moving a member would mix up the values.
    int16_t x, y, width, height, xOffset, yOffset, drawnWidth, drawnHeight, frameWidth, frameHeight, page;
};
PageEntry ReadEntry(const GameBuildFile& file, uint32_t at)
{
    int16_t f[11];
    for (uint32_t i = 0; i < 11; ++i)
        f[i] = file.I16(at + 2 * i);
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]};
}

// Page sizes of TXTR, by page number (from each page's PNG header).
std::vector<std::pair<int32_t, int32_t>> PageSizes(const GameBuildFile& file)
{
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (uint32_t record : file.List(file.Chunk("TXTR")))
    {
        // Stays -1 when the data is no PNG. The page still gets its entry, so page numbers keep
        // matching the vector's indices and the size checks fail for that page.
        int32_t w = -1;
        int32_t h = -1;
        GameBuildFile_PngSize(file.Bytes(), file.U32(record + 12), file.U32(record + 8), w, h);
        sizes.emplace_back(w, h);
    }
    return sizes;
}

bool IsPowerOfTwo(int32_t n)
{
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 480 & 479 is
    // 448. Zero would pass that part, so n > 0 is tested first.
    return n > 0 && (n & (n - 1)) == 0;
}

class GameBuildData : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_file = GameBuildFile_Built();
        ASSERT_NE(m_file, nullptr);
    }
    void TearDown() override { EXPECT_FALSE(m_file->Bad()) << "a read fell outside the file"; }

    // File offsets of a chunk's records, where 0 is an empty slot. For a missing chunk the list is
    // read at offset 0, where the bytes FORM make a count of over a billion; unless the file were
    // that large, the list comes back empty and the file is marked bad, which TearDown reports.
    std::vector<uint32_t> Records(const char* tag) const { return m_file->List(m_file->Chunk(tag)); }

    const GameBuildFile* m_file = nullptr;
};

// ---- Tests ----------------------------------------------------------------------------

TEST_F(GameBuildData, HoldsTheChunksTheGameNeedsAndNoCodeTables)
{
    for (const char* tag :
         {"GEN8", "OPTN", "SOND", "AUDO", "SPRT", "FONT", "SCPT", "GLOB", "OBJT", "ROOM", "SHDR", "TPAG", "TXTR"})
        EXPECT_NE(m_file->Chunk(tag), 0u) << tag;
    // Length 0 holds for a missing chunk and for an empty one; both are accepted.
    for (const char* tag : {"CODE", "VARI", "FUNC", "AGRP", "PATH", "TMLN", "BGND", "EXTN", "LANG"})
        EXPECT_EQ(m_file->ChunkLength(tag), 0u) << tag;
    EXPECT_LT(m_file->Chunk("TPAG"), m_file->Chunk("TXTR"));
}

TEST_F(GameBuildData, EverySpriteSlotHoldsItsPicture)
{
    const std::vector<uint32_t> records = Records("SPRT");
    ASSERT_EQ(records.size(), size_t(kSpriteSlots));
    for (int32_t slot : kEmptySpriteSlots)
        EXPECT_EQ(records[size_t(slot)], 0u) << "slot " << slot << " stays empty";
    for (const SpriteRow& row : kSprites)
    {
        SCOPED_TRACE(row.name);
        // An offset of 0 would make ReadSprite parse the container's header as a sprite.
        ASSERT_NE(records[size_t(row.slot)], 0u);
        const SpriteRecord s = ReadSprite(*m_file, records[size_t(row.slot)]);
        EXPECT_EQ(s.name, row.name);
        EXPECT_EQ(s.width, row.width);
        EXPECT_EQ(s.height, row.height);
        EXPECT_EQ(s.originX, row.originX);
        EXPECT_EQ(s.originY, row.originY);
        // A box over the whole picture: clicks anywhere on a button count.
        EXPECT_EQ(s.collisionKind, 0);
        EXPECT_EQ(s.bboxMode, 1);
        EXPECT_EQ(s.bbox[0], 0);
        // The box edges are inclusive: a 24-pixel button runs from 0 to 23. The bottom edge comes
        // before the top one in the record.
        EXPECT_EQ(s.bbox[1], row.width - 1);
        EXPECT_EQ(s.bbox[2], row.height - 1);
        EXPECT_EQ(s.bbox[3], 0);
        ASSERT_EQ(s.frames.size(), 1u);
        const PageEntry e = ReadEntry(*m_file, s.frames[0]);
        // The picture is stored whole: its size on the page, its drawn size and its frame size
        // agree and the offsets are 0, so nothing is trimmed or scaled.
        EXPECT_EQ(e.width, row.width);
        EXPECT_EQ(e.height, row.height);
        EXPECT_EQ(e.frameWidth, row.width);
        EXPECT_EQ(e.frameHeight, row.height);
        EXPECT_EQ(e.drawnWidth, row.width);
        EXPECT_EQ(e.drawnHeight, row.height);
        EXPECT_EQ(e.xOffset, 0);
        EXPECT_EQ(e.yOffset, 0);
    }
}

TEST_F(GameBuildData, EachArtSetTilesTheWholeMapWithoutGapOrOverlap)
{
    const std::vector<uint32_t> records = Records("SPRT");
    ASSERT_EQ(records.size(), size_t(kSpriteSlots));
    for (const int32_t* parts : {kArtistParts, kOriginalParts})
    {
        // The map x reached so far. The next part must start exactly there: 0 + 1280 = 1280, + 256
        // = 1536, + 2560 = 4096. A part of the wrong width shows up as a gap or overlap at the
        // next start, or in the final width.
        int32_t covered = 0;
        for (int32_t p = 0; p < 3; ++p)
        {
            const SpriteRecord s = ReadSprite(*m_file, records[size_t(parts[p])]);
            SCOPED_TRACE(s.name);
            // Drawn at drawX + kPartDrawX[p] minus the origin.
            EXPECT_EQ(kPartDrawX[p] - s.originX, covered);
            EXPECT_EQ(s.height, kMapHeight);
            EXPECT_EQ(s.originY, 0);
            covered = kPartDrawX[p] - s.originX + s.width;
        }
        EXPECT_EQ(covered, kMapWidth);
    }
}

// Every screen's marker block shows up where the game draws that screen, in
// the right set: the parts are in the right slots and the right order.
TEST_F(GameBuildData, EveryScreenOfBothSetsLiesWhereTheGameDrawsIt)
{
    const std::vector<uint32_t> records = Records("SPRT");
    const std::vector<uint32_t> pages = Records("TXTR");
    ASSERT_EQ(records.size(), size_t(kSpriteSlots));
    const std::pair<MapArtSet, const int32_t*> sets[] = {{MapArtSet::Artist, kArtistParts},
                                                         {MapArtSet::Original, kOriginalParts}};
    for (const auto& [set, parts] : sets)
    {
        for (int32_t p = 0; p < 3; ++p)
        {
            const SpriteRecord s = ReadSprite(*m_file, records[size_t(parts[p])]);
            SCOPED_TRACE(s.name);
            ASSERT_EQ(s.frames.size(), 1u);
            const PageEntry e = ReadEntry(*m_file, s.frames[0]);
            // The cast turns a negative page into a huge number, so this one check covers both
            // ends.
            ASSERT_LT(size_t(e.page), pages.size());
            const uint32_t page = pages[size_t(e.page)];
            int width = 0;
            int height = 0;
            // The decoded page is read as four bytes per pixel. PNG_Free below releases it without
            // being given the pointer, so pixels must not be used after that call.
            const uint8_t* pixels = PNG_Decode(m_file->Bytes().data() + m_file->U32(page + 12),
                                               int(m_file->U32(page + 8)), &width, &height, false);
            ASSERT_NE(pixels, nullptr);
            const int32_t left = kPartDrawX[p] - s.originX;
            // The map columns this part covers: 0 to 4 for the first, 5 for the second (from 1280
            // / 256 up to but not including 1536 / 256) and 6 to 15 for the third.
            for (int32_t c = left / 256; c < (left + s.width) / 256; ++c)
            {
                for (int32_t r = 0; r < 8; ++r)
                {
                    // From map to page: subtract the part's left edge, add the entry's place on
                    // the page and step one pixel in from the screen's corner. Column 7 of the
                    // third part starts 7 * 256 - 1536 = 256 pixels into the entry.
                    const int32_t x = e.x + c * 256 - left + 1;
                    const int32_t y = e.y + r * 176 + 1;
                    // Must come before the pixel is addressed, since a wrong entry could point
                    // outside the decoded page.
                    ASSERT_TRUE(x < width && y < height);
                    const uint8_t* px = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
                    const MapArtMarker marker = MapArt_DecodeMarker(AssetImage_Pack(px[0], px[1], px[2], px[3]));
                    EXPECT_TRUE(marker.valid && marker.set == set && marker.column == c && marker.row == r)
                        << "screen (" << c << ", " << r << ")";
                }
            }
            PNG_Free();
        }
    }
}

TEST_F(GameBuildData, PatternsFillPagesOfTheirOwn)
{
    // A repeating texture wraps at the edges of the whole page, so a pattern that is to tile has
    // to start at 0,0 and cover its page fully.
    const std::vector<uint32_t> records = Records("SPRT");
    const std::vector<uint32_t> entries = Records("TPAG");
    const std::vector<std::pair<int32_t, int32_t>> pages = PageSizes(*m_file);
    ASSERT_EQ(records.size(), size_t(kSpriteSlots));
    for (int32_t slot : kPatternSlots)
    {
        const SpriteRecord s = ReadSprite(*m_file, records[size_t(slot)]);
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.frames.size(), 1u);
        const PageEntry e = ReadEntry(*m_file, s.frames[0]);
        ASSERT_GE(e.page, 0);
        ASSERT_LT(size_t(e.page), pages.size());
        EXPECT_EQ(e.x, 0);
        EXPECT_EQ(e.y, 0);
        EXPECT_EQ(e.width, pages[size_t(e.page)].first);
        EXPECT_EQ(e.height, pages[size_t(e.page)].second);
        EXPECT_TRUE(IsPowerOfTwo(e.width) && IsPowerOfTwo(e.height)) << e.width << " x " << e.height;
        // Counts the pattern's own entry too, hence 1 and not 0.
        int32_t onPage = 0;
        for (uint32_t entry : entries)
            onPage += ReadEntry(*m_file, entry).page == e.page ? 1 : 0;
        EXPECT_EQ(onPage, 1) << "no other picture shares the page";
    }
}

TEST_F(GameBuildData, NoTwoEntriesOverlapOnAPage)
{
    const std::vector<uint32_t> entries = Records("TPAG");
    const std::vector<std::pair<int32_t, int32_t>> pages = PageSizes(*m_file);
    std::vector<PageEntry> all;
    for (uint32_t at : entries)
        all.push_back(ReadEntry(*m_file, at));
    for (size_t i = 0; i < all.size(); ++i)
    {
        const PageEntry& a = all[i];
        ASSERT_LT(size_t(a.page), pages.size());
        // x + width is the first column outside the entry, so reaching the page's edge is allowed.
        EXPECT_LE(a.x + a.width, pages[size_t(a.page)].first) << "entry " << i;
        EXPECT_LE(a.y + a.height, pages[size_t(a.page)].second) << "entry " << i;
        for (size_t j = i + 1; j < all.size(); ++j)
        {
            const PageEntry& b = all[j];
            // Apart means another page, or a full separation along one axis. An entry at x 0 of
            // width 24 and one at x 24 touch without overlapping, since 0 + 24 <= 24.
            const bool apart = a.page != b.page || a.x + a.width <= b.x || b.x + b.width <= a.x ||
                               a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << "entries " << i << " and " << j;
        }
    }
}

TEST_F(GameBuildData, ObjectsHaveTheirParentsSpritesAndEventUnits)
{
    const std::vector<uint32_t> records = Records("OBJT");
    ASSERT_EQ(records.size(), std::size(kObjects));
    int32_t events = 0;
    for (const ObjectRow& row : kObjects)
    {
        SCOPED_TRACE(row.name);
        const uint32_t at = records[size_t(row.index)];
        ASSERT_NE(at, 0u);
        EXPECT_EQ(m_file->Text(m_file->U32(at)), row.name);
        EXPECT_EQ(m_file->I32(at + 1 * kWord), row.sprite);
        EXPECT_EQ(m_file->I32(at + 2 * kWord), 1) << "visible";
        EXPECT_EQ(m_file->I32(at + 3 * kWord), 0) << "solid";
        EXPECT_EQ(m_file->I32(at + 5 * kWord), 0) << "persistent";
        EXPECT_EQ(m_file->I32(at + 6 * kWord), row.parent);
        EXPECT_EQ(m_file->I32(at + 7 * kWord), -1) << "mask";
        EXPECT_EQ(m_file->I32(at + 8 * kWord), 0) << "physics";
        // Format above 8: twenty words, then the shape points (none), then
        // the event block.
        const uint32_t points = m_file->U32(at + 16 * kWord);
        // The event block starts at word 20 just while there are no points, so any other count
        // ends the test before the list is misread.
        ASSERT_EQ(points, 0u);
        const std::vector<uint32_t> lists = m_file->List(at + 20 * kWord);
        std::set<std::string> keys;
        // A list's position in the block is its event type: 0 is create, 3 step and 14 pre-create,
        // as in kEventWords.
        for (size_t type = 0; type < lists.size(); ++type)
        {
            for (uint32_t entry : m_file->List(lists[type]))
            {
                // An event entry starts with the event's number, such as the key of a key press,
                // followed by the id of the unit bound to it.
                const int32_t number = m_file->I32(entry);
                const int32_t code = m_file->I32(entry + kWord);
                const std::string key = std::to_string(type) + "," + std::to_string(number);
                // Since keys is a set, a second event of the same type and number would vanish
                // without this check.
                EXPECT_TRUE(keys.insert(key).second) << "event " << key << " twice";
                ASSERT_LT(type, std::size(kEventWords));
                // The expected name is put together from the object and the event: key 70 of CTRL
                // must be bound to vls_Object_CTRL_KeyPress_70.
                EXPECT_EQ(UnitName(code), std::string("vls_Object_") + row.name + "_" + kEventWords[type] + "_" +
                                              std::to_string(number));
                ++events;
            }
        }
        // Comparing whole sets finds missing events as well as extra ones.
        EXPECT_EQ(keys, ExpectedKeys(row.events));
    }
    EXPECT_EQ(events, kOwnEventCount);
}

TEST_F(GameBuildData, ScriptsSitAtTheirTablePositionsAndGlobalBodiesFollow)
{
    const std::vector<uint32_t> scripts = Records("SCPT");
    ASSERT_EQ(scripts.size(), 7u);
    for (size_t k = 0; k < scripts.size(); ++k)
    {
        const std::string name = m_file->Text(m_file->U32(scripts[k]));
        // Name, unit id and table position k must agree, so the scripts have to be the first seven
        // units. The engine's id for a script is a base plus this same number.
        EXPECT_EQ(name, UnitName(int32_t(k)));
        EXPECT_EQ(name.rfind("vls_Script_scr_", 0), 0u) << name;
        EXPECT_EQ(m_file->I32(scripts[k] + kWord), int32_t(k));
    }
    EXPECT_EQ(m_file->Text(m_file->U32(scripts[kGameUnit_Script_scr_OLDTVFilter_Settings])),
              "vls_Script_scr_OLDTVFilter_Settings");

    // GLOB is a count followed directly by unit ids, not by the offsets that List is meant for, so
    // its words are read one by one.
    const uint32_t glob = m_file->Chunk("GLOB");
    std::set<std::string> bodies;
    const uint32_t count = m_file->U32(glob);
    for (uint32_t i = 0; i < count; ++i)
        bodies.insert(UnitName(m_file->I32(glob + (1 + i) * kWord)));
    EXPECT_EQ(bodies, (std::set<std::string>{
                          "vls_GlobalScript_scr_artistArrayOverworld", "vls_GlobalScript_scr_artistURLArrayOverworld",
                          "vls_GlobalScript_scr_windowSetup", "vls_GlobalScript_scr_OLDTVFilter_Settings",
                          "vls_GlobalScript_scr_OLDTVFilter_Setup", "vls_GlobalScript_scr_OLDTVFilter_Draw"}));
    // The set hides order and repeats; with six different names in it, a count of 6 rules out a
    // body listed twice.
    EXPECT_EQ(count, 6u);
}

TEST_F(GameBuildData, BossPicturesAreFoundByNameAsSprites)
{
    std::map<std::string, int32_t> sprites;
    const std::vector<uint32_t> records = Records("SPRT");
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] != 0)
            sprites[ReadSprite(*m_file, records[i]).name] = int32_t(i);
    std::set<std::string> objects;
    for (uint32_t at : Records("OBJT"))
        objects.insert(m_file->Text(m_file->U32(at)));
    for (int32_t n = 1; n <= 9; ++n)
    {
        const std::string name = "spr_boss" + std::to_string(n);
        // Stops before the lookup below, where operator[] would insert slot 0 for a name it does
        // not know.
        ASSERT_EQ(sprites.count(name), 1u) << name;
        EXPECT_EQ(ReadSprite(*m_file, records[size_t(sprites[name])]).width, 240);
        // Objects are searched first: an object of that name would hide it.
        EXPECT_EQ(objects.count(name), 0u) << name;
    }
}

TEST_F(GameBuildData, SoundsAreWavEffectsAndOggMusicInMemory)
{
    const std::vector<uint32_t> records = Records("SOND");
    const std::vector<uint32_t> audio = Records("AUDO");
    ASSERT_EQ(records.size(), size_t(kSoundSlots));
    std::set<int32_t> used;
    for (const SoundRow& row : kSounds)
    {
        SCOPED_TRACE(row.name);
        const uint32_t at = records[size_t(row.slot)];
        ASSERT_NE(at, 0u);
        used.insert(row.slot);
        EXPECT_EQ(m_file->Text(m_file->U32(at)), row.name);
        EXPECT_EQ(m_file->I32(at + kWord), row.kind);
        EXPECT_EQ(m_file->F32(at + 5 * kWord), 1.0f) << "volume";
        EXPECT_EQ(m_file->I32(at + 7 * kWord), 0) << "audio group";
        // An index into AUDO, which is a list of its own, so it need not equal the sound's slot.
        const int32_t index = m_file->I32(at + 8 * kWord);
        ASSERT_GE(index, 0);
        ASSERT_LT(size_t(index), audio.size());
        const uint32_t entry = audio[size_t(index)];
        // An audio entry is a length word and then the data; the length must cover the four magic
        // bytes compared next.
        ASSERT_GT(m_file->U32(entry), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m_file->Bytes()[entry + kWord]), 4), row.magic);
    }
    for (int32_t slot = 0; slot < kSoundSlots; ++slot)
    {
        if (used.count(slot) == 0)
        {
            EXPECT_EQ(records[size_t(slot)], 0u) << "slot " << slot << " stays empty";
        }
    }
}

TEST_F(GameBuildData, FontOneIsThePixelFontOnItsAtlas)
{
    const std::vector<uint32_t> fonts = Records("FONT");
    ASSERT_EQ(fonts.size(), 2u);
    // Slot 0 stays empty, which puts the pixel font at index 1.
    EXPECT_EQ(fonts[0], 0u);
    const uint32_t at = fonts[1];
    ASSERT_NE(at, 0u);
    EXPECT_EQ(m_file->Text(m_file->U32(at)), "fnt_pixel");
    // Word 7 is the offset of the atlas's TPAG entry. Glyph rectangles are checked against that
    // entry's size, not against the page's.
    const uint32_t entry = m_file->U32(at + 7 * kWord);
    ASSERT_NE(entry, 0u);
    const PageEntry atlas = ReadEntry(*m_file, entry);
    // Record words after the atlas: x scale, y scale, ascender offset,
    // ascender, glyph count.
    const std::vector<uint32_t> glyphs = m_file->List(at + 12 * kWord);
    EXPECT_EQ(glyphs.size(), size_t(126 - 32 + 1 + 1)) << "printable ASCII and the fallback glyph";
    int32_t previous = -1;
    for (uint32_t glyph : glyphs)
    {
        // Read as unsigned, so a code above 0x7FFF does not turn negative. The codes must rise
        // strictly, which also rules out duplicates; previous starts at -1 so that the first one
        // passes.
        const int32_t code = uint16_t(m_file->I16(glyph));
        EXPECT_GT(code, previous);
        previous = code;
        const int16_t x = m_file->I16(glyph + 2);
        const int16_t y = m_file->I16(glyph + 4);
        const int16_t w = m_file->I16(glyph + 6);
        const int16_t h = m_file->I16(glyph + 8);
        EXPECT_LE(x + w, atlas.width) << "glyph " << code;
        EXPECT_LE(y + h, atlas.height) << "glyph " << code;
        EXPECT_LE(h, 14) << "three credit lines fit their strip";
    }
    // With the codes rising, the last one is the highest: the fallback glyph 0x25AF, well after
    // 126.
    EXPECT_EQ(previous, 0x25AF);
}

TEST_F(GameBuildData, RoomsPlaceThePadAndTheController)
{
    struct RoomRow
    {
        const char* name;
        int32_t object;
        int32_t id;
    };
    // In kObjects, 2 is obj_HTML5PAD and 0 is CTRL. The instance ids run on from room to room, and
    // the second is also the last instance id in the header.
    const RoomRow rooms[] = {{"rm_start", 2, 100000}, {"rm_map", 0, 100001}};
    const std::vector<uint32_t> records = Records("ROOM");
    ASSERT_EQ(records.size(), 2u);
    for (size_t r = 0; r < records.size(); ++r)
    {
        SCOPED_TRACE(rooms[r].name);
        const uint32_t at = records[r];
        EXPECT_EQ(m_file->Text(m_file->U32(at)), rooms[r].name);
        EXPECT_EQ(m_file->I32(at + 2 * kWord), 480);
        EXPECT_EQ(m_file->I32(at + 3 * kWord), 270);
        EXPECT_EQ(m_file->I32(at + 4 * kWord), 60);
        EXPECT_EQ(m_file->I32(at + 5 * kWord), 0) << "not persistent: R rebuilds the map room";
        EXPECT_EQ(m_file->I32(at + 8 * kWord), kCodeNone) << "no creation code";
        EXPECT_EQ(m_file->U32(at + 9 * kWord) & 1u, 1u) << "views enabled";
        // Word 11 holds the offset of the view list, which then holds offsets of its own, so there
        // is one step more than for a chunk's records.
        const std::vector<uint32_t> views = m_file->List(m_file->U32(at + 11 * kWord));
        ASSERT_EQ(views.size(), 8u);
        for (size_t v = 0; v < views.size(); ++v)
            EXPECT_EQ(m_file->I32(views[v]), v == 0 ? 1 : 0) << "view " << v << " visible";
        // View 0 shows the whole room in a port of the same size.
        for (uint32_t w = 1; w <= 8; ++w)
            EXPECT_EQ(m_file->I32(views[0] + w * kWord), (w == 3 || w == 7)   ? 480
                                                         : (w == 4 || w == 8) ? 270
                                                                              : 0)
                << "view word " << w;
        const std::vector<uint32_t> placed = m_file->List(m_file->U32(at + 12 * kWord));
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(m_file->I32(placed[0] + 2 * kWord), rooms[r].object);
        EXPECT_EQ(m_file->I32(placed[0] + 3 * kWord), rooms[r].id);
    }
}

} // namespace

namespace
{

TEST_F(GameBuildData, OptionsTurnOnTheAudioEngineAndThePointer)
{
    const uint32_t at = m_file->Chunk("OPTN");
    EXPECT_EQ(m_file->U32(at), 0x80000000u) << "newer layout";
    const uint32_t flags = m_file->U32(at + 8);
    // Exactly bits 2 and 4, 0x14, so any further option set in this word fails as well.
    EXPECT_EQ(flags, (1u << 2) | (1u << 4));
    EXPECT_EQ(m_file->U32(at + 20), 0x000000u) << "window colour";
    // Constants follow their count as pairs of text offsets, name then value, so the colour is
    // compared as text. Without a constant the two offsets read next would be other data.
    ASSERT_EQ(m_file->U32(at + 60), 1u) << "one constant";
    EXPECT_EQ(m_file->Text(m_file->U32(at + 64)), "@@DrawColour");
    EXPECT_EQ(m_file->Text(m_file->U32(at + 68)), "0xFFFFFFFF");
}

} // namespace
