// The shape predicates through the registry, their single-precision
// arithmetic, and the fixed-answer rows (transitions, scheduler, sleep).
#include "tests/Files/Function/GameBuiltinCall.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Support/Linux/Timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace gamebuiltins;

// Tests the geometry predicates from a table of cases, then the commands with constant answers and
// the sleep command. Calls go by name through a registry built in each test; only the millisecond
// conversion is called directly, which lets its overflow be checked without waiting. No room or
// instance is needed, so these are plain tests without a fixture. This helper turns a thrown
// command error into its message, and gives an empty string when nothing was thrown.
template <typename Work> std::string ThrownMessage(Work&& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "";
}

// One call and its answer. The what text only labels a failure. Point tests expect 0 or 1;
// rectangle tests expect 0 for apart, 1 for wholly inside and 2 for touching or partly
// overlapping.
struct ShapeCase
{
    const char* what;
    const char* name;
    std::vector<double> args;
    double expected;
};

// Passes exactly as many arguments as there are values, which lets the short-call test below leave
// one out.
RValue CallWith(const char* name, const std::vector<double>& values)
{
    std::vector<RValue> args;
    for (double v : values)
        args.push_back(R(v));
    return GameCall(name, Args(args));
}

// The triangle (0, 0), (4, 0), (0, 4) of several cases.
#define TRI 0, 0, 4, 0, 0, 4

// Borders decide most cases. In the triangle, (1, 1) has u + v = 0.25 + 0.25 and is inside, while
// (2, 2) has 0.5 + 0.5 = 1 and is outside, because the sum must stay below 1. On the circle, 9 +
// 16 = 25 equals the radius squared and counts as inside. point_in_rectangle takes its corners as
// given, so a reversed rectangle would need x >= 10 and x <= 0 at once; rectangle_in_rectangle
// accepts corners in either order.
const ShapeCase kShapeCases[] = {
    {"point inside", "point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
    {"point on the far corner", "point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
    {"point outside", "point_in_rectangle", {11, 5, 0, 0, 10, 10}, 0},
    {"reversed rectangle holds nothing", "point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},
    {"reversed rectangle, point on its corner", "point_in_rectangle", {10, 5, 10, 0, 0, 10}, 0},
    // 1 + 1e-9 is 1 in single precision.
    {"compared in single precision", "point_in_rectangle", {1.000000001, 0, 0, 0, 1, 1}, 1},

    {"point on the circle", "point_in_circle", {3, 4, 0, 0, 5}, 1},
    {"point just outside", "point_in_circle", {3, 4.01, 0, 0, 5}, 0},
    {"centre of a zero circle", "point_in_circle", {2, 2, 2, 2, 0}, 1},

    {"vertex 1", "point_in_triangle", {0, 0, TRI}, 1},
    // Vertices 2 and 3 end the edge 2-3, where u + v = 1.
    {"vertex 2", "point_in_triangle", {4, 0, TRI}, 0},
    {"vertex 3", "point_in_triangle", {0, 4, TRI}, 0},
    {"edge 1-2", "point_in_triangle", {2, 0, TRI}, 1},
    {"edge 2-3 (u + v = 1)", "point_in_triangle", {2, 2, TRI}, 0},
    {"inside", "point_in_triangle", {1, 1, TRI}, 1},
    {"outside", "point_in_triangle", {-1, 1, TRI}, 0},
    {"clockwise triangle", "point_in_triangle", {1, 1, 0, 0, 0, 4, 4, 0}, 1},
    {"degenerate triangle", "point_in_triangle", {1, 1, 0, 0, 1, 1, 2, 2}, 0},
    {"degenerate triangle, a vertex", "point_in_triangle", {0, 0, 0, 0, 0, 0, 0, 0}, 0},

    {"itself", "rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
    {"sharing an edge side by side", "rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
    {"inside, corners reversed", "rectangle_in_rectangle", {8, 8, 2, 2, 10, 10, 0, 0}, 1},
    {"containing the other", "rectangle_in_rectangle", {-1, -1, 11, 11, 0, 0, 10, 10}, 2},
    {"overlapping", "rectangle_in_rectangle", {5, 5, 15, 15, 0, 0, 10, 10}, 2},
    {"apart", "rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},

    {"touching edge 2-3 from outside", "rectangle_in_triangle", {2, 2, 3, 3, TRI}, 0},
    {"corners on edge 1-2", "rectangle_in_triangle", {1, -2, 2, 0, TRI}, 2},
    {"inside", "rectangle_in_triangle", {1, 1, 1.5, 1.5, TRI}, 1},
    {"around the triangle", "rectangle_in_triangle", {-1, -1, 5, 5, TRI}, 2},
    {"crossing an edge, no corner inside", "rectangle_in_triangle", {1, -1, 2, 5, TRI}, 2},
    {"beside edge 2-3, apart", "rectangle_in_triangle", {3, 3, 4, 4, TRI}, 0},
    {"far away", "rectangle_in_triangle", {10, 10, 11, 11, TRI}, 0},

    {"inside", "rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
    {"touching from outside", "rectangle_in_circle", {5, -1, 6, 1, 0, 0, 5}, 2},
    {"corners on the circle", "rectangle_in_circle", {-3, -4, 3, 4, 0, 0, 5}, 1},
    {"around the circle", "rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 1}, 2},
    {"apart", "rectangle_in_circle", {6, 6, 7, 7, 0, 0, 5}, 0},
};

#undef TRI

TEST(GameShapes, PredicatesAnswerRealsThroughTheRegistry)
{
    GameRegistry registry;
    for (const ShapeCase& c : kShapeCases)
    {
        const RValue result = CallWith(c.name, c.args);
        // The kind is checked separately from the value because scripts must get a real, not a
        // boolean or an integer that happens to be equal.
        EXPECT_EQ(RValue_Kind(&result), kRValueReal) << c.name << ": " << c.what;
        EXPECT_EQ(RealOf(result), c.expected) << c.name << ": " << c.what;
    }
}

TEST(GameShapes, TooFewArgumentsAnswerZeroWithoutReadingPastThem)
{
    GameRegistry registry;
    const struct
    {
        const char* name;
        int needed;
    } rows[] = {{"point_in_rectangle", 6},     {"point_in_circle", 5},        {"point_in_triangle", 8},
                {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7}};
    for (const auto& row : rows)
    {
        // Every argument given would make the shape hold.
        const std::vector<double> zeros(size_t(row.needed - 1), 0.0);
        // For point_in_rectangle this passes five zeros. If the missing sixth were taken as 0, the
        // point would lie on the rectangle and the answer would be 1, so 0 shows that the count is
        // checked first.
        EXPECT_EQ(RealOf(CallWith(row.name, zeros)), 0.0) << row.name;
    }
}

TEST(GameShapes, AStringWhereANumberBelongsRaisesTheReadersError)
{
    GameRegistry registry;
    const std::string message = ThrownMessage(
        [] {
            GameCall("point_in_circle", Args{S("x"), R(0), R(0), R(0), R(1)});
        });
    // Looks only for the command's name in the message, so the rest of the wording can change
    // without breaking the test.
    EXPECT_NE(message.find("point_in_circle"), std::string::npos) << message;
}

TEST(GameFixedAnswers, TransitionsAndSchedulerAnswerMinusOne)
{
    GameRegistry registry;
    EXPECT_EQ(RealOf(GameCall("transition_define", Args{R(1), R(2)})), -1.0);
    EXPECT_EQ(RealOf(GameCall("transition_exists", Args{R(1)})), -1.0);
    EXPECT_EQ(RealOf(GameCall("scheduler_resolution_get", Args{})), -1.0);
    // The setter leaves the result as the caller set it.
    const RValue set = GameCall("scheduler_resolution_set", Args{R(1)});
    EXPECT_EQ(RValue_Kind(&set), kRValueUndefined);
}

TEST(GameSleep, AsksForMillisecondsTimesAThousandIn32Bits)
{
    // The product is kept to 32 bits and wraps. 2147483 ms still fits, but 2147484 * 1000 is
    // 2147484000, which becomes -2147483296 after subtracting 2^32. In the same way 3000000 ms
    // turns into -1294967296.
    const struct
    {
        int32_t ms;
        int32_t us;
    } cases[] = {{5000, 5000000}, {0, 0}, {-1, -1000}, {2147484, -2147483296}, {3000000, -1294967296}};
    for (const auto& c : cases)
        EXPECT_EQ(Game_SleepMicroseconds(c.ms), c.us) << c.ms;
}

TEST(GameSleep, SleepsAtLeastTheTimeAskedFor)
{
    GameRegistry registry;
    // The clock is initialised before its first reading, since the check depends on the difference
    // between two readings.
    Timing_Init();
    const int64_t before = Timing_Time();
    GameCall("sleep", Args{R(3.9)}); // read as 3 ms
    // Times are in microseconds, so 3 ms is 3000. There is only a lower bound because a sleep may
    // run over on a busy machine.
    EXPECT_GE(Timing_Time() - before, 3000);
    // A wrapped, negative time does not sleep at all (no hang).
    GameCall("sleep", Args{R(3000000)});
}

} // namespace
