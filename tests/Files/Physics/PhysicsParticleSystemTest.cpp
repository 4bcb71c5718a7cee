// The particle system outside a world step: indices, the maximum count,
// marking and compaction, destruction inside shapes, groups filled from
// shapes, joins, group queries and group records that outlive their
// particles.
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace particlesystemtest
{

// Slack for values that pass through rotation, division or sums. Values that are only stored and
// read back are compared exactly instead.
constexpr float kTolerance = 1e-4f;

// Each test gets a fresh fixture, and so an empty system in its own world. Tests often reach past
// the public methods into m_storage to build states or read records; whoever changes the storage's
// arrays or the group record's field order must change these tests too.
class ParticleSystem : public ::testing::Test
{
  protected:
    // A water particle at (x, y) tagged with `tag` in its user data.
    int32_t Add(float x, float y, int32_t tag = 0)
    {
        // The initialiser is positional: flags, position, velocity, colour, user data. The result
        // is the new particle's index, or -1 when the maximum count refuses it.
        return m_system.CreateParticle(PhysicsParticleDef{kParticleWater, b2Vec2(x, y), b2Vec2(0.0f, 0.0f),
                                                          PhysicsParticleColour{1, 2, 3, 4}, tag});
    }

    // A group of `count` particles appended now, tagged first, first + 1, ...
    PhysicsParticleGroup* HandMadeGroup(int32_t count, int32_t firstTag, bool destroyAutomatically = false)
    {
        // Builds the group directly in the storage rather than through CreateGroup, so a test can
        // choose the range, the tags and the record's lifetime without a shape. The record starts
        // as the empty range [Count, Count) and is closed once its particles exist. With one
        // particle present and a count of 4 the range becomes [1, 5).
        const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        auto* group =
            new PhysicsParticleGroup{m_system.Count(), m_system.Count(), 0, 0.0f, 0, destroyAutomatically, identity};
        m_system.m_storage->groups.push_back(group);
        for (int32_t i = 0; i < count; ++i)
        {
            Add(float(i), 0.0f, firstTag + i);
            // back() is the particle just added only if Add succeeded, so the maximum count must
            // leave room for the whole group.
            m_system.m_storage->groupOf.back() = group;
        }
        // lastIndex is one past the last particle. With a count of 0 it equals firstIndex, which
        // gives the empty groups some tests need.
        group->lastIndex = m_system.Count();
        return group;
    }

    // The definition is taken by value, so the caller's copy keeps its own shape pointer. The box
    // is a fixture member, so the pointer handed on stays valid after this returns, but the next
    // call reshapes the same box.
    PhysicsParticleGroup* BoxGroup(float halfWidth, float halfHeight, PhysicsParticleGroupDef definition)
    {
        m_box.SetAsBox(halfWidth, halfHeight);
        definition.shape = &m_box;
        return m_system.CreateGroup(definition);
    }

    // The range is half open, as a group's is, so firstIndex and lastIndex can be passed
    // unchanged. Both must lie within the particles.
    std::vector<int32_t> Tags(int32_t first, int32_t last) const
    {
        return std::vector<int32_t>(m_system.UserDataArray() + first, m_system.UserDataArray() + last);
    }

    // With no particles the array pointer is not used for arithmetic: the flag and position
    // accessors are expected to return null then.
    std::vector<int32_t> AllTags() const
    {
        return m_system.Count() == 0 ? std::vector<int32_t>{} : Tags(0, m_system.Count());
    }

    // Compares addresses only and never reads through the pointer, so it may be asked about a
    // group that has already been released.
    bool HasRecord(const PhysicsParticleGroup* group) const
    {
        const auto& groups = m_system.m_storage->groups;
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    }

    // Every group's range lies within the particles and every particle of it
    // names the group.
    void ExpectRangesConsistent() const
    {
        for (const PhysicsParticleGroup* group : m_system.m_storage->groups)
        {
            // The bounds are asserted before the loop because it indexes groupOf with them. A
            // failed ASSERT leaves only this helper; the calling test runs on.
            ASSERT_LE(0, group->firstIndex);
            ASSERT_LE(group->firstIndex, group->lastIndex);
            ASSERT_LE(group->lastIndex, m_system.Count());
            for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
                EXPECT_EQ(m_system.m_storage->groupOf[size_t(i)], group) << "particle " << i;
        }
    }

    // The world is declared before the system, which takes its address on construction. Members
    // are destroyed in reverse order, so the world also outlives the system.
    b2World m_world{b2Vec2(0.0f, -10.0f)};
    CPhysicsParticleSystem m_system{&m_world};
    b2PolygonShape m_box;
};

// Sets only the colour and leaves the other fields at their initial values. The green value of 20
// is what the box test looks for in each particle of its group.
PhysicsParticleGroupDef Definition()
{
    PhysicsParticleGroupDef definition = {};
    definition.colour = PhysicsParticleColour{10, 20, 30, 40};
    return definition;
}

TEST_F(ParticleSystem, DefaultsAndSettings)
{
    EXPECT_EQ(m_system.MaxCount(), kParticleDefaultMaxCount);
    EXPECT_EQ(m_system.Radius(), kParticleDefaultRadius);
    EXPECT_EQ(m_system.Density(), kParticleDefaultDensity);
    EXPECT_EQ(m_system.Damping(), kParticleDefaultDamping);
    EXPECT_EQ(m_system.GravityScale(), kParticleDefaultGravityScale);

    // A radius of 0.25 is a diameter of 0.5, and the stride of 0.75 makes the spacing 0.375. At
    // density 3 the expected mass is 3 x 0.140625 = 0.421875.
    m_system.SetRadius(0.25f);
    m_system.SetDensity(3.0f);
    m_system.SetDamping(0.5f);
    m_system.SetGravityScale(-2.0f);
    EXPECT_EQ(m_system.Radius(), 0.25f);
    EXPECT_EQ(m_system.Density(), 3.0f);
    EXPECT_EQ(m_system.Damping(), 0.5f);
    EXPECT_EQ(m_system.GravityScale(), -2.0f);
    // density x (stride x diameter)^2
    EXPECT_NEAR(PhysicsParticles_Mass(m_system.m_storage), 3.0f * 0.375f * 0.375f, 1e-6f);

    // A radius that could not divide is refused; the previous one stays.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY})
    {
        // NaN is in the list because it compares false with everything: a check written as radius
        // <= 0 would let it through. Reading 0.25 after each attempt shows that no earlier bad
        // value stuck.
        m_system.SetRadius(bad);
        EXPECT_EQ(m_system.Radius(), 0.25f) << bad;
    }
}

TEST_F(ParticleSystem, CreateGivesConsecutiveIndicesAndKeepsTheFields)
{
    const PhysicsParticleDef definition{kParticleWall | kParticleSpring, b2Vec2(1.0f, 2.0f), b2Vec2(-3.0f, 4.0f),
                                        PhysicsParticleColour{5, 6, 7, 8}, 99};
    // Before the first particle there is no array to point at, so the accessors give null and
    // callers must check the count first.
    EXPECT_EQ(m_system.FlagsArray(), nullptr);
    EXPECT_EQ(m_system.PositionArray(), nullptr);
    // The particle under test is made between two others, so a field stored or read one place off
    // would show up as a neighbour's value.
    EXPECT_EQ(Add(0.0f, 0.0f), 0);
    EXPECT_EQ(m_system.CreateParticle(definition), 1);
    EXPECT_EQ(Add(0.0f, 0.0f), 2);
    ASSERT_EQ(m_system.Count(), 3);

    EXPECT_EQ(m_system.Flags(1), kParticleWall | kParticleSpring);
    EXPECT_EQ(m_system.Position(1), b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(m_system.Velocity(1), b2Vec2(-3.0f, 4.0f));
    const PhysicsParticleColour colour = m_system.Colour(1);
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b, colour.a}), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(m_system.UserData(1), 99);
    EXPECT_EQ(m_system.PositionArray()[1], b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(m_system.ColourArray()[1].b, 7);
    EXPECT_EQ(m_system.UserDataArray()[1], 99);

    m_system.SetFlags(2, kParticleViscous);
    EXPECT_EQ(m_system.FlagsArray()[2], kParticleViscous);

    // Indices outside the particles read as zero and change nothing.
    for (int32_t index : {-1, 3, 1000})
    {
        // The three indices are one before the start, the first past the end and one far beyond.
        // The writes come before the reads so that a stray write would have a chance to be seen.
        m_system.SetFlags(index, kParticleWall);
        m_system.DestroyParticle(index);
        EXPECT_EQ(m_system.Flags(index), 0u) << index;
        EXPECT_EQ(m_system.Position(index), b2Vec2(0.0f, 0.0f)) << index;
        EXPECT_EQ(m_system.Velocity(index), b2Vec2(0.0f, 0.0f)) << index;
        EXPECT_EQ(m_system.Colour(index).a, 0) << index;
        EXPECT_EQ(m_system.UserData(index), 0) << index;
    }
    EXPECT_EQ(m_system.Count(), 3);
}

TEST_F(ParticleSystem, MaximumCountRefusesBeyondItAndZeroIsNoLimit)
{
    struct Case
    {
        // The value passed to SetMaxCount, what MaxCount then reads, and how many attempts
        // succeed. A negative maximum is stored as 0, so -4 behaves as no limit and all 5 attempts
        // succeed.
        int32_t set;
        int32_t read;
        int32_t created; // of 5 attempts
    };
    for (const Case& c : {Case{3, 3, 3}, Case{1, 1, 1}, Case{0, 0, 5}, Case{-4, 0, 5}})
    {
        // A fresh system for each case, so indices start at 0 and attempt i must return i until
        // the limit is reached, then -1. With a maximum of 3 the results are 0, 1, 2, -1, -1.
        CPhysicsParticleSystem system(&m_world);
        system.SetMaxCount(c.set);
        EXPECT_EQ(system.MaxCount(), c.read);
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < 5; ++i)
            indices.push_back(system.CreateParticle(PhysicsParticleDef{}));
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(indices[size_t(i)], i < c.created ? i : -1) << "max " << c.set << " attempt " << i;
        EXPECT_EQ(system.Count(), c.created);
    }

    // Lowering the maximum below the count keeps the particles, refuses more.
    Add(0.0f, 0.0f);
    Add(0.0f, 0.0f);
    // The limit is checked only when a particle is created. Two particles stay under a maximum of
    // 1, and the third is refused.
    m_system.SetMaxCount(1);
    EXPECT_EQ(m_system.Count(), 2);
    EXPECT_EQ(Add(0.0f, 0.0f), -1);
}

TEST_F(ParticleSystem, MarkedParticlesGoAtCompactionKeepingOrderAndGroupRanges)
{
    Add(0.0f, 0.0f, 100);                               // 0
    // The numbers at the line ends are indices before compaction, while the tags tell which
    // particle is which afterwards, when the indices have moved.
    PhysicsParticleGroup* a = HandMadeGroup(4, 10);     // 1..4
    Add(0.0f, 0.0f, 101);                               // 5
    PhysicsParticleGroup* b = HandMadeGroup(3, 20);     // 6..8
    PhysicsParticleGroup* gone = HandMadeGroup(2, 30);  // 9..10
    PhysicsParticleGroup* empty = HandMadeGroup(0, 40); // [11, 11)
    Add(0.0f, 0.0f, 102);                               // 11

    // The marks cover a loose particle at the very start, a particle inside a group, a group's
    // last one, and a whole group. Indices 1, 3, 5, 6, 8 and 11 survive, with the tags 10, 12,
    // 101, 20, 22 and 102.
    for (int32_t index : {0, 2, 4, 7, 9, 10})
        m_system.DestroyParticle(index);
    m_system.DestroyParticle(2); // twice is once
    // Marking alone removes nothing.
    EXPECT_EQ(m_system.Count(), 12);
    EXPECT_NE(m_system.Flags(2) & kParticleZombie, 0u);

    // Compaction closes the gaps and moves the ranges with them: a goes from [1, 5) to [0, 2) and
    // b from [6, 9) to [3, 5). The group pointers stay valid; particle indices held from before do
    // not.
    PhysicsParticles_RemoveMarked(m_system.m_storage);
    EXPECT_EQ(AllTags(), (std::vector<int32_t>{10, 12, 101, 20, 22, 102}));
    EXPECT_EQ(Tags(a->firstIndex, a->lastIndex), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(Tags(b->firstIndex, b->lastIndex), (std::vector<int32_t>{20, 22}));
    // This group lost both particles but was made without automatic destruction, so its record
    // must remain with an empty range.
    EXPECT_EQ(m_system.GroupCount(gone), 0);
    EXPECT_TRUE(HasRecord(gone));
    EXPECT_EQ(m_system.GroupCount(empty), 0);
    for (int32_t i = 0; i < m_system.Count(); ++i)
        EXPECT_EQ(m_system.Flags(i) & kParticleZombie, 0u);
    ExpectRangesConsistent();

    // Nothing marked: nothing changes.
    PhysicsParticles_RemoveMarked(m_system.m_storage);
    EXPECT_EQ(AllTags(), (std::vector<int32_t>{10, 12, 101, 20, 22, 102}));
}

// A group that goes automatically goes at the first removal of marked
// particles that leaves it empty, or that finds it empty already, each
// after the goodbye; nothing goes while nothing is marked. One that does
// not go automatically stays an empty record.
TEST_F(ParticleSystem, EmptyGroupsThatGoAutomaticallyGoAtTheNextRemoval)
{
    // The ranges are emptied [0, 2), stays [2, 4), partly [4, 6) and madeEmpty [6, 6). Only stays
    // is not to go automatically.
    PhysicsParticleGroup* emptied = HandMadeGroup(2, 0, true);
    PhysicsParticleGroup* stays = HandMadeGroup(2, 10, false);
    PhysicsParticleGroup* partly = HandMadeGroup(2, 20, true);
    PhysicsParticleGroup* madeEmpty = HandMadeGroup(0, 0, true);
    std::vector<PhysicsParticleGroup*> goodbyes;
    // The callback is a plain function pointer, so the lambda captures nothing and gets the vector
    // through the context pointer. The vector must live as long as the goodbye is set.
    m_system.SetGroupGoodbye([](void* context, PhysicsParticleGroup* group)
                             { static_cast<std::vector<PhysicsParticleGroup*>*>(context)->push_back(group); },
                             &goodbyes);

    // With no marks the call does not even look for empty groups, so madeEmpty keeps its record
    // although it has had no particles from the start.
    PhysicsParticles_RemoveMarked(m_system.m_storage);
    EXPECT_TRUE(goodbyes.empty());
    EXPECT_TRUE(HasRecord(madeEmpty));

    // Marks both particles of emptied and of stays, but only the first of partly. The sole
    // survivor is old index 5, tag 21.
    for (int32_t index : {0, 1, 2, 3, 4})
        m_system.DestroyParticle(index);
    PhysicsParticles_RemoveMarked(m_system.m_storage);

    // Goodbyes come in the order of the records. These pointers are only compared here, since the
    // groups they named have left the list.
    EXPECT_EQ(goodbyes, (std::vector<PhysicsParticleGroup*>{emptied, madeEmpty}));
    EXPECT_EQ(m_system.m_storage->groups, (std::vector<PhysicsParticleGroup*>{stays, partly}));
    EXPECT_EQ(m_system.GroupCount(stays), 0);
    EXPECT_EQ(Tags(partly->firstIndex, partly->lastIndex), (std::vector<int32_t>{21}));
    ExpectRangesConsistent();

    // Without a goodbye they go all the same.
    m_system.SetGroupGoodbye(nullptr, nullptr);
    // After the compaction the last particle of partly sits at index 0, so marking it empties that
    // group. The goodbye count staying at 2 shows that the cleared callback is no longer called.
    m_system.DestroyParticle(0);
    PhysicsParticles_RemoveMarked(m_system.m_storage);
    EXPECT_EQ(m_system.m_storage->groups, (std::vector<PhysicsParticleGroup*>{stays}));
    EXPECT_EQ(goodbyes.size(), 2u);
}

TEST_F(ParticleSystem, DestroyInShapeMarksTheParticlesInsideOnly)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2PolygonShape box;
    box.SetAsBox(2.0f, 0.5f);
    // A default polygon has no vertices. Box2D's polygon test looks for an edge with the point on
    // its outer side, and with no edges it finds none and reports the point as inside. The
    // expected empty result therefore needs this case handled apart.
    b2PolygonShape emptyPolygon;
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f));

    struct Case
    {
        const char* name;
        const b2Shape* shape;
        b2Transform at;
        std::vector<int32_t> inside;
    };
    // The inside lists hold indices into this array. Point 4 is exactly 1 m from the moved
    // circle's centre, so a point on the edge counts as inside. It is also 1.5 m above the turned
    // box's centre, which only the turned box reaches. Points 0, 1 and 2 lie right on the edge
    // shape, yet an edge has no inside.
    const b2Vec2 points[] = {{0.0f, 0.0f}, {0.9f, 0.0f}, {1.5f, 0.0f}, {10.0f, 10.0f}, {10.0f, 11.5f}, {-1.9f, 0.4f}};
    const Case cases[] = {
        {"circle at origin", &circle, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), {0, 1}},
        {"circle moved", &circle, b2Transform(b2Vec2(10.0f, 10.5f), b2Rot(0.0f)), {3, 4}},
        {"box", &box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), {0, 1, 2, 5}},
        // Turned a quarter: half extents 0.5 across, 2 up.
        {"box turned", &box, b2Transform(b2Vec2(10.0f, 10.0f), b2Rot(b2_pi / 2.0f)), {3, 4}},
        {"empty polygon", &emptyPolygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), {}},
        {"edge", &edge, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), {}},
    };
    for (const Case& c : cases)
    {
        CPhysicsParticleSystem system(&m_world);
        for (b2Vec2 p : points)
            system.CreateParticle(PhysicsParticleDef{0, p, b2Vec2(0.0f, 0.0f), {}, 0});
        // The return value counts particles newly marked by this call, not those inside. The
        // particles stay in place until a compaction, so the marks can be read by their original
        // indices.
        EXPECT_EQ(system.DestroyParticlesInShape(*c.shape, c.at), int32_t(c.inside.size())) << c.name;
        std::vector<int32_t> marked;
        for (int32_t i = 0; i < system.Count(); ++i)
            if (system.Flags(i) & kParticleZombie)
                marked.push_back(i);
        EXPECT_EQ(marked, c.inside) << c.name;
        // Already marked particles are not counted again.
        EXPECT_EQ(system.DestroyParticlesInShape(*c.shape, c.at), 0) << c.name;
    }
}

TEST_F(ParticleSystem, GroupFillsABoxOnTheStrideGridAtTheEnd)
{
    m_system.SetRadius(0.5f); // grid of 0.75 m
    // A loose particle made first takes index 0. The group must therefore start at 1, and the tag
    // of 7 must survive the group's creation.
    Add(0.0f, 0.0f, 7);
    PhysicsParticleGroupDef definition = Definition();
    definition.flags = kParticleElastic;
    definition.groupFlags = kParticleGroupSolid;
    definition.strength = 0.5f;
    definition.userData = 42;
    definition.destroyAutomatically = true;
    definition.position.Set(10.0f, 5.0f);
    // A quarter turn maps the square grid onto itself, so the turned particles still lie at
    // multiples of 0.75 from the group's position and can be checked as whole cells.
    definition.angle = b2_pi / 2.0f;
    definition.linearVelocity.Set(1.0f, -1.0f);
    definition.angularVelocity = 2.0f;
    PhysicsParticleGroup* group = BoxGroup(1.0f, 1.0f, definition);
    ASSERT_NE(group, nullptr);

    // Grid points -0.75, 0 and 0.75 on each axis lie in the 2 x 2 box.
    EXPECT_EQ(group->firstIndex, 1);
    EXPECT_EQ(group->lastIndex, 10);
    EXPECT_EQ(m_system.GroupCount(group), 9);
    EXPECT_EQ(group->groupFlags, kParticleGroupSolid);
    EXPECT_EQ(group->strength, 0.5f);
    EXPECT_EQ(group->userData, 42);
    EXPECT_TRUE(group->destroyAutomatically);
    EXPECT_NEAR(m_system.GroupPosition(group).x, 10.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupPosition(group).y, 5.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupAngle(group), b2_pi / 2.0f, kTolerance);
    EXPECT_EQ(m_system.UserData(0), 7);

    std::vector<std::pair<int, int>> cells;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
    {
        const b2Vec2 offset = m_system.Position(i) - definition.position;
        const float cellX = offset.x / 0.75f;
        const float cellY = offset.y / 0.75f;
        EXPECT_NEAR(cellX, std::round(cellX), kTolerance) << i;
        EXPECT_NEAR(cellY, std::round(cellY), kTolerance) << i;
        cells.emplace_back(int(std::round(cellX)), int(std::round(cellY)));
        // Each particle moves as a point of a rigid body about the group's position. At an offset
        // of (0.75, 0) the spin of 2 adds (0, 1.5), which gives a velocity of (1, 0.5).
        const b2Vec2 expected = definition.linearVelocity + b2Cross(definition.angularVelocity, offset);
        EXPECT_NEAR(m_system.Velocity(i).x, expected.x, kTolerance) << i;
        EXPECT_NEAR(m_system.Velocity(i).y, expected.y, kTolerance) << i;
        EXPECT_EQ(m_system.Flags(i), kParticleElastic);
        EXPECT_EQ(m_system.Colour(i).g, 20);
        EXPECT_EQ(m_system.UserData(i), 42);
    }
    // Sorting first lets unique find any repeated cell. Nine different cells, each within one step
    // of the centre on both axes, can only be the full 3 x 3 grid.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(std::unique(cells.begin(), cells.end()), cells.end());
    for (auto [x, y] : cells)
    {
        EXPECT_LE(std::abs(x), 1);
        EXPECT_LE(std::abs(y), 1);
    }
    ExpectRangesConsistent();
}

// On the grid of 0.75 m (radius 0.5 m), from the multiple of 0.75 at or
// below the shape's box up to, not including, its upper sides. A circle of
// radius 1.5 has the box [-1.5, 1.5]: its grid is -1.5, -0.75, 0, 0.75 on
// each axis, and of those 11 points lie in it (x = -1.5 with y = 0; x =
// -0.75 and 0.75 with y from -0.75 to 0.75; x = 0 with all four); the
// points (1.5, 0) and (0, 1.5), on its edge and its box's upper sides, are
// not made. Shapes without an area make an empty group.
TEST_F(ParticleSystem, GroupFillCountsPerShape)
{
    // Its grid also starts at -1.5. The centre and the points 0.75 away on an axis lie inside, but
    // the diagonal ones, about 1.06 away, do not.
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2CircleShape onTheGrid;
    onTheGrid.m_radius = 1.5f;
    b2CircleShape offCentre;
    offCentre.m_radius = 0.3f;
    offCentre.m_p.Set(0.75f, 0.75f);
    b2PolygonShape wide;
    // Box2D widens a polygon's bounding box by a small skin, so this one ends just beyond 3. The
    // point at x = 3 is thus made, unlike the circle's at 1.5, and the row runs from -3 to 3 in
    // nine steps of 0.75.
    wide.SetAsBox(3.0f, 0.2f);
    b2PolygonShape emptyPolygon;
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(0.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    b2ChainShape loop;
    const b2Vec2 square[] = {{0.0f, 0.0f}, {1.5f, 0.0f}, {1.5f, 1.5f}, {0.0f, 1.5f}};
    // The loop encloses a square, but a chain is only its line and has no interior, so it fills
    // nothing.
    loop.CreateLoop(square, 4);

    struct Case
    {
        const char* name;
        const b2Shape* shape;
        int32_t count;
    };
    const Case cases[] = {
        {"circle: centre and four neighbours", &circle, 5},
        {"circle whose box ends on the grid", &onTheGrid, 11},
        {"small circle on one grid point", &offCentre, 1},
        {"wide box: one row of nine", &wide, 9},
        {"empty polygon", &emptyPolygon, 0},
        {"edge", &edge, 0},
        {"loop", &loop, 0},
        {"no shape", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        CPhysicsParticleSystem system(&m_world);
        system.SetRadius(0.5f);
        PhysicsParticleGroupDef definition = Definition();
        // These flags ask for pairs and triads, so finding both lists empty for an empty group
        // says something.
        definition.flags = kParticleSpring | kParticleElastic;
        definition.shape = c.shape;
        PhysicsParticleGroup* group = system.CreateGroup(definition);
        // A shape that fills nothing, or no shape, still gives a group record. Null is kept for a
        // refusal.
        ASSERT_NE(group, nullptr) << c.name;
        EXPECT_EQ(system.GroupCount(group), c.count) << c.name;
        EXPECT_EQ(system.Count(), c.count) << c.name;
        if (c.count == 0)
        {
            EXPECT_TRUE(system.m_storage->pairs.empty()) << c.name;
            EXPECT_TRUE(system.m_storage->triads.empty()) << c.name;
        }
    }
}

// The grid's rows go from the lowest, each from the left: a 2 x 2 box on
// the 0.75 m grid fills (-0.75, -0.75), (0, -0.75), (0.75, -0.75),
// (-0.75, 0), ... The group takes as many of them, in that order, as the
// maximum count leaves room for; with no room at all it is made empty.
TEST_F(ParticleSystem, GroupTakesAsManyParticlesAsTheMaximumCountLeavesRoomFor)
{
    struct Case
    {
        int32_t maxCount;
        int32_t taken;
    };
    const std::vector<b2Vec2> fill = {{-0.75f, -0.75f}, {0.0f, -0.75f},  {0.75f, -0.75f}, {-0.75f, 0.0f}, {0.0f, 0.0f},
                                      {0.75f, 0.0f},    {-0.75f, 0.75f}, {0.0f, 0.75f},   {0.75f, 0.75f}};
    // One loose particle is made before the group, so the room is the maximum less one. A maximum
    // of 10 just fits the nine, 5 leaves room for the bottom row and the first point of the next,
    // and 1 leaves none.
    for (const Case& c : {Case{0, 9}, Case{11, 9}, Case{10, 9}, Case{5, 4}, Case{2, 1}, Case{1, 0}})
    {
        CPhysicsParticleSystem system(&m_world);
        system.SetRadius(0.5f);
        system.SetMaxCount(c.maxCount);
        system.CreateParticle(PhysicsParticleDef{});
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        PhysicsParticleGroupDef definition = Definition();
        definition.flags = kParticleSpring | kParticleElastic;
        definition.shape = &box;
        PhysicsParticleGroup* group = system.CreateGroup(definition);
        ASSERT_NE(group, nullptr) << "max " << c.maxCount;
        EXPECT_EQ(group->firstIndex, 1) << "max " << c.maxCount;
        ASSERT_EQ(group->lastIndex, 1 + c.taken) << "max " << c.maxCount;
        for (int32_t k = 0; k < c.taken; ++k)
            EXPECT_EQ(system.Position(1 + k), fill[size_t(k)]) << "max " << c.maxCount << ", particle " << k;
        // Connections only among the particles made.
        for (const PhysicsParticlePair& pair : system.m_storage->pairs)
            EXPECT_LT(pair.b, system.Count()) << "max " << c.maxCount;
        // The validator returns null when the storage keeps its rules, otherwise the text of a
        // broken one.
        EXPECT_EQ(PhysicsParticles_Validate(system.m_storage), nullptr) << "max " << c.maxCount;
    }
}

// Refused (null, nothing made): a grid of too many points, or a box that is
// not finite.
TEST_F(ParticleSystem, GroupRefusedWhenItsShapeIsTooLargeToFill)
{
    m_system.SetRadius(0.5f);
    Add(0.0f, 0.0f);
    PhysicsParticleGroupDef definition = Definition();
    // About 2.7 million strides along each axis. The next box is only 0.2 m high but just as wide,
    // so a single long row is enough to be refused.
    EXPECT_EQ(BoxGroup(1e6f, 1e6f, definition), nullptr);
    EXPECT_EQ(BoxGroup(1e6f, 0.1f, definition), nullptr);
    b2CircleShape huge;
    huge.m_radius = INFINITY;
    definition.shape = &huge;
    EXPECT_EQ(m_system.CreateGroup(definition), nullptr);
    // Far from the origin the stride no longer moves a coordinate on (floats
    // 64 apart at 1e9).
    b2PolygonShape far;
    // This box is about 267 strides wide, far fewer than the boxes above. Adding 0.75 to a
    // coordinate near 1e9 rounds back to the same value, so a walk along the grid would not
    // advance.
    far.SetAsBox(100.0f, 0.1f, b2Vec2(1e9f, 0.0f), 0.0f);
    definition.shape = &far;
    EXPECT_EQ(m_system.CreateGroup(definition), nullptr);
    // A refusal leaves no trace: the loose particle is still alone and no group record was added.
    EXPECT_EQ(m_system.Count(), 1);
    EXPECT_TRUE(m_system.m_storage->groups.empty());
}

// A join puts a's particles, then b's, after all the others, which keep
// their order (and the other groups their ranges).
TEST_F(ParticleSystem, JoinMovesAThenBAfterTheOthers)
{
    // Layouts by group letter; '.' is a particle without a group. The tags
    // are the particles' first places.
    struct Case
    {
        const char* layout;
        std::vector<int32_t> order;
    };
    // In the first layout the others are C at 2 and the loose particle at 5, followed by A's 0 and
    // 1, then B's 3 and 4. The layout without a B covers joining an empty group, and the one
    // starting with B covers the two groups in reverse order.
    const Case cases[] = {
        {"AACBB.", {2, 5, 0, 1, 3, 4}}, {"BB.CAA", {2, 3, 4, 5, 0, 1}}, {"AABB", {0, 1, 2, 3}},
        {"BBAA", {2, 3, 0, 1}},         {".B.A.C", {0, 2, 4, 5, 3, 1}}, {"A.C", {1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        CPhysicsParticleSystem system(&m_world);
        // Slots 0, 1 and 2 are the letters A, B and C. A letter's places must be adjacent in a
        // layout, because a group is one unbroken range.
        PhysicsParticleGroup* groups[3] = {};
        int32_t tag = 0;
        for (const char* p = c.layout; *p != '\0'; ++p, ++tag)
        {
            const int32_t index =
                system.CreateParticle(PhysicsParticleDef{0, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), {}, tag});
            if (*p == '.')
                continue;
            // A reference to the slot, so the group made at a letter's first appearance is kept
            // for the next ones, which only extend lastIndex.
            PhysicsParticleGroup*& group = groups[*p - 'A'];
            if (group == nullptr)
            {
                group = new PhysicsParticleGroup{index, index, 0, 0.0f, 0, true, b2Transform()};
                system.m_storage->groups.push_back(group);
            }
            group->lastIndex = index + 1;
            system.m_storage->groupOf.back() = group;
        }
        // A layout without a B gets one with the range [0, 0), so the join still has a second
        // group known to the system.
        if (groups[1] == nullptr)
        {
            groups[1] = new PhysicsParticleGroup{0, 0, 0, 0.0f, 0, true, b2Transform()};
            system.m_storage->groups.push_back(groups[1]);
        }
        // Collected before the join, since the join moves C. At this point each particle's tag
        // equals its index, so the indices can stand for the tags expected later.
        std::vector<int32_t> expectedC;
        if (groups[2] != nullptr)
            for (int32_t i = groups[2]->firstIndex; i < groups[2]->lastIndex; ++i)
                expectedC.push_back(i);
        // An empty group in the middle stays a range within the particles.
        auto* empty = new PhysicsParticleGroup{2, 2, 0, 0.0f, 0, true, b2Transform()};
        system.m_storage->groups.push_back(empty);

        system.JoinGroups(groups[0], groups[1]);
        auto tagsOf = [&system](const PhysicsParticleGroup* g)
        { return std::vector<int32_t>(system.UserDataArray() + g->firstIndex, system.UserDataArray() + g->lastIndex); };
        EXPECT_EQ(std::vector<int32_t>(system.UserDataArray(), system.UserDataArray() + system.Count()), c.order)
            << c.layout;
        // A has taken over B's particles and ends at the last particle. B keeps its record, now
        // empty, which is why it can still be queried after the join.
        EXPECT_EQ(groups[0]->lastIndex, system.Count()) << c.layout;
        EXPECT_EQ(system.GroupCount(groups[1]), 0) << c.layout;
        if (groups[2] != nullptr)
        {
            EXPECT_EQ(tagsOf(groups[2]), expectedC) << c.layout;
        }
        EXPECT_LE(empty->lastIndex, system.Count()) << c.layout;
        EXPECT_EQ(empty->firstIndex, empty->lastIndex) << c.layout;
        for (int32_t i = 0; i < system.Count(); ++i)
        {
            const PhysicsParticleGroup* owner = system.m_storage->groupOf[size_t(i)];
            // Checked in both directions: a particle names A exactly when it lies in A's range. A
            // moved particle still naming B, or a bystander now naming A, would fail.
            const bool inA = i >= groups[0]->firstIndex && i < groups[0]->lastIndex;
            EXPECT_EQ(owner == groups[0], inA) << c.layout << " particle " << i;
            EXPECT_NE(owner, groups[1]) << c.layout << " particle " << i;
        }
        EXPECT_EQ(PhysicsParticles_Validate(system.m_storage), nullptr) << c.layout;
    }
}

TEST_F(ParticleSystem, JoinIgnoresTheSameGroupAndForeignGroups)
{
    PhysicsParticleGroup* a = HandMadeGroup(2, 0);
    Add(0.0f, 0.0f, 5);
    PhysicsParticleGroup* b = HandMadeGroup(2, 10);
    // A record on the stack that is not in the system's list. Its range [0, 1) covers a real
    // particle, so a method that trusted the range without looking the group up would change
    // particle 0.
    PhysicsParticleGroup foreign{0, 1, 0, 0.0f, 0, true, b2Transform()};
    m_system.JoinGroups(a, a);
    m_system.JoinGroups(a, &foreign);
    m_system.JoinGroups(&foreign, b);
    m_system.JoinGroups(a, nullptr);
    EXPECT_EQ(AllTags(), (std::vector<int32_t>{0, 1, 5, 10, 11}));
    EXPECT_EQ(m_system.GroupCount(a), 2);
    EXPECT_EQ(m_system.GroupCount(b), 2);
    EXPECT_EQ(foreign.lastIndex, 1);
    // Destroying must not mark particle 0, which the last check reads, and releasing must leave
    // alone a record that the system does not own.
    m_system.DestroyParticlesInGroup(&foreign);
    m_system.ReleaseGroup(&foreign);
    EXPECT_EQ(m_system.Flags(0), 0u);
}

TEST_F(ParticleSystem, GroupQueriesOfAHandMadeGroup)
{
    m_system.SetRadius(0.5f);
    m_system.SetDensity(2.0f);
    // Density 2 and a spacing of 0.75 give 1.125 for each particle, so 4.5 for the four.
    const float mass = 2.0f * 0.75f * 0.75f;
    Add(100.0f, 100.0f); // not in the group
    PhysicsParticleGroup* group = HandMadeGroup(4, 0);
    // The transform is put away from the particles' centre at (5, 5), so that GroupPosition and
    // GroupAngle are seen to read the stored transform and GroupCentre the particles.
    group->transform = b2Transform(b2Vec2(3.0f, 4.0f), b2Rot(0.5f));
    // Four particles one metre around (5, 5), turning at 2 rad/s and moving
    // at (1, 0).
    const b2Vec2 centre(5.0f, 5.0f);
    const b2Vec2 offsets[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        m_system.m_storage->positions[size_t(group->firstIndex + i)] = centre + offsets[i];
        // The particle at offset (1, 0) gets (1, 2) and the opposite one (1, -2). The turning
        // parts cancel in the mean, which leaves a linear velocity of (1, 0).
        m_system.m_storage->velocities[size_t(group->firstIndex + i)] = b2Vec2(1.0f, 0.0f) + b2Cross(2.0f, offsets[i]);
    }
    EXPECT_EQ(m_system.GroupCount(group), 4);
    EXPECT_NEAR(m_system.GroupMass(group), 4.0f * mass, kTolerance);
    EXPECT_NEAR(m_system.GroupCentre(group).x, 5.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupCentre(group).y, 5.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupLinearVelocity(group).x, 1.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupLinearVelocity(group).y, 0.0f, kTolerance);
    // Each particle is 1 m from the centre, so the inertia equals the mass, 4.5. Each adds 2 times
    // its mass to the angular momentum, and dividing by the inertia gives back the 2 rad/s.
    EXPECT_NEAR(m_system.GroupInertia(group), 4.0f * mass, kTolerance);
    EXPECT_NEAR(m_system.GroupAngularVelocity(group), 2.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupPosition(group).x, 3.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupPosition(group).y, 4.0f, kTolerance);
    EXPECT_NEAR(m_system.GroupAngle(group), 0.5f, kTolerance);

    m_system.SetGroupFlags(group, kParticleGroupRigid);
    EXPECT_EQ(group->groupFlags, kParticleGroupRigid);

    // One particle: no inertia, no angular velocity. No group: zeros.
    PhysicsParticleGroup* single = HandMadeGroup(1, 9);
    // A lone particle is at its own centre, so its inertia is 0. The angular velocity must then be
    // 0 rather than a division by zero, even while the particle moves.
    m_system.m_storage->velocities.back().Set(3.0f, 3.0f);
    EXPECT_EQ(m_system.GroupInertia(single), 0.0f);
    EXPECT_EQ(m_system.GroupAngularVelocity(single), 0.0f);
    EXPECT_EQ(m_system.GroupCount(nullptr), 0);
    EXPECT_EQ(m_system.GroupMass(nullptr), 0.0f);
    EXPECT_EQ(m_system.GroupCentre(nullptr), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(m_system.GroupAngularVelocity(nullptr), 0.0f);
}

TEST_F(ParticleSystem, ReleasedGroupLeavesItsParticles)
{
    PhysicsParticleGroup* a = HandMadeGroup(3, 0);
    PhysicsParticleGroup* b = HandMadeGroup(2, 10);
    m_system.ReleaseGroup(a);
    // From here the pointer serves only for this address comparison. The three particles must have
    // had their group cleared, or they would name a record that is gone.
    EXPECT_FALSE(HasRecord(a));
    EXPECT_EQ(AllTags(), (std::vector<int32_t>{0, 1, 2, 10, 11}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_system.m_storage->groupOf[size_t(i)], nullptr) << i;
    // The particles that had the group still go and compact with the others.
    m_system.DestroyParticle(1);
    // One particle goes from before b, so b's range slides from [3, 5) to [2, 4) without losing
    // anything.
    PhysicsParticles_RemoveMarked(m_system.m_storage);
    EXPECT_EQ(AllTags(), (std::vector<int32_t>{0, 2, 10, 11}));
    EXPECT_EQ(b->firstIndex, 2);
    EXPECT_EQ(b->lastIndex, 4);
    ExpectRangesConsistent();
}

TEST_F(ParticleSystem, GroupEmptiedByDestructionStaysAUsableRecord)
{
    m_system.SetRadius(0.5f);
    PhysicsParticleGroup* group = BoxGroup(1.0f, 1.0f, Definition());
    // The box fills indices 0 to 8 and this group gets [9, 11). Once the box's particles are gone
    // it has to be moved down to [0, 2).
    PhysicsParticleGroup* other = HandMadeGroup(2, 10);
    ASSERT_NE(group, nullptr);
    m_system.DestroyParticlesInGroup(group);
    PhysicsParticles_RemoveMarked(m_system.m_storage);

    EXPECT_TRUE(HasRecord(group));
    EXPECT_EQ(m_system.Count(), 2);
    EXPECT_EQ(m_system.GroupCount(group), 0);
    // With no particles the mass is 0, so the centre has nothing to divide by and must read as the
    // origin.
    EXPECT_EQ(m_system.GroupMass(group), 0.0f);
    EXPECT_EQ(m_system.GroupCentre(group), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(m_system.GroupInertia(group), 0.0f);
    ExpectRangesConsistent();

    // It can still take particles, and be released.
    m_system.JoinGroups(group, other);
    // The empty group takes over the two particles and the other one becomes the empty record, so
    // the roles swap.
    EXPECT_EQ(m_system.GroupCount(group), 2);
    EXPECT_EQ(m_system.GroupCount(other), 0);
    ExpectRangesConsistent();
    m_system.ReleaseGroup(group);
    EXPECT_FALSE(HasRecord(group));
    EXPECT_EQ(m_system.Count(), 2);
}

TEST_F(ParticleSystem, ValidatorFindsEachBrokenRule)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this function pointer type. Each breaks one thing in
        // an otherwise sound storage, so the rule that is reported can only come from that change.
        void (*breakIt)(CPhysicsParticleSystem::Storage*, PhysicsParticleGroup*);
        const char* rule;
    };
    const Case cases[] = {
        {"intact", [](CPhysicsParticleSystem::Storage*, PhysicsParticleGroup*) {}, nullptr},
        {"short array", [](CPhysicsParticleSystem::Storage* s, PhysicsParticleGroup*) { s->colours.pop_back(); },
         "every particle array has one entry per particle"},
        {"range past the end", [](CPhysicsParticleSystem::Storage*, PhysicsParticleGroup* g) { g->lastIndex = 5; },
         "a group's range lies within the particles"},
        {"negative first", [](CPhysicsParticleSystem::Storage*, PhysicsParticleGroup* g) { g->firstIndex = -1; },
         "a group's range lies within the particles"},
        {"reversed range", [](CPhysicsParticleSystem::Storage*, PhysicsParticleGroup* g) { g->lastIndex = 0; },
         "a group's range lies within the particles"},
        {"particle without its group",
         [](CPhysicsParticleSystem::Storage* s, PhysicsParticleGroup*) { s->groupOf[2] = nullptr; },
         "each particle of a group's range names the group"},
    };
    for (const Case& c : cases)
    {
        CPhysicsParticleSystem system(&m_world);
        system.CreateParticle(PhysicsParticleDef{});
        // The range [1, 3) is written before its two particles exist and becomes true once they
        // are made and named below. With three particles in all, a lastIndex of 5 is past the end
        // and one of 0 lies before firstIndex.
        auto* group = new PhysicsParticleGroup{1, 3, 0, 0.0f, 0, true, b2Transform()};
        system.m_storage->groups.push_back(group);
        system.CreateParticle(PhysicsParticleDef{});
        system.CreateParticle(PhysicsParticleDef{});
        system.m_storage->groupOf[1] = system.m_storage->groupOf[2] = group;
        c.breakIt(system.m_storage, group);
        const char* found = PhysicsParticles_Validate(system.m_storage);
        // EXPECT_STREQ compares the text and accepts null on both sides, which the intact case
        // needs. The rule texts must match the validator's word for word.
        EXPECT_STREQ(found, c.rule) << c.name;
    }
}

} // namespace particlesystemtest
