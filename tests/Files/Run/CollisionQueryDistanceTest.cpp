// instance_nearest, instance_furthest, distance_to_point and
// distance_to_object.
#include "tests/Files/Run/CollisionQueryFixture.h"

namespace
{
using namespace querytest;

// Checks the distance queries on small layouts of 16x16 boxes whose distances can be worked out by
// hand. Tests place their own instances in the fixture's room, call the commands directly and move
// or deactivate instances between calls to see the answer follow. Nearest and furthest measure to
// an instance's position, the point query to the edge of self's box with fractions kept, and the
// object query between two boxes in whole pixels.
class CollisionQueryDistances : public QueryTest
{
};

TEST_F(CollisionQueryDistances, NearestAndFurthestKeepTheFirstOfEqualDistances)
{
    CInstance* east = Place(kObjA, 10, 0);
    // West's box spans -10..6 and so covers the origin; measured to boxes it would be nearest.
    // East winning shows that positions are compared.
    CInstance* west = Place(kObjChild, -10, 0);
    CInstance* south = Place(kObjSolid, 0, 30);
    CInstance* gone = Place(kObjA, 1, 0);
    CInstance_Destroy(gone);
    CInstance* asleep = Place(kObjA, 0, 100);
    // If they still counted, gone at distance 1 would win the nearest checks and asleep at
    // distance 100 the furthest ones.
    asleep->Deactivate();

    // East and west are equally far from the origin: list order decides.
    EXPECT_EQ(Command_InstanceNearest(kTargetAll, 0, 0), east);
    EXPECT_EQ(Command_InstanceNearest(kObjA, 0, 0), east);
    EXPECT_EQ(Command_InstanceNearest(kObjChild, 0, 0), west);
    EXPECT_EQ(Command_InstanceFurthest(kTargetAll, 0, 0), south);
    EXPECT_EQ(Command_InstanceFurthest(kObjA, 0, 0), east);
    EXPECT_EQ(Command_InstanceNearest(kTargetAll, 0, 29), south);
    // South is 15 away here, east and west both sqrt(10*10 + 15*15), about 18.03, so the tie is
    // settled by order again.
    EXPECT_EQ(Command_InstanceFurthest(kTargetAll, 0, 15), east);

    // An id, self, other, a missing object or an empty one: nothing.
    for (int32_t target : {east->id, kTargetSelf, kTargetOther, kTargetNoone, kMissingObject, kObjBare})
    {
        EXPECT_EQ(Command_InstanceNearest(target, 0, 0), nullptr) << target;
        EXPECT_EQ(Command_InstanceFurthest(target, 0, 0), nullptr) << target;
    }
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstanceNearest(kTargetAll, 0, 0), nullptr);
    Room_SetCurrent(m_room, kRoomIndex);
}

TEST_F(CollisionQueryDistances, DistanceToPointMeasuresFromTheBox)
{
    CInstance* self = Place(kObjA, 0, 0); // box 0..16 both ways
    // Points on the edge count as inside, so (16, 16) gives 0. Off a corner both gaps combine:
    // (19, 20) is 3 and 4 away, which gives 5.
    const struct
    {
        double x, y, distance;
    } cases[] = {
        {8, 8, 0},  {0, 0, 0},  {16, 16, 0}, {21, 8, 5},  {-5, 8, 5},
        {8, -2, 2}, {8, 19, 3}, {19, 20, 5}, {-3, -4, 5}, {16.5, 8, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Command_DistanceToPoint(self, c.x, c.y), c.distance) << c.x << "," << c.y;
    // The box is brought up to date first.
    self->SetPosition(100, 0);
    EXPECT_DOUBLE_EQ(Command_DistanceToPoint(self, 8, 8), 92.0);
}

TEST_F(CollisionQueryDistances, DistanceToObjectUsesWholeGapsBetweenBoxes)
{
    CInstance* self = Place(kObjA, 0, 0);
    CInstance* touching = Place(kObjSolid, 16, 0);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kObjSolid), 0.0);

    touching->SetPosition(18.7f, 0);
    // The gap is 18.7 - 16 = 2.7; its fraction is dropped, not rounded up to 3.
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kObjSolid), 2.0);
    touching->SetPosition(19, 20); // gaps 3 and 4
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, touching->id), 5.0);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, touching, kTargetOther), 5.0);
    touching->SetPosition(-30, -10); // left and above: gaps 14 and 0
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kObjSolid), 14.0);

    // The nearest of several; self never counts.
    Place(kObjChild, 0, 40); // gap 24
    CInstance* close = Place(kObjA, 0, 25);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kObjA), 9.0);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kTargetAll), 9.0);
    close->Deactivate();
    // Only the obj_child is left for obj_a, at 40 - 16 = 24; touching is an obj_solid and does not
    // match.
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, kObjA), 14.0 + 10.0);

    // Gaps far beyond 46340 pixels still give a sensible distance.
    touching->SetPosition(100000, 0);
    // The squared gap is about 10^10, past the signed 32-bit limit of 2147483647.
    EXPECT_NEAR(Command_DistanceToObject(self, nullptr, kObjSolid), 99984.0, 0.01);
}

TEST_F(CollisionQueryDistances, DistanceToObjectWithNothingMatchingIsAMillion)
{
    CInstance* self = Place(kObjA, 0, 0);
    CInstance* gone = Place(kObjSolid, 40, 0);
    CInstance_Destroy(gone);
    // Self resolves to the asking instance, which is skipped, and obj_solid has only the destroyed
    // instance.
    for (int32_t target : {kMissingObject, kObjBare, kObjSolid, kTargetNoone, kTargetSelf, gone->id})
        EXPECT_DOUBLE_EQ(Command_DistanceToObject(self, nullptr, target), kQueryNoDistance) << target;
    EXPECT_FLOAT_EQ(CollisionQuery_InstanceDistance(self, nullptr), float(kQueryNoDistance));
    EXPECT_FLOAT_EQ(CollisionQuery_InstanceDistance(self, self), float(kQueryNoDistance));
}

} // namespace
