// What the instance, sprite-drawing and layer code ask of animation states:
// frame counts, the frame value of a sprite draw, copies.
#include "tests/Files/Animation/SkeletonKitFixture.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"

#include <memory>

namespace
{

using skelkit_test::KitTest;

// A sprite whose resource owns the fixture's data (a one-second swing
// first); the game's frame timer measures real time and has timed no frame,
// so the game frame rate is 30.
class SkeletonHooksTest : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        FrameTimer_Init(&g_GameTimer, 0);
        Load();
        resource = std::make_unique<CSkeletonResource>();
        resource->data = data;
        resource->atlas = atlas;
        data = nullptr;
        atlas = nullptr;
        sprite.skeleton = resource.get();
        sprite.spriteType = kSpriteTypeSkeleton;
    }
    void TearDown() override
    {
        sprite.skeleton = nullptr;
        resource.reset();
        KitTest::TearDown();
    }

    std::unique_ptr<CSkeletonResource> resource;
    CSprite sprite;
};

TEST_F(SkeletonHooksTest, FirstAnimationFramesFollowTheSpritesSpeed)
{
    sprite.playbackSpeed = 12;
    sprite.playbackSpeedType = 0;
    EXPECT_EQ(SkeletonAnimation_FirstAnimationFrames(&sprite), 12);
    sprite.playbackSpeedType = 1;
    EXPECT_EQ(SkeletonAnimation_FirstAnimationFrames(&sprite), 30);

    CSprite bare;
    EXPECT_EQ(SkeletonAnimation_FirstAnimationFrames(&bare), 1);
    EXPECT_EQ(SkeletonAnimation_FirstAnimationFrames(nullptr), 1);
}

// Outside an instance the value wraps into the first animation's length at
// the sprite's speed and is then counted at the game's frame rate.
TEST_F(SkeletonHooksTest, FrameValueOutsideAnInstance)
{
    struct Case
    {
        int32_t speedType;
        float speed, frame, value;
    };
    const Case cases[] = {{1, 0, 45, 15 * 30}, {0, 10, 25, 5 * 30}, {0, 10, -2, 8 * 30}, {0, 0, 7, 7 * 30}};
    for (const Case& c : cases)
    {
        sprite.playbackSpeedType = c.speedType;
        sprite.playbackSpeed = c.speed;
        EXPECT_EQ(SkeletonAnimation_FrameValue(&sprite, nullptr, c.frame), c.value) << c.frame;
    }
}

TEST_F(SkeletonHooksTest, StatesAreCopiedScaledAndCounted)
{
    CSkeletonAnimation* state = new CSkeletonAnimation(resource.get());
    EXPECT_EQ(SkeletonAnimation_FrameCount(state), 30.0f);
    EXPECT_EQ(SkeletonAnimation_FrameCount(nullptr), 0.0f);
    state->lastFrame = 8;
    SkeletonAnimation_ScaleFrame(state, 0.5f);
    EXPECT_EQ(state->lastFrame, 4.0f);
    state->SetSkin("alt");

    CSkeletonAnimation* copy = SkeletonAnimation_Copy(state);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->skeleton, state->skeleton);
    EXPECT_STREQ(copy->GetSkinName(), "alt");
    EXPECT_EQ(copy->lastFrame, 4.0f);
    EXPECT_EQ(SkeletonAnimation_Copy(nullptr), nullptr);

    SkeletonAnimation_Delete(copy);
    SkeletonAnimation_Delete(state);
    SkeletonAnimation_Delete(nullptr);
}

} // namespace
