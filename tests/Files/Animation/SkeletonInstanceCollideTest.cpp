// Instances with skeleton states in the instance collision code through the
// wired skeleton services: the kit fixture's state on an instance at
// (100, 100), whose arm box covers (150..190, 95..105), against an
// instance of a 16 x 16 box sprite.
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Object/Collision.h"
#include "Files/Run/Wiring.h"
#include "SkeletonKitFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace collisiontest
{

// Attaches a skeleton state to instances and runs the collision check and the sprite's slot query
// on them. SetUp builds the atlas, the data and one state from the kit's texts, then wires the
// skeleton services into the collision code. PlaceSkeleton lends that state to an instance and
// records the instance, so that TearDown can detach it before the state is destroyed.
class SkeletonInstanceCollide : public CollisionTest
{
  protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        const char* const atlasText = skelkit_test::kAtlas;
        const char* const skeletonText = skelkit_test::kSkeleton;
        resource.atlas = SkelAtlas_Create(atlasText, strlen(atlasText), "", nullptr);
        ASSERT_NE(resource.atlas, nullptr);
        SkelJsonReader* reader = SkelJson_Create(resource.atlas);
        resource.data = SkelJson_ReadData(reader, skeletonText, strlen(skeletonText));
        // Disposed before the result is asserted, so a failed read does not leave the reader
        // behind.
        SkelJson_Dispose(reader);
        ASSERT_NE(resource.data, nullptr);
        state = std::make_unique<CSkeletonAnimation>(&resource);
        Wire_CollisionSkeletonServices();
    }
    void TearDown() override
    {
        // The instances hold plain pointers to a state that the unique_ptr owns. They are cleared
        // first, so the base teardown finds no skeleton on them.
        for (CInstance* instance : owners)
            instance->skeleton = nullptr;
        CollisionTest::TearDown();
        state.reset();
        // The setting belongs to the whole kit, not to this fixture, so it would carry over into
        // later tests.
        SkelKit_SetYDown(false);
    }

    // Every instance placed this way shares the one state, so they do not have separate poses.
    CInstance* PlaceSkeleton(int32_t object, float x, float y)
    {
        CInstance* instance = Place(object, x, y);
        instance->skeleton = state.get();
        owners.push_back(instance);
        return instance;
    }

    CSkeletonResource resource;
    std::unique_ptr<CSkeletonAnimation> state;
    std::vector<CInstance*> owners;
};

TEST_F(SkeletonInstanceCollide, PlaceMeetingUsesTheSkeletonsBoundsAgainstASprite)
{
    const int32_t box = AddBoxSprite(16, 16);
    // The position in this list is the object number used below: 0 has no sprite and gets the
    // skeleton, 1 is the box.
    LoadShapes({{"skeleton", -1}, {"box", box}});
    CInstance* a = PlaceSkeleton(0, 100, 100);
    struct Case
    {
        const char* what;
        float x, y;
        bool meet;
    };
    // In the last row, 16 pixels from 95 reach 111 at most. That overlaps the drawn body but falls
    // short of the arm's box at 150, so only the bounding box counts.
    const Case cases[] = {
        {"over the arm's box", 165, 92, true},
        {"below it", 165, 120, false},
        {"beside the root, where the skeleton has no box", 95, 92, false},
    };
    for (const Case& c : cases)
    {
        CInstance* b = Place(1, c.x, c.y);
        EXPECT_EQ(Collision_Instance(a, b, true), c.meet) << c.what;
        EXPECT_EQ(Collision_Instance(b, a, true), c.meet) << c.what << ", asked the other way";
    }
    // The instance never moves, so its box is still the arm's after the loop; with y down, the
    // bottom is the larger value, 105.
    EXPECT_EQ(a->bboxLeft, 150.0f) << "the skeleton's box became the instance's";
    EXPECT_EQ(a->bboxBottom, 105.0f);
}

TEST_F(SkeletonInstanceCollide, TheSpritesSlotQueryReadsTheInstancesPose)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    LoadShapes({{"skeleton", -1}});
    CInstance* a = PlaceSkeleton(0, 100, 100);
    const int32_t list = DsList_Create();

    EXPECT_EQ(sprite->SkeletonQuery(a, list, 170, 100), 0) << "not a skeleton sprite";
    sprite->spriteType = kSpriteTypeSkeleton;
    sprite->skeleton = &resource;
    // From here the sprite is a complete skeleton sprite, so each of these two calls fails for its
    // one bad argument.
    EXPECT_EQ(sprite->SkeletonQuery(nullptr, list, 170, 100), 0) << "no instance";
    EXPECT_EQ(sprite->SkeletonQuery(a, -1, 170, 100), 0) << "no list";
    EXPECT_EQ(DsList_Size(list), 0);

    // The instance's own pose: moved 100 left, the hand and box at 70.
    a->x = 0;
    // The result is 1 although two names are added, so it tells of a hit and not of their number.
    // Only x was changed, which puts the box at 50..90 and the hand at 62..78.
    ASSERT_EQ(sprite->SkeletonQuery(a, list, 70, 100), 1);
    ASSERT_EQ(DsList_Size(list), 2);
    EXPECT_STREQ(DsList_GetString(list, 0), "box") << "the last drawn first";
    EXPECT_STREQ(DsList_GetString(list, 1), "hand");

    sprite->skeleton = nullptr; // the fixture owns the resource
    DsList_Destroy(list);
}

} // namespace collisiontest
