// The collision and position rows, called by name over the query tests'
// room: which argument lands where (each shape's coordinates, the target,
// precise and not-me flags, the list forms' list), place_empty's optional
// target, and the result kinds scripts see.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Run/CollisionQueryFixture.h"

#include "Files/Code/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace querytest;
using namespace gamebuiltins;

RValue CallWith(const char* name, CInstance* self, const std::vector<double>& values)
{
    std::vector<RValue> args;
    for (double v : values)
        args.push_back(R(v));
    return GameCall(name, self, self, Args(args));
}

// self (obj_a) at 0,0; other (obj_a) at 100,0; solid (obj_solid) at
// 100,100; each a 16x16 box from its position.
class GameCollisionRows : public QueryTest
{
  protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        self = Place(kObjA, 0, 0);
        other = Place(kObjA, 100, 0);
        solid = Place(kObjSolid, 100, 100);
    }

    GameRegistry m_registry;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    CInstance* solid = nullptr;
};

TEST_F(GameCollisionRows, PlaceEmptyReadsItsTargetOnlyFromExactlyThreeArguments)
{
    const struct
    {
        std::vector<double> args;
        double expected;
    } cases[] = {
        {{95, 95}, 0},              // all: the solid is there
        {{95, 95, kObjA}, 1},       // no obj_a there
        {{95, 95, kObjA + 0.9}, 1}, // the target truncated
        {{95, 95, kObjSolid}, 0},   //
        {{95, 95, kObjA, 0}, 0},    // four arguments: all again
        {{200, 200}, 1},            //
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealOf(CallWith("place_empty", self, c.args)), c.expected) << c.args.size() << " args";
}

TEST_F(GameCollisionRows, IdQueriesTakeTheirArgumentsInOrder)
{
    const double none = -4;
    const double solidId = solid->id;
    const double otherId = other->id;
    const struct
    {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"collision_point", {105, 105, -3, 1, 0}, solidId},
        {"collision_point", {105, 105, kObjA, 1, 0}, none},
        {"collision_point", {5, 5, -3, 1, 1}, none}, // only self there, not-me
        {"collision_point", {5, 5, -3, 1, 0}, double(self->id)},
        {"collision_rectangle", {90, 90, 104, 104, -3, 0, 1}, solidId},
        {"collision_rectangle", {120, 90, 130, 130, -3, 0, 1}, none},
        {"collision_circle", {90, 108, 12, -3, 1, 1}, solidId},
        {"collision_circle", {90, 108, 9, -3, 1, 1}, none},
        {"collision_ellipse", {80, 100, 110, 110, -3, 1, 1}, solidId},
        {"collision_line", {50, 108, 150, 108, -3, 1, 1}, solidId},
        {"collision_line", {50, 108, 150, 108, kObjA, 1, 1}, none},
        {"instance_position", {105, 5, -3}, otherId},
        {"instance_place", {95, 0, kObjA}, otherId},
        {"instance_nearest", {200, 0, kObjA}, otherId},
        {"instance_furthest", {200, 0, kObjA}, double(self->id)},
        {"instance_nearest", {200, 0, kObjBare}, none},
    };
    for (const auto& c : cases)
    {
        const RValue result = CallWith(c.name, self, c.args);
        EXPECT_EQ(RValue_Kind(&result), kRValueReal) << c.name;
        EXPECT_EQ(RealOf(result), c.expected) << c.name << " " << c.args[0] << "," << c.args[1];
    }
}

TEST_F(GameCollisionRows, TruthRowsAnswerRealsExceptPositionMeeting)
{
    EXPECT_EQ(RealOf(CallWith("place_free", self, {95, 95})), 0.0);
    EXPECT_EQ(RealOf(CallWith("place_free", self, {95, 0})), 1.0); // other is not solid
    EXPECT_EQ(RealOf(CallWith("place_meeting", self, {95, 0, kObjA})), 1.0);
    EXPECT_EQ(RealOf(CallWith("position_empty", self, {105, 105})), 0.0);
    EXPECT_EQ(RealOf(CallWith("position_empty", self, {50, 50})), 1.0);

    const RValue meeting = CallWith("position_meeting", self, {105, 105, kObjSolid});
    EXPECT_EQ(RValue_Kind(&meeting), kRValueBool);
    EXPECT_EQ(meeting.val, 1.0);
    const RValue apart = CallWith("position_meeting", self, {50, 50, -3});
    EXPECT_EQ(RValue_Kind(&apart), kRValueBool);
    EXPECT_EQ(apart.val, 0.0);
}

TEST_F(GameCollisionRows, DistancesReadDoublesAndAnswerTheNoDistanceWhenNothingMatches)
{
    EXPECT_EQ(RealOf(CallWith("distance_to_point", self, {40, 8})), 24.0); // box right edge at 16
    EXPECT_EQ(RealOf(CallWith("distance_to_object", self, {kObjBare})), 1000000.0);
    EXPECT_EQ(RealOf(CallWith("distance_to_object", self, {kObjSolid})), double(std::sqrt(84.0f * 84.0f * 2.0f)));
}

TEST_F(GameCollisionRows, ListFormsAppendToTheScriptListAndCount)
{
    const RValue count = CallWith("collision_rectangle_list", self, {-10, -10, 200, 200, -3, 0, 0, double(m_list), 1});
    EXPECT_EQ(RealOf(count), 3.0);
    // Ordered from the box's centre (95, 95): solid, then other and self.
    ASSERT_EQ(ListIds().size(), 3u);
    EXPECT_EQ(ListIds()[0], solid->id);

    ClearList();
    EXPECT_EQ(RealOf(CallWith("collision_point_list", self, {105, 105, -3, 1, 0, double(m_list), 0})), 1.0);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{solid->id}));
    ClearList();
    EXPECT_EQ(RealOf(CallWith("instance_place_list", self, {95, 0, -3, double(m_list), 0})), 1.0);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{other->id}));

    // A missing list: its error, and (suppressed) the result left as it was.
    Error_SetSuppressed(true);
    const RValue missing = CallWith("collision_point_list", self, {105, 105, -3, 1, 0, double(m_list + 50), 0});
    EXPECT_EQ(RValue_Kind(&missing), kRValueUndefined);
}

} // namespace
