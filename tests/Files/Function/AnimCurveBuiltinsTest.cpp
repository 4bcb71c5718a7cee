// The animation-curve built-ins called through the registry: curves made,
// found and destroyed (game-data curves refused), channels by name and
// index, channel evaluation, and new channels and points.
#include "tests/Files/Function/SequenceBuiltinCall.h"

#include "Files/TimeLine/AnimCurve.h"

namespace
{

using namespace seqbuiltins;

// Calls the animation-curve built-ins by name and compares their results with the curve manager's
// table and the objects' fields. Curves can be passed as a number, the id in that table, or as the
// object itself, and the tests try both. Call returns a result to check, while Raises returns the
// text of the error, which has to match exactly. CurveWith builds curves directly through the
// manager, so channel lookups can be tested on unnamed channels and empty slots.
class AnimCurveBuiltinsTest : public SequenceBuiltinTest
{
  protected:
    // A curve with the channels named (null: no name), or an empty slot for
    // each "".
    static CAnimCurve* CurveWith(std::initializer_list<const char*> names)
    {
        CAnimCurve* curve = g_AnimCurveManager.NewCurve();
        std::vector<CAnimCurveChannel*> channels;
        for (const char* name : names)
        {
            CAnimCurveChannel* channel = nullptr;
            // Null is tested first because the second test reads the first character.
            if (name == nullptr || name[0] != '\0')
            {
                channel = new CAnimCurveChannel();
                channel->SetName(name);
            }
            // A null is pushed for an empty slot too, so that each name keeps its position as the
            // channel index.
            channels.push_back(channel);
        }
        curve->SetChannels(channels.data(), int32_t(channels.size()));
        return curve;
    }
};

TEST_F(AnimCurveBuiltinsTest, CreateFindAndDestroyRoundTrip)
{
    // The cast gives null when the result is another kind of object, and the check below ends the
    // test before the pointer is used.
    auto* curve = dynamic_cast<CAnimCurve*>(Call("animcurve_create", Args{}).Object());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind, kObjectKindAnimCurve);
    EXPECT_STREQ(curve->className, "AnimationCurve");
    // The first curve of a fresh table has id 0, which the calls by number below rely on.
    EXPECT_EQ(curve->id, 0);
    EXPECT_FALSE(curve->fromGameData);
    EXPECT_EQ(Call("animcurve_get", Args{R(0)}).Object(), curve);
    EXPECT_EQ(Call("animcurve_get", Args{O(curve)}).Object(), curve);
    EXPECT_EQ(Call("animcurve_exists", Args{R(0)}).Real(), 1.0);
    EXPECT_EQ(Call("animcurve_exists", Args{O(curve)}).Real(), 1.0);

    // After this the id and the object both stop naming a curve. animcurve_exists answers 0 for
    // them, while animcurve_get and a second animcurve_destroy raise an error.
    EXPECT_EQ(Call("animcurve_destroy", Args{O(curve)}).Real(), -1.0);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(0), nullptr);
    EXPECT_EQ(Call("animcurve_exists", Args{R(0)}).Real(), 0.0);
    EXPECT_EQ(Call("animcurve_exists", Args{O(curve)}).Real(), 0.0);
    EXPECT_EQ(Raises("animcurve_get", Args{R(0)}), "animcurve_get() - specified curve not valid");
    EXPECT_EQ(Raises("animcurve_destroy", Args{R(0)}), "animcurve_destroy() - specified curve not valid");
    // An object of another type counts as no curve and raises nothing.
    EXPECT_EQ(Call("animcurve_exists", Args{O(g_SequenceManager.NewSequence())}).Real(), 0.0);
}

TEST_F(AnimCurveBuiltinsTest, ACurveFromTheGameDataIsNotDestroyed)
{
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    // Set by hand, since curves made at run time have the flag off.
    curve->fromGameData = true;
    EXPECT_EQ(Raises("animcurve_destroy", Args{R(curve->id)}),
              "animcurve_destroy() - can't delete a curve created in the IDE");
    // The refusal has to come before anything is removed: the curve is still in the table and
    // still exists.
    EXPECT_EQ(g_AnimCurveManager.GetCurve(curve->id), curve);
    EXPECT_EQ(Call("animcurve_exists", Args{O(curve)}).Real(), 1.0);
}

TEST_F(AnimCurveBuiltinsTest, ChannelsByNameAndByIndex)
{
    // Index 0 has no name, 1 and 3 are both called x, and 2 is an empty slot.
    CAnimCurve* curve = CurveWith({nullptr, "x", "", "x"});
    EXPECT_EQ(Call("animcurve_get_channel", Args{O(curve), S("x")}).Object(), curve->channels[1])
        << "the first named x; unnamed channels are passed over";
    EXPECT_EQ(Call("animcurve_get_channel", Args{R(curve->id), S("missing")}).Real(), -1.0);
    // The second x can be reached by index only, since the search by name stops at channel 1.
    EXPECT_EQ(Call("animcurve_get_channel", Args{O(curve), R(3)}).Object(), curve->channels[3]);
    // The four slots allow 0 to 3. Both sides of that range give one message, while the empty slot
    // 2 is in range and gets its own.
    EXPECT_EQ(Raises("animcurve_get_channel", Args{O(curve), R(99)}),
              "animcurve_get_channel() - specified channel index out of range");
    EXPECT_EQ(Raises("animcurve_get_channel", Args{O(curve), R(-1)}),
              "animcurve_get_channel() - specified channel index out of range");
    EXPECT_EQ(Raises("animcurve_get_channel", Args{O(curve), R(2)}),
              "animcurve_get_channel() - specified channel is invalid");
    // Numbers and objects fail differently here: an unknown id returns -1, but a wrong or null
    // object raises. animcurve_get_channel_index raises for the unknown id as well.
    EXPECT_EQ(Call("animcurve_get_channel", Args{R(7), R(0)}).Real(), -1.0) << "a number naming no curve";
    EXPECT_EQ(Raises("animcurve_get_channel", Args{O(curve->channels[1]), R(0)}),
              "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    EXPECT_EQ(Raises("animcurve_get_channel", Args{O(nullptr), R(0)}),
              "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");

    EXPECT_EQ(Call("animcurve_get_channel_index", Args{O(curve), S("x")}).Real(), 1.0);
    EXPECT_EQ(Call("animcurve_get_channel_index", Args{R(curve->id), S("y")}).Real(), -1.0);
    EXPECT_EQ(Raises("animcurve_get_channel_index", Args{R(7), S("x")}),
              "animcurve_get_channel_index() - specified curve not valid");
    EXPECT_EQ(Raises("animcurve_get_channel_index", Args{O(curve), R(1)}),
              "animcurve_get_channel_index() - channel name must be a string");
}

TEST_F(AnimCurveBuiltinsTest, EvaluateReadsALinearChannelAndClampsThePosition)
{
    auto* channel = dynamic_cast<CAnimCurveChannel*>(Call("animcurve_channel_new", Args{}).Object());
    ASSERT_NE(channel, nullptr);
    CCurvePoint* points[2] = {
        dynamic_cast<CCurvePoint*>(Call("animcurve_point_new", Args{}).Object()),
        dynamic_cast<CCurvePoint*>(Call("animcurve_point_new", Args{}).Object()),
    };
    ASSERT_NE(points[0], nullptr);
    ASSERT_NE(points[1], nullptr);
    // The first point keeps its defaults, position 0 and value 0, so the channel is a line from
    // (0, 0) to (1, 100).
    points[1]->posx = 1.0f;
    points[1]->value = 100.0f;
    channel->SetPoints(points, 2);
    // Called after the points are in place and before the first evaluation.
    channel->MarkChanged();
    struct Case
    {
        double x, want;
    };
    for (const Case c : {Case{0.25, 25.0}, Case{0.0, 0.0}, Case{-3.0, 0.0}, Case{1.0, 100.0}, Case{7.0, 100.0}})
        EXPECT_NEAR(Call("animcurve_channel_evaluate", Args{O(channel), R(c.x)}).Real(), c.want, 1e-4) << c.x;
    // A number, an object of the wrong type and a null object share one message, which spells the
    // name differently from the registered one.
    for (RValue bad : {R(0), O(g_AnimCurveManager.NewCurve()), O(nullptr)})
        EXPECT_EQ(Raises("animcurve_channel_evaluate", Args{bad, R(0.5)}),
                  "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
}

TEST_F(AnimCurveBuiltinsTest, NewChannelsAndPointsHaveTheirDefaults)
{
    auto* channel = dynamic_cast<CAnimCurveChannel*>(Call("animcurve_channel_new", Args{}).Object());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->kind, kObjectKindAnimCurveChannel);
    EXPECT_STREQ(channel->className, "AnimationCurveChannel");
    EXPECT_EQ(channel->name, nullptr);
    EXPECT_EQ(channel->type, 0);
    EXPECT_EQ(channel->iterations, 16);
    EXPECT_EQ(channel->pointCount, 0);
    auto* point = dynamic_cast<CCurvePoint*>(Call("animcurve_point_new", Args{}).Object());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->kind, kObjectKindCurvePoint);
    EXPECT_STREQ(point->className, "CurvePoint");
    // The evaluation test relies on these zeros for its first point.
    EXPECT_EQ(point->posx, 0.0f);
    EXPECT_EQ(point->value, 0.0f);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0) << "channels and points are no curves of the table";
}

} // namespace
