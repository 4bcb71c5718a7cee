// Path attachments and path constraints: the lengths an export carries,
// where the bones land along a path and how they turn. Expected numbers
// come from the geometry of straight paths, whose handles sit a third of
// the way along each curve so that distance grows with t.
#include <gtest/gtest.h>

#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

constexpr float kTolerance = 0.01f;

using SkeletonKitPath = skelkit_test::PosedKitTest;

// A skeleton with the bones given after the root, the path attachment
// "line" on the root's slot "track", and a path constraint with the
// given fields moving the bones listed.
std::string PathSkeleton(const std::string& bones, const std::string& path, const std::string& constraint)
{
    return R"({"bones": [{"name": "root"}, )" + bones +
           R"(], "slots": [{"name": "track", "bone": "root", "attachment": "line"}],
      "skins": {"default": {"track": {"line": {"type": "path", )" +
           path + R"(}}}}, "path": [{"name": "follow", "target": "track", )" + constraint + "}]}";
}

// Three points on the x axis at 0, 100 and 300: two curves, of lengths
// 100 and 200.
const char* const kThreePoints = R"("vertexCount": 9, "vertices": [-10, 0, 0, 0, 33.3333333, 0,
    66.6666667, 0, 100, 0, 166.6666667, 0, 233.3333333, 0, 300, 0, 310, 0])";

// An export writes one length per path point; an open path's last one
// ends no curve. Here it is far off: a path that took it for the whole
// length would put the bone at 499.5 instead of halfway along 300.
TEST_F(SkeletonKitPath, OpenPathTakesALengthPerPointAndLeavesTheLastUnused)
{
    const struct
    {
        const char* lengths;
        const char* positionMode;
        float position, x;
    } cases[] = {
        {"100, 300, 999", "percent", 0.5f, 150},
        {"100, 300, 999", "fixed", 50, 50},
        {"100, 300", "percent", 0.5f, 150},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lengths << " " << c.positionMode);
        SkelSkeleton* skeleton =
            Pose(PathSkeleton(R"({"name": "rider", "parent": "root", "y": 40})",
                              std::string(kThreePoints) + R"(, "constantSpeed": false, "lengths": [)" + c.lengths + "]",
                              R"("bones": ["rider"], "positionMode": ")" + std::string(c.positionMode) +
                                  R"(", "position": )" + std::to_string(c.position)));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* rider = SkelSkeleton_FindBone(skeleton, "rider");
        EXPECT_NEAR(rider->worldX, c.x, kTolerance);
        EXPECT_NEAR(rider->worldY, 0, kTolerance);
        Unload();
    }
}

// Where a bone lands along a path of constant speed, and how a chain
// follows it. Each case's path and constraint:
// - Measure: a curve from (0, 0) through (0, 100) and (100, 100) to
//   (100, 0), then a straight one on to (200, 0). The curve is measured as
//   four straight pieces, through B(1/4) = (15.625, 56.25), B(1/2) = (50,
//   75), B(3/4) = (84.375, 56.25): 2 (58.37982 + 39.15614) = 195.0719 (the
//   curve itself is 200 long). A fixed position of 205.0719 is then 10
//   along the straight curve: x = 110.
// - Pieces: a straight curve from (0, 0) to (100, 0) with its handles on
//   its ends, x(s) = 100 (3 s^2 - 2 s^3). A place within a curve is found
//   on ten straight pieces, ending at x(0.1) = 2.8, x(0.2) = 10.4 ...:
//   distance 5 lies 2.2 / 7.6 along the second, at s = 0.12895, so
//   x = 4.5594 (the distance itself would give 5).
// - Scaled: a straight curve of 100 (handles at thirds) whose stored
//   length is 50: a fixed position scales by measured over stored, 5 to 10.
// - Fixed spacing: bones "b1" (length 20, scaled by 2: 40 long in the
//   world) and "b2"; a fixed spacing of 10 scales with b1 to 20.
// - Chain: "b1" (length 20, level) and its child "b2" at its tip, with a
//   spacing of 10: the places are 10, 40 and 70 along, but b2 starts at
//   b1's tip (30), not at the second place.
TEST_F(SkeletonKitPath, BonesLandWhereTheMeasuredPathPutsThem)
{
    const std::string level = R"({"name": "b1", "parent": "root", "length": 20, "y": 50},
        {"name": "b2", "parent": "b1", "length": 20, "x": 20})";
    const struct
    {
        const char* name;
        std::string bones, path, constraint;
        const char* bone;
        float x;
    } cases[] = {
        {"Measure", R"({"name": "b2", "parent": "root", "y": 40})",
         R"("vertexCount": 9, "vertices": [0, -10, 0, 0, 0, 100, 100, 100, 100, 0, 133.3333333, 0,
            166.6666667, 0, 200, 0, 210, 0], "lengths": [195.0719, 295.0719, 295.0719])",
         R"("bones": ["b2"], "positionMode": "fixed", "position": 205.0719)", "b2", 110},
        {"Pieces", R"({"name": "b2", "parent": "root", "y": 40})",
         R"("vertexCount": 6, "vertices": [-10, 0, 0, 0, 0, 0, 100, 0, 100, 0, 110, 0], "lengths": [100, 100])",
         R"("bones": ["b2"], "positionMode": "fixed", "position": 5)", "b2", 4.5594f},
        {"Scaled", R"({"name": "b2", "parent": "root", "y": 40})",
         R"("vertexCount": 6, "vertices": [-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0],
            "lengths": [50, 50])",
         R"("bones": ["b2"], "positionMode": "fixed", "position": 5)", "b2", 10},
        {"FixedSpacing", R"({"name": "b1", "parent": "root", "length": 20, "scaleX": 2},
            {"name": "b2", "parent": "root", "length": 20})",
         R"("vertexCount": 6, "vertices": [-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0],
            "lengths": [100, 100])",
         R"("bones": ["b1", "b2"], "positionMode": "fixed", "position": 5, "spacingMode": "fixed", "spacing": 10)",
         "b2", 25},
        {"Chain", level,
         R"("vertexCount": 6, "vertices": [-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0],
            "lengths": [100, 100])",
         R"("bones": ["b1", "b2"], "positionMode": "fixed", "position": 10, "spacing": 10, "rotateMode": "chain")",
         "b2", 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkelSkeleton* skeleton = Pose(PathSkeleton(c.bones, c.path, c.constraint));
        ASSERT_NE(skeleton, nullptr);
        const SkelBone* bone = SkelSkeleton_FindBone(skeleton, c.bone);
        EXPECT_NEAR(bone->worldX, c.x, kTolerance);
        EXPECT_NEAR(bone->worldY, 0, kTolerance);
        Unload();
    }
}

} // namespace
