// Boss rooms. Each room is painted in layers onto one picture: floor, wall
// band with bricks and doors, furnishings (pillars, a liquid channel,
// torches, a carpet), then the boss with its shadow. Every choice comes from
// the room table below, so each of the nine rooms is distinct by design.
#include "tools/assets/BossArt.h"

#include <algorithm>
#include <cstdlib>

#include "tools/assets/MapArt.h"

// Paints the picture of one boss room from its dungeon number. BossArt_Make picks the matching row
// of kRooms and passes it through the Paint functions, which write opaque pixels through a shared
// Canvas, so later layers cover earlier ones and their order matters. Variation comes from
// MapArt_Hash over positions, mostly with the dungeon number and a fixed seed, so no random state
// is carried between calls. The names here and the rows of kRooms are both indexed by dungeon
// number minus one.
const char* const kBossArtNames[kBossArtCount] = {
    "spr_boss1", "spr_boss2", "spr_boss3", "spr_boss4", "spr_boss5", "spr_boss6", "spr_boss7", "spr_boss8", "spr_boss9",
};

namespace
{

// The floor and bricks hash with this seed, the creature's cells with it plus 1 and the eye row
// with it plus 2, so the draws stay independent. Changing it repaints the rooms.
constexpr uint32_t kBossSeed = 0xB055A27u;

// Room geometry: a three-quarter view, so the top wall shows its face.
constexpr int32_t kWallTop = 32;
constexpr int32_t kWallSide = 24;
constexpr int32_t kWallBottom = 16;
// X1 and Y1 are exclusive: the floor covers X0 to X1 - 1, and X1 is the first column of the right
// wall. Loops and wall tests rely on this.
constexpr int32_t kFloorX0 = kWallSide, kFloorX1 = kBossArtWidth - kWallSide;
constexpr int32_t kFloorY0 = kWallTop, kFloorY1 = kBossArtHeight - kWallBottom;
constexpr int32_t kDoorWidth = 24;
// Odd courses are shifted by half a brick, so the width should stay even.
constexpr int32_t kBrickWidth = 8, kBrickHeight = 4;

// Boss: a creature of kCreatureHalf x kCreatureRows cells mirrored left to
// right, each cell kCreatureCell px.
constexpr int32_t kCreatureHalf = 7;
constexpr int32_t kCreatureRows = 14;
// The mirrored grid is 14 by 14 cells, so the creature measures 56 by 56 pixels.
constexpr int32_t kCreatureCell = 4;
constexpr int32_t kBossCentreX = kBossArtWidth / 2;
constexpr int32_t kBossCentreY = 96;

// FloorPixel has no case for kFloorIce and reaches it through default, so a new value without a
// case of its own would be painted as ice.
enum Floor : uint8_t
{
    kFloorChecker,
    kFloorSlabs,
    kFloorDiamond,
    kFloorBrick,
    kFloorDots,
    kFloorCracked,
    kFloorPlanks,
    kFloorIce
};

// One bit each, joined with | in Room::features; the next free bit is 32, and the field holds
// eight.
enum Feature : uint8_t
{
    kFeaturePillars = 1,
    kFeatureWater = 2,
    kFeatureLava = 4,
    kFeatureTorches = 8,
    kFeatureCarpet = 16,
};

enum Door : uint8_t
{
    kDoorTop = 1,
    kDoorLeft = 2,
    kDoorRight = 4,
    kDoorBottom = 8
};

// The rows of kRooms fill these fields by position, so a reordering here has to be carried through
// the table.
struct Room
{
    double wallHue;
    double wallSaturation;
    double floorHue;
    double floorSaturation;
    double bossHue;
    Floor floor;
    uint8_t features;
    uint8_t doors;
};

// Each row includes kDoorBottom, the side the carpet and the bridge lead towards. No row has both
// water and lava, since a room gets a single channel.
constexpr Room kRooms[kBossArtCount] = {
    {30, 0.25, 35, 0.30, 120, kFloorChecker, kFeaturePillars | kFeatureTorches, kDoorBottom | kDoorTop},
    {210, 0.30, 200, 0.25, 0, kFloorSlabs, kFeatureWater, kDoorBottom},
    {15, 0.45, 20, 0.50, 280, kFloorCracked, kFeatureLava | kFeatureTorches, kDoorBottom | kDoorLeft},
    {100, 0.25, 90, 0.30, 40, kFloorBrick, kFeaturePillars | kFeatureCarpet, kDoorBottom | kDoorRight},
    {190, 0.20, 195, 0.45, 330, kFloorIce, kFeaturePillars, kDoorBottom | kDoorLeft | kDoorRight},
    {280, 0.30, 270, 0.35, 60, kFloorDiamond, kFeatureTorches | kFeatureCarpet, kDoorBottom | kDoorTop},
    {45, 0.35, 30, 0.45, 200, kFloorPlanks, kFeatureTorches, kDoorBottom},
    {140, 0.30, 160, 0.30, 15, kFloorDots, kFeatureWater | kFeaturePillars, kDoorBottom | kDoorTop | kDoorLeft},
    {0, 0.10, 0, 0.05, 0, kFloorChecker, kFeatureLava | kFeatureCarpet | kFeatureTorches, kDoorBottom | kDoorRight},
};

// Holds a reference, so the image must outlive the canvas.
struct Canvas
{
    AssetImage& image;
    void Put(int32_t x, int32_t y, uint32_t pixel)
    {
        // Pixels outside the picture are dropped, which lets door frames run over the border. The
        // sign is tested before the casts, which would turn a negative coordinate into a huge
        // index.
        if (x >= 0 && y >= 0 && x < image.width && y < image.height)
            image.rgba[size_t(y) * size_t(image.width) + size_t(x)] = pixel;
    }
    // The right and bottom bounds are exclusive, and a reversed or empty range paints nothing.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel)
    {
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++)
                Put(x, y, pixel);
    }
};

uint32_t Tone(double hue, double saturation, double lightness)
{
    return MapArt_Hsl(hue, saturation, lightness);
}

uint32_t FloorPixel(const Room& room, int32_t dungeon, int32_t x, int32_t y)
{
    const uint32_t base = Tone(room.floorHue, room.floorSaturation, 0.42);
    const uint32_t light = Tone(room.floorHue, room.floorSaturation, 0.52);
    const uint32_t dark = Tone(room.floorHue, room.floorSaturation, 0.30);
    // Coordinates relative to the floor start the pattern at its top-left corner. PaintFloor
    // passes floor pixels only, so both are zero or more, and the masks and shifts act as
    // remainder and division.
    const int32_t fx = x - kFloorX0, fy = y - kFloorY0;
    const uint32_t h = MapArt_Hash(fx >> 4, fy >> 4, dungeon, kBossSeed);
    switch (room.floor)
    {
    case kFloorChecker:
        // The last column and row of each 16-pixel tile form the dark joint.
        if ((fx & 15) == 15 || (fy & 15) == 15)
            return dark;
        // Tiles alternate by the parity of column plus row: fx 20, fy 5 is tile (1, 0), sum 1, so
        // it takes the base tone.
        return (((fx >> 4) + (fy >> 4)) & 1) ? base : light;
    case kFloorSlabs:
    {
        // Every second row of slabs moves by half a slab, so the upright joints do not line up.
        const int32_t shift = (fy >> 4) & 1 ? 8 : 0;
        if (((fx + shift) & 15) == 0 || (fy & 15) == 0)
            return dark;
        return (h % 5 == 0) ? light : base;
    }
    case kFloorDiamond:
    {
        // u is constant along one diagonal and v along the other. The 256 keeps fx - fy from going
        // negative, and as a multiple of 32 it changes neither the remainder nor the parity used
        // below.
        const int32_t u = (fx + fy) & 15, v = (fx - fy + 256) & 15;
        if (u == 0 || v == 0)
            return dark;
        return ((((fx + fy) >> 4) + ((fx - fy + 256) >> 4)) & 1) ? base : light;
    }
    case kFloorBrick:
    {
        // Bricks are 16 by 8 pixels, with odd courses moved by half a brick.
        const int32_t shift = (fy >> 3) & 1 ? 8 : 0;
        if ((fy & 7) == 0 || ((fx + shift) & 15) == 0)
            return dark;
        return base;
    }
    case kFloorDots:
        // Dots sit at offset 3 of each 8-pixel cell and the light lines at offset 0 of every 16,
        // so the two do not meet.
        if ((fx & 7) == 3 && (fy & 7) == 3)
            return dark;
        if ((fx & 15) == 0 || (fy & 15) == 0)
            return light;
        return base;
    case kFloorCracked:
    {
        // One hash per 8-pixel cell decides its cracks: a multiple of 7 draws one diagonal, a
        // multiple of 11 the other, and a multiple of 77 both. Adding 20 to the dungeon number
        // separates this draw from the speckles below.
        const uint32_t c = MapArt_Hash(fx >> 3, fy >> 3, dungeon + 20, kBossSeed);
        if ((c % 7 == 0 && (fx & 7) == (fy & 7)) || (c % 11 == 0 && (fx & 7) == 7 - (fy & 7)))
            return dark;
        // Speckles are blocks of 2 by 2 pixels, about one in 17.
        return (MapArt_Hash(fx >> 1, fy >> 1, dungeon, kBossSeed) % 17 == 0) ? light : base;
    }
    case kFloorPlanks:
    {
        const int32_t plank = fy / 8;
        // Each plank gets its own offset from 0 to 47 for joints that repeat every 48 pixels. With
        // an offset of 10 the first joint falls at fx 38.
        const int32_t joint = int32_t(MapArt_Hash(plank, 0, dungeon, kBossSeed) % 48);
        if ((fy & 7) == 7 || (fx + joint) % 48 == 0)
            return dark;
        return ((fx + plank * 5) % 23 == 0) ? light : base;
    }
    default:
    { // ice: pale tiles with a diagonal shine
        if ((fx & 31) == 31 || (fy & 31) == 31)
            return dark;
        // d is constant along a falling diagonal, so the range 6 to 8 gives a stripe three pixels
        // wide across each 32-pixel tile.
        const int32_t d = (fx & 31) - (fy & 31);
        return (d >= 6 && d <= 8) ? Tone(room.floorHue, 0.3, 0.85) : light;
    }
    }
}

void PaintFloor(Canvas& c, const Room& room, int32_t dungeon)
{
    for (int32_t y = kFloorY0; y < kFloorY1; y++)
        for (int32_t x = kFloorX0; x < kFloorX1; x++)
            c.Put(x, y, FloorPixel(room, dungeon, x, y));
    // Shadow cast by the top wall.
    const uint32_t shade = Tone(room.floorHue, room.floorSaturation, 0.22);
    // The first two rows are solid and the next two a checkerboard, which softens the edge without
    // any blending.
    for (int32_t x = kFloorX0; x < kFloorX1; x++)
        for (int32_t y = kFloorY0; y < kFloorY0 + 4; y++)
            if (((x + y) & 1) == 0 || y < kFloorY0 + 2)
                c.Put(x, y, shade);
}

void PaintWalls(Canvas& c, const Room& room)
{
    const uint32_t mortar = Tone(room.wallHue, room.wallSaturation, 0.18);
    for (int32_t y = 0; y < kBossArtHeight; y++)
    {
        for (int32_t x = 0; x < kBossArtWidth; x++)
        {
            // The floor is already painted, so its rectangle must be left alone.
            if (x >= kFloorX0 && x < kFloorX1 && y >= kFloorY0 && y < kFloorY1)
                continue;
            // The twelve rows directly above the floor, between the side walls, are the wall's
            // visible face and get a lighter tone.
            const bool face = y < kFloorY0 && y >= kFloorY0 - 12 && x >= kFloorX0 && x < kFloorX1;
            const int32_t row = y / kBrickHeight;
            const int32_t shift = (row & 1) ? kBrickWidth / 2 : 0;
            const bool joint = (y % kBrickHeight) == 0 || ((x + shift) % kBrickWidth) == 0;
            // The shifted column matches the joints, so one brick keeps one shade. The constant 7
            // takes the place of the dungeon number, so the shading pattern is the same in every
            // room and only the colours differ.
            const uint32_t h = MapArt_Hash((x + shift) / kBrickWidth, row, 7, kBossSeed);
            // The hash adds 0 to 0.08, which gives 0.46 to 0.54 on the face and 0.34 to 0.42
            // elsewhere.
            const double light = (face ? 0.46 : 0.34) + double(h % 5) * 0.02;
            c.Put(x, y, joint ? mortar : Tone(room.wallHue, room.wallSaturation, light));
        }
    }
    // Rim of the floor opening.
    const uint32_t rim = Tone(room.wallHue, room.wallSaturation, 0.12);
    // The rim lies one pixel outside the floor and the wall face together, so its upper line is at
    // kFloorY0 - 13, just above the twelve face rows.
    for (int32_t x = kFloorX0 - 1; x <= kFloorX1; x++)
    {
        c.Put(x, kFloorY0 - 13, rim);
        c.Put(x, kFloorY1, rim);
    }
    for (int32_t y = kFloorY0 - 13; y <= kFloorY1; y++)
    {
        c.Put(kFloorX0 - 1, y, rim);
        c.Put(kFloorX1, y, rim);
    }
}

void PaintDoors(Canvas& c, const Room& room)
{
    const uint32_t black = AssetImage_Pack(8, 6, 10);
    const uint32_t frame = Tone(room.wallHue, room.wallSaturation, 0.62);
    const int32_t midX = kBossArtWidth / 2, midY = (kFloorY0 + kFloorY1) / 2;
    // The frame is filled two pixels larger on each side and the opening painted over its middle.
    // Where a door touches the picture border, the outer part of the frame is clipped.
    auto door = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        c.Fill(x0 - 2, y0 - 2, x1 + 2, y1 + 2, frame);
        c.Fill(x0, y0, x1, y1, black);
    };
    if (room.doors & kDoorTop)
        door(midX - kDoorWidth / 2, 6, midX + kDoorWidth / 2, kFloorY0);
    // The bottom and side doors cut through the full thickness of the wall, while the top one
    // starts at row 6 and leaves some wall above it.
    if (room.doors & kDoorBottom)
        door(midX - kDoorWidth / 2, kFloorY1, midX + kDoorWidth / 2, kBossArtHeight);
    if (room.doors & kDoorLeft)
        door(0, midY - kDoorWidth / 2, kFloorX0, midY + kDoorWidth / 2);
    if (room.doors & kDoorRight)
        door(kFloorX1, midY - kDoorWidth / 2, kBossArtWidth, midY + kDoorWidth / 2);
}

void PaintLiquid(Canvas& c, const Room& room, bool lava)
{
    // A channel ringing the boss's platform.
    const uint32_t deep = lava ? Tone(10, 0.9, 0.40) : Tone(210, 0.6, 0.35);
    const uint32_t bright = lava ? Tone(45, 1.0, 0.60) : Tone(200, 0.7, 0.70);
    const uint32_t edge = Tone(room.wallHue, room.wallSaturation, 0.20);
    // Half sizes measured from the boss's centre: the channel lies beyond 50 by 30 and reaches to
    // 64 by 40, both limits inclusive.
    const int32_t outerX = 64, outerY = 40, innerX = 50, innerY = 30;
    for (int32_t y = kFloorY0; y < kFloorY1; y++)
    {
        for (int32_t x = kFloorX0; x < kFloorX1; x++)
        {
            const int32_t dx = std::abs(x - kBossCentreX), dy = std::abs(y - kBossCentreY);
            const bool inOuter = dx <= outerX && dy <= outerY;
            const bool inInner = dx <= innerX && dy <= innerY;
            if (!inOuter || inInner)
                continue;
            // Lines at the outer limit and just past the inner one become the dark banks of the
            // channel.
            const bool border = dx == outerX || dy == outerY || dx == innerX + 1 || dy == innerY + 1;
            // Inside the banks about one pixel in 17 is bright, in a fixed slanting pattern; lava
            // adds a second pattern of one in 23.
            if (border)
                c.Put(x, y, edge);
            else
                c.Put(x, y, ((x * 3 + y * 5) % 17 == 0 || (lava && (x + 2 * y) % 23 == 0)) ? bright : deep);
        }
    }
    // A bridge across the bottom of the channel.
    const uint32_t wood = Tone(30, 0.5, 0.40), woodDark = Tone(30, 0.5, 0.25);
    // Covers rows 127 to 135, so the inner bank disappears under the bridge and the outer bank at
    // row 136 stays visible. Every fourth row is dark, as are both sides.
    for (int32_t y = kBossCentreY + innerY + 1; y < kBossCentreY + outerY; y++)
        for (int32_t x = kBossCentreX - 8; x < kBossCentreX + 8; x++)
            c.Put(x, y, (x == kBossCentreX - 8 || x == kBossCentreX + 7 || (y & 3) == 0) ? woodDark : wood);
}

void PaintPillar(Canvas& c, const Room& room, int32_t x0, int32_t y0)
{
    const uint32_t shadow = Tone(room.floorHue, room.floorSaturation, 0.18);
    // Painted first because the pillar overlaps it; what remains is a strip of three pixels on the
    // right and two rows below.
    c.Fill(x0 + 3, y0 + 20, x0 + 19, y0 + 24, shadow);
    for (int32_t y = 0; y < 22; y++)
    {
        for (int32_t x = 0; x < 16; x++)
        {
            // The top and bottom four rows are caps of even brightness; the shaft between them
            // darkens in three steps from left to right.
            const bool cap = y < 4 || y >= 18;
            const double light = cap ? 0.66 : (x < 5 ? 0.62 : (x < 11 ? 0.50 : 0.36));
            const bool line = x == 0 || x == 15 || y == 0 || y == 21 || y == 4 || y == 17;
            c.Put(x0 + x, y0 + y,
                  line ? Tone(room.wallHue, room.wallSaturation, 0.14)
                       : Tone(room.wallHue, room.wallSaturation * 0.6, light));
        }
    }
}

// x and y mark the top centre of the holder: the holder fills the eight rows below and the flame
// the eight rows above.
void PaintTorch(Canvas& c, int32_t x, int32_t y)
{
    const uint32_t holder = AssetImage_Pack(60, 44, 30);
    c.Fill(x - 2, y, x + 2, y + 8, holder);
    const uint32_t flames[3] = {Tone(10, 0.95, 0.50), Tone(35, 1.0, 0.55), Tone(55, 1.0, 0.75)};
    for (int32_t dy = 0; dy < 8; dy++)
    {
        const int32_t half = dy < 2 ? 0 : (dy < 5 ? 2 : 3);
        for (int32_t dx = -half; dx <= half; dx++)
        {
            // Picks the darkest colour at the flame's edge and the brightest in its centre column.
            // In row 2, dx 2 gives 2 + 1 = 3 and so layer 0, dx 1 gives layer 1 and dx 0 layer 2.
            const int32_t layer = (std::abs(dx) + (7 - dy) / 3) >= 3 ? 0 : (std::abs(dx) >= 1 ? 1 : 2);
            c.Put(x + dx, y - 8 + dy, flames[layer]);
        }
    }
}

void PaintCarpet(Canvas& c, const Room& room)
{
    // Half a turn from the boss's hue, so the boss stands out against it. The carpet rooms have
    // boss hues of 40, 60 and 0, so the sum stays below 360.
    const uint32_t cloth = Tone(room.bossHue + 180, 0.55, 0.38);
    const uint32_t trim = Tone(50, 0.8, 0.60);
    for (int32_t y = kBossCentreY; y < kFloorY1; y++)
        for (int32_t x = kBossCentreX - 14; x < kBossCentreX + 14; x++)
        {
            const int32_t dx = std::abs(x - kBossCentreX);
            // The outer columns are solid trim, and the line at distance 6 is dashed, two rows on
            // and two off.
            c.Put(x, y, dx >= 12 ? trim : ((dx == 6 && (y & 3) < 2) ? trim : cloth));
        }
}

void PaintFurnishings(Canvas& c, const Room& room)
{
    // The carpet comes first, so the channel cuts across it and the bridge then carries the way
    // over.
    if (room.features & kFeatureCarpet)
        PaintCarpet(c, room);
    if (room.features & (kFeatureWater | kFeatureLava))
        PaintLiquid(c, room, (room.features & kFeatureLava) != 0);
    if (room.features & kFeaturePillars)
    {
        // The offsets allow for a pillar of 16 by 22: X1 - 26 leaves 10 pixels to the right wall,
        // as on the left, and Y1 - 30 leaves 8 below, as above.
        PaintPillar(c, room, kFloorX0 + 10, kFloorY0 + 8);
        PaintPillar(c, room, kFloorX1 - 26, kFloorY0 + 8);
        PaintPillar(c, room, kFloorX0 + 10, kFloorY1 - 30);
        PaintPillar(c, room, kFloorX1 - 26, kFloorY1 - 30);
    }
    if (room.features & kFeatureTorches)
    {
        // Ten rows above the floor, the holder and most of the flame fall on the lighter wall
        // face.
        for (int32_t x : {kFloorX0 + 20, kFloorX0 + 60, kFloorX1 - 60, kFloorX1 - 20})
            PaintTorch(c, x, kFloorY0 - 10);
    }
}

using CreatureGrid = bool[kCreatureRows][kCreatureHalf * 2];

// One cellular pass: cells with three or four neighbours fill in, lone cells
// drop out, so the creature reads as one body. The rule is mirror-symmetric,
// so the creature stays symmetric.
void SmoothCreature(CreatureGrid& cell)
{
    // The results go to a second grid so that each cell is judged by the old neighbours. Updating
    // in place would feed changed cells into later ones and spoil the symmetry.
    bool next[kCreatureRows][kCreatureHalf * 2] = {};
    auto at = [&](int32_t r, int32_t k)
    { return r >= 0 && k >= 0 && r < kCreatureRows && k < kCreatureHalf * 2 && cell[r][k]; };
    for (int32_t r = 0; r < kCreatureRows; r++)
        for (int32_t k = 0; k < kCreatureHalf * 2; k++)
        {
            // Only the four direct neighbours count, and places outside the grid count as empty.
            const int32_t n =
                int32_t(at(r - 1, k)) + int32_t(at(r + 1, k)) + int32_t(at(r, k - 1)) + int32_t(at(r, k + 1));
            // A cell with one or two neighbours keeps its state.
            next[r][k] = n >= 3 ? true : (n == 0 ? false : cell[r][k]);
        }
    for (int32_t r = 0; r < kCreatureRows; r++)
        for (int32_t k = 0; k < kCreatureHalf * 2; k++)
            cell[r][k] = next[r][k];
}

// The creature: a mirrored grid whose cells fill more often near the spine
// and the middle rows, with an outline, a lit left side and a pair of eyes.
void PaintBoss(Canvas& c, const Room& room, int32_t dungeon)
{
    CreatureGrid cell = {};
    for (int32_t r = 0; r < kCreatureRows; r++)
    {
        for (int32_t k = 0; k < kCreatureHalf; k++)
        {
            const int32_t spine = kCreatureHalf - 1 - k; // 0 at the centre column
            // Distance from the middle in half rows: 1 for rows 6 and 7, rising to 13 for rows 0
            // and 13.
            const int32_t middle = std::abs(2 * r - (kCreatureRows - 1));
            // At the centre of the body this is 104 - 0 - 4 = 100, so the cell is certain to fill;
            // in a corner it is 104 - 72 - 52 = -20, so it stays empty.
            const int32_t chance = 104 - spine * 12 - middle * 4;
            // The spine is filled from row 1 to row 12 whatever the hash says, so each creature
            // has a continuous core for the other cells to join.
            const bool spineCell = spine == 0 && r > 0 && r < kCreatureRows - 1;
            const bool on = spineCell || int32_t(MapArt_Hash(r, k, dungeon, kBossSeed + 1) % 100) < chance;
            cell[r][k] = on;
            // Column k is mirrored to 13 - k, so the two halves start out identical.
            cell[r][kCreatureHalf * 2 - 1 - k] = on;
        }
    }
    SmoothCreature(cell);
    const int32_t width = kCreatureHalf * 2 * kCreatureCell, height = kCreatureRows * kCreatureCell;
    const int32_t x0 = kBossCentreX - width / 2, y0 = kBossCentreY - height / 2;
    // Shadow on the floor.
    const uint32_t shadow = AssetImage_Pack(10, 8, 12);
    // An ellipse with half axes 28 and 5, multiplied out to stay in integers: 25x² + 784y² <= 25 *
    // 784. Only every second pixel is set, so the floor shows through.
    for (int32_t y = -5; y <= 5; y++)
        for (int32_t x = -width / 2; x <= width / 2; x++)
            if (x * x * 25 + y * y * (width * width / 4) <= 25 * (width * width / 4) && ((x + y) & 1) == 0)
                c.Put(kBossCentreX + x, y0 + height + 2 + y, shadow);
    const uint32_t body = Tone(room.bossHue, 0.7, 0.45);
    const uint32_t lit = Tone(room.bossHue, 0.7, 0.62);
    const uint32_t dark = Tone(room.bossHue, 0.7, 0.28);
    const uint32_t outline = AssetImage_Pack(12, 10, 16);
    auto filled = [&](int32_t r, int32_t k)
    { return r >= 0 && k >= 0 && r < kCreatureRows && k < kCreatureHalf * 2 && cell[r][k]; };
    // The sign is tested before dividing because -1 / 4 is 0 in C++, which would make the pixel
    // just outside the grid look like part of cell 0.
    auto filledPx = [&](int32_t x, int32_t y)
    { return x >= 0 && y >= 0 && filled(y / kCreatureCell, x / kCreatureCell); };
    // The loop runs one pixel past the body on each side to leave room for the outline, which goes
    // on empty pixels directly beside a filled one.
    for (int32_t y = -1; y <= height; y++)
    {
        for (int32_t x = -1; x <= width; x++)
        {
            if (filledPx(x, y))
            {
                const int32_t r = y / kCreatureCell, k = x / kCreatureCell;
                const int32_t lx = x % kCreatureCell, ly = y % kCreatureCell;
                // Light comes from the upper left: open top and left cell edges are lit, open
                // bottom and right ones dark. Lit is tested first, so it wins where both apply,
                // and the right half's interior gets dark dots on every fourth diagonal.
                uint32_t p = body;
                if ((!filled(r - 1, k) && ly == 0) || (!filled(r, k - 1) && lx == 0))
                    p = lit;
                else if ((!filled(r + 1, k) && ly == kCreatureCell - 1) ||
                         (!filled(r, k + 1) && lx == kCreatureCell - 1))
                    p = dark;
                else if (k >= kCreatureHalf && ((x + y) & 3) == 0)
                    p = dark;
                c.Put(x0 + x, y0 + y, p);
            }
            else if (filledPx(x - 1, y) || filledPx(x + 1, y) || filledPx(x, y - 1) || filledPx(x, y + 1))
                c.Put(x0 + x, y0 + y, outline);
        }
    }
    // Eyes on the fourth row of cells, two cells out from the spine.
    const int32_t eyeRow = 3 + int32_t(MapArt_Hash(dungeon, 0, 0, kBossSeed + 2) % 3);
    const uint32_t white = AssetImage_Pack(248, 244, 232), pupil = AssetImage_Pack(200, 20, 30);
    // Columns 4 and 9 mirror each other, since 13 - 4 = 9.
    for (int32_t side : {kCreatureHalf - 3, kCreatureHalf + 2})
    {
        const int32_t ex = x0 + side * kCreatureCell, ey = y0 + eyeRow * kCreatureCell;
        // Three nested squares of 6, 4 and 2 pixels, painted from the outside in. They overwrite
        // whatever is there, so the eyes show even where a cell is empty.
        c.Fill(ex - 1, ey - 1, ex + kCreatureCell + 1, ey + kCreatureCell + 1, outline);
        c.Fill(ex, ey, ex + kCreatureCell, ey + kCreatureCell, white);
        c.Fill(ex + 1, ey + 1, ex + 3, ey + 3, pupil);
    }
}

} // namespace

AssetImage BossArt_Make(int32_t dungeon)
{
    // Dungeons count from 1. A number outside the range gives an image of size 0 by 0 with no
    // pixels, so callers can test for that.
    if (dungeon < 1 || dungeon > kBossArtCount)
        return {};
    const Room& room = kRooms[dungeon - 1];
    AssetImage image = AssetImage_Make(kBossArtWidth, kBossArtHeight, AssetImage_Pack(0, 0, 0));
    // The canvas writes straight into the image that is returned, with no copy in between.
    Canvas c{image};
    // Walls skip the floor area, doors cut into finished walls, and the boss comes last so that it
    // stands on the carpet and platform.
    PaintFloor(c, room, dungeon);
    PaintWalls(c, room);
    PaintDoors(c, room);
    PaintFurnishings(c, room);
    PaintBoss(c, room, dungeon);
    return image;
}
