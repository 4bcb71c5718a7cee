// Evaluation of a sequence's tracks into nodes: parameter values and their
// samples, interpolation, default tracks, disabled tracks, the node matrix,
// colours, the combination with the parent node and the image index that an
// animated image speed gives.
#include "SequenceEvaluateTestSupport.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{

using seqtest::EvaluateTest;

using Samples = std::vector<std::pair<float, float>>;

Samples SamplesOf(const CSequenceParameterTrack* track, int32_t channel)
{
    Samples list;
    // The channel test comes first so that sampleCounts is not read for a channel the track does
    // not have; such a channel gives an empty list.
    for (int32_t i = 0; channel < track->channelCount && i < track->sampleCounts[channel]; ++i)
        list.emplace_back(track->samples[channel][i].x, track->samples[channel][i].y);
    return list;
}

// (x, y) times the node's matrix, as a row vector.
std::pair<float, float> Transform(const float* m, float x, float y)
{
    // Elements 12 and 13 hold the movement and are added unscaled. The point has no z, so elements
    // 8 and 9 play no part.
    return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
}

void ExpectIdentity(const float* m)
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix stored as one run, which is what
    // i % 5 == 0 picks.
    for (int32_t i = 0; i < kEvalNodeMatrixSize; ++i)
        EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
}

// Both keys start at frame 10 with length 5, and the head at 12 lies inside them. The samples are
// read after the evaluation, and the two track classes end theirs at different frames.
TEST_F(EvaluateTest, HeldKeysGiveTheirValueAndSampleAtTheirEndsRealsAndColoursApart)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
    CSequenceRealTrack* rotation = AddReal(group, kParamRotation, {{10.0f, 5.0f, {3.0f}}});
    CSequenceColorTrack* colour = AddColour(group, kParamColourMultiply, 10.0f, 5.0f, 0xFF336699u);

    Evaluate(sequence, 12.0f);

    EXPECT_EQ(SamplesOf(rotation, 0), (Samples{{10.0f, 3.0f}, {15.0f, 3.0f}}));
    const Samples red = SamplesOf(colour, kColourChannelRed);
    ASSERT_EQ(red.size(), 2u);
    EXPECT_FLOAT_EQ(red[0].first, 10.0f);
    // A colour key's last sample lies on its last frame, 10 + 5 - 1 = 14, while the real key above
    // ends at 10 + 5 = 15.
    EXPECT_FLOAT_EQ(red[1].first, 14.0f);
    TrackEvalNode* node = Top();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->track, group);
    EXPECT_FLOAT_EQ(node->rotation, 3.0f);
    // In 0xFF336699 the lowest byte, 0x99, is red, then come 0x66 for green, 0x33 for blue and
    // 0xFF for alpha, each divided by 255.
    EXPECT_FLOAT_EQ(node->colormultiply[0], float(0x99) / 255.0f);
    EXPECT_FLOAT_EQ(node->colormultiply[1], float(0x66) / 255.0f);
    EXPECT_FLOAT_EQ(node->colormultiply[2], float(0x33) / 255.0f);
    EXPECT_FLOAT_EQ(node->colormultiply[3], 1.0f);
    // The whole mask is compared, so a parameter that has no track must not mark itself as set.
    EXPECT_EQ(node->setBits, (1u << kParamRotation) | (1u << kParamColourMultiply));
    EXPECT_FLOAT_EQ(node->lastEvalHead, 12.0f);
}

TEST_F(EvaluateTest, PositionFollowsTheInterpolationBetweenKeysAndHoldsOutside)
{
    struct Case
    {
        int32_t interpolation;
        float head;
        float posx;
    };
    // Linear runs from the start of one key to the start of the next: 2.5 of 10 frames on the way
    // from 0 to 100 gives 25. Step keeps the earlier key's value right up to frame 10, so 9.99
    // still gives 0. Head 30 is past the end of the last key, at 11, and keeps its 100.
    const Case cases[] = {
        {kInterpolationLinear, 2.5f, 25.0f},   {kInterpolationStep, 2.5f, 0.0f},  {kInterpolationLinear, 10.0f, 100.0f},
        {kInterpolationLinear, 30.0f, 100.0f}, {kInterpolationStep, 9.99f, 0.0f}, {kInterpolationLinear, 7.5f, 75.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "interpolation " << c.interpolation << " head " << c.head);
        CSequence* sequence = NewSequence();
        CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
        // The second channel is 5 in both keys, so posy has to stay 5 at whatever head and
        // interpolation.
        AddReal(group, kParamPosition, {{0.0f, 1.0f, {0.0f, 5.0f}}, {10.0f, 1.0f, {100.0f, 5.0f}}}, c.interpolation);
        // Evaluate only makes an instance when there is none. Without this reset the instance and
        // node tree of the previous case would be used with the new sequence.
        m_instance = nullptr;
        Evaluate(sequence, c.head);
        EXPECT_FLOAT_EQ(Top()->posx, c.posx);
        EXPECT_FLOAT_EQ(Top()->posy, 5.0f);
        EXPECT_FLOAT_EQ(Top()->matrix[12], c.posx);
        EXPECT_FLOAT_EQ(Top()->matrix[13], 5.0f);
    }
}

TEST_F(EvaluateTest, ADefaultTrackOnlyGivesWhatNoOrdinaryTrackOfItsParameterGave)
{
    struct Case
    {
        bool ordinary;
        bool defaultTrack;
        float posx;
        bool fromDefault;
    };
    // Sub-tracks are evaluated in list order; the default one is added
    // first, so it comes after the ordinary one.
    const Case cases[] = {
        {true, true, 5.0f, false},
        {false, true, 9.0f, true},
        {true, false, 5.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ordinary " << c.ordinary << " default " << c.defaultTrack);
        CSequence* sequence = NewSequence();
        CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
        // The default track holds 9 and the ordinary one 5, so posx alone tells which of them
        // supplied the value.
        if (c.defaultTrack)
            AddReal(group, kParamPosition, {{0.0f, 20.0f, {9.0f, 9.0f}}}, kInterpolationLinear, true);
        if (c.ordinary)
            AddReal(group, kParamPosition, {{0.0f, 20.0f, {5.0f, 5.0f}}});
        m_instance = nullptr;
        Evaluate(sequence, 4.0f);
        EXPECT_FLOAT_EQ(Top()->posx, c.posx);
        // The bit in defaultMask tells a default value from an ordinary one; the bit in setBits is
        // there in both cases.
        EXPECT_EQ((Top()->defaultMask & (1u << kParamPosition)) != 0, c.fromDefault);
        EXPECT_NE(Top()->setBits & (1u << kParamPosition), 0u);
    }
}

TEST_F(EvaluateTest, DisabledTracksAndDisabledParameterTracksAreSkipped)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* hidden = AddTrack(sequence, kTrackTypeGroup);
    AddReal(hidden, kParamRotation, {{0.0f, 20.0f, {45.0f}}});
    CSequenceBaseTrack* shown = AddTrack(sequence, kTrackTypeGroup);
    CSequenceRealTrack* off = AddReal(shown, kParamRotation, {{0.0f, 20.0f, {30.0f}}});
    ASSERT_TRUE(hidden->SetEnabled(false));
    ASSERT_TRUE(off->SetEnabled(false));
    // An invisible track is still evaluated.
    ASSERT_TRUE(shown->SetVisible(false));

    Evaluate(sequence, 4.0f);

    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->track, shown);
    // AddTrack puts new tracks at the front, so hidden comes after shown in the list. A null next
    // therefore means that a disabled track gets no node at all, not an empty one.
    EXPECT_EQ(Top()->next, nullptr);
    // The disabled parameter track leaves its node in place, but with the rotation at 0 instead of
    // 30 and no bit set.
    EXPECT_FLOAT_EQ(Top()->rotation, 0.0f);
    EXPECT_EQ(Top()->setBits, 0u);
}

TEST_F(EvaluateTest, AFreshMatrixIsZerosAndEvaluationAtPositionZeroMakesItTheIdentity)
{
    TrackEvalNode fresh;
    for (float value : fresh.matrix)
        EXPECT_EQ(value, 0.0f);

    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
    // A position of 0, 0 moves nothing, so the identity root matrix has to come through unchanged.
    // A matrix left at its initial zeros would fail.
    AddReal(group, kParamPosition, {{0.0f, 20.0f, {0.0f, 0.0f}}});
    Evaluate(sequence, 1.0f);
    ExpectIdentity(Top()->matrix);
}

TEST_F(EvaluateTest, TheMatrixScalesThenRotatesThenMovesAPoint)
{
    float m[kEvalNodeMatrixSize];
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    std::copy(std::begin(identity.m), std::end(identity.m), m);
    TrackEvalNode::BuildMatrix(m, 10.0f, 20.0f, 2.0f, 1.0f, 90.0f, 0.0f, 0.0f);
    // The point (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, -2) and moved to (10, 18).
    // A positive angle thus turns towards negative y. Moving before turning would give another
    // point.
    const auto [x, y] = Transform(m, 1.0f, 0.0f);
    EXPECT_NEAR(x, 10.0f, 1e-4f);
    EXPECT_NEAR(y, 18.0f, 1e-4f);

    // The same through evaluation, with an origin moved first.
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
    AddReal(group, kParamPosition, {{0.0f, 20.0f, {10.0f, 20.0f}}});
    AddReal(group, kParamScale, {{0.0f, 20.0f, {2.0f, 1.0f}}});
    AddReal(group, kParamRotation, {{0.0f, 20.0f, {90.0f}}});
    AddReal(group, kParamOrigin, {{0.0f, 20.0f, {1.0f, 0.0f}}});
    Evaluate(sequence, 1.0f);
    // The origin (1, 0) is taken off first, so (2, 0) becomes (1, 0) and then follows the same
    // path as above to (10, 18).
    const auto [ox, oy] = Transform(Top()->matrix, 2.0f, 0.0f);
    EXPECT_NEAR(ox, 10.0f, 1e-4f);
    EXPECT_NEAR(oy, 18.0f, 1e-4f);
}

TEST_F(EvaluateTest, ColourAddUnpacksRedFromTheLowByteAndAlphaFromTheTop)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
    // The low byte 0xFF gives red 1, the two middle bytes give 0, and the top byte 0x80 gives
    // alpha 128 / 255, about 0.50196.
    AddColour(group, kParamColourAdd, 0.0f, 20.0f, 0x800000FFu);
    Evaluate(sequence, 2.0f);
    // Stored red, green, blue, alpha.
    EXPECT_FLOAT_EQ(Top()->coloradd[0], 1.0f);
    EXPECT_FLOAT_EQ(Top()->coloradd[1], 0.0f);
    EXPECT_FLOAT_EQ(Top()->coloradd[2], 0.0f);
    EXPECT_NEAR(Top()->coloradd[3], 0.50196f, 1e-5f);
    EXPECT_EQ(Top()->setBits, 1u << kParamColourAdd);
}

// The plain child has no parameter tracks and shows pure inheritance; the own child sets gain and
// image index itself and shows how each is combined with the parent's value.
TEST_F(EvaluateTest, AChildTakesWhatOnlyItsParentSetAndCombinesWhatItSetItself)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* parent = AddTrack(sequence, kTrackTypeGroup);
    AddReal(parent, kParamGain, {{0.0f, 20.0f, {0.5f}}});
    AddReal(parent, kParamImageIndex, {{0.0f, 20.0f, {2.0f}}});
    AddReal(parent, kParamOrigin, {{0.0f, 20.0f, {3.0f, 4.0f}}});
    CSequenceBaseTrack* plain = AddSubTrack(parent, kTrackTypeGroup);
    CSequenceBaseTrack* own = AddSubTrack(parent, kTrackTypeGroup);
    AddReal(own, kParamGain, {{0.0f, 20.0f, {0.5f}}});
    AddReal(own, kParamImageIndex, {{0.0f, 20.0f, {1.0f}}});

    Evaluate(sequence, 1.0f);

    TrackEvalNode* top = Top();
    TrackEvalNode* first = top->firstChild;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    // AddSubTrack puts the last one added first.
    EXPECT_EQ(first->track, own);
    EXPECT_EQ(first->parent, top);
    // Gains multiply, 0.5 * 0.5 = 0.25, whereas image indices add, 2 + 1 = 3.
    EXPECT_FLOAT_EQ(first->gain, 0.25f);
    EXPECT_FLOAT_EQ(first->imageindex, 3.0f);
    TrackEvalNode* second = first->next;
    EXPECT_EQ(second->track, plain);
    EXPECT_FLOAT_EQ(second->gain, 0.5f);
    EXPECT_FLOAT_EQ(second->imageindex, 2.0f);
    // Inherited parameters count as set on the child too, so its mask equals the parent's although
    // it has no tracks of its own.
    EXPECT_EQ(second->setBits, top->setBits);
    // The child sits at the parent's origin unless its track says otherwise.
    EXPECT_FLOAT_EQ(second->matrix[12], 3.0f);
    EXPECT_FLOAT_EQ(second->matrix[13], 4.0f);

    parent->traits |= kTrackTraitIgnoreParentOrigin;
    // The head differs from the default last head of 0, so the nodes are worked out again. The
    // checks below read through the old pointer and so rely on the tree being updated in place.
    Evaluate(sequence, 2.0f);
    EXPECT_FLOAT_EQ(second->matrix[12], 0.0f);
    EXPECT_FLOAT_EQ(second->matrix[13], 0.0f);
}

TEST_F(EvaluateTest, AnUnmovedHeadKeepsTheNodeUnlessForced)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
    AddReal(group, kParamPosition, {{0.0f, 20.0f, {7.0f, 0.0f}}});
    Evaluate(sequence, 3.0f);
    TrackEvalNode* node = Top();
    // The value 50 comes from no key, so it survives only if the evaluation leaves the node alone;
    // a recalculation brings back 7.
    node->posx = 50.0f;
    node->matrix[12] = 50.0f;

    // Head and last head are both 3, which is what counts as unmoved.
    Evaluate(sequence, 3.0f, 3.0f);
    EXPECT_EQ(Top(), node);
    EXPECT_FLOAT_EQ(node->posx, 50.0f);
    EXPECT_FLOAT_EQ(node->matrix[12], 50.0f);

    // With force set, the same unmoved head gives the key's value again, in the field and in the
    // matrix.
    Evaluate(sequence, 3.0f, 3.0f, true);
    EXPECT_FLOAT_EQ(node->posx, 7.0f);
    EXPECT_FLOAT_EQ(node->matrix[12], 7.0f);
}

TEST_F(EvaluateTest, AnAnimatedImageSpeedGivesTheImagesPassedSinceTheKeyBegan)
{
    struct Case
    {
        int32_t interpolation;
        float head;
        float expected;
    };
    // Speed 2 over frames 0 to 4, then 4 from frame 4 on;
    // the graphic key begins at 2.
    const Case cases[] = {
        {kInterpolationStep, 3.0f, 2.0f},          {kInterpolationStep, 6.0f, 4.0f + 8.0f},
        {kInterpolationLinear, 6.0f, 4.0f + 8.0f}, {kInterpolationLinear, 2.0f, 0.0f},
        {kInterpolationStep, 1.0f, -1.0f},
    };
    // At head 3 one frame at speed 2 has passed since the key began at 2, giving 2. At head 6 it
    // is two frames at 2 and two at 4, so 4 + 8 = 12, and linear gives the same, so the speed is
    // not ramped between these keys. Head 1 lies before the key and gives -1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "interpolation " << c.interpolation << " head " << c.head);
        CSequence* sequence = NewSequence();
        CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
        AddKey(graphic, 2.0f, 20.0f, TrackKey_New(kTrackTypeGraphic));
        AddReal(graphic, kParamImageSpeed, {{0.0f, 4.0f, {2.0f}}, {4.0f, 10.0f, {4.0f}}}, c.interpolation);
        m_instance = nullptr;
        Evaluate(sequence, c.head);
        // The flag is expected in every case, even for the head before the graphic key, where the
        // index is -1.
        EXPECT_NE(Top()->flags & kEvalNodeImageSpeedAnimated, 0);
        EXPECT_FLOAT_EQ(Top()->imageIndexFromSpeed, c.expected);
    }
}

} // namespace
