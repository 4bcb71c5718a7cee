// One path: the curve points made from the control points (straight and
// smooth, open and closed) against hand-computed subdivisions, the place at a
// fraction of the length, the edits, and the vertices of a drawn path.
#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

// Checks CPathData by building small paths, reading back the curve made from them and comparing it
// with numbers worked out by hand. The same point type serves as input and as expected result. The
// getters are read straight after an edit, so the tests also require that the curve and the length
// are up to date by then. In the smooth cases a piece runs from the midpoint of one leg to the
// midpoint of the next around a control point B, and the point added to a piece A, B, C is (A + 2B
// + C) / 4. A new path is closed, so tests of open paths say so first.
struct Pt
{
    float x;
    float y;
    float speed;
};

void AddPoints(CPathData& path, const std::vector<Pt>& points)
{
    for (const Pt& p : points)
        path.AddPoint(p.x, p.y, p.speed);
}

// The curve points as {x, y, speed, length}.
std::vector<PathCurvePoint> Curve(const CPathData& path)
{
    std::vector<PathCurvePoint> curve;
    for (int32_t i = 0; i < path.GetCurvePointCount(); i++)
        curve.push_back(path.GetCurvePoint(i));
    return curve;
}

// Compares place and speed but not the running length, which the tests check on their own. The
// size check leaves this helper before a short curve could be read past its end.
void ExpectCurve(const CPathData& path, const std::vector<Pt>& expected)
{
    const std::vector<PathCurvePoint> curve = Curve(path);
    ASSERT_EQ(curve.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
    {
        EXPECT_FLOAT_EQ(curve[i].x, expected[i].x) << "curve point " << i;
        EXPECT_FLOAT_EQ(curve[i].y, expected[i].y) << "curve point " << i;
        EXPECT_FLOAT_EQ(curve[i].speed, expected[i].speed) << "curve point " << i;
    }
}

// Sides of 100 keep the lengths easy: the open corner is 200 long and the closed square 400.
const std::vector<Pt> kCorner = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};
const std::vector<Pt> kSquare = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};

TEST(PathCurve, NewPathIsEmptyStraightClosedWithPrecisionFour)
{
    CPathData path;
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetKind(), kPathKindStraight);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(path.GetCurvePointCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    // Starting from -1 shows that all three outputs are written even when the path has no points.
    float x = -1, y = -1, speed = -1;
    path.GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(speed, 100.0f) << "an empty path moves at full speed";
}

TEST(PathCurve, StraightPathsFollowTheControlPointsAndClosedOnesReturn)
{
    CPathData open;
    open.SetClosed(false);
    AddPoints(open, kCorner);
    ExpectCurve(open, kCorner);
    EXPECT_FLOAT_EQ(open.GetLength(), 200.0f);
    // The length stored in a curve point is the distance along the curve from its start, so the
    // corner after the first leg holds 100.
    EXPECT_FLOAT_EQ(open.GetCurvePoint(1).length, 100.0f);

    CPathData closed;
    AddPoints(closed, kSquare);
    // Closing a straight path repeats the first point at the end: 4 control points give 5 curve
    // points, and the added side brings the length to 400.
    std::vector<Pt> expected = kSquare;
    expected.push_back(kSquare[0]);
    ExpectCurve(closed, expected);
    EXPECT_FLOAT_EQ(closed.GetLength(), 400.0f);
}

TEST(PathCurve, SmoothOpenPathsOfFewPointsAreTheirEnds)
{
    CPathData two;
    two.SetClosed(false);
    two.SetKind(kPathKindSmooth);
    AddPoints(two, {{0, 0, 100}, {30, 40, 50}});
    ExpectCurve(two, {{0, 0, 100}, {30, 40, 50}});
    // The length of the offset (30, 40) is 50. With no control point between the two ends there is
    // no piece to subdivide, whatever the precision.
    EXPECT_FLOAT_EQ(two.GetLength(), 50.0f);

    CPathData three;
    three.SetClosed(false);
    three.SetKind(kPathKindSmooth);
    // At precision 0 the piece around the corner adds nothing, so the corner vanishes and the
    // curve goes straight from end to end.
    three.SetPrecision(0);
    AddPoints(three, kCorner);
    ExpectCurve(three, {{0, 0, 100}, {100, 100, 100}});
}

// Piece ((50,0), (100,0), (100,50)): depth 1 adds only its midpoint; depth 2
// also the midpoints of both halves (each leg is longer than 4 pixels).
TEST(PathCurve, SmoothOpenPathSubdividesEachPieceToItsDepth)
{
    CPathData one;
    one.SetClosed(false);
    one.SetKind(kPathKindSmooth);
    one.SetPrecision(1);
    // The place of the middle point comes from the same weights as its speed: x is (50 + 2 * 100 +
    // 100) / 4 = 87.5 and y is (0 + 0 + 50) / 4 = 12.5.
    AddPoints(one, {{0, 0, 100}, {100, 0, 200}, {100, 100, 0}});
    // speeds: A 150, B 200, C 100 -> (150 + 400 + 100) / 4
    ExpectCurve(one, {{0, 0, 100}, {87.5f, 12.5f, 162.5f}, {100, 100, 0}});

    CPathData two;
    two.SetClosed(false);
    two.SetKind(kPathKindSmooth);
    two.SetPrecision(2);
    // The midpoint (87.5, 12.5) splits the piece into ((50,0), (75,0), (87.5,12.5)) and
    // ((87.5,12.5), (100,25), (100,50)). The first half gives x = (50 + 150 + 87.5) / 4 = 71.875
    // and y = 12.5 / 4 = 3.125, the second (96.875, 28.125). The points must come out in order
    // along the curve, so the first half goes before the midpoint.
    AddPoints(two, kCorner);
    ExpectCurve(two,
                {{0, 0, 100}, {71.875f, 3.125f, 100}, {87.5f, 12.5f, 100}, {96.875f, 28.125f, 100}, {100, 100, 100}});
}

TEST(PathCurve, ShortLegsStopTheSubdivision)
{
    // Piece ((0,0), (2,0), (2,2)): both legs are 2 pixels, so even at depth 8
    // only the piece's midpoint is added.
    CPathData path;
    path.SetClosed(false);
    path.SetKind(kPathKindSmooth);
    path.SetPrecision(8);
    // The piece's midpoint is x = (0 + 4 + 2) / 4 = 1.5 and y = (0 + 0 + 2) / 4 = 0.5. It is added
    // before the legs are judged, so a short piece still gets one point.
    AddPoints(path, {{-2, 0, 100}, {2, 0, 100}, {2, 4, 100}});
    ExpectCurve(path, {{-2, 0, 100}, {1.5f, 0.5f, 100}, {2, 4, 100}});
}

TEST(PathCurve, SmoothClosedPathEndsWithItsFirstCurvePoint)
{
    CPathData path;
    path.SetKind(kPathKindSmooth);
    path.SetPrecision(1);
    // The first curve point belongs to the corner at control point 1, and the corner at control
    // point 0 comes last, before the closing copy.
    AddPoints(path, kSquare);
    // One midpoint per corner; the side midpoints are not curve points.
    ExpectCurve(
        path,
        {{87.5f, 12.5f, 100}, {87.5f, 87.5f, 100}, {12.5f, 87.5f, 100}, {12.5f, 12.5f, 100}, {87.5f, 12.5f, 100}});
    // The four corner points form a square with sides of 87.5 - 12.5 = 75, which makes 300 around.
    EXPECT_FLOAT_EQ(path.GetLength(), 300.0f);

    // Closing copies the first curve point, so a smooth closed path at precision 0 must cope with
    // having none.
    path.SetPrecision(0);
    EXPECT_EQ(path.GetCurvePointCount(), 0) << "no curve point to close with";
    EXPECT_EQ(path.GetLength(), 0.0f);
}

TEST(PathCurve, SettersClampKindAndPrecision)
{
    CPathData path;
    path.SetPrecision(9);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    path.SetKind(1);
    EXPECT_EQ(path.GetKind(), 1);
    // An unknown kind becomes 0, not the nearest known one, whereas precision is held to the range
    // 0 to 8.
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), 0);
}

TEST(PathCurve, LoadedValuesAreKeptButTheSubdivisionStaysBounded)
{
    // With coordinates this large the legs stay far above 4 pixels at every allowed depth, so the
    // depth limit alone ends the subdivision. Following the stored 1000000 literally would not
    // finish.
    const PathPoint points[] = {{0, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}};
    CPathData path;
    path.SetLoaded(kPathKindSmooth, false, 1000000, points, 3);
    EXPECT_EQ(path.GetPrecision(), 1000000) << "stored as read";
    // At most 2^9 - 1 points per piece at depth 8, plus both ends.
    EXPECT_LE(path.GetCurvePointCount(), 2 + 511);
    // Both ends and a single midpoint would make 3, so more than that proves the piece was split
    // further.
    EXPECT_GT(path.GetCurvePointCount(), 3);
}

struct PositionCase
{
    const char* name;
    float t;
    float x;
    float y;
};

TEST(PathCurve, PositionAtAFractionOfTheLength)
{
    CPathData path;
    path.SetClosed(false);
    // Both legs are 100 long, so a fraction t lies 200 * t pixels along the path. The three
    // different speeds tell interpolation on the first leg from interpolation on the second.
    AddPoints(path, {{0, 0, 100}, {100, 0, 50}, {100, 100, 150}});
    const PositionCase cases[] = {
        {"start", 0.0f, 0, 0},
        {"before start", -0.5f, 0, 0},
        {"quarter", 0.25f, 50, 0},
        {"half is the corner", 0.5f, 100, 0},
        {"three quarters", 0.75f, 100, 50},
        {"end", 1.0f, 100, 100},
        {"past the end", 3.0f, 100, 100},
    };
    for (const PositionCase& c : cases)
    {
        EXPECT_FLOAT_EQ(path.XPosition(c.t), c.x) << c.name;
        EXPECT_FLOAT_EQ(path.YPosition(c.t), c.y) << c.name;
    }
    // A quarter is halfway along the first leg, between speeds 100 and 50, which gives 75. Three
    // quarters is halfway between 50 and 150, which gives 100.
    EXPECT_FLOAT_EQ(path.SpeedAt(0.25f), 75.0f);
    EXPECT_FLOAT_EQ(path.SpeedAt(0.75f), 100.0f);
    float x, y, speed;
    path.GetPosition(0.125f, &x, &y, &speed);
    EXPECT_FLOAT_EQ(x, 25.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    // 25 of the first leg's 100 pixels lower the speed by a quarter of 50, from 100 to 87.5.
    EXPECT_FLOAT_EQ(speed, 87.5f);
}

TEST(PathCurve, ZeroLengthSegmentsAreSkipped)
{
    CPathData path;
    path.SetClosed(false);
    // The first two points coincide and so do the last two, which leaves one segment with a
    // length. Its speeds run from 10 to 100, so the middle is 55; starting from point 0 would give
    // 100.
    AddPoints(path, {{0, 0, 100}, {0, 0, 10}, {100, 0, 100}, {100, 0, 0}});
    EXPECT_FLOAT_EQ(path.GetLength(), 100.0f);
    EXPECT_FLOAT_EQ(path.XPosition(0.25f), 25.0f);
    EXPECT_FLOAT_EQ(path.SpeedAt(0.5f), 55.0f) << "interpolated on the segment from point 1";
    EXPECT_FLOAT_EQ(path.XPosition(0.0f), 0.0f);
    // Close to the end the lookup comes near the last segment, whose length of 0 would make the
    // interpolation divide 0 by 0.
    EXPECT_FALSE(std::isnan(path.XPosition(0.99999f)));

    CPathData single;
    single.AddPoint(7, 9, 30);
    EXPECT_EQ(single.GetLength(), 0.0f);
    EXPECT_FLOAT_EQ(single.XPosition(0.5f), 7.0f) << "a path of length 0 is its first point";
    EXPECT_FLOAT_EQ(single.SpeedAt(0.5f), 30.0f);
}

TEST(PathCurve, PointEditsRespectTheirRangesAndRecomputeTheCurve)
{
    CPathData path;
    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(100, 0, 100), 1);
    // Inserting puts the point before the given index, and an index equal to the count appends.
    // The points are now (0,0), (50,50), (100,0) and (200,0) once the next call is done.
    path.InsertPoint(1, 50, 50, 20);
    path.InsertPoint(3, 200, 0, 100); // at the end
    path.InsertPoint(5, 1, 1, 1);     // out of range
    path.InsertPoint(-1, 1, 1, 1);
    ASSERT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetPoint(1).x, 50.0f);
    EXPECT_EQ(path.GetPoint(3).x, 200.0f);

    // Puts the raised point back on the line, so the length becomes 200; with (50,50) still there
    // it would be about 241.
    path.ChangePoint(1, 50, 0, 100);
    // Index 4 equals the count. InsertPoint accepts such an index, but ChangePoint ignores it.
    path.ChangePoint(4, 9, 9, 9);
    EXPECT_FLOAT_EQ(path.GetLength(), 200.0f);
    path.DeletePoint(3);
    // After the first deletion 3 points remain, so the same index is now out of range and nothing
    // more is removed.
    path.DeletePoint(3);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(path.GetLength(), 100.0f);

    // An index outside the path gives a point at (0, 0) with speed 1, not the speed 100 that an
    // empty path reports for a position.
    const PathPoint& outside = path.GetPoint(3);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.y, 0.0f);
    EXPECT_EQ(outside.speed, 1.0f);
    EXPECT_EQ(path.GetPoint(-1).speed, 1.0f);

    path.Clear();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetCurvePointCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
}

TEST(PathCurve, ManyPointsGrowTheArrays)
{
    CPathData path;
    path.SetClosed(false);
    // Inserting at the front shifts all earlier points each time, so growth has to keep them in
    // order. The first one inserted, 100, ends up last and the final one, 1, comes first.
    for (int i = 0; i < 100; i++)
        path.InsertPoint(0, float(100 - i), 0, 100);
    EXPECT_EQ(path.GetPointCount(), 100);
    EXPECT_EQ(path.GetPoint(0).x, 1.0f);
    EXPECT_EQ(path.GetPoint(99).x, 100.0f);
    EXPECT_FLOAT_EQ(path.GetLength(), 99.0f);
}

// The curve array grows 10 beyond the need, or by half when that is more:
// a curve of a million points is reached in a few dozen steps, where growing
// by 10 alone took 100,000 (and loading a long smooth path took seconds).
TEST(PathCurve, TheCurveArrayGrowsByHalfOnceThatIsMoreThanTen)
{
    struct Case
    {
        int32_t capacity;
        int32_t needed;
        int32_t grown;
    };
    // From 100 with 101 needed, half more is 150 and beats 101 + 10 = 111; with 500 needed, 510
    // beats 150. In the last row both sums exceed the range of int32_t, so the result has to stop
    // at INT32_MAX instead of wrapping to a negative capacity.
    const Case cases[] = {
        {0, 1, 11}, {11, 12, 22}, {100, 101, 150}, {100, 500, 510}, {INT32_MAX - 1, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathCurve_GrowCapacity(c.capacity, c.needed), c.grown) << c.capacity << " " << c.needed;
    int steps = 0;
    // Asks for one more than the current capacity each time, the way a curve grows when points are
    // added singly. The million is passed after about 29 rounds.
    for (int32_t capacity = 0; capacity < 1000000; ++steps)
        capacity = PathCurve_GrowCapacity(capacity, capacity + 1);
    EXPECT_LT(steps, 40);
}

struct TransformCase
{
    const char* name;
    void (*apply)(CPathData&);
    std::vector<Pt> expected;
};

TEST(PathCurve, TransformsWorkAboutTheBoundingBoxCentre)
{
    // Centre (50, 20).
    const std::vector<Pt> start = {{0, 0, 100}, {100, 10, 50}, {20, 40, 70}};
    // Mirroring maps x to 100 - x and flipping maps y to 40 - y. Scaling maps x = 0 to 50 + (0 -
    // 50) * 2 = -50 and y = 0 to 20 + (0 - 20) * 0.5 = 10. For the rotation, (0,0) lies at
    // (-50,-20) from the centre, which turns to (-20,50) and lands on (30,70). Shifting and
    // reversing do not depend on the centre.
    const TransformCase cases[] = {
        {"reverse", [](CPathData& p) { p.Reverse(); }, {{20, 40, 70}, {100, 10, 50}, {0, 0, 100}}},
        {"mirror", [](CPathData& p) { p.Mirror(); }, {{100, 0, 100}, {0, 10, 50}, {80, 40, 70}}},
        {"flip", [](CPathData& p) { p.Flip(); }, {{0, 40, 100}, {100, 30, 50}, {20, 0, 70}}},
        {"scale", [](CPathData& p) { p.Scale(2, 0.5f); }, {{-50, 10, 100}, {150, 15, 50}, {-10, 30, 70}}},
        {"shift", [](CPathData& p) { p.Shift(5, -5); }, {{5, -5, 100}, {105, 5, 50}, {25, 35, 70}}},
        // (x, y) -> (y, -x) about the centre for 90 degrees.
        {"rotate", [](CPathData& p) { p.Rotate(90); }, {{30, 70, 100}, {40, -30, 50}, {70, 50, 70}}},
    };
    for (const TransformCase& c : cases)
    {
        CPathData path;
        path.SetClosed(false);
        AddPoints(path, start);
        c.apply(path);
        ASSERT_EQ(path.GetPointCount(), 3) << c.name;
        for (int32_t i = 0; i < 3; i++)
        {
            EXPECT_NEAR(path.GetPoint(i).x, c.expected[i].x, 1e-4) << c.name << " point " << i;
            EXPECT_NEAR(path.GetPoint(i).y, c.expected[i].y, 1e-4) << c.name << " point " << i;
            EXPECT_EQ(path.GetPoint(i).speed, c.expected[i].speed) << c.name << " point " << i;
        }
        // The curve follows the edit.
        EXPECT_NEAR(path.GetCurvePoint(0).x, c.expected[0].x, 1e-4) << c.name;
    }

    // Without points there is no bounding box to take a centre from, so the transforms must leave
    // an empty path alone.
    CPathData empty;
    empty.Rotate(45);
    empty.Mirror();
    EXPECT_EQ(empty.GetPointCount(), 0);
}

TEST(PathCurve, AppendAndAssignCopyPoints)
{
    CPathData a;
    a.SetClosed(false);
    AddPoints(a, {{0, 0, 100}, {10, 0, 100}});
    // Source and target are the same array here. The number of points to copy has to be fixed
    // before the first is added, and the source must survive the array growing.
    a.Append(&a);
    ASSERT_EQ(a.GetPointCount(), 4) << "a path appended to itself doubles";
    EXPECT_EQ(a.GetPoint(2).x, 0.0f);
    EXPECT_EQ(a.GetPoint(3).x, 10.0f);
    // The path now runs 0, 10, 0, 10, three stretches of 10 pixels.
    EXPECT_FLOAT_EQ(a.GetLength(), 30.0f);

    // Given other points, kind, precision and closing than the source, so each value checked below
    // must come from Assign.
    CPathData b;
    AddPoints(b, {{5, 5, 1}});
    b.SetKind(kPathKindSmooth);
    b.SetPrecision(2);
    b.Assign(&a);
    EXPECT_EQ(b.GetKind(), kPathKindStraight);
    EXPECT_FALSE(b.GetClosed());
    EXPECT_EQ(b.GetPrecision(), 4);
    ASSERT_EQ(b.GetPointCount(), 4);
    EXPECT_FLOAT_EQ(b.GetLength(), 30.0f);
}

TEST(PathCurve, DrawnVerticesSampleTheLengthEveryFourPixels)
{
    CPathData open;
    open.SetClosed(false);
    AddPoints(open, {{10, 10, 100}, {26, 10, 100}}); // length 16: 4 vertices
    ASSERT_EQ(open.DrawVertexCount(), 4);
    ColouredVertex v[5] = {};
    // The vertices lie at x = 10, 14, 18 and 22. The end at 26 is not among them, because the
    // fractions stop at 3 / 4.
    open.FillDrawVertices(true, 0, 0, -5.0f, 0xFF00FF00u, v);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(v[i].x, 10.0f + 4.0f * float(i)) << "vertex " << i << " at fraction i / 4";
        EXPECT_FLOAT_EQ(v[i].y, 10.0f);
        EXPECT_EQ(v[i].z, -5.0f);
        EXPECT_EQ(v[i].colour, 0xFF00FF00u);
    }
    // Relative: the path starts at (x, y).
    open.FillDrawVertices(false, 100, 200, 0.0f, 0, v);
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 200.0f);
    // The last vertex lies 12 pixels after the start, and in relative mode the start moves to 100.
    EXPECT_FLOAT_EQ(v[3].x, 112.0f);

    CPathData closed;
    AddPoints(closed, {{0, 0, 100}, {8, 0, 100}}); // there and back: 16, 4 + 1 vertices
    EXPECT_EQ(closed.DrawVertexCount(), 5);

    // The count is the length divided by 4, rounded: 1.9 gives 0.475 and so 0, while 6 and 10 give
    // 1.5 and 2.5, which both round to 2.
    const struct
    {
        float length;
        int32_t vertices;
    } rounding[] = {{1.9f, 0}, {2.0f, 0}, {6.0f, 2}, {10.0f, 2}, {14.0f, 4}};
    for (const auto& r : rounding)
    {
        CPathData path;
        path.SetClosed(false);
        AddPoints(path, {{0, 0, 100}, {r.length, 0, 100}});
        EXPECT_EQ(path.DrawVertexCount(), r.vertices) << "length " << r.length << " (ties to even)";
    }
}

} // namespace
