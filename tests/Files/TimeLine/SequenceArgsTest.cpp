// The argument lookups of the sequence built-ins: a sequence, curve or track
// named by its object, its name (sequences only) or its id; objects of
// another kind, unknown names and ids give none.
#include "KeyframeTestSupport.h"

#include "Files/Code/SharedString.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "support/RuntimeErrorOf.h"

namespace
{

using objtest::ObjectValue;

class SequenceArgsTest : public seqtest::KeyframeTest
{
  protected:
    void SetUp() override
    {
        KeyframeTest::SetUp();
        // Ids are positions in the managers' tables, so the tests need them empty: the first
        // sequence or curve a test makes has id 0, the next 1. The base set-up has already emptied
        // the curve table.
        Sequences_FreeAll();
    }

    void TearDown() override
    {
        // Done before the base tear-down, in the reverse of the set-up order, while what the
        // sequences were built on is still there.
        Sequences_FreeAll();
        KeyframeTest::TearDown();
    }
};

// A string value, released with the holder.
struct Text
{
    explicit Text(const char* text) { RValue_InitString(&value, text); }
    ~Text() { RValue_DropRef(&value); }
    // A copy would share the string's reference and both holders would drop it, so copying is
    // ruled out.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Initialised before the constructor body runs, so RValue_InitString fills a value that is
    // already well formed.
    RValue value = RValue_MakeUndefined();
};

TEST_F(SequenceArgsTest, SequenceByObjectNameAndId)
{
    CSequence* first = g_SequenceManager.NewSequence();
    CSequence* second = g_SequenceManager.NewSequence();
    ASSERT_TRUE(second->SetName("walk"));
    // A second sequence of the same name, with id 2. It makes the lookup by name ambiguous, and
    // the lowest id is expected to win.
    CSequence* twin = g_SequenceManager.NewSequence();
    ASSERT_TRUE(twin->SetName("walk"));

    const RValue byObject = ObjectValue(first);
    EXPECT_EQ(Sequence_FromValue(&byObject), first);
    const Text byName("walk");
    EXPECT_EQ(Sequence_FromValue(&byName.value), second) << "the first sequence with the name";
    const Text missingName("run");
    EXPECT_EQ(Sequence_FromValue(&missingName.value), nullptr);
    const RValue byId = RValue_MakeReal(1.0);
    EXPECT_EQ(Sequence_FromValue(&byId), second);
    const RValue byInt = RValue_MakeInt32(2);
    EXPECT_EQ(Sequence_FromValue(&byInt), twin);
    // Just below the first id, just past the last one (ids run from 0 to 2), and a number far too
    // large for 32 bits, which must not be cut down to a valid id.
    for (double id : {-1.0, 3.0, 1e12})
    {
        const RValue missing = RValue_MakeReal(id);
        EXPECT_EQ(Sequence_FromValue(&missing), nullptr) << id;
    }
}

TEST_F(SequenceArgsTest, ObjectsOfAnotherKindOrNullNameNothing)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    CSequenceBaseTrack* track = SequenceTrack_New(kTrackTypeGroup);
    const RValue sequenceValue = ObjectValue(sequence);
    const RValue curveValue = ObjectValue(curve);
    const RValue trackValue = ObjectValue(track);
    // An object value whose pointer is null, which is a different case from an object of the wrong
    // kind.
    const RValue nullObject = ObjectValue(nullptr);

    EXPECT_EQ(Sequence_FromValue(&curveValue), nullptr);
    EXPECT_EQ(Sequence_FromValue(&nullObject), nullptr);
    EXPECT_EQ(AnimCurve_FromValue(&sequenceValue), nullptr);
    EXPECT_EQ(AnimCurve_FromValue(&nullObject), nullptr);
    EXPECT_EQ(Track_FromValue(&curveValue), nullptr);
    EXPECT_EQ(Track_FromValue(&nullObject), nullptr);
    // The same values do resolve through their own lookups, so the nulls above come from the kind
    // check and not from badly built values.
    EXPECT_EQ(AnimCurve_FromValue(&curveValue), curve);
    EXPECT_EQ(Track_FromValue(&trackValue), track);
}

TEST_F(SequenceArgsTest, CurveByIdAndTrackByTrackId)
{
    // A braced list is evaluated from left to right, so curves[0] gets id 0 and curves[1] gets id
    // 1.
    CAnimCurve* curves[2] = {g_AnimCurveManager.NewCurve(), g_AnimCurveManager.NewCurve()};
    const RValue curveId = RValue_MakeReal(1.0);
    EXPECT_EQ(AnimCurve_FromValue(&curveId), curves[1]);
    const RValue noCurve = RValue_MakeReal(2.0);
    EXPECT_EQ(AnimCurve_FromValue(&noCurve), nullptr);

    CSequenceBaseTrack* tracks[2] = {SequenceTrack_New(kTrackTypeReal), SequenceTrack_New(kTrackTypeGraphic)};
    // Track ids come from a running counter and not from a table that starts empty, so the id is
    // read from the track and not written as a number.
    const RValue trackId = RValue_MakeReal(tracks[1]->id);
    EXPECT_EQ(Track_FromValue(&trackId), tracks[1]);
    // Asked for after both tracks were made, so no track carries this id.
    const RValue noTrack = RValue_MakeReal(SequenceTrack_NextId());
    EXPECT_EQ(Track_FromValue(&noTrack), nullptr);
}

// A string that is not a number raises a runtime error here, whereas Sequence_FromValue takes a
// string as a name and gives null when it is unknown.
TEST_F(SequenceArgsTest, CurveAndTrackLookupsReadNamesAsNumbers)
{
    const Text numeric("0");
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    EXPECT_EQ(AnimCurve_FromValue(&numeric.value), curve) << "a numeric string reads as its number";
    const Text name("curve");
    // RuntimeErrorOf gives "<no error>" when the call returns normally, so any other text means an
    // error was raised. The wording of the error is left open.
    EXPECT_NE(RuntimeErrorOf([&] { AnimCurve_FromValue(&name.value); }), "<no error>");
    EXPECT_NE(RuntimeErrorOf([&] { Track_FromValue(&name.value); }), "<no error>");
}

} // namespace
