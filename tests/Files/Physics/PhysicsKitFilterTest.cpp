// Collision categories of 32 bits and groups, decided by the kit's own filter
// from the fixtures' records, in the decision itself and in a stepped world.
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

namespace
{

using PhysicsKitFilter = PhysicsKitWorld;

// What one side of a pair brings to the decision. The masks are asked in both directions: each
// side's mask must hold a bit of the other's category, unless both sides share a nonzero group.
struct Bits
{
    uint32_t category;
    uint32_t mask;
    int16_t group;
};

struct FilterCase
{
    const char* name;
    Bits a, b;
    bool collide;
};

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kBit31 = 0x80000000u;
// Box2D's own filter keeps 16 bits by default, so bits 20 and 31 would be lost in it.
constexpr uint32_t kBit20 = 1u << 20;

// A shared nonzero group decides alone, by its sign; otherwise the masks decide. In "mask one way
// only", a's mask 2 meets b's category 2, but b's mask 2 & a's category 1 is 0, so the pair is
// refused.
const FilterCase kFilterCases[] = {
    {"open categories", {1, kAll, 0}, {2, kAll, 0}, true},
    {"bit 31 in both masks", {kBit31, kBit31, 0}, {kBit31, kBit31, 0}, true},
    {"bit 31 outside the mask", {kBit31, kAll >> 1, 0}, {kBit31, kAll, 0}, false},
    {"bit 20 alone, above 16 bits", {kBit20, kBit20, 0}, {kBit20, kBit20, 0}, true},
    {"mask one way only", {1, 2, 0}, {2, 2, 0}, false},
    {"masks exclude each other", {1, 1, 0}, {2, 2, 0}, false},
    {"same positive group overrides masks", {1, 0, 3}, {2, 0, 3}, true},
    {"same negative group overrides masks", {1, kAll, -3}, {1, kAll, -3}, false},
    {"opposite groups fall back to masks", {1, kAll, 3}, {1, kAll, -3}, true},
    {"different groups and exclusive masks", {1, 1, 4}, {2, 2, 5}, false},
    {"group 0 in both uses masks", {4, 4, 0}, {4, 4, 0}, true},
};

PhysicsFixtureRecord RecordOf(const Bits& bits)
{
    // The values go in by position, so the order of the fields in PhysicsFixtureRecord matters
    // here. Only the three filter values carry meaning; there is no Box2D fixture behind the
    // record.
    return {{nullptr, nullptr}, 0, bits.category, bits.mask, bits.group, nullptr, -1};
}

TEST_F(PhysicsKitFilter, DecisionFollowsCategoriesMasksAndGroups)
{
    for (const FilterCase& c : kFilterCases)
    {
        SCOPED_TRACE(c.name);
        const PhysicsFixtureRecord a = RecordOf(c.a);
        const PhysicsFixtureRecord b = RecordOf(c.b);
        EXPECT_EQ(PhysicsKit_ShouldCollide(&a, &b), c.collide);
        // The answer may not depend on which fixture comes first.
        EXPECT_EQ(PhysicsKit_ShouldCollide(&b, &a), c.collide);
    }
    const PhysicsFixtureRecord open = RecordOf({1, kAll, 0});
    // A missing record on either side means no collision, even for a record open to everything.
    EXPECT_FALSE(PhysicsKit_ShouldCollide(&open, nullptr));
    EXPECT_FALSE(PhysicsKit_ShouldCollide(nullptr, &open));
}

int32_t TouchingContacts(b2World* world)
{
    int32_t touching = 0;
    // Box2D lists a contact as soon as the bounding boxes overlap, so listed contacts must still
    // be asked whether they touch.
    for (b2Contact* contact = world->GetContactList(); contact != nullptr; contact = contact->GetNext())
        touching += contact->IsTouching() ? 1 : 0;
    return touching;
}

TEST_F(PhysicsKitFilter, SteppedWorldTouchesOnlyWhereTheFilterAllows)
{
    PhysicsKit_SetGravity(world, b2Vec2_zero);
    for (const FilterCase& c : kFilterCases)
    {
        SCOPED_TRACE(c.name);
        b2PolygonShape square;
        square.SetAsBox(1.0f, 1.0f);
        b2Body* a = Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        // The squares are 2 wide and their centres 0.5 apart, so they overlap by 1.5 and only the
        // filter can keep them from touching.
        b2Body* b = Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
        Fixture(a, square, 1.0f, c.a.category, c.a.mask, c.a.group);
        Fixture(b, square, 1.0f, c.b.category, c.b.mask, c.b.group);
        Run(1);
        EXPECT_EQ(TouchingContacts(world), c.collide ? 1 : 0);
        // Both bodies go before the next case, which puts its own at the same places; leftovers
        // would add contacts to its count.
        PhysicsKit_DestroyBody(world, a);
        PhysicsKit_DestroyBody(world, b);
    }
}

TEST_F(PhysicsKitFilter, NewBitsTakeEffectOnTheNextStep)
{
    PhysicsKit_SetGravity(world, b2Vec2_zero);
    b2PolygonShape square;
    square.SetAsBox(1.0f, 1.0f);
    b2Body* a = Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = Body(b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    // a's mask accepts b, but b's mask lacks bit 31, so the pair starts out filtered.
    PhysicsFixtureRecord* recordA = Fixture(a, square, 1.0f, kBit31, kBit20, 0);
    PhysicsFixtureRecord* recordB = Fixture(b, square, 1.0f, kBit20, kBit20, 0);
    Run(1);
    EXPECT_EQ(TouchingContacts(world), 0);

    // A pair filtered out before is found at the end of the next step and
    // touches on the step after.
    PhysicsKit_SetFilter(recordA, kBit20, kBit20, 0);
    Run(1);
    EXPECT_EQ(world->GetContactCount(), 1);
    Run(1);
    EXPECT_EQ(TouchingContacts(world), 1);

    // After this call the groups are -7 and 0, so the masks still decide; the next call makes them
    // equal and negative, which forbids the pair.
    PhysicsKit_SetFilter(recordB, kBit20, kBit20, -7);
    PhysicsKit_SetFilter(recordA, kBit20, kBit20, -7);
    Run(1);
    // Losing a contact takes one step, where gaining one took two.
    EXPECT_EQ(TouchingContacts(world), 0);
    EXPECT_EQ(recordA->groupIndex, -7);
    EXPECT_EQ(recordA->categoryBits, kBit20);
}

} // namespace
