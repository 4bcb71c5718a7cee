// The particle built-ins on the current room's world: the missing world's
// errors, particle creation and its colour bytes, deletion by region (with
// the fallback box for polygons that cannot be made), flags by category, the
// settings in room units, the group definition and its shapes, the group
// table's handles and growth, joins, deletion, the group queries, and the
// world's particles at copy and teardown.
#include "tests/support/PhysicsTestWorld.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/PhysicsParticleWorld.h"
#include "Files/Room/RoomInternal.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace physicstest;

constexpr int32_t kObj = 0;
// Call fills an array of this fixed size without a check, so no argument list may be longer. The
// longest here is the group begin's, with exactly twelve values.
constexpr int kMaxArgs = 12;
// It starts with the brackets of the call, so a built-in's message name put in front of it gives
// the whole error text, for example "physics_particle_count() The current ...".
constexpr const char* kNoWorldSuffix = "() The current room does not have a physics world representation";
constexpr float kPi = 3.14159265f;

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Runs a built-in as a script call would, with every argument a real and no self or other
// instance, and gives the numeric part of its result. Handles and indices therefore come back as
// doubles, and the tests cast them.
double Call(Handler handler, const std::vector<double>& values = {})
{
    // Zeroed in full, so the slots after the given values hold zeros rather than stack garbage.
    RValue args[kMaxArgs] = {};
    int argc = 0;
    for (double value : values)
        args[argc++] = RValue_MakeReal(value);
    RValue result = {};
    handler(result, nullptr, nullptr, argc, args);
    return result.val;
}

// The tests drive the built-ins through Call and then look at m_world directly, so that a
// conversion wrong in both a setter and its getter cannot cancel out unseen.
class PhysicsParticleBuiltins : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        LoadObjects({Obj("obj")});
        // No list may be left from an earlier test: the missing-list test relies on handle 42
        // naming nothing.
        Ds_FreeAll();
    }
    void TearDown() override
    {
        Ds_FreeAll();
        PhysicsTestWorld::TearDown();
    }

    // A world whose particles have a radius of 0.5 m, so that a box of half
    // extents (10, 10) room units holds a few of them.
    CPhysicsWorld* MakeParticleWorld()
    {
        // The world must come first, since the radius built-in only reports an error without one.
        MakeWorld();
        // 5 room units at 0.1 m each are 0.5 m. The 2 x 2 m box of BoxGroup is then only two
        // particle diameters wide, which keeps the groups small.
        Call(F_PhysicsParticleSetRadius, {5.0});
        return m_world;
    }

    // A box group at (x, y) room units with the given group flags; its handle.
    static int32_t BoxGroup(double x, double y, double groupFlags = 0.0, double angle = 0.0)
    {
        // The order is particle flags, group flags, x, y, angle in degrees, velocity x and y,
        // angular velocity, colour, alpha, strength and category.
        Call(F_PhysicsParticleGroupBegin, {0.0, groupFlags, x, y, angle, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0});
        // Begin keeps whatever shape the world had, so the box has to be set for each group;
        // otherwise a circle or polygon left by an earlier call would be used.
        Call(F_PhysicsParticleGroupBox, {10.0, 10.0});
        return static_cast<int32_t>(Call(F_PhysicsParticleGroupEnd));
    }

    // A ds_list holding the values; its handle.
    static int32_t ListOf(const std::vector<double>& values)
    {
        const int32_t handle = static_cast<int32_t>(Call(F_DsListCreate));
        CDS_List* list = DsList_Find(handle);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions returning void.
        EXPECT_NE(list, nullptr);
        for (double value : values)
        {
            RValue entry = RValue_MakeReal(value);
            list->Add(&entry);
        }
        return handle;
    }

    // The world's group shape, with the type check that the downcast depends on. Tests ask for it
    // again after each built-in that may change the shape instead of keeping an old pointer.
    b2PolygonShape* ShapeAsPolygon() const
    {
        EXPECT_NE(m_world->particleGroupShape, nullptr);
        EXPECT_EQ(m_world->particleGroupShape->GetType(), b2Shape::e_polygon);
        return static_cast<b2PolygonShape*>(m_world->particleGroupShape);
    }
};

// MakeWorld is not called here, so the room exists but has no world. Each handler must notice that
// before it does anything with its arguments.
TEST_F(PhysicsParticleBuiltins, EveryBuiltInReportsTheMissingWorldUnderItsMessageName)
{
    struct Case
    {
        Handler handler;
        const char* name;
    };
    // The message name is not always the handler's name: the five getters of the settings (maximum
    // count, radius, density, damping, gravity scale) leave out "get", while the group getters
    // keep it.
    const Case cases[] = {
        {F_PhysicsParticleCreate, "physics_particle_create"},
        {F_PhysicsParticleDelete, "physics_particle_delete"},
        {F_PhysicsParticleDeleteRegionCircle, "physics_particle_delete_region_circle"},
        {F_PhysicsParticleDeleteRegionBox, "physics_particle_delete_region_box"},
        {F_PhysicsParticleDeleteRegionPoly, "physics_particle_delete_region_poly"},
        {F_PhysicsParticleSetFlags, "physics_particle_set_flags"},
        {F_PhysicsParticleSetCategoryFlags, "physics_particle_set_category_flags"},
        {F_PhysicsParticleCount, "physics_particle_count"},
        {F_PhysicsParticleGroupBegin, "physics_particle_group_begin"},
        {F_PhysicsParticleGroupCircle, "physics_particle_group_circle"},
        {F_PhysicsParticleGroupBox, "physics_particle_group_box"},
        {F_PhysicsParticleGroupPolygon, "physics_particle_group_polygon"},
        {F_PhysicsParticleGroupAddPoint, "physics_particle_group_add_point"},
        {F_PhysicsParticleGroupEnd, "physics_particle_group_end"},
        {F_PhysicsParticleGroupJoin, "physics_particle_group_join"},
        {F_PhysicsParticleGroupDelete, "physics_particle_group_delete"},
        {F_PhysicsParticleGroupCount, "physics_particle_group_count"},
        {F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass"},
        {F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia"},
        {F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x"},
        {F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y"},
        {F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x"},
        {F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y"},
        {F_PhysicsParticleGroupGetAngVel, "physics_particle_group_get_ang_vel"},
        {F_PhysicsParticleGroupGetX, "physics_particle_group_get_x"},
        {F_PhysicsParticleGroupGetY, "physics_particle_group_get_y"},
        {F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle"},
        {F_PhysicsParticleSetGroupFlags, "physics_particle_set_group_flags"},
        {F_PhysicsParticleGetGroupFlags, "physics_particle_get_group_flags"},
        {F_PhysicsParticleGetMaxCount, "physics_particle_max_count"},
        {F_PhysicsParticleGetRadius, "physics_particle_radius"},
        {F_PhysicsParticleGetDensity, "physics_particle_density"},
        {F_PhysicsParticleGetDamping, "physics_particle_damping"},
        {F_PhysicsParticleGetGravityScale, "physics_particle_gravity_scale"},
        {F_PhysicsParticleSetMaxCount, "physics_particle_set_max_count"},
        {F_PhysicsParticleSetRadius, "physics_particle_set_radius"},
        {F_PhysicsParticleSetDensity, "physics_particle_set_density"},
        {F_PhysicsParticleSetDamping, "physics_particle_set_damping"},
        {F_PhysicsParticleSetGravityScale, "physics_particle_set_gravity_scale"},
    };
    // Twelve zeros give even the longest handler a full argument list, so the missing world is all
    // there is to complain about.
    const std::vector<double> zeros(kMaxArgs, 0.0);
    for (const Case& c : cases)
    {
        double result = 0.0;
        EXPECT_EQ(RuntimeErrorOf([&] { result = Call(c.handler, zeros); }), std::string(c.name) + kNoWorldSuffix);
    }
    // The same without any room.
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(RuntimeErrorOf([] { Call(F_PhysicsParticleCount); }),
              std::string("physics_particle_count") + kNoWorldSuffix);
    // Puts the fixture's room back as the current one, so that the teardown does not run without a
    // room.
    Room_SetCurrent(m_room, 0);
}

// With errors suppressed the handler carries on after its report, so the value it leaves in the
// result matters: -1 rather than a 0 that could pass for a handle, an index or a count.
TEST_F(PhysicsParticleBuiltins, GettersGiveMinusOneWhenTheErrorIsNotThrown)
{
    Error_SetSuppressed(true);
    // Not getters alone: the group end and the creation also return a value, a handle and an
    // index.
    const Handler getters[] = {F_PhysicsParticleCount, F_PhysicsParticleGetRadius, F_PhysicsParticleGroupEnd,
                               F_PhysicsParticleGroupCount, F_PhysicsParticleCreate};
    for (Handler getter : getters)
    {
        // Starts at 0 so that a handler which still threw, and never assigned it, would fail the
        // comparison with -1.
        double result = 0.0;
        RuntimeErrorOf([&] { result = Call(getter, std::vector<double>(kMaxArgs, 0.0)); });
        EXPECT_EQ(result, -1.0);
    }
}

// Positions and velocities are multiplied by the scale with their signs kept: 10 room units become
// 1 m, and -40 units a second become -4 m/s.
TEST_F(PhysicsParticleBuiltins, CreateConvertsPositionVelocityColourAndCategory)
{
    MakeWorld();
    const double index = Call(F_PhysicsParticleCreate, {4.0, 10.0, 20.0, 30.0, -40.0, 0x123456, 0.5, 7.0});
    // The checks below read particle 0 directly, so the test stops here if the creation gave
    // anything else.
    ASSERT_EQ(index, 0.0);
    CPhysicsParticleSystem* particles = m_world->particles;
    EXPECT_EQ(particles->Flags(0), 4u);
    EXPECT_FLOAT_EQ(particles->Position(0).x, 10.0f * kScale);
    EXPECT_FLOAT_EQ(particles->Position(0).y, 20.0f * kScale);
    EXPECT_FLOAT_EQ(particles->Velocity(0).x, 30.0f * kScale);
    EXPECT_FLOAT_EQ(particles->Velocity(0).y, -40.0f * kScale);
    const PhysicsParticleColour colour = particles->Colour(0);
    // The colour is packed with red in the lowest byte: 0x123456 gives red 0x56, green 0x34 and
    // blue 0x12.
    EXPECT_EQ(colour.r, 0x56);
    EXPECT_EQ(colour.g, 0x34);
    EXPECT_EQ(colour.b, 0x12);
    EXPECT_EQ(colour.a, 127); // int(127.5)
    // The category is stored as the particle's user data, which is what the setting of flags by
    // category compares.
    EXPECT_EQ(particles->UserData(0), 7);
    EXPECT_EQ(Call(F_PhysicsParticleCount), 1.0);
}

// Alpha is multiplied by 255, cut to a 32-bit integer and then to its low byte, so values outside
// 0 to 1 wrap around instead of being clamped: 1.5 gives 382.5, then 382, then 382 - 256 = 126.
TEST_F(PhysicsParticleBuiltins, AlphaIsTruncatedAndKeptInEightBits)
{
    MakeWorld();
    struct Case
    {
        double alpha;
        uint8_t byte;
    };
    // The saturated rows follow from the bit patterns: the largest int32, 0x7FFFFFFF, ends in
    // 0xFF, and the smallest, 0x80000000, ends in 0x00.
    const Case cases[] = {
        {1.5, 126}, // 382 & 0xFF
        {1.0, 255},
        {0.0, 0},
        {-1.0, 1},   // -255 & 0xFF
        {1e30, 255}, // saturated at the int32 maximum
        {-1e30, 0},  // saturated at the int32 minimum
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        // The particles of earlier cases stay in the world, so the colour is read at the index
        // just returned and not at 0.
        const double index = Call(F_PhysicsParticleCreate, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, c.alpha, 0.0});
        EXPECT_EQ(m_world->particles->Colour(static_cast<int32_t>(index)).a, c.byte) << c.alpha;
    }
}

TEST_F(PhysicsParticleBuiltins, CreateBeyondTheMaximumCountGivesMinusOne)
{
    MakeWorld();
    // With room for one particle the first creation takes index 0, and the second is refused with
    // -1, without a runtime error.
    Call(F_PhysicsParticleSetMaxCount, {1.0});
    EXPECT_EQ(Call(F_PhysicsParticleCreate, std::vector<double>(8, 0.0)), 0.0);
    EXPECT_EQ(Call(F_PhysicsParticleCreate, std::vector<double>(8, 0.0)), -1.0);
}

TEST_F(PhysicsParticleBuiltins, RegionsMarkOnlyTheParticlesInside)
{
    MakeWorld();
    // Room units; the scale is 0.1, so 100 units are 10 m.
    const double near = Call(F_PhysicsParticleCreate, {0.0, 5.0, 5.0, 0.0, 0.0, 0.0, 1.0, 0.0});
    const double far = Call(F_PhysicsParticleCreate, {0.0, 100.0, 100.0, 0.0, 0.0, 0.0, 1.0, 0.0});
    // Deleting only sets the zombie flag. No step runs in this test, so both particles keep their
    // indices and their flags can still be read.
    const auto marked = [&](double index)
    { return (m_world->particles->Flags(static_cast<int32_t>(index)) & kParticleZombie) != 0u; };

    // The circle is centred on the far particle with a radius of 0.2 m; the near one is 9.5 m away
    // along each axis.
    Call(F_PhysicsParticleDeleteRegionCircle, {100.0, 100.0, 2.0});
    EXPECT_FALSE(marked(near));
    EXPECT_TRUE(marked(far));

    // The last two values are half extents: the box runs from -6 to 6 and holds the particle at 5.
    // Taken as full sizes it would end at 3 and miss it.
    Call(F_PhysicsParticleDeleteRegionBox, {0.0, 0.0, 6.0, 6.0});
    EXPECT_TRUE(marked(near));
}

TEST_F(PhysicsParticleBuiltins, RegionPolygonsThatCannotBeMadeTakeTheFallbackBox)
{
    MakeWorld();
    // The fallback is a 2 x 2 m box at the origin: 10 room units each side.
    struct Case
    {
        const char* what;
        std::vector<double> list;
        bool insideMarked;
    };
    // The probe particle lies at (0.3, -0.3) m, inside the fallback box, while the shapes at 500
    // units are 50 m away. A mark in those rows can thus come only from the fallback. The far
    // triangle is a proper polygon, so it is used as given and misses. The last list holds ten
    // points and a stray value; its first eight surround the origin.
    const Case cases[] = {
        {"empty list does nothing", {}, false},
        {"a lone entry", {500.0}, true},
        {"two points", {500.0, 500.0, 600.0, 500.0}, true},
        {"collinear points", {500.0, 500.0, 600.0, 500.0, 700.0, 500.0}, true},
        {"coincident points", {500.0, 500.0, 500.0, 500.0, 500.0, 500.0}, true},
        {"a far triangle", {500.0, 500.0, 600.0, 500.0, 500.0, 600.0}, false},
        {"more than eight points, the rest ignored",
         {-20.0, -20.0, 20.0, -20.0, 20.0, 20.0,  -20.0, 20.0,  -21.0, 0.0, 0.0,
          -21.0, 21.0,  0.0,  0.0,   21.0, 900.0, 900.0, 950.0, 900.0, 9.0},
         true},
    };
    for (const Case& c : cases)
    {
        // A new particle for each case, because the zombie flag set in an earlier case stays on
        // the old one.
        const int32_t index =
            static_cast<int32_t>(Call(F_PhysicsParticleCreate, {0.0, 3.0, -3.0, 0.0, 0.0, 0.0, 1.0, 0.0}));
        const double list = ListOf(c.list);
        // A list that makes no polygon is not an error: the call has to finish quietly in every
        // row, the empty one included.
        EXPECT_EQ(RuntimeErrorOf([&] { Call(F_PhysicsParticleDeleteRegionPoly, {list}); }), "<no error>") << c.what;
        EXPECT_EQ((m_world->particles->Flags(index) & kParticleZombie) != 0u, c.insideMarked) << c.what;
    }
}

// Unlike a list with too few points, a handle that names no list is reported, and no fallback box
// is used.
TEST_F(PhysicsParticleBuiltins, RegionPolygonOfAMissingListIsAnError)
{
    MakeWorld();
    EXPECT_EQ(RuntimeErrorOf([] { Call(F_PhysicsParticleDeleteRegionPoly, {42.0}); }),
              "Data structure with index does not exist.");
}

TEST_F(PhysicsParticleBuiltins, FlagsByIndexAndByCategory)
{
    MakeWorld();
    // Particles 0, 1 and 2 get the categories 1, 2 and 1, so setting category 1 has to skip the
    // one in the middle.
    for (double category : {1.0, 2.0, 1.0})
        Call(F_PhysicsParticleCreate, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, category});
    CPhysicsParticleSystem* particles = m_world->particles;

    // The value is 2^32 - 1, above the int32 maximum; a conversion through a signed integer could
    // not give all 32 bits.
    Call(F_PhysicsParticleSetFlags, {1.0, 4294967295.0}); // unsigned 32-bit
    EXPECT_EQ(particles->Flags(1), 0xFFFFFFFFu);
    Call(F_PhysicsParticleSetFlags, {3.0, 8.0}); // index = count: nothing
    Call(F_PhysicsParticleSetFlags, {-1.0, 8.0});

    // The flags are replaced and not added to, and particle 1, of category 2, keeps its own.
    Call(F_PhysicsParticleSetCategoryFlags, {1.0, 16.0});
    EXPECT_EQ(particles->Flags(0), 16u);
    EXPECT_EQ(particles->Flags(1), 0xFFFFFFFFu);
    EXPECT_EQ(particles->Flags(2), 16u);

    // Category 0 stands for every particle. Particle 1 going from all bits set to exactly 32 shows
    // again that the old flags are overwritten.
    Call(F_PhysicsParticleSetCategoryFlags, {0.0, 32.0});
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(particles->Flags(i), 32u);

    // The particle is marked and not yet removed, so index 2 is still valid on the next line.
    Call(F_PhysicsParticleDelete, {2.0});
    EXPECT_NE(particles->Flags(2) & kParticleZombie, 0u);
    Call(F_PhysicsParticleDelete, {99.0}); // out of range: nothing
}

TEST_F(PhysicsParticleBuiltins, SettingsRoundTripInRoomUnits)
{
    MakeWorld();
    CPhysicsParticleSystem* particles = m_world->particles;
    // 20 room units are stored as 2 m and divided by the scale again on reading, hence the
    // comparisons with a float's tolerance.
    Call(F_PhysicsParticleSetRadius, {20.0});
    EXPECT_FLOAT_EQ(particles->Radius(), 20.0f * kScale);
    EXPECT_FLOAT_EQ(Call(F_PhysicsParticleGetRadius), 20.0);

    struct Case
    {
        Handler set;
        Handler get;
        double value;
    };
    // These four settings are plain numbers that the room scale does not touch. Each value has an
    // exact float form, so the round trip can be compared exactly.
    const Case cases[] = {
        {F_PhysicsParticleSetMaxCount, F_PhysicsParticleGetMaxCount, 500.0},
        {F_PhysicsParticleSetDensity, F_PhysicsParticleGetDensity, 2.5},
        {F_PhysicsParticleSetDamping, F_PhysicsParticleGetDamping, 0.25},
        {F_PhysicsParticleSetGravityScale, F_PhysicsParticleGetGravityScale, -3.0},
    };
    for (const Case& c : cases)
    {
        Call(c.set, {c.value});
        EXPECT_EQ(Call(c.get), c.value);
    }
    // Reads the stored values too, since a scale applied on setting and undone on getting would
    // pass the loop above.
    EXPECT_FLOAT_EQ(particles->Density(), 2.5f);
    EXPECT_EQ(particles->MaxCount(), 500);
}

TEST_F(PhysicsParticleBuiltins, BeginFillsTheDefinitionAndKeepsTheShape)
{
    MakeWorld();
    // The shape is set before the begin on purpose, to show that the begin fills in the rest of
    // the definition without dropping it.
    Call(F_PhysicsParticleGroupCircle, {3.0});
    // Cleared by hand so that the check below proves the begin sets it again, and does not just
    // find the default.
    m_world->particleGroupDef.destroyAutomatically = false;
    Call(F_PhysicsParticleGroupBegin, {8.0, 2.0, 10.0, 20.0, 90.0, 30.0, 40.0, 180.0, 0x0000FF, 1.5, 0.5, 9.0});
    const PhysicsParticleGroupDef& definition = m_world->particleGroupDef;
    EXPECT_EQ(definition.flags, 8u);
    EXPECT_EQ(definition.groupFlags, 2u);
    EXPECT_FLOAT_EQ(definition.position.x, 10.0f * kScale);
    EXPECT_FLOAT_EQ(definition.position.y, 20.0f * kScale);
    // The angle changes sign on its way to the kit: 90 degrees become -pi/2. The angular velocity
    // below is only turned into radians.
    EXPECT_FLOAT_EQ(definition.angle, -kPi / 2.0f);
    EXPECT_FLOAT_EQ(definition.linearVelocity.x, 30.0f * kScale);
    EXPECT_FLOAT_EQ(definition.linearVelocity.y, 40.0f * kScale);
    EXPECT_FLOAT_EQ(definition.angularVelocity, kPi); // no sign change
    EXPECT_EQ(definition.colour.r, 0xFF);
    EXPECT_EQ(definition.colour.g, 0);
    // The group's alpha follows the rule for single particles: 1.5 x 255 is cut to 382, whose low
    // byte is 126.
    EXPECT_EQ(definition.colour.a, 126);
    EXPECT_FLOAT_EQ(definition.strength, 0.5f);
    EXPECT_TRUE(definition.destroyAutomatically);
    EXPECT_EQ(definition.userData, 9);
    ASSERT_NE(m_world->particleGroupShape, nullptr);
    // The definition points at the world's own shape and not at a second one, so the two pointers
    // must change together whenever a shape is set.
    EXPECT_EQ(definition.shape, m_world->particleGroupShape);
    EXPECT_EQ(m_world->particleGroupShape->GetType(), b2Shape::e_circle);
}

TEST_F(PhysicsParticleBuiltins, CircleAndBoxShapesInMetres)
{
    MakeWorld();
    // A negative radius loses its sign: -2 room units give 0.2 m.
    Call(F_PhysicsParticleGroupCircle, {-2.0});
    ASSERT_EQ(m_world->particleGroupShape->GetType(), b2Shape::e_circle);
    EXPECT_FLOAT_EQ(m_world->particleGroupShape->m_radius, 2.0f * kScale);

    struct Case
    {
        double halfWidth, halfHeight;
        float expectX, expectY;
    };
    // A half extent of 0 becomes one room unit, 0.1 m, for each axis on its own: (0, 3) gives 0.1
    // by 0.3 m.
    const Case cases[] = {
        {0.0, 0.0, kScale, kScale},
        {0.0, 3.0, kScale, 3.0f * kScale},
        {5.0, 0.0, 5.0f * kScale, kScale},
        {5.0, 7.0, 5.0f * kScale, 7.0f * kScale},
    };
    for (const Case& c : cases)
    {
        Call(F_PhysicsParticleGroupBox, {c.halfWidth, c.halfHeight});
        b2PolygonShape* box = ShapeAsPolygon();
        ASSERT_EQ(box->m_count, 4);
        // The box is centred on the origin, so its largest x and y are its half extents, whatever
        // order the corners come in.
        float maxX = 0.0f, maxY = 0.0f;
        for (int32_t i = 0; i < box->m_count; ++i)
        {
            maxX = std::fmax(maxX, box->m_vertices[i].x);
            maxY = std::fmax(maxY, box->m_vertices[i].y);
        }
        EXPECT_FLOAT_EQ(maxX, c.expectX) << c.halfWidth;
        EXPECT_FLOAT_EQ(maxY, c.expectY) << c.halfHeight;
        EXPECT_EQ(m_world->particleGroupDef.shape, box);
    }
}

TEST_F(PhysicsParticleBuiltins, PolygonTakesAtMostEightUncheckedPointsAndIsMadeAtTheEnd)
{
    MakeParticleWorld();
    // This only starts an empty polygon; the points follow one by one, and the shape is not usable
    // until the group's end builds it.
    Call(F_PhysicsParticleGroupPolygon);
    EXPECT_EQ(ShapeAsPolygon()->m_count, 0);
    // A square with a fifth point inside it: accepted as it comes.
    const double points[][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {0, 0}, {1, 1}, {2, 1}, {1, 2}, {50, 50}};
    for (const auto& point : points)
        Call(F_PhysicsParticleGroupAddPoint, {point[0], point[1]});
    b2PolygonShape* polygon = ShapeAsPolygon();
    // Nine points were added and the ninth, (50, 50), was dropped: eight is the most a Box2D
    // polygon holds.
    ASSERT_EQ(polygon->m_count, 8);
    // Vertex 4 is the point inside the square. Finding it here shows that the points are stored in
    // the order given, with no hull taken yet.
    EXPECT_FLOAT_EQ(polygon->m_vertices[4].x, 0.0f);
    EXPECT_FLOAT_EQ(polygon->m_vertices[7].y, 2.0f * kScale);

    EXPECT_EQ(Call(F_PhysicsParticleGroupEnd), 0.0);
    // Building the polygon drops the four points inside the square and leaves its corners, in the
    // same shape that held the raw points.
    EXPECT_EQ(ShapeAsPolygon()->m_count, 4); // the hull
    EXPECT_GT(Call(F_PhysicsParticleGroupCount, {0.0}), 0.0);

    // Not a polygon: nothing is added.
    Call(F_PhysicsParticleGroupCircle, {1.0});
    Call(F_PhysicsParticleGroupAddPoint, {1.0, 1.0});
    EXPECT_EQ(m_world->particleGroupShape->GetType(), b2Shape::e_circle);
}

TEST_F(PhysicsParticleBuiltins, DegenerateGroupPolygonsBecomeTheFallbackBox)
{
    MakeParticleWorld();
    // In turn: no points, too few, three on one line, and four in one place. None of them encloses
    // an area.
    const std::vector<std::vector<double>> polygons = {
        {},
        {1.0, 1.0, 2.0, 2.0},
        {0.0, 0.0, 10.0, 0.0, 20.0, 0.0},
        {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0},
    };
    for (const std::vector<double>& points : polygons)
    {
        Call(F_PhysicsParticleGroupPolygon);
        // Written as i + 1 < size because size() - 1 would wrap to a huge number for the empty
        // list.
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            Call(F_PhysicsParticleGroupAddPoint, {points[i], points[i + 1]});
        const double handle = Call(F_PhysicsParticleGroupEnd);
        EXPECT_GE(handle, 0.0);
        b2PolygonShape* box = ShapeAsPolygon();
        ASSERT_EQ(box->m_count, 4);
        for (int32_t i = 0; i < 4; ++i)
        {
            // The fallback is the 2 x 2 m box around the origin, so every corner has both
            // coordinates at 1 m in size. Taking absolute values avoids depending on the corner
            // order.
            EXPECT_FLOAT_EQ(std::fabs(box->m_vertices[i].x), 1.0f);
            EXPECT_FLOAT_EQ(std::fabs(box->m_vertices[i].y), 1.0f);
        }
    }
}

// Without a shape the kit makes a group with no particles.
TEST_F(PhysicsParticleBuiltins, EndWithoutAShapeMakesAnEmptyGroup)
{
    MakeWorld();
    EXPECT_EQ(Call(F_PhysicsParticleGroupEnd), 0.0);
    // Even a group without particles takes a slot, so the table grows from nothing to one.
    EXPECT_EQ(m_world->particleGroupCapacity, 1);
    EXPECT_NE(m_world->ParticleGroup(0), nullptr);
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {0.0}), 0.0);
    EXPECT_EQ(m_world->particles->Count(), 0);
}

// Every group goes automatically: one whose particles are all gone, and
// one made empty, go at the first step that removes a marked particle (of
// any group), and their handles then read as invalid and are taken again;
// until then they stay. A group that keeps particles stays.
TEST_F(PhysicsParticleBuiltins, AGroupLeftEmptyLeavesTheTableAtTheStepThatRemovesParticles)
{
    MakeParticleWorld();
    ASSERT_EQ(Call(F_PhysicsParticleGroupEnd), 0.0); // no shape yet: empty
    ASSERT_EQ(BoxGroup(0, 0), 1);
    ASSERT_EQ(BoxGroup(100, 0), 2);
    const double kept = Call(F_PhysicsParticleGroupCount, {2.0});
    ASSERT_GT(kept, 0.0);
    // A step with no marked particle does not look for empty groups, so group 0 survives it.
    PhysicsWorldUpdate(m_world, kRoomSpeed, false);
    EXPECT_NE(m_world->ParticleGroup(0), nullptr); // nothing removed yet

    // The box reaches 20 units each way and covers group 1, which spans about 10; group 2, around
    // x = 100, is well outside it.
    Call(F_PhysicsParticleDeleteRegionBox, {0.0, 0.0, 20.0, 20.0}); // all of group 1
    EXPECT_NE(m_world->ParticleGroup(1), nullptr);
    // This step removes the marked particles, and with them group 1 and also group 0, which was
    // empty from the start.
    PhysicsWorldUpdate(m_world, kRoomSpeed, false);

    EXPECT_EQ(m_world->ParticleGroup(0), nullptr);
    EXPECT_EQ(m_world->ParticleGroup(1), nullptr);
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {1.0}), 0.0);
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {2.0}), kept);
    // The freed slots are taken lowest first, 0 and then 1, while group 2 keeps its handle; the
    // capacity therefore stays at 3.
    EXPECT_EQ(BoxGroup(0, 0), 0);
    EXPECT_EQ(BoxGroup(0, 0), 1);
    EXPECT_EQ(m_world->particleGroupCapacity, 3);
}

TEST_F(PhysicsParticleBuiltins, HandlesReuseTheFirstEmptySlot)
{
    MakeParticleWorld();
    EXPECT_EQ(BoxGroup(0, 0), 0);
    EXPECT_EQ(BoxGroup(50, 0), 1);
    EXPECT_EQ(BoxGroup(100, 0), 2);
    EXPECT_EQ(m_world->particleGroupCapacity, 3);

    // Deleting a group empties its slot at once, without waiting for a step, although its
    // particles are only marked.
    Call(F_PhysicsParticleGroupDelete, {1.0});
    EXPECT_EQ(m_world->ParticleGroup(1), nullptr);
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {1.0}), 0.0);
    // The same definition again, without a new begin or shape.
    EXPECT_EQ(Call(F_PhysicsParticleGroupEnd), 1.0);
    EXPECT_EQ(m_world->particleGroupCapacity, 3);
    EXPECT_NE(m_world->ParticleGroup(1), nullptr);
}

TEST_F(PhysicsParticleBuiltins, TableGrowsByHalfAgainPlusOne)
{
    MakeParticleWorld();
    std::vector<int32_t> capacities = {m_world->particleGroupCapacity};
    for (int32_t i = 0; i < 11; ++i)
    {
        // Nothing is deleted here, so the handles must count up from 0. The groups are made 5 m
        // apart.
        ASSERT_EQ(BoxGroup(i * 50.0, 0), i);
        if (m_world->particleGroupCapacity != capacities.back())
            capacities.push_back(m_world->particleGroupCapacity);
    }
    // The new capacity is the old one plus one, and then half of that again, rounded down: 1 gives
    // 2 + 1 = 3, 6 gives 7 + 3 = 10, and 10 gives 11 + 5 = 16. The eleventh group causes the last
    // growth.
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 1, 3, 6, 10, 16}));
}

TEST_F(PhysicsParticleBuiltins, HandleValidity)
{
    MakeParticleWorld();
    EXPECT_EQ(m_world->ParticleGroup(0), nullptr); // no table yet
    ASSERT_EQ(BoxGroup(0, 0), 0);
    ASSERT_EQ(BoxGroup(50, 0), 1); // capacity 3: slot 2 empty
    EXPECT_NE(m_world->ParticleGroup(0), nullptr);
    // Below the table, an empty slot within it, the first index past its end, and the extremes of
    // the type: all must give null without reading outside the table.
    for (int32_t handle : {-1, 2, 3, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(m_world->ParticleGroup(handle), nullptr) << handle;
}

TEST_F(PhysicsParticleBuiltins, JoinMovesBIntoAAndEmptiesBsSlot)
{
    MakeParticleWorld();
    const int32_t a = BoxGroup(0, 0);
    const int32_t b = BoxGroup(50, 0);
    const double countA = Call(F_PhysicsParticleGroupCount, {double(a)});
    const double countB = Call(F_PhysicsParticleGroupCount, {double(b)});
    // Both groups need particles, or the sum after the join could not be told from either count
    // alone.
    ASSERT_GT(countA, 0.0);
    ASSERT_GT(countB, 0.0);

    Call(F_PhysicsParticleGroupJoin, {double(a), double(a)}); // itself: nothing
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {double(a)}), countA);
    Call(F_PhysicsParticleGroupJoin, {double(a), 7.0}); // invalid B: nothing
    EXPECT_NE(m_world->ParticleGroup(a), nullptr);

    Call(F_PhysicsParticleGroupJoin, {double(a), double(b)});
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {double(a)}), countA + countB);
    // B's slot is free as soon as the join is done, with no step between, and the next group made
    // takes it.
    EXPECT_EQ(m_world->ParticleGroup(b), nullptr);
    EXPECT_EQ(BoxGroup(100, 0), b);
}

TEST_F(PhysicsParticleBuiltins, DeleteMarksTheGroupsParticles)
{
    MakeParticleWorld();
    const int32_t keep = BoxGroup(0, 0);
    const int32_t gone = BoxGroup(50, 0);
    const PhysicsParticleGroup* keptGroup = m_world->ParticleGroup(keep);
    // A copy and not a pointer: the slot is emptied by the deletion below, but the index range is
    // still needed to find the group's particles. The range is half open, lastIndex being one past
    // the end. It holds because no step runs to move the particles.
    const PhysicsParticleGroup goneGroup = *m_world->ParticleGroup(gone);
    Call(F_PhysicsParticleGroupDelete, {double(gone)});
    Call(F_PhysicsParticleGroupDelete, {double(gone)}); // already empty: nothing
    for (int32_t i = goneGroup.firstIndex; i < goneGroup.lastIndex; ++i)
        EXPECT_NE(m_world->particles->Flags(i) & kParticleZombie, 0u);
    for (int32_t i = keptGroup->firstIndex; i < keptGroup->lastIndex; ++i)
        EXPECT_EQ(m_world->particles->Flags(i) & kParticleZombie, 0u);
}

TEST_F(PhysicsParticleBuiltins, GroupQueriesInRoomUnitsAndDegrees)
{
    MakeParticleWorld();
    Call(F_PhysicsParticleGroupBegin, {0.0, 0.0, 30.0, 40.0, 45.0, 10.0, -20.0, 90.0, 0.0, 1.0, 1.0, 0.0});
    Call(F_PhysicsParticleGroupBox, {10.0, 10.0});
    const double handle = Call(F_PhysicsParticleGroupEnd);
    ASSERT_EQ(handle, 0.0);
    const PhysicsParticleGroup* group = m_world->ParticleGroup(0);
    CPhysicsParticleSystem* particles = m_world->particles;

    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetX, {handle}), particles->GroupPosition(group).x / kScale, 1e-4);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetX, {handle}), 30.0, 1e-3);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetY, {handle}), 40.0, 1e-3);
    // The begin turned 45 degrees into -pi/4 for the kit, and the getter gives the kit's angle in
    // degrees without turning the sign back, so it reads -45.
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetAngle, {handle}), -45.0, 1e-3);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetCentreX, {handle}), particles->GroupCentre(group).x / kScale, 1e-4);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetCentreY, {handle}), particles->GroupCentre(group).y / kScale, 1e-4);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetVelX, {handle}), particles->GroupLinearVelocity(group).x / kScale, 1e-4);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetVelY, {handle}), particles->GroupLinearVelocity(group).y / kScale, 1e-4);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetAngVel, {handle}), particles->GroupAngularVelocity(group) * 180.0 / kPi,
                1e-3);
    // Mass and inertia are passed on in the kit's own units, with no room scale applied.
    EXPECT_FLOAT_EQ(Call(F_PhysicsParticleGroupGetMass, {handle}), particles->GroupMass(group));
    EXPECT_FLOAT_EQ(Call(F_PhysicsParticleGroupGetInertia, {handle}), particles->GroupInertia(group));
    EXPECT_EQ(Call(F_PhysicsParticleGroupCount, {handle}), double(group->lastIndex - group->firstIndex));

    Call(F_PhysicsParticleSetGroupFlags, {handle, 3.0});
    EXPECT_EQ(Call(F_PhysicsParticleGetGroupFlags, {handle}), 3.0);

    const Handler queries[] = {
        F_PhysicsParticleGroupGetX,       F_PhysicsParticleGroupGetY,       F_PhysicsParticleGroupGetAngle,
        F_PhysicsParticleGroupGetCentreX, F_PhysicsParticleGroupGetCentreY, F_PhysicsParticleGroupGetVelX,
        F_PhysicsParticleGroupGetVelY,    F_PhysicsParticleGroupGetAngVel,  F_PhysicsParticleGroupGetMass,
        F_PhysicsParticleGroupGetInertia, F_PhysicsParticleGroupCount,      F_PhysicsParticleGetGroupFlags};
    // Only slot 0 is in use, so handle 5 is invalid; every query then gives 0 instead of an error.
    for (Handler query : queries)
        EXPECT_EQ(Call(query, {5.0}), 0.0);
    Call(F_PhysicsParticleSetGroupFlags, {5.0, 1.0}); // invalid: nothing
}

// A group made in the air of a new world (0.1 m a room unit, gravity
// 10 m/s^2, default damping) and updated for half a second at 60 steps a
// second falls as a body does: after n = 30 steps of h = 1/60 s, at
// g h n = 5 m/s (50 room units a second) and g h^2 n (n + 1) / 2 =
// 1.2917 m (12.917 room units) lower.
TEST_F(PhysicsParticleBuiltins, AGroupMadeInTheAirFallsFreelyInRoomUnits)
{
    constexpr int kSteps = 30;
    MakeParticleWorld();
    // Positive y points down in a room, so falling makes both the velocity and the centre's y
    // grow.
    m_world->SetGravity(0.0f, 10.0f);
    const double handle = BoxGroup(100.0, 100.0);
    ASSERT_EQ(handle, 0.0);
    // Measured rather than taken as 100, because the centre depends on where the particles are
    // laid out inside the box.
    const double startY = Call(F_PhysicsParticleGroupGetCentreY, {handle});

    for (int step = 0; step < kSteps; ++step)
        PhysicsWorldUpdate(m_world, kRoomSpeed, false);

    const double h = 1.0 / kRoomSpeed;
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetVelY, {handle}), 10.0 * h * kSteps / kScale, 1e-3);
    // The sum n (n + 1) / 2 belongs to steps that change the velocity before the position. The
    // smooth formula g t^2 / 2 would give 1.25 m instead of 1.2917 m and fail the tolerance.
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetCentreY, {handle}) - startY,
                10.0 * h * h * kSteps * (kSteps + 1) / 2.0 / kScale, 1e-3);
    EXPECT_NEAR(Call(F_PhysicsParticleGroupGetVelX, {handle}), 0.0, 1e-4);
}

TEST_F(PhysicsParticleBuiltins, NewAndCopiedWorldsStartWithDefaultsAndNoParticles)
{
    MakeParticleWorld();
    BoxGroup(0, 0);
    // Together with the radius of 0.5 m and the group above, this moves the source away from the
    // defaults, so anything wrongly carried over to the copy shows up below.
    Call(F_PhysicsParticleGroupBegin, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 3.0, 1.0});
    CPhysicsWorld* copy = Physics_CopyRoomWorld(m_world);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->particles, nullptr);
    EXPECT_EQ(copy->particles->Count(), 0);
    EXPECT_FLOAT_EQ(copy->particles->Radius(), kParticleDefaultRadius);
    EXPECT_EQ(copy->particleGroupCapacity, 0);
    EXPECT_EQ(copy->particleGroupShape, nullptr);
    const PhysicsParticleGroupDef& definition = copy->particleGroupDef;
    EXPECT_EQ(definition.flags, 0u);
    EXPECT_EQ(definition.groupFlags, 0u);
    EXPECT_EQ(definition.shape, nullptr);
    EXPECT_FLOAT_EQ(definition.strength, 1.0f);
    EXPECT_TRUE(definition.destroyAutomatically);
    EXPECT_EQ(definition.userData, 0);
    // The copy was never given to the room, so the test has to destroy it itself.
    Physics_DestroyRoomWorld(copy);
}

TEST_F(PhysicsParticleBuiltins, DestroyingGroupsMarksEveryGroupsParticlesAndEmptiesTheTable)
{
    MakeParticleWorld();
    BoxGroup(0, 0);
    BoxGroup(50, 0);
    BoxGroup(100, 0);
    // Leaves a hole in the middle of the table, which destroying the groups must step over.
    Call(F_PhysicsParticleGroupDelete, {1.0});
    // In no group, so it must come through unmarked while everything else is marked.
    const double loose = Call(F_PhysicsParticleCreate, {0.0, 500.0, 500.0, 0.0, 0.0, 0.0, 1.0, 0.0});

    PhysicsParticleWorld_DestroyGroups(m_world);
    for (int32_t handle = 0; handle < m_world->particleGroupCapacity; ++handle)
        EXPECT_EQ(m_world->ParticleGroup(handle), nullptr);
    // Marked exactly when the index is not the loose particle's; this includes the particles of
    // group 1, marked earlier by its own deletion.
    for (int32_t i = 0; i < m_world->particles->Count(); ++i)
        EXPECT_EQ((m_world->particles->Flags(i) & kParticleZombie) != 0u, i != static_cast<int32_t>(loose)) << i;
}

// Run under the sanitizers: the groups, their particles, the shape and the
// table are freed with the world, by deletion and by the room's teardown.
TEST_F(PhysicsParticleBuiltins, WorldTeardownAndRoomChangeFreeTheParticles)
{
    MakeParticleWorld();
    BoxGroup(0, 0);
    BoxGroup(50, 0);
    // Leaves a polygon with no points as the world's shape, so the teardown also meets a
    // definition that was begun but never ended.
    Call(F_PhysicsParticleGroupPolygon);
    Call(F_PhysicsParticleCreate, {0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0});
    delete m_room->physicsWorld;
    // Cleared so that neither the next MakeWorld nor the teardown meets the deleted world.
    m_room->physicsWorld = nullptr;

    MakeParticleWorld();
    BoxGroup(0, 0);
    Call(F_PhysicsParticleGroupCircle, {4.0});
    // The second world goes by the room's own path, RoomPhysics_Destroy, with the room services
    // connected first.
    Wire_RoomServices();
    RoomPhysics_Destroy(m_room->physicsWorld);
    m_room->physicsWorld = nullptr;
    // The fixture holds the same pointer as the room, so both are cleared before its teardown
    // runs.
    m_world = nullptr;
    EXPECT_EQ(Physics_CurrentWorld(), nullptr);
}

} // namespace
