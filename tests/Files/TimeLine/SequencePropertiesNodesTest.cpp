// The script view of evaluation nodes: transform writes rebuild the matrix,
// matrix and colour writes in their storage orders and with their own
// messages, the asset rows by the type of the node's track, the text rows
// that only text tracks take, the node tree and the read-only rows.
#include "SequencePropertiesTestSupport.h"

#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cmath>

namespace
{

using seqtest::PropertyTest;

// Mask for bit n of the 32-bit setBits word. n has to stay within 0 to 31, because a wider shift
// of a 32-bit value is undefined; the tests here use 8 to 23.
constexpr uint32_t Bit(int32_t n)
{
    return 1u << n;
}

// The tests write through the script property and then look at the C++ field, or the other way
// round. A mistake shared by the reading and the writing accessor therefore still shows up, which
// a pure write-then-read check would miss.
class EvalNodePropertyTest : public PropertyTest
{
  protected:
    // A node of a new track of `type` (none for 0).
    static TrackEvalNode* NodeOf(int32_t type)
    {
        auto* node = new TrackEvalNode();
        // Type 0 leaves the track pointer null. The rows that depend on the track type have to
        // handle such a node as well, so several tables below include it.
        node->track = type != 0 ? SequenceTrack_New(type) : nullptr;
        return node;
    }

    // Reads one element of a list property. The value is kept in a local because the conversion
    // takes its address.
    static double RealAt(ZkObjectBase* object, const char* name, int32_t index)
    {
        const RValue value = Read(object, name, index);
        return RValue_ToReal(&value);
    }

    // Copies the stored floats in storage order, without going through the script accessor. Float
    // to double is exact, so the result can be compared with EXPECT_EQ.
    static std::vector<double> Matrix(const TrackEvalNode* node)
    {
        return std::vector<double>(node->matrix, node->matrix + kEvalNodeMatrixSize);
    }

    // The point (x, y) as a row vector times the node's matrix.
    static std::pair<double, double> Apply(const TrackEvalNode* node, double x, double y)
    {
        // The translation sits in elements 12 and 13 because the point is multiplied from the
        // left. With m[0] = m[5] = 1, m[12] = 10 and the other elements used here 0, the point (1,
        // 0) gives (11, 0).
        const float* m = node->matrix;
        return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
    }
};

TEST_F(EvalNodePropertyTest, AFreshMatrixIsZeroAndTransformWritesRebuildItFromTheValues)
{
    TrackEvalNode* node = NodeOf(kTrackTypeGraphic);
    // A new node holds sixteen zeros, not an identity matrix. Nothing builds the matrix until one
    // of the transform values is written.
    EXPECT_EQ(RealsOf(Read(node, "matrix")), std::vector<double>(16, 0.0));

    // The written value equals the default, yet the write still triggers the rebuild. The identity
    // that results also shows that both scales start at 1 and that rotation, position and origin
    // start at 0.
    Write(node, "posx", RValue_MakeReal(0));
    EXPECT_EQ(RealsOf(Read(node, "matrix")), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // Every write rebuilds from all the stored values, so the last one leaves the full transform.
    // The point (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, -2), then moved by (10,
    // 20) to (10, 18).
    Write(node, "posx", RValue_MakeReal(10));
    Write(node, "posy", RValue_MakeReal(20));
    Write(node, "scalex", RValue_MakeReal(2));
    Write(node, "rotation", RValue_MakeReal(90));
    const auto [x, y] = Apply(node, 1, 0);
    // A tolerance is needed because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_NEAR(x, 10.0, 1e-4);
    EXPECT_NEAR(y, 18.0, 1e-4);
    // Position, scale and rotation leave no mark in setBits or flags, unlike a direct write of the
    // matrix, which sets three bits.
    EXPECT_EQ(node->setBits, 0u);
    EXPECT_EQ(node->flags, 0);

    // The origin moves the point first: (6, 0) - (4, 0) scaled and turned.
    Write(node, "xorigin", RValue_MakeReal(4));
    // Subtracting the origin gives (2, 0), scaling gives (4, 0), turning gives (0, -4) and moving
    // gives (10, 16). An origin applied after the scale would give (12, 0) before the turn and a
    // different result.
    const auto [ox, oy] = Apply(node, 6, 0);
    EXPECT_NEAR(ox, 10.0, 1e-4);
    EXPECT_NEAR(oy, 16.0, 1e-4);
    EXPECT_EQ(ReadReal(node, "xorigin"), 4.0);
    EXPECT_EQ(ReadReal(node, "rotation"), 90.0);
}

TEST_F(EvalNodePropertyTest, ValueWritesStoreFloatsAndSetTheirFlags)
{
    struct Case
    {
        const char* property;
        // A pointer to member lets one loop check the raw field of each row next to its script
        // value.
        float TrackEvalNode::*field;
        // The complete expected value of flags on a fresh node, so an extra bit fails the case
        // just as a missing one does.
        uint8_t flags;
        bool rebuildsMatrix;
    };
    // The two origins and the two image rows raise a flag of their own, while the other values are
    // stored without any mark. The seven transform rows come first and are the ones that rebuild
    // the matrix.
    const Case cases[] = {
        {"posx", &TrackEvalNode::posx, 0, true},
        {"posy", &TrackEvalNode::posy, 0, true},
        {"rotation", &TrackEvalNode::rotation, 0, true},
        {"scalex", &TrackEvalNode::scalex, 0, true},
        {"scaley", &TrackEvalNode::scaley, 0, true},
        {"xorigin", &TrackEvalNode::xorigin, kEvalNodeXOriginSet, true},
        {"yorigin", &TrackEvalNode::yorigin, kEvalNodeYOriginSet, true},
        {"gain", &TrackEvalNode::gain, 0, false},
        {"pitch", &TrackEvalNode::pitch, 0, false},
        {"falloff", &TrackEvalNode::falloff, 0, false},
        {"imageindex", &TrackEvalNode::imageindex, kEvalNodeImageIndexAnimated, false},
        {"imagespeed", &TrackEvalNode::imagespeed, kEvalNodeImageSpeedAnimated, false},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new node, so a flag or a built matrix from an earlier row cannot carry
        // over. The audio track shows that the transform and image rows are writable whatever the
        // track is for.
        TrackEvalNode* node = NodeOf(kTrackTypeAudio);
        // No range check: a negative value is stored as written.
        Write(node, c.property, RValue_MakeReal(-2.5));
        // -2.5 has an exact float representation, so both the field and the script value can be
        // compared without tolerance.
        EXPECT_EQ(node->*c.field, -2.5f) << c.property;
        EXPECT_EQ(ReadReal(node, c.property), -2.5) << c.property;
        EXPECT_EQ(node->flags, c.flags) << c.property;
        // Element 15 is 0 on a fresh node and 1 after a rebuild, whatever the transform values
        // are, so this one element tells whether the rebuild ran.
        EXPECT_EQ(node->matrix[15] == 1.0f, c.rebuildsMatrix) << c.property;
        EXPECT_EQ(node->setBits, 0u) << c.property;
    }
}

TEST_F(EvalNodePropertyTest, MatrixWritesTakeSixteenValuesOrOneByIndex)
{
    TrackEvalNode* node = NodeOf(kTrackTypeGraphic);
    // Set directly on the field, so no rebuild takes place and the matrix is still all zeros
    // before the script write.
    node->posx = 3.0f;
    std::vector<double> values;
    // The values 0.5 to 15.5 are all different and exact as floats. A transposed or shifted copy
    // would therefore fail the comparison.
    for (int32_t i = 0; i < 16; i++)
        values.push_back(i + 0.5);
    Write(node, "matrix", Reals(values));
    EXPECT_EQ(Matrix(node), values);
    // A matrix write sets these three bits together, whether it replaces all elements or, as
    // below, a single one.
    EXPECT_EQ(node->setBits, Bit(8) | Bit(14) | Bit(15));
    // The matrix is not decomposed back into the transform values: posx stays 3 although the
    // translation element 12 now holds 12.5.
    EXPECT_EQ(node->posx, 3.0f);
    EXPECT_EQ(ReadReal(node, "posx"), 3.0);

    // Cleared so that the single-element write has to set the three bits again by itself.
    node->setBits = 0;
    Write(node, "matrix", RValue_MakeReal(-7), 13);
    values[13] = -7;
    EXPECT_EQ(Matrix(node), values);
    EXPECT_EQ(node->setBits, Bit(8) | Bit(14) | Bit(15));
    EXPECT_EQ(RealAt(node, "matrix", 13), -7.0);

    // Refused writes change nothing.
    node->setBits = 0;
    // This array has the right length, and its last entry is the one that cannot be converted. A
    // writer that stored elements as it converted them would already have overwritten the first
    // fifteen.
    std::vector<RValue> withText(15, RValue_MakeReal(1));
    withText.push_back(Text("not a number"));
    struct Refused
    {
        RValue value;
        int32_t index;
        const char* error; // "" for any error
    };
    // Both wrong lengths and a plain number count as an invalid array when the whole value is
    // written. The last row shows that -1 is an ordinary index out of range and not the marker for
    // the whole value.
    const Refused refused[] = {
        {Reals(std::vector<double>(15, 1.0)), kArrayWholeValueIndex, "Invalid array passed to matrix property"},
        {Reals(std::vector<double>(17, 1.0)), kArrayWholeValueIndex, "Invalid array passed to matrix property"},
        {RValue_MakeReal(1), kArrayWholeValueIndex, "Invalid array passed to matrix property"},
        {ArrayOf(withText), kArrayWholeValueIndex, ""},
        {RValue_MakeReal(1), 16, "Trying to access index 16 from an array with 16 elements"},
        {RValue_MakeReal(1), -1, "Trying to access index -1 from an array with 16 elements"},
    };
    for (const Refused& r : refused)
    {
        const std::string error = ErrorOf([&] { Write(node, "matrix", r.value, r.index); });
        if (*r.error != '\0')
            EXPECT_EQ(error, r.error);
        else
            EXPECT_FALSE(error.empty());
        EXPECT_EQ(Matrix(node), values) << r.error;
        EXPECT_EQ(node->setBits, 0u) << r.error;
    }
    // The reading side reports the same range problem with a lower-case first letter, so the two
    // messages must not be merged into one string.
    EXPECT_EQ(ErrorOf([&] { Read(node, "matrix", 16); }), "trying to access index 16 from an array with 16 elements");
}

TEST_F(EvalNodePropertyTest, ColoursReadAlphaFirstAndTakeArraysIntegersOrOneChannel)
{
    TrackEvalNode* node = NodeOf(kTrackTypeGraphic);
    // Alpha in the top byte, red in the low byte.
    Write(node, "coloradd", RValue_MakeReal(double(0x800000FFu)));
    // Storage order is red, green, blue, alpha. In 0x800000FF the top byte 0x80 is 128, which
    // gives alpha 128/255, and the low byte 0xFF gives red 1.
    EXPECT_EQ(std::vector<float>(node->coloradd, node->coloradd + 4), (std::vector<float>{1, 0, 0, 128.0f / 255.0f}));
    EXPECT_EQ(node->setBits, Bit(9));
    const std::vector<double> read = RealsOf(Read(node, "coloradd"));
    ASSERT_EQ(read.size(), 4u);
    EXPECT_NEAR(read[0], 0.50196, 1e-5);
    EXPECT_EQ((std::vector<double>(read.begin() + 1, read.end())), (std::vector<double>{1, 0, 0}));

    // One channel by storage index: red is 0, shown at position 1.
    Write(node, "colormultiply", RValue_MakeReal(0.5), 0);
    // The channels of colormultiply start at 1. Writing storage index 0 changes red, which the
    // alpha-first list shows in its second place.
    EXPECT_EQ(RealsOf(Read(node, "colormultiply")), (std::vector<double>{1, 0.5, 1, 1}));
    // An indexed read counts in storage order too, so index 0 is red here although position 0 of
    // the whole list is alpha. Both spellings reach the same field.
    EXPECT_EQ(RealAt(node, "colourmultiply", 0), 0.5);
    // Bit 9 is left from the earlier coloradd write. Setting one channel of colormultiply adds
    // nothing; bit 10 comes with the whole-value write below.
    EXPECT_EQ(node->setBits, Bit(9));

    // An array is alpha, red, green, blue; a colour without alpha bits gives
    // alpha 0.
    Write(node, "colourmultiply", Reals({0.25, 1, 0, 0.75}));
    // The leading 0.25 of the script array is alpha and moves to the last storage slot, while 1, 0
    // and 0.75 move up by one.
    EXPECT_EQ(std::vector<float>(node->colormultiply, node->colormultiply + 4),
              (std::vector<float>{1, 0, 0.75f, 0.25f}));
    EXPECT_EQ(node->setBits, Bit(9) | Bit(10));
    Write(node, "colouradd", RValue_MakeReal(0x00FF00));
    EXPECT_EQ(RealsOf(Read(node, "coloradd")), (std::vector<double>{0, 0, 1, 0}));

    struct Refused
    {
        const char* property;
        RValue value;
        int32_t index;
        const char* error;
    };
    // The message uses the same property name for both spellings. A refused write must leave both
    // colours as they were, so the loop reads back the two of them after each case.
    const Refused refused[] = {
        {"colormultiply", Reals({1, 1, 1}), kArrayWholeValueIndex, "Invalid array passed to colorMultiply property"},
        {"colourmultiply", Reals({1, 1, 1, 1, 1}), kArrayWholeValueIndex,
         "Invalid array passed to colorMultiply property"},
        {"coloradd", Reals({}), kArrayWholeValueIndex, "Invalid array passed to colorAdd property"},
        {"colouradd", RValue_MakeReal(1), 4, "Trying to access index 4 from an array with 4 elements"},
        {"colormultiply", RValue_MakeReal(1), -1, "Trying to access index -1 from an array with 4 elements"},
    };
    node->setBits = 0;
    for (const Refused& r : refused)
    {
        EXPECT_EQ(ErrorOf([&] { Write(node, r.property, r.value, r.index); }), r.error);
        EXPECT_EQ(RealsOf(Read(node, "coloradd")), (std::vector<double>{0, 0, 1, 0})) << r.property;
        EXPECT_EQ(RealsOf(Read(node, "colormultiply")), (std::vector<double>{0.25, 1, 0, 0.75})) << r.property;
    }
    EXPECT_EQ(node->setBits, 0u);
    EXPECT_EQ(ErrorOf([&] { Read(node, "coloradd", 4); }), "trying to access index 4 from an array with 4 elements");
}

TEST_F(EvalNodePropertyTest, AssetRowsReadTheNodesAssetsOnlyForTheirTrackType)
{
    struct Case
    {
        int32_t type;
        std::vector<double> reads; // spriteIndex .. sequenceID, frameSizeX .. paragraphSpacing
    };
    // The order has to match the columns of reads below, because the loop pairs the two by index.
    const char* const properties[] = {"spriteIndex", "emitterIndex",    "soundIndex", "instanceID",
                                      "sequenceID",  "frameSizeX",      "frameSizeY", "characterSpacing",
                                      "lineSpacing", "paragraphSpacing"};
    // Rows that do not belong to the track type read -1, except instanceID, which reads -4. The
    // audio type draws on both slots: emitterIndex takes the 7 of asset1 and soundIndex the 9 of
    // asset2.
    const Case cases[] = {
        {kTrackTypeGraphic, {7, -1, -1, -4, -1, -1, -1, -1, -1, -1}},
        {kTrackTypeAudio, {-1, 7, 9, -4, -1, -1, -1, -1, -1, -1}},
        {kTrackTypeInstance, {-1, -1, -1, 7, -1, -1, -1, -1, -1, -1}},
        {kTrackTypeSequence, {-1, -1, -1, -4, 9, -1, -1, -1, -1, -1}},
        {kTrackTypeText, {-1, -1, -1, -4, -1, 1.5, 2.5, 3, 4, 5}},
        {0, {-1, -1, -1, -4, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        TrackEvalNode* node = NodeOf(c.type);
        // Every type gets the same contents, so the track type alone decides which row shows a
        // value. On a text track the same slots supply the frame sizes 1.5 and 2.5.
        node->asset1 = {7, 1.5f, nullptr};
        node->asset2 = {9, 2.5f};
        node->characterSpacing = 3.0f;
        node->lineSpacing = 4.0f;
        node->paragraphSpacing = 5.0f;
        for (size_t i = 0; i < c.reads.size(); i++)
            EXPECT_EQ(ReadReal(node, properties[i]), c.reads[i]) << "type " << c.type << " " << properties[i];
        const RValue sequence = Read(node, "sequence");
        if (c.type == kTrackTypeSequence)
        {
            // No nested sequence at the head: a struct value without object.
            EXPECT_EQ(RValue_Kind(&sequence), kRValueObject);
            EXPECT_EQ(sequence.ptr, nullptr);
        }
        else
        {
            EXPECT_EQ(RValue_ToReal(&sequence), -1.0) << "type " << c.type;
        }
    }

    TrackEvalNode* node = NodeOf(kTrackTypeSequence);
    CSequence* nested = g_SequenceManager.NewSequence();
    node->asset1.sequence = nested;
    EXPECT_EQ(Read(node, "sequence").ptr, nested);
}

TEST_F(EvalNodePropertyTest, TextRowsAreWrittenOnlyOnNodesOfTextTracks)
{
    struct Case
    {
        const char* property;
        // A function is used because a pointer to member cannot name asset1.frameSize, which is a
        // member of a member.
        float (*field)(const TrackEvalNode*);
        int32_t bit;
    };
    // The two frame sizes share bit 20, while each spacing has a bit of its own.
    const Case cases[] = {
        {"frameSizeX", [](const TrackEvalNode* n) { return n->asset1.frameSize; }, 20},
        {"frameSizeY", [](const TrackEvalNode* n) { return n->asset2.frameSize; }, 20},
        {"characterSpacing", [](const TrackEvalNode* n) { return n->characterSpacing; }, 21},
        {"lineSpacing", [](const TrackEvalNode* n) { return n->lineSpacing; }, 22},
        {"paragraphSpacing", [](const TrackEvalNode* n) { return n->paragraphSpacing; }, 23},
    };
    for (const Case& c : cases)
    {
        TrackEvalNode* text = NodeOf(kTrackTypeText);
        Write(text, c.property, RValue_MakeReal(12));
        EXPECT_EQ(c.field(text), 12.0f) << c.property;
        EXPECT_EQ(text->setBits, Bit(c.bit)) << c.property;
        EXPECT_EQ(ReadReal(text, c.property), 12.0) << c.property;

        // The cast gives both list entries the same type, which the braced range needs for its
        // deduction.
        for (int32_t type : {int32_t(kTrackTypeGraphic), 0})
        {
            TrackEvalNode* other = NodeOf(type);
            // On a node without a text track the write is dropped silently: no error is raised,
            // and neither the field nor setBits changes.
            EXPECT_EQ(ErrorOf([&] { Write(other, c.property, RValue_MakeReal(12)); }), "") << c.property;
            EXPECT_EQ(c.field(other), 0.0f) << c.property;
            EXPECT_EQ(other->setBits, 0u) << c.property;
        }
    }
}

TEST_F(EvalNodePropertyTest, TheNodeTreeIsReadOnlyAndListsChildrenInOrder)
{
    TrackEvalNode* parent = NodeOf(kTrackTypeGroup);
    // The constructor argument sets the parent pointer. The child list is linked by hand below
    // through firstChild and next.
    auto* first = new TrackEvalNode(parent);
    auto* second = new TrackEvalNode(parent);
    parent->firstChild = first;
    first->next = second;

    // Links that exist read as the object itself, and null links read as the number -1, so a
    // script has to tell the two kinds apart.
    EXPECT_EQ(Read(parent, "track").ptr, parent->track);
    EXPECT_EQ(ReadReal(first, "track"), -1.0);
    EXPECT_EQ(ReadReal(parent, "parent"), -1.0);
    EXPECT_EQ(Read(second, "parent").ptr, parent);
    const RValue children = Read(parent, "activeTracks");
    EXPECT_EQ(ObjectsOf(children), (std::vector<ZkObjectBase*>{first, second}));
    // The first result stays alive while the second is made; otherwise the new array could reuse
    // its address and the comparison below would mean nothing.
    const RValue again = Read(parent, "activeTracks");
    EXPECT_NE(RValue_GetArray(&children), RValue_GetArray(&again));
    EXPECT_EQ(Read(parent, "activeTracks", 1).ptr, second);
    // A node without children gives an empty array, not the -1 used for a missing track or parent.
    EXPECT_TRUE(ObjectsOf(Read(first, "activeTracks")).empty());
    EXPECT_EQ(ErrorOf([&] { Read(parent, "activeTracks", 2); }),
              "trying to access index 2 from an array with 2 elements");

    for (const char* name : {"spriteIndex", "emitterIndex", "soundIndex", "instanceID", "sequenceID", "sequence",
                             "track", "parent", "activeTracks"})
        EXPECT_EQ(ErrorOf([&] { Write(parent, name, RValue_MakeReal(0)); }), "Unable to set property") << name;
    EXPECT_EQ(first->parent, parent);
    EXPECT_EQ(parent->firstChild, first);
}

TEST_F(EvalNodePropertyTest, ScalarRowsRefuseAnIndex)
{
    TrackEvalNode* node = NodeOf(kTrackTypeText);
    // The index is refused before the track type is considered: without an index, spriteIndex on
    // this text node would read -1.
    for (const char* name : {"posx", "xorigin", "gain", "imagespeed", "spriteIndex", "instanceID", "sequence",
                             "frameSizeX", "track", "parent"})
        EXPECT_EQ(ErrorOf([&] { Read(node, name, 0); }), "trying to index a property which is not an array") << name;
    for (const char* name : {"posy", "pitch", "imageindex", "lineSpacing"})
        EXPECT_EQ(ErrorOf([&] { Write(node, name, RValue_MakeReal(3), 0); }),
                  "trying to index a property which is not an array")
            << name;
    // The refused writes carried 3, so these defaults show that nothing was stored first. Note
    // that pitch starts at 1, not 0, and that imageindex has not raised its flag.
    EXPECT_EQ(node->posy, 0.0f);
    EXPECT_EQ(node->pitch, 1.0f);
    EXPECT_EQ(node->lineSpacing, 0.0f);
    EXPECT_EQ(node->flags, 0);
}

} // namespace
