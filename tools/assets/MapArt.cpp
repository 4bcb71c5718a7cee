// Procedural overworld. The world is planned once on a grid of 16 px tiles
// (16 x 11 tiles a screen, the classic overworld cell) as a ground layer and
// an object layer; each screen is then painted from that plan with a palette
// and a set of motifs. Planning in world coordinates is what makes roads,
// rivers and coasts run on across screen edges.
#include "tools/assets/MapArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// PlanEntrances, PlanRoads and EntranceAt all read this table. Dungeon number 0 must stay unused,
// because EntranceAt returns 0 for a screen without an entrance. The first entry is also where the
// road network starts growing.
const MapArtEntrance kMapArtEntrances[kMapArtEntranceCount] = {
    {1, 7, 3}, {2, 12, 3}, {3, 4, 7}, {4, 5, 4}, {5, 11, 0}, {6, 2, 2}, {7, 2, 4}, {8, 13, 6}, {9, 5, 0},
};

namespace
{

// ---- geometry ----
constexpr int32_t kTile = 16;
// Must stay the base-2 logarithm of kTile: painting uses `>> kTileShift` for the tile and `&
// (kTile - 1)` for the pixel inside it.
constexpr int32_t kTileShift = 4;
constexpr int32_t kScreenTilesX = kMapArtScreenWidth / kTile;  // 16
constexpr int32_t kScreenTilesY = kMapArtScreenHeight / kTile; // 11
constexpr int32_t kWorldTilesX = kMapArtColumns * kScreenTilesX;
constexpr int32_t kWorldTilesY = kMapArtRows * kScreenTilesY;

// ---- marker encoding ----
constexpr int32_t kMarkerColumnStep = 16;
// Each column or row owns a band of one colour channel. Within 0..255 that leaves room for 16
// columns at step 16 and 8 rows at step 32.
constexpr int32_t kMarkerRowStep = 32;
constexpr uint32_t kMarkerBlueArtist = 40;
constexpr uint32_t kMarkerBlueOriginal = 216;
// Halfway between the two blue values, 88 away from each, so a moderately altered blue still
// decodes to the right set.
constexpr uint32_t kMarkerBlueSplit = 128;

// ---- world plan ----
constexpr uint32_t kWorldSeed = 0x5EEDA11u;
// Temperature rises from the top row to the bottom one, so snow lies in the north and desert in
// the south, with noise bending the borders.
constexpr double kColdLine = 0.20; // temperature below: snow
constexpr double kHotLine = 0.80;  // temperature above: desert
constexpr double kMountainLine = 0.70;
constexpr double kLakeLine = 0.25;
// Kept below kLakeLine, so that deep water appears only inside a lake and leaves a shallow margin
// around it.
constexpr double kDeepLine = 0.19;
constexpr double kForestLine = 0.57;
constexpr double kFlowerChance = 0.05;
// The largest reach; PlanTerrain multiplies it by a noise value between 0 and 1, which makes the
// coast ragged.
constexpr int32_t kCoastDepthX = 5;  // ocean reach at the left and right edges
constexpr int32_t kCoastDepthY = 3;  // ... at the top and bottom
constexpr int32_t kRiverTileX = 150; // mean column of the river
constexpr double kRiverSwing = 9.0;
// The block's top left tile within its screen. EntranceRole subtracts this origin from the door
// position kMapArtDoorX and kMapArtDoorY, so moving the block without the door shifts the doorway
// inside the mound.
constexpr int32_t kEntranceTileX = 7; // entrance block: tiles 7..8, rows 3..4
constexpr int32_t kEntranceTileY = 3;
constexpr int32_t kClearRadius = 2;

enum Ground : uint8_t
{
    kGroundGrass,
    kGroundWater,
    kGroundSand,
    kGroundSnow,
    kGroundPath,
    kGroundBridge,
};

enum Object : uint8_t
{
    kObjNone,
    kObjTree,
    kObjRock,
    kObjHouse,
    kObjFlower,
    kObjCactus,
    kObjStone,
    kObjEntrance, // drawn by the entrance pass
};

enum Biome : uint8_t
{
    kBiomeTemperate,
    kBiomeCold,
    kBiomeHot,
};

struct Site
{
    int32_t column;
    int32_t row;
};
// Towns and the two shrines (the special music screens), besides entrances.
constexpr Site kTowns[] = {{1, 5}, {8, 5}, {10, 1}, {14, 4}, {7, 1}, {9, 6}, {14, 1}};
// The order counts: PlanTowns gives the first shrine a pool and the other a flower bed.
constexpr Site kShrines[] = {{3, 4}, {9, 3}};

// Parallel layers of one byte a tile, all indexed through At. PlanWorld fills them in passes, and
// painting only reads them.
struct WorldPlan
{
    std::vector<uint8_t> ground = std::vector<uint8_t>(size_t(kWorldTilesX) * kWorldTilesY);
    std::vector<uint8_t> object = std::vector<uint8_t>(size_t(kWorldTilesX) * kWorldTilesY);
    std::vector<uint8_t> biome = std::vector<uint8_t>(size_t(kWorldTilesX) * kWorldTilesY);
    // Has meaning only where the ground is a bridge: 1 for a horizontal run, 0 for a vertical one.
    // GroundRole turns the planks by it.
    std::vector<uint8_t> bridgeAcross = std::vector<uint8_t>(size_t(kWorldTilesX) * kWorldTilesY);
    // Decided by PlanTerrain alone and read only for water pixels, so later passes that turn water
    // into land need not reset it.
    std::vector<uint8_t> deep = std::vector<uint8_t>(size_t(kWorldTilesX) * kWorldTilesY);

    // Clamps instead of failing, so the painter can probe a few pixels beyond the world and see
    // the edge tile repeated. A write outside the world would likewise land on an edge tile.
    size_t At(int32_t tx, int32_t ty) const
    {
        tx = std::clamp(tx, 0, kWorldTilesX - 1);
        ty = std::clamp(ty, 0, kWorldTilesY - 1);
        return size_t(ty) * kWorldTilesX + size_t(tx);
    }
};

// Every step can be undone, so different inputs always give different outputs. Zero maps to zero,
// which is why MapArt_Hash mixes a constant into its seed first.
uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Cheap per-pixel hash for the fine texture of the grounds.
uint32_t PixelHash(int32_t x, int32_t y)
{
    // Takes world coordinates, so textures run on across screen edges. Callers pass halved
    // coordinates for a 2 x 2 pixel grain, or eighths for one value per 8 x 8 cell.
    return Mix(uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ kWorldSeed);
}

// Uses the top 24 bits, giving a value from 0 up to but not including 1. The low bits stay free
// for other choices made from the same hash.
double Unit(uint32_t h)
{
    return double(h >> 8) / double(1u << 24);
}

// Smooth value noise over the tile grid, one lattice point every `cell` tiles.
double ValueNoise(int32_t x, int32_t y, int32_t cell, uint32_t seed)
{
    // Division and remainder assume coordinates that are not negative. With x = 5 and cell = 4, gx
    // is 1 and fx 0.25, which the smoothing curve turns into 0.15625. The curve is flat at both
    // ends, so no crease shows at the lattice lines.
    const int32_t gx = x / cell, gy = y / cell;
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto v = [&](int32_t a, int32_t b) { return Unit(MapArt_Hash(a, b, cell, seed)); };
    const double top = v(gx, gy) + (v(gx + 1, gy) - v(gx, gy)) * sx;
    const double bottom = v(gx, gy + 1) + (v(gx + 1, gy + 1) - v(gx, gy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// The weights add up to 1, so the sum keeps the 0..1 range that the thresholds expect. Each octave
// has its own seed, which stops their lattices from lining up.
double Fractal(int32_t x, int32_t y, uint32_t seed)
{
    return 0.55 * ValueNoise(x, y, 12, seed) + 0.30 * ValueNoise(x, y, 6, seed + 1) +
           0.15 * ValueNoise(x, y, 3, seed + 2);
}

// Sets ground, object, biome and depth of every tile from noise alone, without looking at
// neighbours. All later passes overwrite parts of this result.
void PlanTerrain(WorldPlan& plan)
{
    for (int32_t ty = 0; ty < kWorldTilesY; ty++)
    {
        for (int32_t tx = 0; tx < kWorldTilesX; tx++)
        {
            const size_t i = plan.At(tx, ty);
            // The noise shifts the row's value by at most 0.175 either way. In the top row the
            // result therefore stays below kColdLine, and that row is always cold.
            const double temperature =
                double(ty) / kWorldTilesY + 0.35 * (ValueNoise(tx, ty, 16, kWorldSeed + 10) - 0.5);
            const double height = Fractal(tx, ty, kWorldSeed + 20);
            const double wet = Fractal(tx, ty, kWorldSeed + 30);
            const Biome biome = temperature < kColdLine  ? kBiomeCold
                                : temperature > kHotLine ? kBiomeHot
                                                         : kBiomeTemperate;
            plan.biome[i] = biome;
            uint8_t ground = biome == kBiomeCold ? kGroundSnow : biome == kBiomeHot ? kGroundSand : kGroundGrass;
            uint8_t object = kObjNone;
            // Distance in tiles to the nearer side edge, 0 on the border itself; edgeY is the same
            // for top and bottom.
            const int32_t edgeX = std::min(tx, kWorldTilesX - 1 - tx);
            const int32_t edgeY = std::min(ty, kWorldTilesY - 1 - ty);
            const double coastJitter = ValueNoise(tx, ty, 4, kWorldSeed + 40);
            // With coastJitter 0.5 the side reach is int(2.5) = 2 and the top reach int(2.0) = 2:
            // tiles 0 and 1 from the edge are ocean, and tile 2 is beach. A reach of 0 gives no
            // ocean, but the edge tile is still beach.
            const bool ocean =
                edgeX < int32_t(kCoastDepthX * coastJitter) || edgeY < int32_t(kCoastDepthY * coastJitter + 0.5);
            const bool beach = !ocean && (edgeX < int32_t(kCoastDepthX * coastJitter) + 1 ||
                                          edgeY < int32_t(kCoastDepthY * coastJitter + 0.5) + 1);
            const uint32_t h = MapArt_Hash(tx, ty, 0, kWorldSeed + 50);
            // The first match wins, so water beats mountains and mountains beat plants. A cold
            // beach is skipped and falls through to the later cases. Just above kForestLine about
            // one tree in four is left out, so woods thin at their rim; 0.04 further in they are
            // solid.
            if (ocean || height < kLakeLine)
                ground = kGroundWater;
            else if (beach && biome != kBiomeCold)
                ground = kGroundSand;
            else if (height > kMountainLine)
                object = kObjRock;
            else if (biome == kBiomeHot)
                object = Unit(h) < 0.06 ? kObjCactus : kObjNone;
            else if (wet > kForestLine && (wet > kForestLine + 0.04 || (h & 3) != 0))
                object = kObjTree;
            else if (biome == kBiomeTemperate && Unit(h) < kFlowerChance)
                object = kObjFlower;
            else if (biome == kBiomeCold && Unit(h) < 0.08)
                object = kObjTree;
            plan.ground[i] = ground;
            plan.object[i] = object;
            // Along the coast depth follows the distance from the edge, two columns or one row;
            // inland it follows the height noise.
            plan.deep[i] = ocean ? (edgeX < 2 || edgeY < 1) : height < kDeepLine;
        }
    }
}

void PlanRiver(WorldPlan& plan)
{
    for (int32_t ty = 0; ty < kWorldTilesY; ty++)
    {
        // Two sines of different period keep the bends from repeating evenly. Their amplitudes, 9
        // and 3, hold the centre within 12 tiles of kRiverTileX.
        const double swing = std::sin(ty * 0.11) * kRiverSwing + std::sin(ty * 0.29 + 1.3) * 3.0;
        const int32_t x = kRiverTileX + int32_t(std::lround(swing));
        const int32_t nextX =
            kRiverTileX +
            int32_t(std::lround(std::sin((ty + 1) * 0.11) * kRiverSwing + std::sin((ty + 1) * 0.29 + 1.3) * 3.0));
        // Each row also covers the column where the next row starts, so the river never breaks at
        // a bend. With x = 150 and nextX = 152 the row fills 150..153, and the row below includes
        // 152. The extra tile makes it at least two wide.
        const int32_t from = std::min(x, nextX), to = std::max(x, nextX) + 1;
        for (int32_t tx = from; tx <= to; tx++)
        {
            const size_t i = plan.At(tx, ty);
            plan.ground[i] = kGroundWater;
            plan.object[i] = kObjNone;
        }
    }
}

// Bounds are inclusive. Water becomes snow in the cold biome and grass in the other two; sand,
// snow and paths keep their ground and lose only their objects.
void ClearArea(WorldPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t ty = y0; ty <= y1; ty++)
        for (int32_t tx = x0; tx <= x1; tx++)
        {
            const size_t i = plan.At(tx, ty);
            plan.object[i] = kObjNone;
            if (plan.ground[i] == kGroundWater)
                plan.ground[i] = plan.biome[i] == kBiomeCold ? kGroundSnow : kGroundGrass;
        }
}

void PlanTowns(WorldPlan& plan)
{
    for (const Site& town : kTowns)
    {
        const int32_t x0 = town.column * kScreenTilesX, y0 = town.row * kScreenTilesY;
        ClearArea(plan, x0 + 3, y0 + 2, x0 + 12, y0 + 8);
        // The streets cross at tile (8, 5) of the screen. PlanRoads uses the same tile as the
        // town's node, so incoming roads meet the streets.
        for (int32_t tx = x0 + 3; tx <= x0 + 12; tx++)
            plan.ground[plan.At(tx, y0 + 5)] = kGroundPath;
        for (int32_t ty = y0 + 2; ty <= y0 + 8; ty++)
            plan.ground[plan.At(x0 + 8, ty)] = kGroundPath;
        // Houses line the two streets, a few left out for variety.
        constexpr int32_t kHouseSlots[][2] = {{4, 3}, {6, 3}, {10, 3}, {12, 3}, {4, 7}, {6, 7}, {10, 7}, {12, 7}};
        int32_t slot = 0;
        for (const auto& s : kHouseSlots)
        {
            // The slot number goes into the hash, so each house is decided separately; about three
            // in four are built. No slot lies on row 5 or column 8, which keeps the streets open.
            if ((MapArt_Hash(town.column, town.row, slot++, kWorldSeed + 60) % 4) != 0)
                plan.object[plan.At(x0 + s[0], y0 + s[1])] = kObjHouse;
        }
    }
    for (size_t k = 0; k < std::size(kShrines); k++)
    {
        const Site& shrine = kShrines[k];
        const int32_t cx = shrine.column * kScreenTilesX + 8, cy = shrine.row * kScreenTilesY + 5;
        ClearArea(plan, cx - 4, cy - 3, cx + 3, cy + 3);
        // The ring has no stone at the middle of its south side. The shrine's road node lies just
        // below the cleared area, four tiles under the centre, in line with that gap.
        constexpr int32_t kRing[][2] = {{-3, -2}, {0, -3}, {2, -2}, {-4, 0}, {3, 0}, {-3, 2}, {2, 2}};
        for (const auto& r : kRing)
            plan.object[plan.At(cx + r[0], cy + r[1])] = kObjStone;
        if (k == 0)
        {
            // A pool three tiles wide and two high. It is placed after ClearArea, which would
            // otherwise have filled it in.
            for (int32_t dy = -1; dy <= 0; dy++)
                for (int32_t dx = -2; dx <= 0; dx++)
                    plan.ground[plan.At(cx + dx, cy + dy)] = kGroundWater;
        }
        else
        {
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -2; dx <= 1; dx++)
                    plan.object[plan.At(cx + dx, cy + dy)] = kObjFlower;
        }
    }
}

void PlanEntrances(WorldPlan& plan)
{
    for (const MapArtEntrance& e : kMapArtEntrances)
    {
        const int32_t x0 = e.column * kScreenTilesX + kEntranceTileX;
        const int32_t y0 = e.row * kScreenTilesY + kEntranceTileY;
        // Clears tiles 4..11 by rows 2..7 of the screen, leaving open ground around the 2 x 2
        // block and below the door, where the road arrives.
        ClearArea(plan, x0 - kClearRadius - 1, y0 - 1, x0 + 1 + kClearRadius + 1, y0 + 2 + kClearRadius);
        for (int32_t dy = 0; dy < 2; dy++)
        {
            for (int32_t dx = 0; dx < 2; dx++)
                plan.object[plan.At(x0 + dx, y0 + dy)] = kObjEntrance;
            // A rock on each side, so the mound looks like part of a ridge. LayRoadTile may remove
            // these rocks, but never the entrance tiles.
            plan.object[plan.At(x0 - 1, y0 + dy)] = kObjRock;
            plan.object[plan.At(x0 + 2, y0 + dy)] = kObjRock;
        }
    }
}

struct Node
{
    int32_t tx;
    int32_t ty;
};

// Entrances, houses and stones stop a road tile; trees, rocks and other objects are cleared away
// for it. Water turns into a bridge, and a later road over the same bridge tile resets the plank
// direction to its own.
void LayRoadTile(WorldPlan& plan, int32_t tx, int32_t ty, bool across)
{
    const size_t i = plan.At(tx, ty);
    if (plan.object[i] == kObjEntrance || plan.object[i] == kObjHouse || plan.object[i] == kObjStone)
        return;
    plan.object[i] = kObjNone;
    if (plan.ground[i] == kGroundWater || plan.ground[i] == kGroundBridge)
    {
        plan.ground[i] = kGroundBridge;
        plan.bridgeAcross[i] = across ? 1 : 0;
    }
    else
        plan.ground[i] = kGroundPath;
}

// A road bends once halfway along its longer direction: horizontal run,
// vertical run, horizontal run.
void LayRoad(WorldPlan& plan, Node a, Node b)
{
    // From (8, 5) to (20, 9) the bend is at column 14: row 5 from 8 to 14, column 14 from row 5 to
    // 9, then row 9 from 14 to 20. Corner tiles are laid twice, and the later run decides a
    // bridge's direction there.
    const int32_t midX = (a.tx + b.tx) / 2;
    auto run = [&](int32_t x0, int32_t x1, int32_t y)
    {
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); x++)
            LayRoadTile(plan, x, y, true);
    };
    run(a.tx, midX, a.ty);
    for (int32_t y = std::min(a.ty, b.ty); y <= std::max(a.ty, b.ty); y++)
        LayRoadTile(plan, midX, y, false);
    run(midX, b.tx, b.ty);
}

void PlanRoads(WorldPlan& plan)
{
    std::vector<Node> nodes;
    // An entrance's node is the tile directly below the right half of its block, so roads end in
    // front of the mound instead of running into it.
    for (const MapArtEntrance& e : kMapArtEntrances)
        nodes.push_back({e.column * kScreenTilesX + kEntranceTileX + 1, e.row * kScreenTilesY + kEntranceTileY + 2});
    for (const Site& t : kTowns)
        nodes.push_back({t.column * kScreenTilesX + 8, t.row * kScreenTilesY + 5});
    for (const Site& s : kShrines)
        nodes.push_back({s.column * kScreenTilesX + 8, s.row * kScreenTilesY + 9});
    // Minimum spanning tree (Prim) over Manhattan distance: every site joined,
    // no redundant roads.
    std::vector<bool> joined(nodes.size(), false);
    // The tree grows from the first entrance. Every step joins one more node, so n nodes get n - 1
    // roads.
    joined[0] = true;
    for (size_t step = 1; step < nodes.size(); step++)
    {
        int32_t best = INT32_MAX;
        size_t from = 0, to = 0;
        for (size_t i = 0; i < nodes.size(); i++)
        {
            if (!joined[i])
                continue;
            for (size_t j = 0; j < nodes.size(); j++)
            {
                if (joined[j])
                    continue;
                const int32_t d = std::abs(nodes[i].tx - nodes[j].tx) + std::abs(nodes[i].ty - nodes[j].ty);
                // The strict comparison keeps the first of several equally short pairs, so the
                // road layout depends on the order in which the nodes were added.
                if (d < best)
                {
                    best = d;
                    from = i;
                    to = j;
                }
            }
        }
        joined[to] = true;
        LayRoad(plan, nodes[from], nodes[to]);
    }
    // From every entrance the road runs up to its door.
    for (const MapArtEntrance& e : kMapArtEntrances)
        LayRoadTile(plan, e.column * kScreenTilesX + kEntranceTileX + 1, e.row * kScreenTilesY + kEntranceTileY + 2,
                    false);
}

// The order of passes matters. The river cuts through the terrain, then towns and entrances clear
// their ground of both, and roads come last because they need the final water to place bridges and
// the final buildings to stop at.
WorldPlan PlanWorld()
{
    WorldPlan plan;
    PlanTerrain(plan);
    PlanRiver(plan);
    PlanTowns(plan);
    PlanEntrances(plan);
    PlanRoads(plan);
    return plan;
}

// ---- palettes ----

enum Role : uint8_t
{
    // This order is the index into kRoleTones, kOriginalPalette and every Palette, so a role added
    // or moved here must be added or moved in both tables.
    kGrass,
    kGrassDark,
    kGrassLight,
    kTreeDark,
    kTree,
    kTreeLight,
    kTrunk,
    kWaterDeep,
    kWater,
    kWaterLight,
    kSand,
    kSandDark,
    kRockDark,
    kRock,
    kRockLight,
    kSnow,
    kSnowShade,
    kPath,
    kPathDark,
    kRoof,
    kRoofDark,
    kWall,
    kWallDark,
    kDoor,
    kOutline,
    kFlowerA,
    kFlowerB,
    kCactus,
    kWood,
    kAccent,
    kRoleCount,
};

// kHueNone must stay directly after the real hues: Theme::hue has one entry fewer than there are
// sources, and MakePalette never looks that one up.
enum HueSource : uint8_t
{
    kHueGrass,
    kHueWater,
    kHueSand,
    kHueRock,
    kHueRoof,
    kHueFlower,
    kHueFlower2,
    kHueWood,
    kHueNone,
    kHueSourceCount,
};

// The neutral tone of one role. MakePalette bends it by the theme, so the light and dark variants
// of a material keep their order while its hue changes.
struct RoleTone
{
    HueSource hue;
    double saturation;
    double lightness;
    bool fixed; // dark tones that stay dark under every theme
};

constexpr RoleTone kRoleTones[kRoleCount] = {
    {kHueGrass, 0.55, 0.45, false}, {kHueGrass, 0.55, 0.33, false},  {kHueGrass, 0.55, 0.58, false},
    {kHueGrass, 0.60, 0.17, false}, {kHueGrass, 0.60, 0.29, false},  {kHueGrass, 0.55, 0.42, false},
    {kHueWood, 0.50, 0.27, false},  {kHueWater, 0.60, 0.30, false},  {kHueWater, 0.60, 0.46, false},
    {kHueWater, 0.60, 0.74, false}, {kHueSand, 0.50, 0.70, false},   {kHueSand, 0.45, 0.56, false},
    {kHueRock, 0.15, 0.24, false},  {kHueRock, 0.15, 0.44, false},   {kHueRock, 0.15, 0.64, false},
    {kHueWater, 0.25, 0.94, false}, {kHueWater, 0.30, 0.80, false},  {kHueWood, 0.35, 0.62, false},
    {kHueWood, 0.35, 0.48, false},  {kHueRoof, 0.60, 0.44, false},   {kHueRoof, 0.60, 0.28, false},
    {kHueSand, 0.20, 0.84, false},  {kHueSand, 0.20, 0.63, false},   {kHueNone, 0.00, 0.05, true},
    {kHueNone, 0.00, 0.10, true},   {kHueFlower, 0.80, 0.64, false}, {kHueFlower2, 0.80, 0.70, false},
    {kHueGrass, 0.50, 0.36, false}, {kHueWood, 0.50, 0.40, false},   {kHueFlower, 0.85, 0.52, false},
};

// Hues are in degrees, in HueSource order. Saturation multiplies the role's own, contrast scales
// its distance from middle lightness, and brightness is added last.
struct Theme
{
    double hue[kHueSourceCount - 1]; // grass, water, sand, rock, roof, flower, flower2, wood
    double saturation;
    double contrast;
    double brightness;
};

// Artist themes: spring, autumn, dusk, pastel, handheld green, sepia, jungle,
// frost, arcade, moonlight, sunset, lavender.
constexpr Theme kArtistThemes[] = {
    {{105, 205, 45, 30, 5, 330, 55, 28}, 1.00, 1.00, 0.00},
    {{42, 195, 38, 20, 0, 50, 15, 22}, 0.95, 1.00, 0.00},
    {{150, 235, 280, 260, 320, 300, 190, 300}, 0.60, 0.95, -0.06},
    {{120, 190, 50, 210, 350, 280, 60, 30}, 0.45, 0.70, 0.10},
    {{85, 85, 85, 85, 85, 85, 85, 85}, 0.55, 1.05, -0.02},
    {{36, 30, 40, 30, 20, 10, 45, 30}, 0.35, 1.00, 0.02},
    {{150, 178, 55, 100, 15, 50, 300, 25}, 1.10, 1.10, -0.03},
    {{135, 210, 200, 220, 220, 190, 330, 210}, 0.45, 0.95, 0.06},
    {{115, 222, 55, 0, 0, 60, 300, 25}, 1.30, 1.20, 0.00},
    {{195, 240, 230, 240, 250, 60, 180, 240}, 0.50, 0.85, -0.12},
    {{75, 260, 25, 350, 340, 30, 10, 15}, 0.85, 1.05, 0.00},
    {{130, 255, 290, 275, 300, 320, 200, 285}, 0.55, 0.90, 0.04},
};
// ArtistStyle takes its hash modulo this count, so adding a theme changes which theme most screens
// get.
constexpr int32_t kArtistThemeCount = int32_t(std::size(kArtistThemes));
// The original set's fixed palette, 0xRRGGBB by role.
constexpr uint32_t kOriginalPalette[kRoleCount] = {
    0x4CAC3C, 0x2C7828, 0x7CCC58,           // grass
    0x143C14, 0x247024, 0x58A838, 0x684018, // tree
    0x2038A0, 0x3868D8, 0xA0C8F8,           // water
    0xE8D088, 0xC0A058,                     // sand
    0x484040, 0x807870, 0xBCB4A8,           // rock
    0xF8F8F8, 0xB8C8E8,                     // snow
    0xC8A870, 0x987848,                     // path
    0xC83828, 0x802018, 0xE8E0C8, 0xA89880, // house
    0x100C0C, 0x181818,                     // door, outline
    0xF878A0, 0xF8E858, 0x409040, 0xA07038, 0xF8C840,
};
constexpr double kHueJitter = 14.0; // per-screen hue drift in the artist set

using Palette = std::array<uint32_t, kRoleCount>;

// For kGrass under the third theme, lightness 0.45 becomes 0.5 - 0.05 * 0.95 - 0.06 = 0.3925 and
// saturation 0.55 * 0.60 = 0.33. The clamp keeps every role off pure black and white. The shifted
// hue may leave 0..360, as MapArt_Hsl wraps it.
Palette MakePalette(const Theme& theme, double hueShift)
{
    Palette palette{};
    for (int32_t r = 0; r < kRoleCount; r++)
    {
        const RoleTone& tone = kRoleTones[r];
        if (tone.fixed)
        {
            palette[size_t(r)] = MapArt_Hsl(0, 0, tone.lightness);
            continue;
        }
        const double hue = tone.hue == kHueNone ? 0 : theme.hue[tone.hue] + hueShift;
        const double light = std::clamp(0.5 + (tone.lightness - 0.5) * theme.contrast + theme.brightness, 0.03, 0.97);
        const double sat = std::clamp(tone.saturation * theme.saturation, 0.0, 1.0);
        palette[size_t(r)] = MapArt_Hsl(hue, sat, light);
    }
    return palette;
}

// ---- painting styles ----

enum TreeShape : uint8_t
{
    kTreeRound,
    kTreePine,
    kTreeBlob,
    kTreeShapeCount
};
enum WaterMotif : uint8_t
{
    kWaterWaves,
    kWaterDots,
    kWaterCalm,
    kWaterMotifCount
};
enum GrassMotif : uint8_t
{
    kGrassTufts,
    kGrassChecker,
    kGrassStripes,
    kGrassSpeckle,
    kGrassMotifCount
};

// Everything that may differ between two screens. The layout is not part of it, so a change of
// style never moves a road or a coast.
struct Style
{
    Palette palette;
    TreeShape tree;
    WaterMotif water;
    GrassMotif grass;
    bool outline;
    bool dither;
    int32_t wave; // amplitude in px of the wavy borders between grounds
};

// One style for all screens of the set. Wave amplitude 0 keeps the ground borders on the straight
// tile grid.
Style OriginalStyle()
{
    Palette palette{};
    for (int32_t r = 0; r < kRoleCount; r++)
    {
        const uint32_t rgb = kOriginalPalette[r];
        palette[size_t(r)] = AssetImage_Pack(rgb >> 16, rgb >> 8, rgb);
    }
    return {palette, kTreeRound, kWaterWaves, kGrassTufts, true, false, 0};
}

// Depends on the key alone, so equal keys give equal looks. Tree, water, grass, outline, dither
// and wave are read from different bit positions of one hash.
Style ArtistStyle(int32_t key)
{
    const uint32_t h = MapArt_Hash(key, 0, 0, kWorldSeed + 70);
    const uint32_t j = MapArt_Hash(key, 0, 1, kWorldSeed + 71);
    const Theme& theme = kArtistThemes[h % kArtistThemeCount];
    // Maps 0..1 to a drift of -14 to 14 degrees; a value of 0.75 gives 7. One shift serves all
    // hues of the screen, so its colours keep their relation.
    const double shift = (Unit(j) - 0.5) * 2 * kHueJitter;
    Style s{MakePalette(theme, shift),
            TreeShape((h >> 4) % kTreeShapeCount),
            WaterMotif((h >> 8) % kWaterMotifCount),
            GrassMotif((h >> 12) % kGrassMotifCount),
            ((h >> 16) & 1) != 0,
            ((h >> 17) & 1) != 0,
            int32_t((h >> 18) % 3) * 2};
    return s;
}

// ---- painting ----

// Offsets of the wavy borders: a smooth bump train, period 32 px.
int32_t Wave(int32_t v, int32_t amplitude)
{
    // The table holds one sine period scaled to 8. With amplitude 4, v = 8 gives 4 and v = 24
    // gives -4. Masking with 31 also handles negative positions.
    if (amplitude == 0)
        return 0;
    static const std::array<int8_t, 32> kBumps = []
    {
        std::array<int8_t, 32> t{};
        for (int32_t i = 0; i < 32; i++)
            t[size_t(i)] = int8_t(std::lround(std::sin(i * 2 * 3.14159265358979 / 32) * 8));
        return t;
    }();
    return kBumps[size_t(v & 31)] * amplitude / 8;
}

// Holds references only, so the plan and style must outlive it. In its methods wx and wy are world
// pixels, tx and ty are tiles, and lx and ly are pixels within a tile, 0..15.
struct Painter
{
    const WorldPlan& plan;
    const Style& style;

    uint8_t GroundAt(int32_t wx, int32_t wy) const
    {
        // Displaces the lookup, not the map: each axis is shifted by a wave along the other. The
        // 11 puts the two waves out of step. Positions that end up outside the world are clamped
        // by At.
        const int32_t gx = wx + Wave(wy, style.wave), gy = wy + Wave(wx + 11, style.wave);
        return plan.ground[plan.At(gx >> kTileShift, gy >> kTileShift)];
    }

    Role GroundRole(int32_t wx, int32_t wy) const
    {
        const uint8_t g = GroundAt(wx, wy);
        const size_t tile = plan.At(wx >> kTileShift, wy >> kTileShift);
        const int32_t lx = wx & (kTile - 1), ly = wy & (kTile - 1);
        const uint32_t h = PixelHash(wx >> 1, wy >> 1);
        // Comparing only the right and lower neighbours draws a border one pixel wide, not two.
        // Water is left out because it gets a light shoreline below, and bridges so that no line
        // cuts them off from the road.
        if (style.outline && g != kGroundWater)
        {
            const uint8_t right = GroundAt(wx + 1, wy), down = GroundAt(wx, wy + 1);
            if ((right != g && right != kGroundBridge && g != kGroundBridge) ||
                (down != g && down != kGroundBridge && g != kGroundBridge))
                return g == kGroundPath ? kPathDark : kOutline;
        }
        switch (g)
        {
        case kGroundWater:
        {
            // Water within two pixels of any other ground becomes foam. A bridge counts as other
            // ground, so it gets foam along its sides too.
            if (GroundAt(wx - 2, wy) != kGroundWater || GroundAt(wx + 2, wy) != kGroundWater ||
                GroundAt(wx, wy - 2) != kGroundWater || GroundAt(wx, wy + 2) != kGroundWater)
                return kWaterLight;
            const bool deep = plan.deep[tile] != 0;
            const Role base = deep ? kWaterDeep : kWater;
            switch (style.water)
            {
            case kWaterWaves:
            {
                // A dash of five pixels with three centred below it, every 16 pixels. For wy = 27
                // the row is 3 and the shift 6 + 1 = 7, so the dash covers wx 9..13. The shift
                // staggers the dashes from band to band.
                const int32_t row = wy & 7, shift = ((wy >> 3) & 1) * 6 + ((wy >> 4) & 3);
                if (row == 3 && ((wx + shift) & 15) < 5)
                    return kWaterLight;
                if (row == 4 && ((wx + shift) & 15) >= 1 && ((wx + shift) & 15) < 4)
                    return kWaterLight;
                return base;
            }
            case kWaterDots:
                // One possible dot per 8 x 8 cell; the test on bit 8 keeps every other cell, like
                // a chequerboard.
                return ((wx & 7) == 2 && (wy & 7) == 5 && ((wx ^ wy) & 8) != 0) ? kWaterLight : base;
            default:
                return (style.dither && (wx & 1) == 0 && (wy & 1) == 0 && deep) ? kWater : base;
            }
        }
        case kGroundSand:
            if ((h % 29) == 0)
                return kSandDark;
            if (style.dither && ((wy & 3) == 0) && ((wx + (wy >> 2)) & 3) == 0)
                return kSandDark;
            return kSand;
        case kGroundSnow:
            if ((h % 37) == 0)
                return kWaterLight;
            // Slanting streaks two pixels wide, broken up by a hash bit so that they look like
            // drifts and not like ruled lines.
            return ((wx + 2 * wy) & 31) < 2 && (h & 1) ? kSnowShade : kSnow;
        case kGroundPath:
            // Each path tile gets its own darker rim, so a road shows as a row of slabs.
            if (lx == 0 || ly == 0 || lx == kTile - 1 || ly == kTile - 1)
                return style.dither && ((wx + wy) & 1) ? kPath : kPathDark;
            return (h % 19) == 0 ? kPathDark : kPath;
        case kGroundBridge:
        {
            const bool across = plan.bridgeAcross[tile] != 0;
            // `along` measures across the deck and `plank` runs down its length. On a horizontal
            // bridge the rails are rows 0, 1, 14 and 15, and the gaps between planks are columns
            // 0, 4, 8 and 12.
            const int32_t along = across ? ly : lx, plank = across ? lx : ly;
            if (along <= 1 || along >= kTile - 2)
                return kTrunk;
            return (plank & 3) == 0 ? kTrunk : kWood;
        }
        default:
            break;
        }
        switch (style.grass)
        {
        case kGrassTufts:
        {
            // One hash per 8 x 8 cell gives the tuft's position in its low six bits and, from the
            // rest, a one in three chance that it exists. The offset keeps these inputs apart from
            // the speckle's. A tuft at a cell's edge is cut off there, since each pixel looks only
            // at its own cell.
            const uint32_t t = PixelHash((wx >> 3) + 0x4000, wy >> 3);
            const int32_t cx = int32_t(t & 7), cy = int32_t((t >> 3) & 7);
            const int32_t dx = (wx & 7) - cx, dy = (wy & 7) - cy;
            if ((t >> 6) % 3 == 0 && dy == 0 && (dx == -1 || dx == 1))
                return kGrassDark;
            if ((t >> 6) % 3 == 0 && dy == -1 && dx == 0)
                return kGrassDark;
            return kGrass;
        }
        case kGrassChecker:
            return (((wx >> 3) + (wy >> 3)) & 1) ? kGrass
                                                 : (style.dither && (wx & 1) && (wy & 1) ? kGrass : kGrassLight);
        case kGrassStripes:
            return ((wx + (wy >> 1)) & 7) == 0 ? kGrassDark : kGrass;
        default:
            return (h % 11) == 0 ? kGrassLight : ((h % 13) == 0 ? kGrassDark : kGrass);
        }
    }

    // Object pixel, or -1 where the ground shows through.
    int32_t ObjectRole(uint8_t object, Biome biome, int32_t tx, int32_t ty, int32_t lx, int32_t ly) const
    {
        switch (object)
        {
        case kObjTree:
            // Cold tiles always get snowy pines; the style's tree shape applies only in the other
            // biomes.
            return biome == kBiomeCold ? Pine(lx, ly, true) : Tree(lx, ly);
        case kObjRock:
            return Mountain(biome, tx, ty, lx, ly);
        case kObjHouse:
            return House(tx, ty, lx, ly);
        case kObjFlower:
        {
            const uint32_t h = MapArt_Hash(tx, ty, 4, kWorldSeed);
            for (int32_t k = 0; k < 3; k++)
            {
                // Three blooms, each centred within 2..12, so their one-pixel petals stay inside
                // the tile. Where blooms overlap, the earlier one wins.
                const int32_t fx = 2 + int32_t((h >> (k * 6)) % 11), fy = 2 + int32_t((h >> (k * 6 + 3)) % 11);
                const int32_t dx = lx - fx, dy = ly - fy;
                if (dx == 0 && dy == 0)
                    return kAccent;
                if (std::abs(dx) + std::abs(dy) == 1)
                    return k == 1 ? kFlowerB : kFlowerA;
            }
            return -1;
        }
        case kObjCactus:
        {
            if (lx >= 7 && lx <= 8 && ly >= 3 && ly <= 14)
                return lx == 7 ? kCactus : kTreeDark;
            if ((lx == 4 || lx == 5) && ly >= 5 && ly <= 9)
                return kCactus;
            if (lx >= 4 && lx <= 6 && ly == 9)
                return kCactus;
            if ((lx == 10 || lx == 11) && ly >= 4 && ly <= 8)
                return kTreeDark;
            if (lx >= 9 && lx <= 11 && ly == 8)
                return kTreeDark;
            if (ly == 15 && lx >= 5 && lx <= 10)
                return kSandDark;
            return -1;
        }
        case kObjStone:
        {
            if (ly >= 2 && ly <= 13 && lx >= 4 && lx <= 11)
            {
                const bool top = ly <= 3 && (lx == 4 || lx == 11);
                if (top)
                    return -1;
                if (lx == 4 || lx == 11 || ly == 13)
                    return kOutline;
                // The lit left side is tested first, so the carved mark on row 7 shows only at
                // columns 7..9.
                return lx <= 6 ? kRockLight : (ly == 7 && lx >= 6 && lx <= 9 ? kAccent : kRock);
            }
            if (ly == 14 && lx >= 3 && lx <= 12)
                return kGrassDark;
            return -1;
        }
        default:
            return -1;
        }
    }

    int32_t Tree(int32_t lx, int32_t ly) const
    {
        switch (style.tree)
        {
        case kTreePine:
            return Pine(lx, ly, false);
        case kTreeBlob:
        {
            // Three overlapping puffs.
            const int32_t puffs[3][3] = {{5, 7, 5}, {10, 7, 5}, {8, 4, 4}};
            // The first puff that contains the pixel decides its shade, so the order of the table
            // sets which puff lies in front.
            for (const auto& p : puffs)
            {
                const int32_t dx = lx - p[0], dy = ly - p[1];
                if (dx * dx + dy * dy <= p[2] * p[2])
                {
                    if (dx * dx + dy * dy >= (p[2] - 1) * (p[2] - 1) && dy > 0)
                        return kTreeDark;
                    return dx + dy < -2 ? kTreeLight : kTree;
                }
            }
            if (lx >= 7 && lx <= 8 && ly >= 11 && ly <= 14)
                return kTrunk;
            return -1;
        }
        default:
        {
            // Doubled coordinates allow a centre between pixels, at (7.5, 6) with radius 6.5. The
            // ring between 11 and 13 is the dark rim, and the sum of both offsets lights the crown
            // from the upper left.
            const int32_t dx2 = 2 * lx - 15, dy2 = 2 * ly - 12;
            const int32_t d = dx2 * dx2 + dy2 * dy2;
            if (d <= 13 * 13)
            {
                if (d >= 11 * 11)
                    return kTreeDark;
                if (dx2 + dy2 < -8)
                    return kTreeLight;
                if (dx2 + dy2 > 8)
                    return style.dither && ((lx + ly) & 1) ? kTree : kTreeDark;
                return kTree;
            }
            if (lx >= 7 && lx <= 8 && ly >= 12)
                return kTrunk;
            return -1;
        }
        }
    }

    static int32_t Pine(int32_t lx, int32_t ly, bool snowy)
    {
        if (ly >= 1 && ly <= 12)
        {
            // Three tiers of four rows. Half the width runs 1, 2, 3, 4, then drops to 2 at row 5
            // and reaches 6 at row 12, so each tier starts narrow and ends wider than the one
            // above. Snow lies on the first row of each.
            const int32_t half = 1 + ((ly - 1) % 4) + (ly - 1) / 4;
            const int32_t dx = lx - 8;
            if (dx >= -half && dx < half)
            {
                if (snowy && (ly - 1) % 4 == 0)
                    return kSnow;
                if (dx == -half || dx == half - 1)
                    return kTreeDark;
                return dx < 0 ? kTreeLight : kTree;
            }
        }
        if (lx >= 7 && lx <= 8 && ly >= 13 && ly <= 15)
            return kTrunk;
        return -1;
    }

    int32_t Mountain(Biome biome, int32_t tx, int32_t ty, int32_t lx, int32_t ly) const
    {
        // A peak per tile over a rocky base; neighbouring peaks merge into ranges.
        const uint32_t h = MapArt_Hash(tx, ty, 5, kWorldSeed);
        const int32_t peakX = 6 + int32_t(h % 5);
        const int32_t top = 1 + int32_t((h >> 4) % 3);
        // Both flanks widen evenly from the peak down. With peakX 8 and top 2, row 9 reaches 7 * 8
        // / 14 = 4 pixels each way, columns 4..12.
        const int32_t slopeLeft = (ly - top) * peakX / (kTile - top);
        const int32_t slopeRight = (ly - top) * (kTile - peakX) / (kTile - top);
        const bool inside = ly >= top && lx >= peakX - slopeLeft && lx <= peakX + slopeRight;
        // Outside the peak the lower seven rows are still rock, which joins neighbouring tiles
        // into one range; above them the ground shows through.
        if (!inside)
            return ly >= 9 ? (((lx + ly) & 3) == 0 ? kRock : kRockDark) : -1;
        if (lx == peakX - slopeLeft || lx == peakX + slopeRight)
            return kOutline;
        if (biome == kBiomeCold && ly <= top + 4)
            return lx <= peakX ? kSnow : kSnowShade;
        if (lx <= peakX)
            return ((lx + ly) % 5 == 0) ? kRock : kRockLight;
        return ((lx - ly) % 4 == 0) ? kRockDark : kRock;
    }

    static int32_t House(int32_t tx, int32_t ty, int32_t lx, int32_t ly)
    {
        if (ly >= 1 && ly <= 7)
        {
            // The roof widens by one pixel a side every second row, from columns 3..12 at row 1 to
            // the full 0..15 at row 7.
            const int32_t inset = 7 - ly;
            if (lx >= inset / 2 && lx <= kTile - 1 - inset / 2)
            {
                if (ly == 7 || lx == inset / 2 || lx == kTile - 1 - inset / 2)
                    return kRoofDark;
                return (ly & 1) ? kRoof : kRoofDark;
            }
            return -1;
        }
        if (ly >= 8 && ly <= 15 && lx >= 1 && lx <= 14)
        {
            if (lx == 1 || lx == 14 || ly == 15)
                return kWallDark;
            // Hashed from the tile, so every pixel of a house agrees. The door takes columns 3..6
            // with the window at 9..11, or 9..12 with the window at 4..6, so they never overlap.
            const bool doorLeft = (MapArt_Hash(tx, ty, 6, kWorldSeed) & 1) != 0;
            const int32_t doorX = doorLeft ? 3 : 9;
            if (lx >= doorX && lx <= doorX + 3 && ly >= 10)
                return kDoor;
            const int32_t windowX = doorLeft ? 9 : 4;
            if (lx >= windowX && lx <= windowX + 2 && ly >= 10 && ly <= 12)
                return kAccent;
            return kWall;
        }
        return -1;
    }
};

// The cave mouth of an entrance: a rocky mound over the 2 x 2 tile block with
// an arched dark doorway whose frame colour tells the dungeons apart.
int32_t EntranceRole(int32_t dungeon, int32_t ex, int32_t ey)
{
    // ex and ey count from the block's top left pixel, 0..31. The tests run from front to back,
    // doorway, frame, mound and steps, and the first that matches hides the rest.
    const int32_t doorX = kMapArtDoorX - kEntranceTileX * kTile, doorY = kMapArtDoorY - kEntranceTileY * kTile;
    const int32_t dx = ex - doorX, dy = ey - doorY;
    const int32_t archRadius = kMapArtDoorWidth / 2;
    const bool inDoorBox = dx >= 0 && dx < kMapArtDoorWidth && dy >= 0 && dy < kMapArtDoorHeight;
    // Doubled coordinates centre the arch on the door. Above archRadius a pixel must lie inside
    // the circle; below it the doorway has its full width.
    const int32_t cx2 = 2 * dx - (kMapArtDoorWidth - 1), cy2 = 2 * (dy - archRadius);
    const bool inDoor = inDoorBox && (dy >= archRadius || cx2 * cx2 + cy2 * cy2 <= 4 * archRadius * archRadius);
    if (inDoor)
        return kDoor;
    // Frame around the door, two pixels wide.
    const bool nearDoor = dx >= -2 && dx < kMapArtDoorWidth + 2 && dy >= -2 && dy < kMapArtDoorHeight;
    // Odd dungeons get the accent colour and even ones the roof colour, and the dark notches move
    // along by one pixel per dungeon number.
    if (nearDoor)
        return ((dx + dy + dungeon) & 3) == 0 ? kOutline : (dungeon % 2 ? kAccent : kRoof);
    // Mound: a dome over the block.
    const int32_t mx2 = 2 * ex - (2 * kTile - 1), my2 = 2 * ey - 2 * kTile;
    const int32_t d = mx2 * mx2 + my2 * my2;
    constexpr int32_t kDome = 2 * kTile - 1;
    if (d <= kDome * kDome)
    {
        if (d >= (kDome - 3) * (kDome - 3))
            return kOutline;
        // Hashing quarter coordinates gives one value per 4 x 4 cell, so the seams between the
        // boulders change shade in short pieces and not pixel by pixel.
        const uint32_t h = MapArt_Hash(ex >> 2, ey >> 2, dungeon, kWorldSeed + 80);
        if ((ex & 3) == 0 || (ey & 3) == 0)
            return h & 1 ? kRockDark : kRock;
        return mx2 + my2 < 0 ? kRockLight : kRock;
    }
    // Steps in front of the door.
    if (ey >= 2 * kTile - 2 && ex >= doorX && ex < doorX + kMapArtDoorWidth)
        return kRockLight;
    return -1;
}

// Returns 0 where the screen has no entrance, which PaintScreen reads as no mound to draw.
int32_t EntranceAt(int32_t column, int32_t row)
{
    for (const MapArtEntrance& e : kMapArtEntrances)
        if (e.column == column && e.row == row)
            return e.dungeon;
    return 0;
}

// Writes one screen's rectangle into the whole image. All lookups use world coordinates, so shapes
// meet at the screen edges even when the neighbouring screens have other styles.
void PaintScreen(const WorldPlan& plan, const Style& style, int32_t column, int32_t row, AssetImage& out)
{
    const Painter painter{plan, style};
    const int32_t dungeon = EntranceAt(column, row);
    const Palette& palette = style.palette;
    for (int32_t sy = 0; sy < kMapArtScreenHeight; sy++)
    {
        const int32_t wy = row * kMapArtScreenHeight + sy;
        uint32_t* line = out.rgba.data() + size_t(wy) * size_t(out.width) + size_t(column) * kMapArtScreenWidth;
        for (int32_t sx = 0; sx < kMapArtScreenWidth; sx++)
        {
            const int32_t wx = column * kMapArtScreenWidth + sx;
            const int32_t tx = wx >> kTileShift, ty = wy >> kTileShift;
            const size_t tile = plan.At(tx, ty);
            const uint8_t object = plan.object[tile];
            int32_t role = -1;
            // Entrance tiles are passed relative to the whole 2 x 2 block, because the mound spans
            // four tiles; all other objects are drawn within a single tile.
            if (object == kObjEntrance && dungeon != 0)
                role = EntranceRole(dungeon, sx - kEntranceTileX * kTile, sy - kEntranceTileY * kTile);
            else if (object != kObjNone)
                role = painter.ObjectRole(object, Biome(plan.biome[tile]), tx, ty, wx & (kTile - 1), wy & (kTile - 1));
            // -1 means the object leaves this pixel open. It has to be replaced by a ground role
            // before it is used as a palette index.
            if (role < 0)
                role = painter.GroundRole(wx, wy);
            line[sx] = palette[size_t(role)];
        }
    }
}

// Overwrites the top left corner of the finished screen, so it has to run after PaintScreen.
void PaintMarker(MapArtSet set, int32_t column, int32_t row, AssetImage& out)
{
    const uint32_t marker = MapArt_MarkerColour(set, column, row);
    for (int32_t y = 0; y < kMapArtMarkerSize; y++)
        for (int32_t x = 0; x < kMapArtMarkerSize; x++)
            out.rgba[size_t(row * kMapArtScreenHeight + y) * size_t(out.width) +
                     size_t(column * kMapArtScreenWidth + x)] = marker;
}

} // namespace

// Mixes after each coordinate, so the order of the arguments matters, and negative values simply
// wrap. Layout, object shapes and styles all draw on it, so changing a constant changes the whole
// map.
uint32_t MapArt_Hash(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    uint32_t h = Mix(seed ^ 0x9E3779B9u);
    h = Mix(h ^ uint32_t(x) * 0x85EBCA6Bu);
    h = Mix(h ^ uint32_t(y) * 0xC2B2AE35u);
    return Mix(h ^ uint32_t(z) * 0x27D4EB2Fu);
}

// Takes any hue in degrees, with saturation and lightness in 0..1. Hue 120, saturation 1,
// lightness 0.5 gives c = 1, x = 0 and m = 0 in sector 2, which is pure green.
uint32_t MapArt_Hsl(double hue, double saturation, double lightness)
{
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
    const double m = lightness - c / 2;
    double r = 0, g = 0, b = 0;
    // A tiny negative hue can round to exactly 360 above. That sector, 6, falls into the default
    // case with x = 0 and gives the same colour as hue 0.
    switch (int32_t(hue / 60.0))
    {
    case 0:
        r = c;
        g = x;
        break;
    case 1:
        r = x;
        g = c;
        break;
    case 2:
        g = c;
        b = x;
        break;
    case 3:
        g = x;
        b = c;
        break;
    case 4:
        r = x;
        b = c;
        break;
    default:
        r = c;
        b = x;
        break;
    }
    // Rounds to the nearest step. The limits are written as long because lround returns long and
    // std::clamp needs matching types.
    auto channel = [m](double v) { return uint32_t(std::clamp(std::lround((v + m) * 255.0), 0L, 255L)); };
    return AssetImage_Pack(channel(r), channel(g), channel(b));
}

// Uses the middle of each band: column 3 gives red 56 and row 2 gives green 80. Decoding divides,
// so red may be off by -8 to 7 and green by -16 to 15. Positions outside the map are clamped to
// its edge.
uint32_t MapArt_MarkerColour(MapArtSet set, int32_t column, int32_t row)
{
    const uint32_t red =
        uint32_t(std::clamp(column, 0, kMapArtColumns - 1) * kMarkerColumnStep + kMarkerColumnStep / 2);
    const uint32_t green = uint32_t(std::clamp(row, 0, kMapArtRows - 1) * kMarkerRowStep + kMarkerRowStep / 2);
    const uint32_t blue = set == MapArtSet::Original ? kMarkerBlueOriginal : kMarkerBlueArtist;
    return AssetImage_Pack(red, green, blue);
}

MapArtMarker MapArt_DecodeMarker(uint32_t pixel)
{
    MapArtMarker marker;
    const int32_t column = int32_t(AssetImage_Red(pixel)) / kMarkerColumnStep;
    const int32_t row = int32_t(AssetImage_Green(pixel)) / kMarkerRowStep;
    // Only a fully opaque pixel within the grid counts; otherwise the default marker goes back as
    // it is. The test is by range alone, so the caller has to sample a place where a marker is
    // painted.
    if (AssetImage_Alpha(pixel) != 255 || column >= kMapArtColumns || row >= kMapArtRows)
        return marker;
    marker.valid = true;
    marker.set = AssetImage_Blue(pixel) >= kMarkerBlueSplit ? MapArtSet::Original : MapArtSet::Artist;
    marker.column = column;
    marker.row = row;
    return marker;
}

AssetImage MapArt_MakeWhole(MapArtSet set, const MapArtOptions& options)
{
    AssetImage whole = AssetImage_Make(kMapArtWidth, kMapArtHeight);
    // Takes neither the set nor the options, so both sets share one layout and differ only in how
    // it is painted.
    const WorldPlan plan = PlanWorld();
    const Style original = OriginalStyle();
    for (int32_t row = 0; row < kMapArtRows; row++)
    {
        for (int32_t column = 0; column < kMapArtColumns; column++)
        {
            const int32_t screen = row * kMapArtColumns + column;
            // When given, styleKeys needs one entry per screen, row by row from the top left.
            // Without it the screen's index is the key. The original set ignores the key.
            const int32_t key = options.styleKeys ? options.styleKeys[screen] : screen;
            if (set == MapArtSet::Original)
                PaintScreen(plan, original, column, row, whole);
            else
                PaintScreen(plan, ArtistStyle(key), column, row, whole);
            PaintMarker(set, column, row, whole);
        }
    }
    return whole;
}

MapArtFrames MapArt_Split(const AssetImage& whole)
{
    MapArtFrames out;
    for (int32_t f = 0; f < kMapArtFrameCount; f++)
    {
        AssetImage& frame = out.frames[f];
        frame = AssetImage_Make(kMapArtFrameWidth[f], whole.height);
        // Limits the copy to what the image holds: a frame 50 wide that starts at 80 in an image
        // 100 wide copies 20 columns. A frame that starts beyond the right edge copies none and
        // stays as AssetImage_Make made it.
        const int32_t copyWidth = std::clamp(whole.width - kMapArtFrameX[f], 0, kMapArtFrameWidth[f]);
        for (int32_t y = 0; y < whole.height && copyWidth > 0; y++)
        {
            const uint32_t* from = whole.rgba.data() + size_t(y) * size_t(whole.width) + size_t(kMapArtFrameX[f]);
            std::copy(from, from + copyWidth, frame.rgba.data() + size_t(y) * size_t(frame.width));
        }
    }
    return out;
}

// Frames are cut from one finished image, so their pixels and markers match those of
// MapArt_MakeWhole with the same arguments.
MapArtFrames MapArt_Make(MapArtSet set, const MapArtOptions& options)
{
    return MapArt_Split(MapArt_MakeWhole(set, options));
}
