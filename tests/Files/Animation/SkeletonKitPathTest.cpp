// Path attachments and path constraints: the lengths an export carries,
// where the bones land along a path and how they turn. Expected numbers
// come from the geometry of straight paths, whose handles sit a third of
// the way along each curve so that distance grows with t.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

constexpr float kTolerance = 0.01f;

class SkeletonKitPath : public KitTest
{
  protected:
    // Loads the text, poses a skeleton of it (y up) and keeps it.
    SkelSkeleton* Pose(const std::string& text)
    {
        Load(text.c_str());
        if (data == nullptr)
            return nullptr;
        scope = std::make_unique<SkeletonScope>(data);
        SkelSkeleton_UpdateWorldTransform(scope->skeleton);
        return scope->skeleton;
    }
    void Unload()
    {
        scope.reset();
        SkelSkeletonData_Dispose(data);
        SkelAtlas_Dispose(atlas);
        data = nullptr, atlas = nullptr;
    }
    void TearDown() override
    {
        Unload();
        KitTest::TearDown();
    }

    std::unique_ptr<SkeletonScope> scope;
};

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

} // namespace
