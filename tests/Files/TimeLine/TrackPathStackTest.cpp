// The track-path stack: pushes and pops in pairs, growth past its first
// entries, membership, the current path as the path maps key it, and the
// push-and-pop scope.
#include "Files/TimeLine/TrackPathStack.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// Pushes pointers to local integers onto the one shared track-path stack, then checks depth,
// membership and the path read back from it. The stack outlives each test, so the fixture resets
// it on both sides; otherwise addresses from a finished test's frame would still be on it in the
// next.
class TrackPathStackTest : public testing::Test
{
  protected:
    void SetUp() override { TrackPathStack_Reset(); }
    void TearDown() override { TrackPathStack_Reset(); }
};

TEST_F(TrackPathStackTest, PushesGrowTheStackAndTheCurrentPathListsThemBottomFirst)
{
    int32_t objects[40];
    for (int32_t& object : objects)
        ASSERT_TRUE(TrackPathStack_Push(&object));
    ASSERT_EQ(TrackPathStack_Depth(), 40);
    const TrackPath path = TrackPathStack_Current();
    ASSERT_EQ(path.count, 40);
    // A path element is the pushed address itself, widened to 64 bits, so equality means the same
    // objects rather than equal contents.
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(path.elements[i], uint64_t(reinterpret_cast<uintptr_t>(&objects[i])));
    EXPECT_TRUE(TrackPathStack_Contains(&objects[0]));
    EXPECT_TRUE(TrackPathStack_Contains(&objects[39]));

    // 39 pops of 40 leave only objects[0], so objects[1] is the last one to have gone.
    for (int32_t i = 0; i < 39; ++i)
        TrackPathStack_Pop();
    EXPECT_EQ(TrackPathStack_Depth(), 1);
    EXPECT_FALSE(TrackPathStack_Contains(&objects[1]));
    TrackPathStack_Pop();
    TrackPathStack_Pop(); // nothing on an empty stack
    EXPECT_EQ(TrackPathStack_Depth(), 0);
    EXPECT_EQ(TrackPathStack_Current().count, 0);
}

TEST_F(TrackPathStackTest, EqualWalksGiveEqualPathsAndAScopePopsWhatItPushed)
{
    int32_t sequence = 0;
    int32_t track = 0;
    int32_t other = 0;
    TrackPath* first = nullptr;
    {
        TrackPathScope outer(&sequence);
        TrackPathScope inner(&track);
        EXPECT_TRUE(inner.Pushed());
        EXPECT_EQ(TrackPathStack_Depth(), 2);
        const TrackPath current = TrackPathStack_Current();
        // The copy is compared after both scopes have popped, so it must not depend on the stack.
        first = TrackPath_Copy(&current);
    }
    EXPECT_EQ(TrackPathStack_Depth(), 0);
    TrackPathScope outer(&sequence);
    TrackPathScope inner(&track);
    const TrackPath again = TrackPathStack_Current();
    EXPECT_TRUE(TrackPath_Equals(first, &again));
    // Swapping the top by hand keeps the depth at two, so the pops of inner and outer still
    // balance. The paths now differ only in their last element.
    TrackPathStack_Pop();
    TrackPathStack_Push(&other);
    const TrackPath different = TrackPathStack_Current();
    EXPECT_FALSE(TrackPath_Equals(first, &different));
    TrackPath_Free(first);
}

} // namespace
