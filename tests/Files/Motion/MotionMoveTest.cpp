// The single moves: snapping, wrapping, setting and adding motion, random
// placement, and moving against solid blocks (contact, outside, bounce).
#include "tests/Files/Motion/MotionTestFixture.h"

#include "Files/Room/Room.h"
#include "Files/Support/Random.h"

namespace
{
using namespace motiontest;

// Puts instances into the 320 by 240 test room, calls the move functions on them and compares
// position or motion with worked-out values. The tests that loop over a table place a fresh
// instance for each row, so no row inherits motion from the one before. The expected stops against
// blocks follow from the 16-unit sprite box: an instance at x covers x to x + 16. kEps absorbs
// float rounding where sine and cosine are involved, while grid multiples and plain sums are
// compared exactly.
constexpr float kEps = 1e-4f;

using MotionMoves = MotionTest;

TEST_F(MotionMoves, SnapRoundsToTheNearestGridLineTiesToEven)
{
    // Ties go to the even cell below zero too: -24 / 16 is -1.5 and gives -2, so x becomes -32,
    // and -9 / 6 is also -1.5 and gives -12.
    const struct
    {
        float x, y, h, v, wantX, wantY;
    } cases[] = {
        {24, 7, 16, 0, 32, 7}, // 1.5 cells goes to the even 2
        {8, 7, 16, 0, 0, 7},   // 0.5 goes to the even 0
        {40, 7, 16, 0, 32, 7}, // 2.5 goes to 2
        {25, 7, 16, 0, 32, 7},      {7, 13, 0, 10, 7, 10},
        {7, 15, -4, 10, 7, 20}, // a snap of 0 or less leaves its axis alone
        {-24, -9, 16, 6, -32, -12},
    };
    for (const auto& c : cases)
    {
        CInstance* self = Place(kObjA, c.x, c.y);
        Command_MoveSnap(self, c.h, c.v);
        EXPECT_EQ(self->x, c.wantX) << c.x << " by " << c.h;
        EXPECT_EQ(self->y, c.wantY) << c.y << " by " << c.v;
    }
    CInstance* direct = Place(kObjA, 24, 24);
    Direct_MoveSnap(direct, 16, 16);
    EXPECT_EQ(direct->x, 32.0f);
    EXPECT_EQ(direct->y, 32.0f);
}

TEST_F(MotionMoves, SnapOnANonInstanceRaisesAndChangesNothing)
{
    CInstance* self = Place(kObjA, 24, 24);
    // Changing the kind makes the same object fail the instance check. The position and speed are
    // read at the end, so the four commands must raise before they change anything.
    self->kind = kObjectKindStruct;
    EXPECT_EQ(ErrorOf([&] { Command_MoveSnap(self, 16, 16); }), "current self is not an instance");
    EXPECT_EQ(ErrorOf([&] { Command_MoveContact(self, false, 0, 5); }), "current self is not an instance");
    EXPECT_EQ(ErrorOf([&] { Command_MoveOutside(self, false, 0, 5); }), "current self is not an instance");
    EXPECT_EQ(ErrorOf([&] { Command_MoveBounce(self, false, false); }), "current self is not an instance");
    // The moves that never checked stay silent and leave it alone.
    Motion_MoveWrap(self, true, true, 0);
    Motion_Set(self, 90, 3);
    Command_MoveTowardsPoint(self, 0, 0, 3);
    EXPECT_FALSE(Motion_PlaceSnapped(self, 16, 16));
    self->kind = kObjectKindInstance;
    EXPECT_EQ(self->x, 24.0f);
    EXPECT_EQ(self->speed, 0.0f);
}

TEST_F(MotionMoves, PlaceSnappedAllowsAThousandth)
{
    // The tolerance applies to the distance from the grid line: 32.0005 is off by 0.0005 and
    // passes, 32.002 is off by 0.002 and fails. An axis whose snap is 0 or less is not tested, so
    // x 33 passes with -16 because y 20 fits its 10.
    const struct
    {
        float x, y;
        double h, v;
        bool snapped;
    } cases[] = {
        {32, 20, 16, 10, true}, {32.0005f, 20, 16, 10, true}, {32.002f, 20, 16, 10, false}, {32, 21, 16, 10, false},
        {33, 21, 0, 0, true},   {33, 20, -16, 10, true},      {-16, -10, 16, 10, true},
    };
    for (const auto& c : cases)
    {
        CInstance* self = Place(kObjA, c.x, c.y);
        EXPECT_EQ(Motion_PlaceSnapped(self, c.h, c.v), c.snapped) << c.x << "," << c.y;
    }
}

TEST_F(MotionMoves, WrapCrossesTheRoomEdgesWithTheMargin)
{
    // A crossing shifts the position by the room size plus twice the margin. With margin 10, x -11
    // lies beyond -10 and becomes -11 + 320 + 20 = 329, which is kRoomWidth + 9, while -9 is still
    // within the margin and stays.
    const struct
    {
        float x, y;
        bool horizontal, vertical;
        float margin, wantX, wantY;
    } cases[] = {
        {-1, 5, true, true, 0, kRoomWidth - 1, 5},
        {kRoomWidth + 1, 5, true, true, 0, 1, 5},
        {kRoomWidth, 5, true, true, 0, kRoomWidth, 5}, // on the edge: stays
        {-11, 5, true, true, 10, kRoomWidth + 9, 5},
        {-9, 5, true, true, 10, -9, 5},
        {5, -1, true, true, 0, 5, kRoomHeight - 1},
        {5, kRoomHeight + 3, true, true, 0, 5, 3},
        {-1, -1, false, true, 0, -1, kRoomHeight - 1},
        {-1, -1, true, false, 0, kRoomWidth - 1, -1},
        // Far out: one wrap only, then the far-side test sees the new x.
        {-1000, 5, true, false, 0, -1000 + kRoomWidth, 5},
        {1000, 5, true, false, 0, 1000 - kRoomWidth, 5},
    };
    for (const auto& c : cases)
    {
        CInstance* self = Place(kObjA, c.x, c.y);
        Motion_MoveWrap(self, c.horizontal, c.vertical, c.margin);
        EXPECT_EQ(self->x, c.wantX) << c.x << "," << c.y << " margin " << c.margin;
        EXPECT_EQ(self->y, c.wantY) << c.x << "," << c.y << " margin " << c.margin;
    }
}

TEST_F(MotionMoves, WrapAndRandomDoNothingWithoutARoom)
{
    CInstance* self = Place(kObjA, -5, -5);
    // With a room, the wrap would take -5, -5 to 315, 235, so unchanged values show that both
    // calls did nothing.
    Room_SetCurrent(nullptr, -1);
    Motion_MoveWrap(self, true, true, 0);
    Motion_MoveRandom(self, 0, 0);
    Room_SetCurrent(m_room, kRoomIndex);
    EXPECT_EQ(self->x, -5.0f);
    EXPECT_EQ(self->y, -5.0f);
}

TEST_F(MotionMoves, SetAddAndTowardsKeepTheMotionFieldsConsistent)
{
    // Directions are degrees counterclockwise from the right and y grows downwards, so 90 gives a
    // negative vspeed. Legs of 3 right and 4 up add as vectors to speed 5 at 53.13 degrees. The
    // point (30, 40) is 50 away, so speed 10 splits into 6 and 8, heading 360 - 53.13 = 306.87.
    const struct
    {
        const char* name;
        void (*apply)(CInstance*);
        float hspeed, vspeed, direction, speed;
    } cases[] = {
        {"set up", [](CInstance* i) { Motion_Set(i, 90, 5); }, 0, -5, 90, 5},
        {"set wraps the direction", [](CInstance* i) { Motion_Set(i, -90, 2); }, 0, 2, 270, 2},
        {"set left", [](CInstance* i) { Direct_MotionSet(i, 180, 3); }, -3, 0, 180, 3},
        {"add to rest", [](CInstance* i) { Motion_Add(i, 270, 4); }, 0, 4, 270, 4},
        {"add two legs",
         [](CInstance* i)
         {
             Motion_Add(i, 0, 3);
             Motion_Add(i, 90, 4);
         },
         3, -4, 53.130104f, 5},
        {"add along the heading",
         [](CInstance* i)
         {
             Motion_Set(i, 0, 2);
             Motion_Add(i, 0, 2);
         },
         4, 0, 0, 4},
        {"towards a point", [](CInstance* i) { Command_MoveTowardsPoint(i, 30, 40, 10); }, 6, 8, 306.8699f, 10},
        {"towards a point above left", [](CInstance* i) { Command_MoveTowardsPoint(i, -3, -4, 1); }, -0.6f, -0.8f,
         126.8699f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* self = Place(kObjA, 0, 0);
        c.apply(self);
        EXPECT_NEAR(self->hspeed, c.hspeed, kEps);
        EXPECT_NEAR(self->vspeed, c.vspeed, kEps);
        EXPECT_NEAR(self->direction, c.direction, 1e-3);
        EXPECT_NEAR(self->speed, c.speed, kEps);
        EXPECT_NE(self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    }
}

TEST_F(MotionMoves, RandomPlacementKeepsTheBoxInsideTheRoomAndOnTheSnap)
{
    Random_SetSeed(1234);
    // The sprite's origin lies 20 units left of its image, so the box is to
    // the right of the position: x - box left is negative.
    const int32_t shifted = AddBoxSprite(16, 16, -20, -10);
    for (int32_t trial = 0; trial < 200; ++trial)
    {
        CInstance* self = Place(kObjA, 0, 0);
        // Odd trials take the shifted sprite and no snap; of the even ones, those divisible by 4
        // snap to 8. Rounding down cannot push the plain box out, since its x is at least 0: 13
        // becomes 8 and 5 becomes 0.
        const bool isShifted = trial % 2 == 1;
        if (isShifted)
            self->SetSpriteIndex(shifted);
        // Snapping rounds down, which may leave the room on the left for a
        // shifted box, so it is only asked of the plain one.
        const int32_t snap = !isShifted && trial % 4 == 0 ? 8 : 0;
        Motion_MoveRandom(self, snap, snap);
        Compute_BoundingBox(self, true);
        EXPECT_GE(self->bboxLeft, 0.0f) << trial;
        EXPECT_GE(self->bboxTop, 0.0f) << trial;
        EXPECT_LE(self->bboxRight, float(kRoomWidth)) << trial;
        EXPECT_LE(self->bboxBottom, float(kRoomHeight)) << trial;
        if (snap != 0)
        {
            EXPECT_EQ(std::fmod(self->x, 8.0f), 0.0f) << self->x;
            EXPECT_EQ(std::fmod(self->y, 8.0f), 0.0f) << self->y;
        }
        CInstance_Destroy(self);
    }
}

TEST_F(MotionMoves, RandomPlacementAvoidsSolidsAndGivesUpWhenThereIsNoRoom)
{
    Random_SetSeed(99);
    // The left half of the room is solid.
    Solid(0, 0, kRoomWidth / 2 / kSize, kRoomHeight / kSize);
    for (int32_t trial = 0; trial < 20; ++trial)
    {
        CInstance* self = Place(kObjA, 500, 500);
        Motion_MoveRandom(self, 0, 0);
        EXPECT_GE(self->x, kRoomWidth / 2.0f) << trial;
    }
    Solid(0, 0, kRoomWidth / kSize, kRoomHeight / kSize);
    // 500, 500 lies outside the room, so it cannot be a random pick: finding the instance still
    // there means it was left alone.
    CInstance* trapped = Place(kObjA, 500, 500);
    Motion_MoveRandom(trapped, 0, 0);
    EXPECT_EQ(trapped->x, 500.0f);
    EXPECT_EQ(trapped->y, 500.0f);

    // A shape wider than the room (negative range) or exactly as wide (a
    // range of 0) still gives candidates without harm.
    Room_SetCurrent(nullptr, -1);
    // A 16 wide box in a 16 wide room leaves 0 as the only x, and the height gives a range of 8 -
    // 16 = -8. The record is a local, so m_room must be current again before it goes out of scope.
    CRoomRecord narrow;
    narrow.width = 16;
    narrow.height = 8;
    Room_SetCurrent(&narrow, kRoomIndex);
    CInstance* wide = Place(kObjA, 3, 3);
    Motion_MoveRandom(wide, 0, 0);
    EXPECT_EQ(wide->x, 0.0f);
    Room_SetCurrent(m_room, kRoomIndex);
}

// ---- Against solid blocks ------------------------------------------------------------

TEST_F(MotionMoves, ContactStopsNextToTheSolid)
{
    Solid(50, 0);
    Place(kObjA, 0, 40); // not solid: move_contact_solid passes it
    // The block spans x 50 to 66, so the box stops at 50 - 16 = 34. A maxDistance of 0 does not
    // forbid movement, as that first case shows. When anything counts, the obj_a at y 40 ends the
    // fall at 40 - 16 = 24.
    const struct
    {
        const char* name;
        float x, y;
        bool all;
        float direction, maxDistance, wantX, wantY;
    } cases[] = {
        {"right into the block", 0, 0, false, 0, 0, 34, 0},
        {"limited distance", 0, 0, false, 0, 10, 10, 0},
        {"limited, rounded half to even", 0, 0, false, 0, 2.5f, 2, 0},
        {"down past a non-solid", 0, 0, false, 270, 60, 0, 60},
        {"down, stopping at anything", 0, 0, true, 270, 60, 0, 24},
        {"left, nothing in the way", 100, 0, false, 180, 20, 80, 0},
        {"starting inside does not move", 55, 5, false, 0, 0, 55, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* self = Place(kObjA, c.x, c.y);
        Command_MoveContact(self, c.all, c.direction, c.maxDistance);
        EXPECT_NEAR(self->x, c.wantX, kEps);
        EXPECT_NEAR(self->y, c.wantY, kEps);
        // Left in place, the instances that ended at x 10 and x 2 would overlap the start of the
        // case that stops at anything, and it could not move down to 24.
        CInstance_Destroy(self);
    }
}

TEST_F(MotionMoves, OutsideStepsUntilFree)
{
    Solid(50, 0);
    // The box is clear of the block at 50 - 16 = 34 on the left and at 66 on the right. The limit
    // wins over getting free: 60 + 3 = 63 still overlaps.
    const struct
    {
        const char* name;
        float x, direction, maxDistance, wantX;
    } cases[] = {
        {"out to the left", 45, 180, 0, 34},
        {"out to the right", 60, 0, 0, 66},
        {"stops at the limit", 60, 0, 3, 63},
        {"free start does not move", 10, 0, 0, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* self = Place(kObjA, c.x, 0);
        Command_MoveOutside(self, false, c.direction, c.maxDistance);
        EXPECT_NEAR(self->x, c.wantX, kEps);
        EXPECT_NEAR(self->y, 0.0f, kEps); // sin of the single-precision pi is not 0
        CInstance_Destroy(self);
    }
}

TEST_F(MotionMoves, PlainBounceReversesTheBlockedAxes)
{
    // A wall at x 100 (one block wide, tall) and a floor at y 100 (long).
    Solid(100, 0, 1, 10);
    Solid(0, 100, 6, 1);
    // Each axis is judged by its own step. From 80, 40 a step of 6 takes the right edge from 96 to
    // 102, past the wall at 100, while 2 down is free, so only hspeed changes sign.
    const struct
    {
        const char* name;
        float x, y, hspeed, vspeed, wantH, wantV;
    } cases[] = {
        {"vertical wall: hspeed only", 80, 40, 6, 2, -6, 2},
        {"floor: vspeed only", 40, 80, 2, 6, 2, -6},
        {"inside corner: both", 80, 80, 6, 6, -6, -6},
        {"open space: nothing", 40, 40, 3, 3, 3, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* self = Mover(c.x, c.y, c.hspeed, c.vspeed);
        Command_MoveBounce(self, false, false);
        EXPECT_NEAR(self->hspeed, c.wantH, kEps);
        EXPECT_NEAR(self->vspeed, c.wantV, kEps);
        CInstance_Destroy(self);
    }
}

TEST_F(MotionMoves, PlainBounceOffAnOuterCornerReversesBoth)
{
    // Only the diagonal position meets the block.
    Solid(100, 100);
    // A step across alone covers x 86 to 102 but only y 80 to 96, above the block, and a step down
    // alone misses it likewise. Together they reach 102, 102 and overlap.
    CInstance* self = Mover(80, 80, 6, 6);
    Command_MoveBounce(self, false, true);
    EXPECT_NEAR(self->hspeed, -6.0f, kEps);
    EXPECT_NEAR(self->vspeed, -6.0f, kEps);
}

TEST_F(MotionMoves, BounceFromInsideMovesBackFirst)
{
    Solid(100, 0, 1, 10);
    CInstance* self = Mover(80, 40, 6, 0);
    // This is the free spot to return to. From there the step of 6 still takes the right edge to
    // 102, so after the move back the wall also reverses hspeed.
    self->xPrevious = 80;
    self->yPrevious = 40;
    self->SetPosition(90, 40); // now overlapping the wall
    Command_MoveBounce(self, false, false);
    EXPECT_EQ(self->x, 80.0f);
    EXPECT_NEAR(self->hspeed, -6.0f, kEps);
}

TEST_F(MotionMoves, AdvancedBounceReflectsOffAWall)
{
    // Heading right into a long vertical wall: the free angles either way
    // are symmetric about the heading, so the new direction is the reverse.
    Solid(100, -100, 1, 30);
    CInstance* self = Place(kObjA, 80, 40);
    Motion_Set(self, 0, 6);
    Command_MoveBounce(self, true, false);
    EXPECT_NEAR(self->direction, 180.0f, kEps);
    EXPECT_NEAR(self->speed, 6.0f, kEps);

    // Heading down at 260 degrees onto a floor: 270 - 10 reflects to 100.
    Solid(0, 100, 20, 1);
    // A step of 6 at 260 degrees goes about 1 left and 5.9 down, taking the bottom edge from 96 to
    // 101.9, past the floor at 100. Direction 100 keeps the drift to the left and turns the fall
    // into a climb.
    CInstance* falling = Place(kObjA, 40, 80);
    Motion_Set(falling, 260, 6);
    Command_MoveBounce(falling, true, false);
    EXPECT_NEAR(falling->direction, 100.0f, kEps);
}

TEST_F(MotionMoves, AdvancedBounceInTheOpenKeepsTheDirection)
{
    CInstance* self = Place(kObjA, 150, 100);
    Motion_Set(self, 37, 4);
    Command_MoveBounce(self, true, true);
    EXPECT_NEAR(self->direction, 37.0f, kEps);
}

} // namespace
