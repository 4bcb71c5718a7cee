/*
 * Holds the credits data of the map and looks up a name or a link by screen or dungeon number. An
 * overworld lookup takes two steps: the screen number selects a small index, and the index selects
 * a row of the contributor table, so a contributor with several screens is stored once. A dungeon
 * lookup goes straight to its row, with numbers starting at 1. The four functions check their
 * argument before touching a table and return null when it is out of range. The data is constant
 * and the returned pointers lead to string literals or static text, so callers may keep them and
 * must not free them.
 */
#include "game/Map/ContributorTables.h"

// Written out once by hand-run tooling and kept as plain data. The shape is
// fixed: 86 distinct names over the 128 screens (59 once, 18 twice, 3 three
// times, 6 four times); a contributor with several screens owns a run of
// neighbouring screens in one row.
namespace
{
// Listed once: the seven screens that carry it name it through this constant.
constexpr const char kGeneralLinkText[] = "https://www.example.net/community/map-project";
} // namespace

// The position of a row is its identity: kOverworldScreenContributor refers to rows by number, 0
// to 85. Inserting, removing or sorting rows shifts the credits of other screens unless the index
// table is changed along with them. Too many rows fail to compile, but a row too few compiles and
// leaves null pointers in the last element. The array is visible to other sources because the
// header declares it extern first; a const array is otherwise local to its source.
const Contributor kContributors[kContributorCount] = {
    {"hazel_marmot", "https://www.example.com/portfolio?artist=hazel-marmot"},
    {"PebbleRaven", kGeneralLinkText},
    {"LuckyKiwi", "https://art.example.org/luckykiwi/works"},
    {"Oaken Marmot", "https://example.com/artists/oaken-marmot"},
    {"pixelibis", "https://example.com/artists/pixelibis"},
    {"the sunny lynx", "https://www.example.com/portfolio?artist=the-sunny-lynx"},
    {"Pocket Acorn", "https://example.org/gallery/pocket-acorn"},
    {"BrambleKoi ", "https://example.com/artists/bramblekoi"},
    {"sleepyharbor", kGeneralLinkText},
    {"bittercomet", "https://example.com/artists/bittercomet"},
    {"the juniper kiwi", "https://example.org/gallery/the-juniper-kiwi"},
    {"papermoth", "https://example.com/artists/papermoth"},
    {"ember_vole ", "https://www.example.com/portfolio?artist=ember-vole"},
    {"amber_finch", "https://example.com/artists/amber-finch"},
    {"DuskyWalrus46", "https://www.example.com/portfolio?artist=duskywalrus46"},
    {"goldenturnip", "https://www.example.com/portfolio?artist=goldenturnip"},
    {"MossyMoth79", "https://example.com/artists/mossymoth79"},
    {"C. Gecko", "https://example.org/gallery/c-gecko"},
    {"Ashen Walrus ", "https://example.org/gallery/ashen-walrus"},
    {"S. Mole", "https://example.net/~s-mole"},
    {"Quiet Finch", "https://example.org/gallery/quiet-finch"},
    {"MapleSparrow", "https://example.com/artists/maplesparrow"},
    {"TidalMarmot", "https://example.org/gallery/tidalmarmot"},
    {"WillowTapir", "https://example.org/gallery/willowtapir"},
    {"copperturnip", "https://example.org/gallery/copperturnip"},
    {"thistlesparrow", "https://example.com/artists/thistlesparrow"},
    {"FableSprout", "https://example.com/artists/fablesprout"},
    {"G. Tortoise", "https://example.org/gallery/g-tortoise"},
    {"FrostyLantern8", "https://art.example.org/frostylantern8/works"},
    {"velvet_wren", "https://www.example.com/portfolio?artist=velvet-wren"},
    {"saltymole", "https://art.example.org/saltymole/works"},
    {"TinkerBeetle", kGeneralLinkText},
    {"the indigo wren", "https://art.example.org/the-indigo-wren/works"},
    {"D. Dormouse", "https://www.example.com/portfolio?artist=d-dormouse"},
    {"Sable Newt", "https://www.example.com/portfolio?artist=sable-newt"},
    {"MarbleVole93", "https://art.example.org/marblevole93/works"},
    {"LuckyVole", "https://example.net/~luckyvole"},
    {"Pocket Crane", "https://art.example.org/pocket-crane/works"},
    {"SaffronKettle71 ", "https://example.com/artists/saffronkettle71"},
    {"the hollow orca", "https://www.example.com/portfolio?artist=the-hollow-orca"},
    {"Ember Harbor", "https://art.example.org/ember-harbor/works"},
    {"the quiet kettle", "https://www.example.com/portfolio?artist=the-quiet-kettle"},
    {"Sleepy Kiwi", "https://example.net/~sleepy-kiwi"},
    {"GoldenSparrow64", kGeneralLinkText},
    {"V. Pike", "https://art.example.org/v-pike/works"},
    {"C. Beetle", kGeneralLinkText},
    {"Saffron Heron", "https://example.net/~saffron-heron"},
    {"DuskySparrow", "https://example.net/~duskysparrow"},
    {"the cobalt ibis", "https://www.example.com/portfolio?artist=the-cobalt-ibis"},
    {"Lunar Kiwi", "https://example.org/gallery/lunar-kiwi"},
    {"AshenNewt", "https://example.com/artists/ashennewt"},
    {"F. Harbor", "https://art.example.org/f-harbor/works"},
    {"crimson_hare", "https://www.example.com/portfolio?artist=crimson-hare"},
    {"S. Moth", "https://example.com/artists/s-moth"},
    {"R. Kettle", "https://example.com/artists/r-kettle"},
    {"CopperWalrus", "https://example.com/artists/copperwalrus"},
    {"cobaltdormouse", "https://example.org/gallery/cobaltdormouse"},
    {"IndigoQuill", "https://example.com/artists/indigoquill"},
    {"the cobalt wren", "https://example.com/artists/the-cobalt-wren"},
    {"Saffron Yak", "https://example.com/artists/saffron-yak"},
    {"DuskyOrca59 ", "https://art.example.org/duskyorca59/works"},
    {"PocketRaven", "https://example.org/gallery/pocketraven"},
    {"cinder_sparrow", "https://example.com/artists/cinder-sparrow"},
    {"FrostyTortoise37", "https://www.example.com/portfolio?artist=frostytortoise37"},
    {"duskylynx", "https://example.org/gallery/duskylynx"},
    {"HollowLynx46", "https://example.com/artists/hollowlynx46"},
    {"clover_beetle", "https://www.example.com/portfolio?artist=clover-beetle"},
    {"marble_badger", "https://example.net/~marble-badger"},
    {"Sleepy Hare", "https://www.example.com/portfolio?artist=sleepy-hare"},
    {"IndigoVole59", "https://www.example.com/portfolio?artist=indigovole59"},
    {"Sable Wren", "https://art.example.org/sable-wren/works"},
    {"Q. Thimble", "https://www.example.com/portfolio?artist=q-thimble"},
    {"F. Badger", "https://example.org/gallery/f-badger"},
    {"the pebble kiwi", "https://www.example.com/portfolio?artist=the-pebble-kiwi"},
    {"Pebble Badger", "https://example.net/~pebble-badger"},
    {"emberyak", "https://example.net/~emberyak"},
    {"juniper_otter", kGeneralLinkText},
    {"Willow Lantern", kGeneralLinkText},
    {"P. Gecko", "https://example.com/artists/p-gecko"},
    {"MistyHare72", "https://art.example.org/mistyhare72/works"},
    {"WillowFox", "https://example.net/~willowfox"},
    {"the tinker wren", "https://example.net/~the-tinker-wren"},
    {"CoralPike43", "https://example.org/gallery/coralpike43"},
    {"PocketLynx18 ", "https://example.net/~pocketlynx18"},
    {"ashenkettle", "https://example.net/~ashenkettle"},
    {"T. Quill", "https://www.example.com/portfolio?artist=t-quill"},
};

// The source lines hold 26 values, not 16, so they do not match the rows of the map; find a screen
// by counting k. For example, row 1, column 2 is k = 1 * 16 + 2 = 18, whose value is 60, and
// screens 16 to 19 all share that row. Each value must stay below kContributorCount, as the
// lookups do not check it; the highest here is 85, well within uint8_t. A value left out at the
// end would become 0 and silently credit row 0.
const uint8_t kOverworldScreenContributor[kOverworldScreenCount] = {
    54, 54, 25, 67, 15, 43, 21, 21, 20, 45, 82, 10, 10, 55, 26, 26, 60, 60, 60, 60, 32, 32, 11, 77, 53, 34,
    38, 28, 52, 52, 76, 50, 49, 35, 59, 27, 83, 83, 8,  9,  9,  62, 62, 44, 31, 3,  3,  3,  5,  5,  5,  5,
    64, 64, 41, 42, 42, 42, 36, 63, 85, 71, 47, 12, 37, 73, 22, 61, 61, 61, 58, 84, 16, 24, 24, 24, 24, 68,
    68, 39, 78, 65, 75, 75, 74, 4,  48, 14, 17, 17, 80, 80, 40, 40, 6,  33, 81, 81, 7,  7,  51, 51, 51, 51,
    46, 18, 57, 57, 0,  1,  23, 79, 72, 72, 72, 72, 29, 2,  30, 13, 66, 19, 56, 70, 70, 70, 70, 69,
};

// Names and links stand here directly, without an index table, since each dungeon has its own row.
// The order is the dungeon order: element 3 is dungeon 4, the one kDungeonWithoutLink names, so
// moving rows means checking that constant too.
const Contributor kDungeonContributors[kDungeonCount] = {
    {"HollowNewt", "https://example.org/dungeon-art/hollownewt"},
    {"nimbleturnip", "https://example.com/artists/nimbleturnip"},
    {"CinderStoat", "https://example.org/dungeon-art/cinderstoat"},
    {"clover_wren", ""},
    {"WillowOrca16", "https://example.org/dungeon-art/willoworca16"},
    {"P. Otter", "https://example.com/artists/p-otter"},
    {"Crimson Dormouse", "https://example.org/dungeon-art/crimson-dormouse"},
    {"Bitter Crane", "https://example.com/artists/bitter-crane"},
    {"the pebble tortoise", "https://example.org/dungeon-art/the-pebble-tortoise"},
};

// Points at the same array as the seven table rows that use it, so the shared address is edited in
// one place. The value is a compile-time constant and is ready before any run-time initialiser
// could read it.
const char* const kGeneralPurposeLink = kGeneralLinkText;
const char* const kPlaceholderLink = "https://example.org/invite/patchwork-map-chat";
const char* const kProjectLink = "https://example.com/source/patchwork-map";
const char* const kCreditsText = "Map gathered and stitched together by the Patchwork Map crew. \n"
                                 "Music written in the tracker by Loopwright. \n"
                                 "Interactive viewer put together by the Lantern Lab.";

// Takes k = 18 to index 60 and returns the name in row 60; screens of the same contributor get the
// very same pointer.
const char* ContributorTables_OverworldName(int32_t k)
{
    // The parameter is signed, so negative numbers need their own test. 127 is the last valid
    // screen; 128 gives null.
    if (k < 0 || k >= kOverworldScreenCount)
        return nullptr;
    return kContributors[kOverworldScreenContributor[k]].name;
}

// Follows the same two steps as the name lookup, so name and link of one k come from the same row.
// Screen 5, for instance, has index 43, a row that carries the general-purpose link.
const char* ContributorTables_OverworldLink(int32_t k)
{
    // The test must precede the lookup, because an index read from outside the table would then be
    // used to address a second one.
    if (k < 0 || k >= kOverworldScreenCount)
        return nullptr;
    return kContributors[kOverworldScreenContributor[k]].link;
}

// Dungeon numbers start at 1, so 1 reads element 0 and 9 reads element 8.
const char* ContributorTables_DungeonName(int32_t n)
{
    // 0 is rejected as well; it would otherwise become element -1. The upper test is > and not >=,
    // because dungeon 9 itself is valid.
    if (n < 1 || n > kDungeonCount)
        return nullptr;
    return kDungeonContributors[n - 1].name;
}

// Uses the same range and the same shift by one as the name lookup, so both describe the same
// dungeon for a given n.
const char* ContributorTables_DungeonLink(int32_t n)
{
    if (n < 1 || n > kDungeonCount)
        return nullptr;
    return kDungeonContributors[n - 1].link;
}
