// What sequence drawing decides without drawing: the render states of the
// clip stack through each pass (nested clips included), the key a track
// shows at a head position, and the two sequence services of the layer
// drawing.
#include "Files/Room/LayerDrawSequence.h"

#include "tests/Files/TimeLine/SequenceEvaluateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/Graphics/RenderState.h"

namespace
{

using seqtest::EvaluateTest;

// NaN fails each ordered comparison, so the tables below expect -1 for it, the same answer as for
// a head outside all the spans.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The nine states by their place in g_ClipStates.
struct ClipStates
{
    uint32_t values[kClipStateCount];
};

ClipStates Current()
{
    ClipStates states;
    for (int32_t i = 0; i < kClipStateCount; ++i)
        states.values[i] = RenderState_Get(g_ClipStates[i]);
    return states;
}

// Pairs each state id with its value as text, so a failed comparison of two snapshots shows which
// state differs and not merely that one does.
std::string Describe(const ClipStates& states)
{
    std::string text;
    for (int32_t i = 0; i < kClipStateCount; ++i)
        text += std::to_string(g_ClipStates[i]) + "=" + std::to_string(states.values[i]) + " ";
    return text;
}

class ClipStackTest : public ::testing::Test
{
  protected:
    void SetUp() override { ClipStack_Reset(); }

    // The render states are global and Outer() writes values that are not the defaults, so each of
    // them is put back here for the tests that follow. The reset also drops a clip that a failed
    // test left open.
    void TearDown() override
    {
        ClipStack_Reset();
        for (int32_t id : g_ClipStates)
            RenderState_Set(id, g_RenderStateDefaults[id]);
    }

    // Values other than the defaults, so that nothing matches by chance.
    static ClipStates Outer(bool alphaTest)
    {
        // The values stand in the order of g_ClipStates, so a change of that order has to be
        // followed here. The checks below rely on the 15 being the colour write mask, the 1 after
        // it the depth write, and the 9 the alpha reference.
        const uint32_t values[kClipStateCount] = {
            7, 0, kCmpAlways, kStencilKeep, 15, 1, alphaTest ? 1u : 0u, 9, kCmpGreaterEqual};
        ClipStates states;
        for (int32_t i = 0; i < kClipStateCount; ++i)
        {
            states.values[i] = values[i];
            RenderState_Set(g_ClipStates[i], values[i]);
        }
        return states;
    }

    static uint32_t Get(int id) { return RenderState_Get(id); }
};

TEST_F(ClipStackTest, OneClipLeavesTheNineStatesAsTheyWere)
{
    for (const bool alphaTest : {false, true})
    {
        const ClipStates before = Outer(alphaTest);
        ClipStack_Begin();
        // Reference 1 with "greater" passes where the stencil holds 0, and "replace" then stores
        // the 1. Colour and depth writes are off, so the mask leaves its mark in the stencil
        // alone.
        EXPECT_EQ(Get(kRSStencilEnable), 1u);
        EXPECT_EQ(Get(kRSStencilRef), 1u);
        EXPECT_EQ(Get(kRSStencilFunc), kCmpGreater);
        EXPECT_EQ(Get(kRSStencilPass), kStencilReplace);
        EXPECT_EQ(Get(kRSColourWriteEnable), 0u);
        EXPECT_EQ(Get(kRSZWriteEnable), 0u);
        ClipStack_MaskPass();
        EXPECT_EQ(Get(kRSAlphaTestEnable), 1u);
        // The mask pass needs the alpha test. If it was already on, its reference 9 is kept; if it
        // was off, it is switched on with reference 0, and the content pass has to bring the 9
        // back.
        EXPECT_EQ(Get(kRSAlphaRef), alphaTest ? 9u : 0u);
        ClipStack_ContentPass();
        // Content raises the stencil where it is drawn. "Less or equal" still passes on a raised
        // value, so overlapping content can cover the same pixel again, which a test for equality
        // would refuse.
        EXPECT_EQ(Get(kRSStencilFunc), kCmpLessEqual);
        EXPECT_EQ(Get(kRSStencilPass), kStencilIncr);
        EXPECT_EQ(Get(kRSColourWriteEnable), 15u);
        EXPECT_EQ(Get(kRSZWriteEnable), 1u);
        EXPECT_EQ(Get(kRSAlphaTestEnable), alphaTest ? 1u : 0u);
        EXPECT_EQ(Get(kRSAlphaRef), 9u);
        ClipStack_UndoPass();
        EXPECT_EQ(Get(kRSStencilFunc), kCmpEqual);
        EXPECT_EQ(Get(kRSStencilPass), kStencilZero);
        EXPECT_EQ(Get(kRSColourWriteEnable), 0u);
        ClipStack_End();
        EXPECT_EQ(Describe(Current()), Describe(before)) << "alpha test " << alphaTest;
        EXPECT_EQ(ClipStack_Depth(), 0);
    }
}

// A clip inside another's content pass: its content pass compares equal
// with reference 2; once it ends, the outer content pass goes on with its
// own states (colour writes back on), and the last end restores all nine.
TEST_F(ClipStackTest, EndingANestedClipPutsBackTheOuterContentPass)
{
    const ClipStates before = Outer(false);
    ClipStack_Begin();
    ClipStack_MaskPass();
    ClipStack_ContentPass();
    // Taken in the middle of the outer clip, because ending the nested clip must return to these
    // states and not to the ones in `before`.
    const ClipStates outerContent = Current();

    ClipStack_Begin();
    EXPECT_EQ(ClipStack_Depth(), 2);
    EXPECT_EQ(Get(kRSStencilRef), 2u);
    ClipStack_MaskPass();
    ClipStack_ContentPass();
    EXPECT_EQ(Get(kRSStencilRef), 2u);
    EXPECT_EQ(Get(kRSStencilFunc), kCmpEqual);
    // Colour writes are still off in the nested content pass, so the 15 seen after the nested end
    // is put back by that end and is not left over.
    EXPECT_EQ(Get(kRSColourWriteEnable), 0u);
    ClipStack_UndoPass();
    ClipStack_End();
    EXPECT_EQ(ClipStack_Depth(), 1);
    EXPECT_EQ(Describe(Current()), Describe(outerContent));
    EXPECT_EQ(Get(kRSColourWriteEnable), 15u);

    ClipStack_UndoPass();
    ClipStack_End();
    EXPECT_EQ(Describe(Current()), Describe(before));
}

// With no clip open there are no saved states to return to: each call must leave the nine states
// alone, and the end must keep the depth at 0 instead of taking it to -1.
TEST_F(ClipStackTest, PassesAndEndsWithoutAnOpenClipChangeNothing)
{
    const ClipStates before = Outer(false);
    ClipStack_MaskPass();
    ClipStack_ContentPass();
    ClipStack_UndoPass();
    ClipStack_End();
    EXPECT_EQ(Describe(Current()), Describe(before));
    EXPECT_EQ(ClipStack_Depth(), 0);
}

// ---- Keys and services -------------------------------------------------------------------

class SequenceDrawKeysTest : public EvaluateTest
{
  protected:
    // With `stretch` the key lasts until the next key starts, whatever its length says. A key at
    // 10 with length 2 therefore still shows at 19.9 when the next one starts at 20.
    static void AddFramesKey(CSequenceBaseTrack* track, float frame, float length, int32_t image, bool stretch = false)
    {
        auto* data = static_cast<CSpriteFramesTrackKey*>(TrackKey_New(kTrackTypeSpriteFrames));
        data->imageIndex = image;
        AddKey(track, frame, length, data, stretch);
    }
};

TEST_F(SequenceDrawKeysTest, TheActiveKeyHoldsItsSpanAndTheLastKeyItsEnd)
{
    CSequence* sequence = NewSequence(25.0f);
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeSpriteFrames);
    AddFramesKey(track, 0.0f, 5.0f, 0);
    AddFramesKey(track, 10.0f, 2.0f, 1, true); // reaches to 20
    AddFramesKey(track, 20.0f, 5.0f, 2);
    const IKeyframeStore* store = track->GetKeyframeStore();
    // A span includes its start and excludes its end: 4.9 gives key 0, and 5.0 falls into the gap
    // before 10. The exception is the end of the sequence: key 2 ends at 25, so head 25 still
    // shows it when the length is 25, but not when the length is 30.
    const struct
    {
        float head;
        float length;
        int32_t key;
    } cases[] = {
        {0.0f, 25.0f, 0},   {4.9f, 25.0f, 0},   {5.0f, 25.0f, -1}, {9.99f, 25.0f, -1}, {10.0f, 25.0f, 1},
        {15.0f, 25.0f, 1},  {19.9f, 25.0f, 1},  {20.0f, 25.0f, 2}, {24.9f, 25.0f, 2},  {25.0f, 25.0f, 2},
        {25.0f, 30.0f, -1}, {-1.0f, 25.0f, -1}, {kNaN, 25.0f, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SequenceDraw_ActiveKey(store, c.head, c.length), c.key) << "head " << c.head << " of " << c.length;
    EXPECT_EQ(SequenceDraw_ActiveKey(nullptr, 1.0f, 25.0f), -1);

    CSequenceBaseTrack* open = AddTrack(sequence, kTrackTypeSpriteFrames);
    AddFramesKey(open, 0.0f, 1.0f, 0, true); // the last stretched key has no end
    EXPECT_EQ(SequenceDraw_ActiveKey(open->GetKeyframeStore(), 1.0e6f, 25.0f), 0);
}

TEST_F(SequenceDrawKeysTest, TheSpriteFramesKeyGivesItsImageOnlyForASpriteFramesFirstTrack)
{
    CSequence* sequence = NewSequence(2.0f);
    CSequenceBaseTrack* frames = AddTrack(sequence, kTrackTypeSpriteFrames);
    AddFramesKey(frames, 0.0f, 1.0f, 3);
    AddFramesKey(frames, 1.0f, 1.0f, 5);
    // Head 2.0 is both the end of the last key and the length of the sequence, so image 5 stays.
    // At 3.0 no key is found, yet the flag is still true, because it reports the type of the track
    // and not whether a key was hit.
    const struct
    {
        float head;
        int32_t image;
    } cases[] = {{0.5f, 3}, {1.5f, 5}, {2.0f, 5}, {3.0f, -1}, {kNaN, -1}};
    for (const auto& c : cases)
    {
        bool isSpriteFrames = false;
        EXPECT_EQ(Sequence_SpriteFramesKeyAt(sequence, c.head, &isSpriteFrames), c.image) << "head " << c.head;
        EXPECT_TRUE(isSpriteFrames);
    }

    CSequence* other = NewSequence(2.0f);
    AddTrack(other, kTrackTypeGraphic);
    // Starts as true, the opposite of the expected result, so the call has to write the flag
    // itself, for a null sequence too.
    bool isSpriteFrames = true;
    EXPECT_EQ(Sequence_SpriteFramesKeyAt(other, 0.5f, &isSpriteFrames), -1);
    EXPECT_FALSE(isSpriteFrames);
    isSpriteFrames = true;
    EXPECT_EQ(Sequence_SpriteFramesKeyAt(nullptr, 0.5f, &isSpriteFrames), -1);
    EXPECT_FALSE(isSpriteFrames);
}

TEST_F(SequenceDrawKeysTest, TheWrapServiceAppliesTheLoopMode)
{
    CSequence* sequence = NewSequence(10.0f);
    // With length 10, looping takes 12 to 12 - 10 = 2. Ping-pong reflects the 0.5 past the end to
    // 9.5 and turns the direction round. Playing once stops at 10 and keeps the direction.
    const struct
    {
        int32_t mode;
        float head, direction;
        float wrapped, turned;
    } cases[] = {
        {kLoopModeLoop, 12.0f, 1.0f, 2.0f, 1.0f},
        {kLoopModePingPong, 10.5f, 1.0f, 9.5f, -1.0f},
        {kLoopModePlayOnce, 12.0f, 1.0f, 10.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        sequence->loopmode = c.mode;
        float head = c.head;
        float direction = c.direction;
        Sequence_WrapHead(sequence, &head, &direction);
        EXPECT_FLOAT_EQ(head, c.wrapped) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(direction, c.turned) << "mode " << c.mode;
    }
    float head = 12.0f;
    float direction = 1.0f;
    Sequence_WrapHead(nullptr, &head, &direction);
    EXPECT_FLOAT_EQ(head, 12.0f);
}

} // namespace
