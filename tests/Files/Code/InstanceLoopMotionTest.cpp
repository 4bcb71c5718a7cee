// Motion, alarms, image state and the bounding box of instances.
#include "InstanceLoopFixture.h"

#include <algorithm>
#include <cmath>

using namespace instance_loop_test;

namespace
{
// Index under which SetUp registers a visible object. The instances in these tests are made from
// it, so sprite, mask and motion values come from each test and not from the object.
constexpr int32_t kPlainObject = 0;
// Id of m_self. Tests that need another instance use kFirstId + 1, so the two never share an id
// while both exist.
constexpr int32_t kFirstId = 100001;

// Counts the recorded calls that begin with "dirty:". Searching with rfind from position 0 can
// match only at the very start, so it acts as a prefix test. The count runs from the last time the
// call list was cleared.
int32_t DirtyCount()
{
    return int32_t(std::count_if(g_world->calls.begin(), g_world->calls.end(),
                                 [](const std::string& call) { return call.rfind("dirty:", 0) == 0; }));
}

class InstanceMotionTest : public InstanceLoopTest
{
  protected:
    void SetUp() override
    {
        InstanceLoopTest::SetUp();
        AddObject(kPlainObject, kObjectDefFlagVisible, -1, -1, 0);
        // The position (10, 20) is built into expected values further down, for example a right
        // edge of 26 for a box 16 wide with its origin at 0.
        m_self = NewInstance(kFirstId, kPlainObject, 10.0f, 20.0f);
        // Forgets what building the instance recorded, so that exact counts such as DirtyCount()
        // == 1 see only the calls of the test itself.
        m_world.calls.clear();
    }

    CInstance* m_self = nullptr;
};

// ---- Speed and direction coupling --------------------------------------------------

struct MotionCase
{
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(CInstance*);
    float hspeed;
    float vspeed;
    // Degrees run counterclockwise while y grows downwards, so a positive vspeed means 270 and a
    // negative one 90.
    float direction;
    float speed;
};

// Runs each row on a new instance and then compares all four motion fields, whichever setter was
// used. SetVSpeed(3), for instance, must also leave direction 270 and speed 3.
TEST_F(InstanceMotionTest, SpeedDirectionAndComponentsStayCoherent)
{
    const MotionCase cases[] = {
        {"no motion",
         [](CInstance* i)
         {
             i->SetHSpeed(0.0f);
             i->SetVSpeed(0.0f);
         },
         0, 0, 0, 0},
        {"straight down", [](CInstance* i) { i->SetVSpeed(3.0f); }, 0, 3, 270, 3},
        {"straight up", [](CInstance* i) { i->SetVSpeed(-2.0f); }, 0, -2, 90, 2},
        {"left", [](CInstance* i) { i->SetHSpeed(-1.0f); }, -1, 0, 180, 1},
        {"up and right",
         [](CInstance* i)
         {
             // A 3-4-5 triangle: the speed is 5 and the angle atan(4 / 3), about 53.13 degrees,
             // above the x axis because vspeed is negative.
             i->SetHSpeed(3.0f);
             i->SetVSpeed(-4.0f);
         },
         3, -4, 53.130104f, 5},
        {"down and right",
         [](CInstance* i)
         {
             i->SetHSpeed(1.0f);
             i->SetVSpeed(1.0f);
         },
         1, 1, 315, 1.4142135f},
        {"direction 90 speed 5 snaps",
         [](CInstance* i)
         {
             // The direction is set while the speed is still 0, so it has to be remembered until
             // SetSpeed turns it into components. The next row uses the opposite order.
             i->SetDirection(90.0f);
             i->SetSpeed(5.0f);
         },
         0, -5, 90, 5},
        {"direction 180",
         [](CInstance* i)
         {
             i->SetSpeed(2.0f);
             i->SetDirection(180.0f);
         },
         -2, 0, 180, 2},
        {"negative direction wraps",
         [](CInstance* i)
         {
             // -90 is stored as -90 + 360 = 270, so the motion points down and vspeed is +4.
             i->SetSpeed(4.0f);
             i->SetDirection(-90.0f);
         },
         0, 4, 270, 4},
        {"direction above a turn wraps",
         [](CInstance* i)
         {
             i->SetSpeed(1.0f);
             i->SetDirection(450.0f);
         },
         0, -1, 90, 1},
        {"negative speed",
         [](CInstance* i)
         {
             // A negative speed keeps its sign and the direction stays 0. Deriving both again from
             // hspeed -3 would give speed 3 and direction 180 instead.
             i->SetDirection(0.0f);
             i->SetSpeed(-3.0f);
         },
         -3, 0, 0, -3},
        {"add motion",
         [](CInstance* i)
         {
             // The first call gives (0, -2) and the second adds (2, 0). The sum (2, -2) has
             // direction 45 and length sqrt(8), about 2.828.
             i->AddMotion(90.0f, 2.0f);
             i->AddMotion(0.0f, 2.0f);
         },
         2, -2, 45, 2.828427f},
    };
    for (const MotionCase& c : cases)
    {
        CInstance* instance = NewInstance(kFirstId + 1, kPlainObject);
        c.apply(instance);
        EXPECT_FLOAT_EQ(instance->hspeed, c.hspeed) << c.what;
        EXPECT_FLOAT_EQ(instance->vspeed, c.vspeed) << c.what;
        // The angle is compared within 1e-4 degrees, a wider margin than the few rounding steps
        // EXPECT_FLOAT_EQ grants the other fields.
        EXPECT_NEAR(instance->direction, c.direction, 1e-4) << c.what;
        EXPECT_FLOAT_EQ(instance->speed, c.speed) << c.what;
        // The instance goes before the next row because that row makes another one with the same
        // id.
        Delete(instance);
    }
}

TEST_F(InstanceMotionTest, SnappedComponentsAreExactlyWhole)
{
    m_self->SetDirection(90.0f);
    m_self->SetSpeed(5.0f);
    // cos(90 degrees) in single-precision pi is not 0: only the snap makes it so.
    EXPECT_EQ(m_self->hspeed, 0.0f);
    EXPECT_EQ(m_self->vspeed, -5.0f);
    // Only the direction changes here, so the stored speed of 5 has to be turned into new
    // components, and the snap must work on this path too.
    m_self->SetDirection(270.0f);
    EXPECT_EQ(m_self->hspeed, 0.0f);
    EXPECT_EQ(m_self->vspeed, 5.0f);
}

// Repeats each setter with the value already stored and expects neither a recorded "dirty" call
// nor a dirty flag. A real move at the end shows that both signals do work.
TEST_F(InstanceMotionTest, SettersWithTheStoredValueChangeNothing)
{
    m_self->SetHSpeed(2.0f);
    m_self->SetPosition(30.0f, 40.0f);
    // The move to (30, 40) has marked the box dirty. The flag is cleared by hand, or the later
    // check could not tell whether a repeated setter had set it again.
    m_self->instanceFlags &= ~kInstanceFlagBBoxDirty;
    m_world.calls.clear();

    m_self->SetHSpeed(2.0f);
    m_self->SetVSpeed(0.0f);
    // The speed is already 2 here, derived from hspeed 2 and vspeed 0, so this call repeats the
    // stored value as well.
    m_self->SetSpeed(2.0f);
    m_self->SetPosition(30.0f, 40.0f);
    m_self->SetMaskIndex(m_self->maskIndex);
    m_self->SetImageXScale(1.0f);
    m_self->SetImageAngle(0.0f);
    m_self->SetSpriteIndex(m_self->spriteIndex);
    EXPECT_EQ(DirtyCount(), 0);
    EXPECT_EQ(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);

    m_self->SetPosition(31.0f, 40.0f);
    EXPECT_EQ(DirtyCount(), 1);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_EQ(m_self->x, 31.0f);
}

TEST_F(InstanceMotionTest, PositionOfASkeletalSpriteMakesItsSkeletonAndAlwaysMoves)
{
    AddSprite(4, 1, {0, 0, 7, 7}, 0, 0, true);
    // Writing the field directly goes past SetSpriteIndex, which would have made the skeleton at
    // once.
    m_self->spriteIndex = 4; // as loaded, before any skeleton exists
    // Passes the current coordinates. An instance without a skeleton would ignore this call.
    m_self->SetPosition(m_self->x, m_self->y);
    ASSERT_NE(m_self->skeleton, nullptr);
    EXPECT_EQ(m_world.skeletonsMade, 1);
    EXPECT_EQ(DirtyCount(), 1) << "with a skeleton, the same place still counts as a move";
}

struct FrictionCase
{
    float speed;
    float friction;
    // Expected for both speed and hspeed, which are equal because the direction is 0.
    float expected;
};

// Friction takes its amount off the size of the speed and stops at 0. 2.0 with friction 0.5 gives
// 1.5, while 0.3 gives 0 and not -0.2. Negative speeds mirror this, and an instance at rest stays
// at rest.
TEST_F(InstanceMotionTest, FrictionSlowsTowardsZeroWithoutPassingIt)
{
    const FrictionCase cases[] = {
        {0.3f, 0.5f, 0.0f}, {-0.3f, 0.5f, 0.0f}, {2.0f, 0.5f, 1.5f}, {-2.0f, 0.5f, -1.5f}, {0.0f, 0.5f, 0.0f},
    };
    for (const FrictionCase& c : cases)
    {
        CInstance* instance = NewInstance(kFirstId + 1, kPlainObject);
        instance->SetDirection(0.0f);
        instance->SetSpeed(c.speed);
        instance->friction = c.friction;
        instance->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(instance->speed, c.expected) << c.speed;
        EXPECT_FLOAT_EQ(instance->hspeed, c.expected) << c.speed;
        Delete(instance);
    }
}

// Gravity 0.5 pointing down turns (1, 0) into (1, 0.5). The direction becomes 360 - atan(0.5),
// about 333.435, and the speed sqrt(1.25).
TEST_F(InstanceMotionTest, GravityAddsAlongItsDirection)
{
    m_self->SetHSpeed(1.0f);
    m_self->gravity = 0.5f; // default direction 270: down
    m_self->ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(m_self->hspeed, 1.0f);
    EXPECT_FLOAT_EQ(m_self->vspeed, 0.5f);
    EXPECT_NEAR(m_self->direction, 333.43494f, 1e-4);
    EXPECT_FLOAT_EQ(m_self->speed, std::sqrt(1.25f));
}

// ---- Alarms ----------------------------------------------------------------------------

TEST_F(InstanceMotionTest, AlarmsOutsideTheTwelveReadMinusOneAndIgnoreWrites)
{
    for (uint32_t n = 0; n < uint32_t(kInstanceAlarmCount); ++n)
    {
        EXPECT_EQ(m_self->GetAlarm(n), -1);
        // Each alarm gets a value of its own, from 0 to 110, so a write that lands on the wrong
        // alarm shows up.
        m_self->SetAlarm(n, int32_t(n) * 10);
    }
    for (uint32_t n = 0; n < uint32_t(kInstanceAlarmCount); ++n)
        EXPECT_EQ(m_self->GetAlarm(n), int32_t(n) * 10);

    // 12 is the first index past the end. 0xFFFFFFFF would be -1 as a signed number and would then
    // pass a test for "less than 12".
    const uint32_t outside[] = {12u, 13u, 0xFFFFFFFFu};
    for (uint32_t n : outside)
    {
        m_self->SetAlarm(n, 99);
        EXPECT_EQ(m_self->GetAlarm(n), -1) << n;
    }
    // Reads the array itself and not through GetAlarm, so the range check there cannot hide a
    // stray write.
    for (uint32_t n = 0; n < uint32_t(kInstanceAlarmCount); ++n)
        EXPECT_EQ(m_self->alarms[n], int32_t(n) * 10) << "a write outside the range touched alarm " << n;
}

// ---- Sprite and image ----------------------------------------------------------------------

TEST_F(InstanceMotionTest, InvalidSpriteResetsTheImageIndexAndKeepsTheSkeleton)
{
    AddSprite(4, 1, {0, 0, 7, 7}, 0, 0, true);
    m_self->SetSpriteIndex(4);
    CSkeletonAnimation* skeleton = m_self->skeleton;
    ASSERT_NE(skeleton, nullptr);
    // Both fields get values that differ from what the reset writes, so the reset can be seen.
    m_self->imageIndex = 3.0f;
    m_self->lastFrameCount = 8.0f;
    m_world.calls.clear();

    // The index is stored although it names no sprite. The image index and the frame count are
    // reset, but the skeleton stays the same object.
    m_self->SetSpriteIndex(77); // names no sprite
    EXPECT_EQ(m_self->spriteIndex, 77);
    EXPECT_EQ(m_self->imageIndex, 0.0f);
    EXPECT_EQ(m_self->skeleton, skeleton);
    EXPECT_EQ(m_self->lastFrameCount, kInstanceNoFrameCount);
    EXPECT_EQ(DirtyCount(), 1);
}

TEST_F(InstanceMotionTest, ImageIndexResetsOnlyWhenPastTheNewSpritesFrames)
{
    AddSprite(1, 5, {0, 0, 7, 7}, 0, 0);
    AddSprite(2, 2, {0, 0, 7, 7}, 0, 0);
    // Pairs of image index before and after the switch to sprite 1, which has 5 frames. 4.9 is
    // still inside, 5.0 is the first value reset to 0, and negative values are left alone.
    const std::pair<float, float> cases[] = {{3.0f, 3.0f}, {4.9f, 4.9f}, {5.0f, 0.0f}, {-2.0f, -2.0f}};
    for (const auto& [before, after] : cases)
    {
        // Moving to sprite 2 first makes the later call a real change, since storing the same
        // sprite again does nothing. The image index is written after this step because sprite 2
        // has only 2 frames and the switch could reset it.
        m_self->SetSpriteIndex(2);
        m_self->imageIndex = before;
        m_self->SetSpriteIndex(1);
        EXPECT_EQ(m_self->imageIndex, after) << before;
    }
}

TEST_F(InstanceMotionTest, ValidSpriteReplacesTheSkeleton)
{
    AddSprite(4, 1, {0, 0, 7, 7}, 0, 0, true);
    AddSprite(5, 1, {0, 0, 7, 7}, 0, 0, false);
    m_self->SetSpriteIndex(4);
    EXPECT_NE(m_self->skeleton, nullptr);
    EXPECT_EQ(m_self->GetSkeleton(), m_self->skeleton);
    m_self->SetSpriteIndex(5);
    EXPECT_EQ(m_self->skeleton, nullptr) << "a plain sprite drops the skeleton state";
    EXPECT_EQ(m_self->GetSkeleton(), nullptr);
    // GetSkeleton returned the existing skeleton for sprite 4 and made none for sprite 5.
    EXPECT_EQ(m_world.skeletonsMade, 1);
}

TEST_F(InstanceMotionTest, ScalesAndAngleKeepThePlainDrawingFlag)
{
    // Works the flag out from the image fields, which still hold their defaults. From here on the
    // setters must keep it up to date.
    m_self->UpdatePlainDrawing();
    ASSERT_NE(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    m_self->SetImageXScale(-1.0f);
    EXPECT_EQ(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    EXPECT_EQ(DirtyCount(), 1);
    m_self->SetImageXScale(1.0f);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    m_self->SetImageAngle(0.5f);
    EXPECT_EQ(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    m_self->SetImageAngle(0.0f);
    m_self->SetImageYScale(2.0f);
    EXPECT_EQ(m_self->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    // Five changes so far: x scale to -1 and back, angle to 0.5 and back, then y scale. Each one
    // marks the box once, also when it returns to the default.
    EXPECT_EQ(DirtyCount(), 5);
}

TEST_F(InstanceMotionTest, MaskIndexChangeMarksTheBox)
{
    m_self->SetMaskIndex(3);
    EXPECT_EQ(m_self->maskIndex, 3);
    EXPECT_EQ(DirtyCount(), 1);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

// ---- Bounding box ---------------------------------------------------------------------------

struct BoxCase
{
    const char* what;
    float x, y, xScale, yScale, angle;
    bool wholePixels;
    // The expected edges, with left <= right and top <= bottom even for mirrored sprites.
    InstanceBox expected;
};

// Sprite 1: box (0, 0, 15, 15), origin (8, 8). Sprite 2: box (0, 0, 31, 15),
// origin (0, 0).
TEST_F(InstanceMotionTest, BoxFollowsPositionScaleAngleAndRounding)
{
    AddSprite(1, 1, {0, 0, 15, 15}, 8, 8);
    AddSprite(2, 1, {0, 0, 31, 15}, 0, 0);
    // The sprite box includes its last pixel, so 0 to 15 is 16 wide. Plain: 100.4 - 8 = 92.4 and
    // 100.4 + 8 = 108.4. With whole pixels the edges are rounded and the right and bottom ones
    // lose 1: 108.4 gives 107 and 58.6 gives 58.
    const BoxCase cases[] = {
        {"plain", 100.4f, 50.6f, 1, 1, 0, false, {92.4f, 42.6f, 108.4f, 58.6f}},
        {"plain, whole pixels", 100.4f, 50.6f, 1, 1, 0, true, {92, 43, 107, 58}},
        {"scaled", 100, 50, 2, 0.5f, 0, false, {84, 46, 116, 54}},
        {"mirrored x", 100, 50, -1, 1, 0, false, {92, 42, 108, 58}},
        {"mirrored y", 100, 50, 1, -1, 0, false, {92, 42, 108, 58}},
    };
    for (const BoxCase& c : cases)
    {
        LoadGame(kGameDataWriterMajorVersion, c.wholePixels);
        CInstance* instance = NewInstance(kFirstId + 1, kPlainObject, c.x, c.y);
        instance->SetSpriteIndex(1);
        instance->SetImageXScale(c.xScale);
        instance->SetImageYScale(c.yScale);
        instance->SetImageAngle(c.angle);
        // With false the box is computed without a report to the spatial index.
        Compute_BoundingBox(instance, false);
        EXPECT_NEAR(instance->bboxLeft, c.expected.left, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxTop, c.expected.top, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxRight, c.expected.right, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxBottom, c.expected.bottom, 1e-4) << c.what;
        EXPECT_LE(instance->bboxLeft, instance->bboxRight) << c.what;
        EXPECT_LE(instance->bboxTop, instance->bboxBottom) << c.what;
        EXPECT_EQ(instance->instanceFlags & kInstanceFlagBBoxDirty, 0u) << c.what;
        Delete(instance);
        // The whole-pixels choice of this row must not carry over into the next, so header and
        // options go back to their defaults.
        GameHeader_Reset();
        Options_SetDefaults();
    }
}

TEST_F(InstanceMotionTest, RotatedBoxEnclosesTheTurnedSprite)
{
    AddSprite(2, 1, {0, 0, 31, 15}, 0, 0);
    // A half turn puts the sprite left of and above its origin: 100 - 32 = 68 and 50 - 16 = 34.
    // With x scale 2 the standing sprite is 64 tall, so its top is 50 - 64 = -14.
    const BoxCase cases[] = {
        // A 32 x 16 sprite turned a quarter counterclockwise stands up from
        // its origin (y grows downwards).
        {"quarter turn", 100, 50, 1, 1, 90, false, {100, 18, 116, 50}},
        {"quarter turn, whole pixels", 100, 50, 1, 1, 90, true, {100, 18, 115, 49}},
        {"half turn", 100, 50, 1, 1, 180, false, {68, 34, 100, 50}},
        {"quarter turn, scaled", 100, 50, 2, 1, 90, false, {100, -14, 116, 50}},
    };
    for (const BoxCase& c : cases)
    {
        LoadGame(kGameDataWriterMajorVersion, c.wholePixels);
        CInstance* instance = NewInstance(kFirstId + 1, kPlainObject, c.x, c.y);
        instance->SetSpriteIndex(2);
        instance->SetImageXScale(c.xScale);
        instance->SetImageYScale(c.yScale);
        instance->SetImageAngle(c.angle);
        Compute_BoundingBox(instance, false);
        EXPECT_NEAR(instance->bboxLeft, c.expected.left, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxTop, c.expected.top, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxRight, c.expected.right, 1e-4) << c.what;
        EXPECT_NEAR(instance->bboxBottom, c.expected.bottom, 1e-4) << c.what;
        Delete(instance);
        GameHeader_Reset();
        Options_SetDefaults();
    }
}

TEST_F(InstanceMotionTest, WithoutAShapeTheBoxIsThePosition)
{
    // A valid sprite with a precise shape, so the last row shows that a mask naming no sprite wins
    // over it.
    AddSprite(1, 1, {0, 0, 15, 15}, 8, 8, false, true);
    struct Case
    {
        const char* what;
        int32_t sprite;
        int32_t mask;
    };
    const Case cases[] = {
        {"no sprite, no mask", -1, -1},
        {"sprite that names none", 42, -1},
        {"mask that names none hides a valid sprite", 1, 42},
    };
    for (const Case& c : cases)
    {
        // The fields are written directly to keep setter side effects out of the test.
        m_self->spriteIndex = c.sprite;
        m_self->maskIndex = c.mask;
        // Both flags are set beforehand so that the check can see them being cleared.
        m_self->instanceFlags |= kInstanceFlagBBoxDirty | kInstanceFlagPreciseShape;
        m_world.calls.clear();
        // An update of the index is asked for, yet none may be recorded when there is no shape.
        Compute_BoundingBox(m_self, true);
        EXPECT_EQ(m_self->bboxLeft, 10.0f) << c.what;
        EXPECT_EQ(m_self->bboxRight, 10.0f) << c.what;
        EXPECT_EQ(m_self->bboxTop, 20.0f) << c.what;
        EXPECT_EQ(m_self->bboxBottom, 20.0f) << c.what;
        EXPECT_EQ(m_self->instanceFlags & (kInstanceFlagBBoxDirty | kInstanceFlagPreciseShape), 0u) << c.what;
        EXPECT_TRUE(m_world.calls.empty()) << c.what << ": the spatial index is left alone";
    }
}

// The mask's box ends at 3, so the right edge is 10 + 4 = 14. With mask -1 the sprite's own box
// counts, giving 10 + 16 = 26, and the precise flag follows whichever sprite supplied the shape.
TEST_F(InstanceMotionTest, MaskDecidesTheShapeAndThePreciseFlag)
{
    AddSprite(1, 1, {0, 0, 15, 15}, 0, 0, false, false);
    AddSprite(2, 1, {0, 0, 3, 3}, 0, 0, false, true);
    m_self->SetSpriteIndex(1);
    m_self->SetMaskIndex(2);
    Compute_BoundingBox(m_self, false);
    EXPECT_EQ(m_self->bboxRight, 14.0f);
    EXPECT_NE(m_self->instanceFlags & kInstanceFlagPreciseShape, 0u);
    m_self->SetMaskIndex(-1);
    Compute_BoundingBox(m_self, false);
    EXPECT_EQ(m_self->bboxRight, 26.0f);
    EXPECT_EQ(m_self->instanceFlags & kInstanceFlagPreciseShape, 0u);
}

TEST_F(InstanceMotionTest, UpdatingTheIndexHandsItTheOldBox)
{
    AddSprite(1, 1, {0, 0, 15, 15}, 0, 0);
    m_self->SetSpriteIndex(1);
    // Gives the instance the box (10, 20, 26, 36), which the later update has to hand over as the
    // old one.
    Compute_BoundingBox(m_self, false);
    m_world.calls.clear();
    m_self->SetPosition(50.0f, 60.0f);
    Compute_BoundingBox(m_self, true);
    // Exactly one entry also proves that the first computation, called with false, handed the
    // index nothing.
    ASSERT_EQ(m_world.updatedFrom.size(), 1u);
    EXPECT_EQ(m_world.updatedFrom[0].left, 10.0f);
    EXPECT_EQ(m_world.updatedFrom[0].bottom, 36.0f);
    EXPECT_EQ(m_self->bboxLeft, 50.0f);
}

TEST_F(InstanceMotionTest, NineSliceBoxIsPlacedUnrounded)
{
    AddSprite(1, 1, {0, 0, 15, 15}, 8, 8);
    m_world.sprites[1].shape.nineSlice = true;
    // Starts from the services already installed and replaces a single function, so the others
    // keep working.
    InstanceLoopServices services = InstanceLoop_Services();
    services.nineSliceBox = [](int32_t, float xScale, float yScale, InstanceBox* out)
    {
        *out = InstanceBox{-8.0f, -8.0f, -8.0f + 16.0f * xScale, -8.0f + 16.0f * yScale};
        return true;
    };
    InstanceLoop_SetServices(&services);
    // Whole pixels are switched on, so the fractions expected below show that this path skips the
    // rounding.
    LoadGame(kGameDataWriterMajorVersion, true);
    m_self->SetSpriteIndex(1);
    m_self->SetImageXScale(2.5f);
    m_self->SetPosition(0.25f, 0.5f);
    Compute_BoundingBox(m_self, false);
    EXPECT_FLOAT_EQ(m_self->bboxLeft, -7.75f);
    // -8 + 16 * 2.5 = 32, plus the position 0.25.
    EXPECT_FLOAT_EQ(m_self->bboxRight, 32.25f);
    EXPECT_FLOAT_EQ(m_self->bboxTop, -7.5f);
    EXPECT_FLOAT_EQ(m_self->bboxBottom, 8.5f);
}

} // namespace
