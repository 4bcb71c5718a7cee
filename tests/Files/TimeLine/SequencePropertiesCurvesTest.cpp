// The script view of animation curves, their channels and points: names,
// lists replaced whole, and writes that make the next evaluation rebuild the
// channel's samples.
#include "SequencePropertiesTestSupport.h"

namespace
{

using seqtest::PropertyTest;

// Curve objects are written and read by property name, as a script would do it, and the effect is
// checked on the C++ fields and on the evaluated values. Points belong to a channel's list and
// channels to a curve's list; both lists are replaced as a whole, and a refused write leaves the
// old list in place. Evaluating between writes matters, because only a channel that already has
// samples can show that a write made them out of date.
class CurvePropertyTest : public PropertyTest
{
  protected:
    static CCurvePoint* NewPoint(float x, float y)
    {
        auto* point = new CCurvePoint();
        point->posx = x;
        point->value = y;
        return point;
    }
};

TEST_F(CurvePropertyTest, ChannelWritesRebuildTheSamplesAtTheNextEvaluation)
{
    auto* channel = new CAnimCurveChannel();
    Hold("channel", channel);
    CCurvePoint* start = NewPoint(0.0f, 0.0f);
    CCurvePoint* end = NewPoint(1.0f, 10.0f);
    Write(channel, "points", ArrayOf({Object(start), Object(end)}));
    EXPECT_EQ(ObjectsOf(Read(channel, "points")), (std::vector<ZkObjectBase*>{start, end}));
    // Halfway along the line from 0 to 10. The call also fills the samples that the next write has
    // to make stale.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);

    // A point moved by a script reaches the samples.
    Write(end, "value", RValue_MakeReal(20));
    EXPECT_EQ(ReadReal(end, "value"), 20.0);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10.0f);

    // A new iteration count or type empties the samples for a rebuild.
    Write(channel, "type", RValue_MakeReal(kCurveChannelSmooth));
    // The samples go at the write itself; GetSamples or Evaluate builds them again later.
    EXPECT_EQ(channel->sampleCount, 0);
    Write(channel, "iterations", RValue_MakeReal(4));
    EXPECT_EQ(ReadReal(channel, "iterations"), 4.0);
    int32_t count = 0;
    channel->GetSamples(&count);
    // Kept apart because the next GetSamples call overwrites count.
    const int32_t withFour = count;
    Write(channel, "iterations", RValue_MakeReal(8));
    channel->GetSamples(&count);
    EXPECT_GT(count, withFour);

    struct Refused
    {
        RValue value;
        int32_t index;
        const char* error;
    };
    // The first array starts with a valid point, so it shows that one wrong entry refuses the
    // whole write. Entries are counted from 0.
    const Refused refused[] = {
        {ArrayOf({Object(start), Object(channel)}), kArrayWholeValueIndex,
         "Entry 1 in array passed to points property is not a point"},
        {Object(start), 0, "Can't currently set an individual element of the points property"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(ErrorOf([&] { Write(channel, "points", r.value, r.index); }), r.error);
    EXPECT_EQ(channel->pointCount, 2);
    // With two points the last valid index is 1.
    EXPECT_EQ(ErrorOf([&] { Read(channel, "points", 2); }), "Trying to access entry 2 in an array with 2 elements");

    Write(channel, "name", Text("x"));
    EXPECT_STREQ(channel->name, "x");
}

TEST_F(CurvePropertyTest, ACurvesChannelsAndNameAreReplacedWhole)
{
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    auto* first = new CAnimCurveChannel();
    auto* second = new CAnimCurveChannel();
    const int32_t stampBefore = curve->modifiedStamp;
    Write(curve, "channels", ArrayOf({Object(first), Object(second)}));
    // The stamp has to move with the list, or users of the curve could not tell that it changed.
    EXPECT_GT(curve->modifiedStamp, stampBefore);
    EXPECT_EQ(ObjectsOf(Read(curve, "channels")), (std::vector<ZkObjectBase*>{first, second}));
    EXPECT_EQ(Read(curve, "channels", 1).ptr, second);
    // A point is a curve object too, but of the wrong class for this list.
    EXPECT_EQ(ErrorOf([&] { Write(curve, "channels", ArrayOf({Object(NewPoint(0, 0))})); }),
              "Entry 0 in array passed to channels property is not an animation curve channel");
    EXPECT_EQ(curve->channelCount, 2);

    Write(curve, "name", Text("ease"));
    EXPECT_EQ(ReadText(curve, "name"), "ease");
    // The name is a single value, so even index 0 is refused.
    EXPECT_EQ(ErrorOf([&] { Read(curve, "name", 0); }), "trying to index a property which is not an array");
}

} // namespace
