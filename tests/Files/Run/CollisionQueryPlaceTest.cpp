// The place tests (instance_place, place_empty, place_free, place_meeting)
// and the point queries (instance_position, position_empty,
// position_meeting).
#include "tests/Files/Run/CollisionQueryFixture.h"

#include "Files/Code/RuntimeError.h"

#include <cstring>

namespace
{
using namespace querytest;

// Checks the queries that ask what an instance would meet at another place and what lies under a
// point. Populate lays out five instances far enough apart that a trial box or point can be aimed
// at one of them, and tables then run several commands on the same spot, so that their answers
// must agree with each other. Place queries try self's box at the given position and must leave
// self, its box and the spatial index as they were. Tests that change the current room, the
// instance kind or error suppression put it back before they end.
class CollisionQueryPlaces : public QueryTest
{
  public:
    // With 16x16 boxes, self covers 0..16 both ways, other 100..116 across, child 100..116 down
    // and solid 100..116 both ways. Bare has no sprite and so no box. Creation order matters where
    // a query does not sort its matches.
    void Populate()
    {
        self = Place(kObjA, 0, 0);
        other = Place(kObjA, 100, 0);
        child = Place(kObjChild, 0, 100);
        solid = Place(kObjSolid, 100, 100);
        bare = Place(kObjBare, 50, 50);
    }

    // Null until Populate runs, so a test calls it before using any of these. The case tables name
    // them by pointer to member.
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    CInstance* child = nullptr;
    CInstance* solid = nullptr;
    CInstance* bare = nullptr;
    CInstance* holed = nullptr; // made by the point test only
};

TEST_F(CollisionQueryPlaces, PlaceQueriesSelectByTargetAndSolidity)
{
    Populate();
    struct Case
    {
        float x, y;
        int32_t target;
        CInstance* CollisionQueryPlaces::*expected; // null: nothing met
        // Does not depend on the row's target: place_free looks for solid instances only.
        bool free;                                  // place_free there
    };
    // At (95, 95) self's box is 95..111 both ways and overlaps only solid. At (90, 5) it is
    // 90..106 by 5..21 and overlaps only other. Child answers for kObjA because obj_a is its
    // parent, but other does not answer for kObjChild: matching goes from parent to child, not
    // back.
    const Case cases[] = {
        {95, 95, kTargetAll, &CollisionQueryPlaces::solid, false},
        {95, 95, kObjSolid, &CollisionQueryPlaces::solid, false},
        {95, 95, kObjA, nullptr, false},
        {90, 5, kTargetAll, &CollisionQueryPlaces::other, true}, // not solid
        {90, 5, kObjA, &CollisionQueryPlaces::other, true},
        {90, 5, kObjChild, nullptr, true},
        {5, 95, kObjA, &CollisionQueryPlaces::child, true},
        {50, 50, kTargetAll, nullptr, true}, // only the shapeless instance there
        {0, 0, kTargetAll, nullptr, true},   // its own place: never itself
        {95, 95, kMissingObject, nullptr, false},
    };
    for (const Case& c : cases)
    {
        // A null member pointer must not be applied to this, so it is tested first.
        const CInstance* expected = c.expected != nullptr ? this->*c.expected : nullptr;
        EXPECT_EQ(IdOf(Command_InstancePlace(self, c.target, c.x, c.y, nullptr)), IdOf(expected))
            << c.x << "," << c.y << " target " << c.target;
        EXPECT_EQ(Command_PlaceEmpty(self, c.target, c.x, c.y), expected == nullptr) << c.target;
        EXPECT_EQ(Command_PlaceMeeting(self, nullptr, c.target, c.x, c.y), expected != nullptr) << c.target;
        EXPECT_EQ(Command_PlaceFree(self, c.x, c.y), c.free) << c.x << "," << c.y;
        // The direct form has to give the same answer as the command.
        EXPECT_EQ(Direct_PlaceFree(self, c.x, c.y), c.free) << c.x << "," << c.y;
    }
    EXPECT_EQ(Command_InstancePlace(self, solid->id, 95, 95, nullptr), solid);
    // Solid is met at this spot, but an id as target accepts that one instance only.
    EXPECT_EQ(Command_InstancePlace(self, other->id, 95, 95, nullptr), nullptr);
    // A solid self is not in its own way.
    EXPECT_TRUE(Command_PlaceFree(solid, 101, 101));
}

TEST_F(CollisionQueryPlaces, PlaceMeetingResolvesSelfAndOther)
{
    Populate();
    // Solid does overlap self at (95, 95), so the false comes from the target and not from an
    // empty place.
    EXPECT_FALSE(Command_PlaceMeeting(self, solid, kTargetNoone, 95, 95));
    // Self resolves to its own id, and an instance never meets itself.
    EXPECT_FALSE(Command_PlaceMeeting(self, solid, kTargetSelf, 0, 0));
    EXPECT_TRUE(Command_PlaceMeeting(self, solid, kTargetOther, 95, 95));
    // The box 60..76 both ways touches nothing, so resolving other is not enough; it must also
    // overlap.
    EXPECT_FALSE(Command_PlaceMeeting(self, solid, kTargetOther, 60, 60));
    // The other forms take -1 and -2 as objects that do not exist.
    EXPECT_EQ(Command_InstancePlace(self, kTargetOther, 95, 95, nullptr), nullptr);
    // Solid is in the way here and is what other would mean to place_meeting, yet the place counts
    // as empty for this target.
    EXPECT_TRUE(Command_PlaceEmpty(self, kTargetOther, 95, 95));
}

TEST_F(CollisionQueryPlaces, APlaceTestLeavesSelfExactlyWhereItWas)
{
    Populate();
    // Both fractions are exact in binary, so the position can later be compared for equality
    // without a tolerance.
    self->SetPosition(3.25f, 7.75f);
    // Computed before the copy, so that the reference box belongs to the new position and not to
    // the one self was placed at.
    Compute_BoundingBox(self, true);
    const float box[] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    Command_InstancePlace(self, kTargetAll, 95, 95, nullptr);
    Command_PlaceEmpty(self, kObjA, 90, 0);
    Command_PlaceFree(self, 95, 95);
    Command_PlaceMeeting(self, nullptr, kObjSolid, 95, 95);
    Command_InstancePlaceList(self, kTargetAll, 95, 95, m_list, true);
    EXPECT_EQ(self->x, 3.25f);
    EXPECT_EQ(self->y, 7.75f);
    Compute_BoundingBox(self, true);
    const float after[] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    // Compares the four edges bit for bit, which would show even a rounding error from moving
    // there and back.
    EXPECT_EQ(std::memcmp(box, after, sizeof(box)), 0);
    // The index follows it back: a query at its real place finds it.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, kObjA, false, false, 4, 8, 5, 9, nullptr), self);
    // The trial box at (95, 95) would cover this spot, and solid only begins at 100 and is no
    // obj_a. A hit would mean the index still held self at its trial place.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, kObjA, false, false, 96, 96, 97, 97, nullptr), nullptr);
}

TEST_F(CollisionQueryPlaces, SelfThatIsNotAnInstanceIsARuntimeError)
{
    Populate();
    CInstance* notInstance = self;
    // Changes self itself, since notInstance is the same pointer; the kind has to be put back
    // below.
    notInstance->kind = kObjectKindInstance + 1;
    EXPECT_THROW(Command_InstancePlace(notInstance, kTargetAll, 95, 95, nullptr), ZkVLSException);
    // With errors suppressed the calls return instead of throwing, and answer as if nothing were
    // met, although solid stands at (95, 95).
    Error_SetSuppressed(true);
    EXPECT_EQ(Command_InstancePlace(notInstance, kTargetAll, 95, 95, nullptr), nullptr);
    EXPECT_TRUE(Command_PlaceEmpty(notInstance, kTargetAll, 95, 95));
    EXPECT_TRUE(Command_PlaceFree(notInstance, 95, 95));
    EXPECT_FALSE(Command_PlaceMeeting(notInstance, nullptr, kTargetAll, 95, 95));
    Error_SetSuppressed(false);
    notInstance->kind = kObjectKindInstance;
    EXPECT_EQ(self->x, 0.0f);
}

TEST_F(CollisionQueryPlaces, WithoutARoomPlacesAreEmptyAndPointsUnoccupied)
{
    Populate();
    // Solid would be met at (95, 95) and self covers (8, 8), so the empty answers below come from
    // the missing room alone.
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstancePlace(self, kTargetAll, 95, 95, nullptr), nullptr);
    EXPECT_TRUE(Command_PlaceEmpty(self, kTargetAll, 95, 95));
    EXPECT_FALSE(Command_PlaceMeeting(self, nullptr, kTargetAll, 95, 95));
    EXPECT_EQ(Command_InstancePosition(kTargetAll, 8, 8, nullptr), nullptr);
    EXPECT_TRUE(Command_PositionEmpty(8, 8));
    EXPECT_FALSE(Command_PositionMeeting(self, nullptr, kTargetAll, 8, 8));
    Room_SetCurrent(m_room, kRoomIndex);
}

TEST_F(CollisionQueryPlaces, InstancePlaceListCountsAndOrders)
{
    Populate();
    // An obj_a that stands close to solid; it is not solid itself.
    CInstance* nearSolid = Place(kObjA, 110, 100);
    // self at (95, 95) meets solid (100, 100) and nearSolid (110, 100).
    EXPECT_EQ(Command_InstancePlaceList(self, kTargetAll, 95, 95, m_list, true), 2);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{solid->id, nearSolid->id}));
    // Drops the ids of the first call, so that the next comparison sees only those of the second.
    ClearList();
    // From x 112 nearSolid is 2 across and solid 12, so the order turns round. The first call
    // alone could not tell sorting from creation order, as solid was also created first.
    EXPECT_EQ(Command_InstancePlaceList(self, kTargetAll, 112, 95, m_list, true), 2);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{nearSolid->id, solid->id}));
}

// ---- Points ----------------------------------------------------------------------------------------------

TEST_F(CollisionQueryPlaces, PointQueriesUseThePreciseTest)
{
    // Left half of the 16x16 mask solid.
    const MaskRows rows(16, std::string(8, '#') + std::string(8, '.'));
    // Columns 0..7 hit and 8..15 miss, while the sprite is still 16 wide.
    const int32_t masked = AddMaskSprite({rows});
    Populate();
    holed = Place(kObjChild, 200, 0);
    holed->SetSpriteIndex(masked);
    struct Case
    {
        float x, y;
        int32_t target;
        CInstance* CollisionQueryPlaces::*expected;
    };
    // Holed stands at x 200, so x 204 falls on mask column 4 and hits, while 212 falls on column
    // 12 and misses. Self as target finds nothing even at (8, 8), because these forms do not
    // resolve it to an instance.
    const Case cases[] = {
        {8, 8, kTargetAll, &CollisionQueryPlaces::self},
        {8, 8, kObjA, &CollisionQueryPlaces::self},
        {8, 108, kObjA, &CollisionQueryPlaces::child},
        {8, 8, kObjChild, nullptr},
        {204, 8, kTargetAll, &CollisionQueryPlaces::holed},
        {212, 8, kTargetAll, nullptr}, // inside the box, off the mask
        {50, 50, kTargetAll, nullptr}, // the shapeless instance
        {8, 8, kTargetSelf, nullptr},
        {8, 8, kMissingObject, nullptr},
    };
    for (const Case& c : cases)
    {
        const CInstance* expected = c.expected != nullptr ? this->*c.expected : nullptr;
        EXPECT_EQ(Command_InstancePosition(c.target, c.x, c.y, nullptr), expected) << c.x << "," << c.y;
        EXPECT_EQ(Command_PositionOccupied(c.target, c.x, c.y), expected != nullptr);
        // position_empty takes no target, so it can only be compared with the rows that ask for
        // all instances.
        if (c.target == kTargetAll)
        {
            EXPECT_EQ(Command_PositionEmpty(c.x, c.y), expected == nullptr) << c.x << "," << c.y;
        }
        // position_meeting resolves self to its caller, unlike the two commands above, so that
        // row's expectation does not apply to it.
        if (c.target != kTargetSelf)
        {
            // Bare is the caller because it has no shape and cannot be the instance that is hit.
            EXPECT_EQ(Command_PositionMeeting(bare, nullptr, c.target, c.x, c.y), expected != nullptr)
                << c.x << "," << c.y << " target " << c.target;
        }
    }
    EXPECT_EQ(Command_InstancePosition(holed->id, 204, 8, nullptr), holed);
    EXPECT_EQ(Command_InstancePosition(holed->id, 212, 8, nullptr), nullptr);
}

TEST_F(CollisionQueryPlaces, PositionMeetingResolvesSelfOtherAndIds)
{
    Populate();
    // Unlike place_meeting, a point query does count the calling instance.
    EXPECT_TRUE(Command_PositionMeeting(self, other, kTargetSelf, 8, 8));
    EXPECT_FALSE(Command_PositionMeeting(self, other, kTargetOther, 8, 8));
    EXPECT_TRUE(Command_PositionMeeting(self, other, kTargetOther, 108, 8));
    EXPECT_TRUE(Direct_PositionMeeting(self, other, other->id, 108, 8));
    EXPECT_FALSE(Command_PositionMeeting(self, other, kTargetNoone, 8, 8));
    EXPECT_FALSE(Command_PositionMeeting(self, other, kObjSolid, 8, 8));
    other->Deactivate();
    // Other still stands at (108, 8), but a deactivated instance is no longer found.
    EXPECT_FALSE(Command_PositionMeeting(self, other, kTargetAll, 108, 8));
}

TEST_F(CollisionQueryPlaces, PositionMeetingAgreesWithTheDirectTestUnderEitherRounding)
{
    Populate();
    for (bool whole : {false, true})
    {
        UseWholePixels(whole);
        // The positions have not changed, so the boxes must be marked by hand to be computed again
        // under the new rounding.
        for (CInstance* instance : {self, other, child, solid})
            instance->MarkDirty();
        // The values crowd around the box edges at 0, 16, 100 and 116, where rounding can change
        // the answer; y 108 reaches child and solid.
        for (float x : {-0.5f, 0.0f, 7.9f, 15.5f, 15.99f, 16.0f, 16.5f, 99.5f, 100.25f, 115.7f})
        {
            for (float y : {0.0f, 8.0f, 15.7f, 16.2f, 108.0f})
            {
                // Only agreement is asked for, as the right answer at an edge may differ between
                // the two settings.
                EXPECT_EQ(Command_PositionMeeting(nullptr, nullptr, kTargetAll, x, y),
                          Command_PositionOccupied(kTargetAll, x, y))
                    << x << "," << y << " whole " << whole;
            }
        }
    }
}

} // namespace
