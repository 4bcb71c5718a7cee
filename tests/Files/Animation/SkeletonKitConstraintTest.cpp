// Constraints and bone spaces: a two-bone IK reaching its target, a
// transform constraint's rotation mix, a path constraint along a straight
// and a curved path, shear, and the bones' transform modes. Expected
// numbers come from the geometry (right triangles, bezier points at t),
// not from the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

constexpr float kTolerance = 0.02f;

// A skeleton text from its bones, slots, skins and constraint lists (each
// a JSON fragment; empty leaves the list out).
std::string SkeletonText(const std::string& bones, const std::string& more = "")
{
    return R"({"skeleton": {"spine": "3.8"}, "bones": [{"name": "root"}, )" + bones + "]" +
           (more.empty() ? "" : ", " + more) + "}";
}

class SkeletonKitConstraint : public skelkit_test::PosedKitTest
{
  protected:
    static void ExpectAt(const SkelBone* bone, float x, float y, const char* what)
    {
        EXPECT_NEAR(bone->worldX, x, kTolerance) << what;
        EXPECT_NEAR(bone->worldY, y, kTolerance) << what;
    }
};

// Two bones of length 30 and a target at (30, 30): the elbow is a right
// angle, at (30, 0) when the limb bends counter-clockwise (positive) and
// at (0, 30) the other way. A target out of reach straightens the limb
// toward it.
TEST_F(SkeletonKitConstraint, TwoBoneIkPutsTheTipOnTheTarget)
{
    const struct
    {
        const char* bend;
        float targetX, targetY, elbowX, elbowY, tipX, tipY;
    } cases[] = {
        {"true", 30, 30, 30, 0, 30, 30},
        {"false", 30, 30, 0, 30, 30, 30},
        {"true", 100, 0, 30, 0, 60, 0},
        {"true", 0, -200, 0, -30, 0, -60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bend << " " << c.targetX << "," << c.targetY);
        const std::string text = SkeletonText(
            R"({"name": "upper", "parent": "root", "length": 30, "rotation": 200},
               {"name": "lower", "parent": "upper", "length": 30, "x": 30, "rotation": 10},
               {"name": "goal", "parent": "root", "x": )" +
                std::to_string(c.targetX) + R"(, "y": )" + std::to_string(c.targetY) + "}",
            R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal", "bendPositive": )" +
                std::string(c.bend) + "}]");
        SkelSkeleton* skeleton = Pose(text);
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* lower = SkelSkeleton_FindBone(skeleton, "lower");
        ExpectAt(lower, c.elbowX, c.elbowY, "elbow");
        float tipX = 0, tipY = 0;
        SkelBone_LocalToWorld(lower, 30, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, c.tipX, kTolerance);
        EXPECT_NEAR(tipY, c.tipY, kTolerance);
        Unload();
    }
}

// The same reach under a parent scaled alike on both axes, reflected, and
// scaled on one axis only. Target (30, 30), child 30 along the parent's x
// axis, tip 30 from the child in world units:
// - scale 2 on both axes (child at 15, length 15) and the reflection
//   (scale y -1) keep angles, so the elbow is the right angle's corner as
//   above, bent the same way in the world;
// - scale y 2 stretches the child's y extent: in the parent's frame the tip
//   is (30 + 30 cos b, 60 sin b), |tip|^2 = 1800 gives 3 cos^2 b - 2 cos b
//   - 3 = 0, cos b = (2 - sqrt 40) / 6, so the tip is at (8.377, +-41.59)
//   and the parent turns by 45 deg - atan2(+-41.59, 8.377) = -33.61 or
//   123.61 deg: the elbow at 30 (cos, sin) of that.
TEST_F(SkeletonKitConstraint, TwoBoneIkUnderAScaledOrReflectedParent)
{
    const struct
    {
        const char* upperScale;
        float childX, childLength;
        const char* bend;
        float elbowX, elbowY;
    } cases[] = {
        {R"("scaleX": 2, "scaleY": 2)", 15, 15, "true", 30, 0},
        {R"("scaleX": 2, "scaleY": 2)", 15, 15, "false", 0, 30},
        {R"("scaleY": -1)", 30, 30, "true", 30, 0},
        {R"("scaleY": -1)", 30, 30, "false", 0, 30},
        {R"("scaleY": 2)", 30, 30, "true", 24.9842f, -16.6070f},
        {R"("scaleY": 2)", 30, 30, "false", -16.6070f, 24.9842f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.upperScale << " bend " << c.bend);
        const std::string text = SkeletonText(
            R"({"name": "upper", "parent": "root", "length": 30, "rotation": 200, )" + std::string(c.upperScale) +
                R"(},
               {"name": "lower", "parent": "upper", "length": )" +
                std::to_string(c.childLength) + R"(, "x": )" + std::to_string(c.childX) + R"(, "rotation": 10},
               {"name": "goal", "parent": "root", "x": 30, "y": 30})",
            R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal", "bendPositive": )" +
                std::string(c.bend) + "}]");
        SkelSkeleton* skeleton = Pose(text);
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* lower = SkelSkeleton_FindBone(skeleton, "lower");
        ExpectAt(lower, c.elbowX, c.elbowY, "elbow");
        float tipX = 0, tipY = 0;
        SkelBone_LocalToWorld(lower, c.childLength, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, 30, kTolerance);
        EXPECT_NEAR(tipY, 30, kTolerance);
        Unload();
    }
}

// A child off its parent's x axis (y 0.5 in world units along the
// parent's y axis), bent counter-clockwise:
// - scales (2, 2) (child at (15, 0.25), length 15, so 30 in the world),
//   target (-30, 30): the solve places the child where it is, 30.0042
//   (sqrt 900.25) from the root, and the tip 30 further on the target: by
//   the law of cosines the elbow is at 90 degrees, (0, 30.0042). Scales
//   0.00005 apart count as equal, and a reflection (2, -2) keeps the
//   scales' sizes equal;
// - scales (2, 1) (child at (15, 0.5), length 30: 60 along the parent's x
//   axis): the solve takes the child's y as 0, so the child sits at (30, 0)
//   in the parent's frame and its tip at (30 + 60 cos b, 30 sin b). For
//   the target (-30, 30), |tip|^2 = 1800 gives cos b = 0, the tip at
//   (30, 30) there and the parent turned 135 - 45 = 90 degrees. The pose
//   puts the child where the solve took it: the elbow at the parent's
//   (15, 0), world (0, 30), and the child along world -x, its tip on the
//   target. Scales 0.0002 apart count as unequal alike. For the target
//   (60, 25.981), the tip at b = 60 degrees, the parent is not turned at
//   all: the elbow at (30, 0) and the child at the solve's 60 degrees in
//   the parent's frame (world direction (60 cos 60, 30 sin 60)), its tip
//   on the target.
TEST_F(SkeletonKitConstraint, TwoBoneIkUnderAParentScaledUnequallyLeavesTheChildsYOutOfTheSolve)
{
    const struct
    {
        const char* upperScale;
        float childY, childLength, targetX, targetY;
        float elbowX, elbowY, tipX, tipY;
    } cases[] = {
        {R"("scaleX": 2, "scaleY": 2)", 0.25f, 15, -30, 30, 0, 30.0042f, -30, 30},
        {R"("scaleX": 2, "scaleY": 1.99995)", 0.25f, 15, -30, 30, 0, 30.0042f, -30, 30},
        {R"("scaleX": 2, "scaleY": -2)", -0.25f, 15, -30, 30, 0, 30.0042f, -30, 30},
        {R"("scaleX": 2, "scaleY": 1)", 0.5f, 30, -30, 30, 0, 30, -30, 30},
        {R"("scaleX": 2, "scaleY": 1.9998)", 0.25f, 15, -30, 30, 0, 30, -30, 30},
        {R"("scaleX": 2, "scaleY": 1)", 0.5f, 30, 60, 25.98076f, 30, 0, 60, 25.98076f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.upperScale << " target " << c.targetX << "," << c.targetY);
        const std::string text = SkeletonText(
            R"({"name": "upper", "parent": "root", "length": 15, "rotation": 200, )" + std::string(c.upperScale) +
                R"(},
               {"name": "lower", "parent": "upper", "length": )" +
                std::to_string(c.childLength) + R"(, "x": 15, "y": )" + std::to_string(c.childY) +
                R"(, "rotation": 10},
               {"name": "goal", "parent": "root", "x": )" +
                std::to_string(c.targetX) + R"(, "y": )" + std::to_string(c.targetY) + "}",
            R"("ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "goal", "bendPositive": true}])");
        SkelSkeleton* skeleton = Pose(text);
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* lower = SkelSkeleton_FindBone(skeleton, "lower");
        ExpectAt(lower, c.elbowX, c.elbowY, "elbow");
        float tipX = 0, tipY = 0;
        SkelBone_LocalToWorld(lower, c.childLength, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, c.tipX, kTolerance);
        EXPECT_NEAR(tipY, c.tipY, kTolerance);
        Unload();
    }
}

// A one-bone IK at mix 0.5 turns the bone halfway from its pose (0) to
// the target's direction (90).
TEST_F(SkeletonKitConstraint, OneBoneIkMixesHalfway)
{
    SkelSkeleton* skeleton =
        Pose(SkeletonText(R"({"name": "arm", "parent": "root", "length": 10},
                             {"name": "goal", "parent": "root", "y": 50})",
                          R"("ik": [{"name": "aim", "bones": ["arm"], "target": "goal", "mix": 0.5}])"));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NEAR(SkelBone_WorldRotationX(SkelSkeleton_FindBone(skeleton, "arm")), 45, kTolerance);
}

// The bone "b" (rotation 30) takes the target's rotation (90) at mix 0.5:
// absolute gives 30 + (90 - 30) / 2 = 60, relative 30 + 90 / 2 = 75, in
// world and local space alike (both bones hang unturned from the root).
// Its child, 20 along it, follows.
TEST_F(SkeletonKitConstraint, TransformConstraintMixesRotation)
{
    const struct
    {
        const char* local;
        const char* relative;
        float degrees;
    } cases[] = {{"false", "false", 60}, {"false", "true", 75}, {"true", "false", 60}, {"true", "true", 75}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "local " << c.local << " relative " << c.relative);
        SkelSkeleton* skeleton = Pose(SkeletonText(
            R"({"name": "t", "parent": "root", "rotation": 90, "x": -40},
               {"name": "b", "parent": "root", "rotation": 30, "x": 10, "length": 20},
               {"name": "child", "parent": "b", "x": 20})",
            R"("transform": [{"name": "copy", "bones": ["b"], "target": "t", "rotateMix": 0.5,
                "translateMix": 0, "scaleMix": 0, "shearMix": 0, "local": )" +
                std::string(c.local) + R"(, "relative": )" + c.relative + "}]"));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* b = SkelSkeleton_FindBone(skeleton, "b");
        EXPECT_NEAR(SkelBone_WorldRotationX(b), c.degrees, kTolerance);
        ExpectAt(b, 10, 0, "b");
        const float radians = c.degrees * 3.14159265f / 180;
        ExpectAt(SkelSkeleton_FindBone(skeleton, "child"), 10 + 20 * std::cos(radians), 20 * std::sin(radians),
                 "child");
        Unload();
    }
}

// Two path points, each its handle before, the point, its handle after.
std::string PathSkin(const char* vertices, const char* lengths, bool constantSpeed)
{
    return std::string(R"("slots": [{"name": "track", "bone": "root", "attachment": "line"}],
        "skins": {"default": {"track": {"line": {"type": "path", "vertexCount": 6, "constantSpeed": )") +
           (constantSpeed ? "true" : "false") + R"(, "vertices": [)" + vertices + R"(], "lengths": [)" + lengths +
           "]}}}}";
}

// A straight path from (0, 0) to (100, 0) with its handles a third of the
// way in, so distance is proportional to t: two bones of length 20 placed
// one after the other from the position on.
TEST_F(SkeletonKitConstraint, PathConstraintPlacesBonesAlongALine)
{
    const struct
    {
        const char* positionMode;
        float position, firstX;
    } cases[] = {{"fixed", 10, 10}, {"percent", 0.5f, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.positionMode);
        SkelSkeleton* skeleton = Pose(SkeletonText(
            R"({"name": "b1", "parent": "root", "length": 20, "y": 50, "rotation": 90},
               {"name": "b2", "parent": "b1", "length": 20, "x": 20, "rotation": 45})",
            PathSkin("-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0", "100", true) +
                R"(, "path": [{"name": "follow", "bones": ["b1", "b2"], "target": "track", "positionMode": ")" +
                c.positionMode + R"(", "position": )" + std::to_string(c.position) + "}]"));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* b1 = SkelSkeleton_FindBone(skeleton, "b1");
        const SkelBone* b2 = SkelSkeleton_FindBone(skeleton, "b2");
        ExpectAt(b1, c.firstX, 0, "b1");
        ExpectAt(b2, c.firstX + 20, 0, "b2");
        EXPECT_NEAR(SkelBone_WorldRotationX(b1), 0, kTolerance);
        EXPECT_NEAR(SkelBone_WorldRotationX(b2), 0, kTolerance);
        Unload();
    }
}

// One curve from (0, 0) through handles (0, 100) and (100, 100) to
// (100, 0): B(0.5) = (P0 + 3 C1 + 3 C2 + P1) / 8 = (50, 75), where the
// tangent is level; the ends point straight up and straight down. The
// curve is symmetric, so half its length is t = 0.5 at constant speed too.
TEST_F(SkeletonKitConstraint, PathConstraintFollowsACurve)
{
    const struct
    {
        bool constantSpeed;
        float position, x, y, degrees;
    } cases[] = {
        {false, 0.5f, 50, 75, 0},
        {true, 0.5f, 50, 75, 0},
        {false, 0, 0, 0, 90},
        {true, 1, 100, 0, -90},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.constantSpeed << " " << c.position);
        SkelSkeleton* skeleton = Pose(
            SkeletonText(R"({"name": "rider", "parent": "root", "length": 10, "x": -30})",
                         PathSkin("0, -10, 0, 0, 0, 100, 100, 100, 100, 0, 100, -10", "200", c.constantSpeed) +
                             R"(, "path": [{"name": "follow", "bones": ["rider"], "target": "track", "position": )" +
                             std::to_string(c.position) + "}]"));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* rider = SkelSkeleton_FindBone(skeleton, "rider");
        ExpectAt(rider, c.x, c.y, "rider");
        EXPECT_NEAR(SkelBone_WorldRotationX(rider), c.degrees, 0.1f);
        Unload();
    }
}

// Shear turns each axis on its own: x by shearX, y by shearY (from 90).
// A child takes the sheared axes: its origin at (10, 0) of the parent.
TEST_F(SkeletonKitConstraint, ShearTurnsEachAxis)
{
    SkelSkeleton* skeleton = Pose(SkeletonText(R"({"name": "s", "parent": "root", "shearX": 30, "shearY": 45},
                                                  {"name": "child", "parent": "s", "x": 10, "y": 10})"));
    ASSERT_NE(skeleton, nullptr);
    const SkelBone* s = SkelSkeleton_FindBone(skeleton, "s");
    float x = 0, y = 0;
    SkelBone_LocalToWorld(s, 10, 0, &x, &y);
    EXPECT_NEAR(x, 8.660f, kTolerance);
    EXPECT_NEAR(y, 5, kTolerance);
    SkelBone_LocalToWorld(s, 0, 10, &x, &y);
    EXPECT_NEAR(x, -7.071f, kTolerance);
    EXPECT_NEAR(y, 7.071f, kTolerance);
    ExpectAt(SkelSkeleton_FindBone(skeleton, "child"), 8.660f - 7.071f, 5 + 7.071f, "child");
}

// A child at (10, 0) of a parent turned 90 degrees and scaled by two (or
// mirrored on x): what it takes of the parent's matrix by its mode.
TEST_F(SkeletonKitConstraint, TransformModesTakeWhatTheyName)
{
    const struct
    {
        const char* mode;
        const char* parent;
        float a, b, c, d;
    } cases[] = {
        {"normal", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", 0, -2, 2, 0},
        {"onlyTranslation", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", 1, 0, 0, 1},
        {"noRotationOrReflection", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", 2, 0, 0, 2},
        {"noScale", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", 0, -1, 1, 0},
        {"noScaleOrReflection", R"("rotation": 90, "scaleX": 2, "scaleY": 2)", 0, -1, 1, 0},
        {"noScale", R"("scaleX": -1)", -1, 0, 0, 1},
        {"noScaleOrReflection", R"("scaleX": -1)", -1, 0, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.parent);
        SkelSkeleton* skeleton =
            Pose(SkeletonText(std::string(R"({"name": "p", "parent": "root", )") + c.parent +
                              R"(}, {"name": "child", "parent": "p", "x": 10, "transform": ")" + c.mode + R"("})"));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* child = SkelSkeleton_FindBone(skeleton, "child");
        EXPECT_NEAR(child->a, c.a, kTolerance);
        EXPECT_NEAR(child->b, c.b, kTolerance);
        EXPECT_NEAR(child->c, c.c, kTolerance);
        EXPECT_NEAR(child->d, c.d, kTolerance);
        const SkelBone* p = SkelSkeleton_FindBone(skeleton, "p");
        ExpectAt(child, p->a * 10, p->c * 10, "child");
        Unload();
    }
}

// Names that do not exist and cycles fail the read with the key and name.
TEST_F(SkeletonKitConstraint, BadConstraintsFailTheRead)
{
    const struct
    {
        std::string more;
        const char* error;
    } cases[] = {
        {R"("ik": [{"name": "a", "bones": ["arm"], "target": "nobody"}])", "ik[0].target: unknown bone \"nobody\""},
        {R"("ik": [{"name": "a", "bones": ["ghost"], "target": "arm"}])", "ik[0].bones[0]: unknown bone \"ghost\""},
        {R"("ik": [{"name": "a", "bones": ["arm"], "target": "hand"}])",
         "ik[0].target: constraint \"a\" moves its own target (a cycle)"},
        {R"("transform": [{"name": "t", "bones": ["arm"], "target": "arm"}])",
         "transform[0].target: constraint \"t\" moves its own target (a cycle)"},
        {R"("path": [{"name": "p", "bones": ["arm"], "target": "nowhere"}])",
         "path[0].target: unknown slot \"nowhere\""},
        {R"("ik": [{"name": "a", "bones": ["hand", "arm"], "target": "root"}])",
         "ik[0].bones: an IK's second bone is the first one's child"},
        {R"("path": [{"name": "p", "bones": ["arm"], "target": "s"}])",
         "path[0].target: constraint \"p\" moves its own target (a cycle)"},
        {R"("path": [{"name": "p", "bones": ["arm"], "target": "r", "rotateMode": "spin"}])",
         "path[0].rotateMode: unknown mode \"spin\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.more);
        const std::string text =
            SkeletonText(R"({"name": "arm", "parent": "root"}, {"name": "hand", "parent": "arm"})",
                         R"("slots": [{"name": "s", "bone": "hand"}, {"name": "r", "bone": "root"}], )" + c.more);
        SkelAtlas* a = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", nullptr);
        SkelJsonReader* reader = SkelJson_Create(a);
        SkelKit_ResetErrors();
        EXPECT_EQ(SkelJson_ReadData(reader, text.c_str(), text.size()), nullptr);
        EXPECT_STREQ(SkelJson_Error(reader), c.error);
        EXPECT_EQ(SkelKit_ErrorCount(), 1);
        SkelJson_Dispose(reader);
        SkelAtlas_Dispose(a);
    }
}

} // namespace
