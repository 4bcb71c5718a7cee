// The physics_fixture_* built-ins that edit definitions.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include "support/RuntimeErrorOf.h"
#include "tests/Files/Function/BuiltinArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls a built-in without instances and gives back its result, which starts as undefined so that
// a handler that writes nothing can be told from one that does.
RValue Call(Handler handler, std::initializer_list<RValue> values)
{
    Args args(values);
    RValue result = RValue_MakeUndefined();
    handler(result, nullptr, nullptr, args.Count(), args.Data());
    return result;
}

std::string ErrorOf(Handler handler, std::initializer_list<RValue> values)
{
    return RuntimeErrorOf([&] { Call(handler, values); });
}

// Runs without a world or a room, which the setters tested here don't need. Ids are kept for the
// clean-up instead of pointers, because a test may delete a definition itself: deleting an unknown
// id does nothing, while a kept pointer would dangle.
class PhysicsFixtureBuiltins : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (int32_t id : m_ids)
            PhysicsFixture_Delete(id);
    }

    // A definition made by physics_fixture_create.
    CPhysicsFixture* Create()
    {
        const RValue id = Call(F_PhysicsFixtureCreate, {});
        // Scripts get the id as a real number, so it has to be converted back to an integer for
        // the table.
        EXPECT_EQ(RValue_Kind(&id), kRValueReal);
        m_ids.push_back(int32_t(id.val));
        return PhysicsFixture_Find(int32_t(id.val));
    }

    std::vector<int32_t> m_ids;
};

} // namespace

TEST_F(PhysicsFixtureBuiltins, CreateGivesTheIdAndDeleteFreesIt)
{
    CPhysicsFixture* first = Create();
    ASSERT_NE(first, nullptr);
    CPhysicsFixture* second = Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, first->id + 1);

    // Copied first, because the definition that holds it is deleted by the next call.
    const int32_t id = first->id;
    EXPECT_EQ(ErrorOf(F_PhysicsFixtureDelete, {R(id)}), "<no error>");
    EXPECT_EQ(PhysicsFixture_Find(id), nullptr);
    // An unknown id is not an error.
    EXPECT_EQ(ErrorOf(F_PhysicsFixtureDelete, {R(id)}), "<no error>");
    // The freed id isn't handed out again: the count goes on from the second definition.
    EXPECT_EQ(Create()->id, second->id + 1);
}

TEST_F(PhysicsFixtureBuiltins, SettersStoreTheirValues)
{
    CPhysicsFixture* f = Create();
    const double fid = f->id;

    Call(F_PhysicsFixtureSetDensity, {R(fid), R(-3.0)});
    // -3, 1.5, 2.5 and the like are exact in a float and can be compared directly; 0.7 isn't, so
    // it is compared with a tolerance.
    EXPECT_EQ(f->definition.density, -3.0f); // kept as given
    Call(F_PhysicsFixtureSetRestitution, {R(fid), R(1.5)});
    EXPECT_EQ(f->definition.restitution, 1.5f);
    Call(F_PhysicsFixtureSetFriction, {R(fid), R(0.7)});
    EXPECT_FLOAT_EQ(f->definition.friction, 0.7f);
    Call(F_PhysicsFixtureSetFriction, {R(fid), R(-0.4)});
    EXPECT_EQ(f->definition.friction, 0.0f); // negative stored as 0
    Call(F_PhysicsFixtureSetLinearDamping, {R(fid), R(-1.0)});
    EXPECT_EQ(f->linearDamping, -1.0f);
    Call(F_PhysicsFixtureSetAngularDamping, {R(fid), R(2.5)});
    EXPECT_EQ(f->angularDamping, 2.5f);
    Call(F_PhysicsFixtureSetSensor, {R(fid), R(1.0)});
    EXPECT_TRUE(f->definition.isSensor);
    Call(F_PhysicsFixtureSetAwake, {R(fid), R(0.0)});
    EXPECT_FALSE(f->awake);
    Call(F_PhysicsFixtureSetKinematic, {R(fid)});
    EXPECT_TRUE(f->kinematic);
    Call(F_PhysicsFixtureSetPolygonShape, {R(fid)});
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_polygon);
    // Room for 8 points, the most a Box2D polygon may have, is made at once.
    EXPECT_EQ(f->pointCapacity, 8);
    Call(F_PhysicsFixtureSetChainShape, {R(fid), R(1.0)});
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_chain);
    EXPECT_TRUE(f->closedChain);
}

TEST_F(PhysicsFixtureBuiltins, CollisionGroupKeepsTheLow16BitsSigned)
{
    CPhysicsFixture* f = Create();
    const struct
    {
        // The stored value is the low 16 bits read as signed: 70000 - 65536 = 4464, 32768 becomes
        // -32768, 65535 becomes -1 and -70000 + 65536 = -4464.
        double group;
        int16_t stored;
    } kCases[] = {{70000, 4464}, {-1, -1}, {32768, -32768}, {65535, -1}, {-70000, -4464}, {12, 12}};
    for (const auto& c : kCases)
    {
        Call(F_PhysicsFixtureSetCollisionGroup, {R(f->id), R(c.group)});
        EXPECT_EQ(f->definition.filter.groupIndex, c.stored) << c.group;
    }
    // Category and mask stay the binding's to choose.
    EXPECT_EQ(f->definition.filter.categoryBits, 1);
    EXPECT_EQ(f->definition.filter.maskBits, 0xFFFF);
}

// An editor has to find its definition before it does anything else, and a failed lookup must end
// in the same error text for each of them.
TEST_F(PhysicsFixtureBuiltins, UnknownFixtureIsAnErrorForEveryEditor)
{
    // An id that was given and deleted is sure to be unknown, as ids aren't reused.
    const int32_t missing = Create()->id;
    PhysicsFixture_Delete(missing);
    const struct
    {
        const char* name;
        Handler handler;
        int argc;
    } kCases[] = {
        {"set_kinematic", F_PhysicsFixtureSetKinematic, 1},
        {"set_awake", F_PhysicsFixtureSetAwake, 2},
        {"set_density", F_PhysicsFixtureSetDensity, 2},
        {"set_restitution", F_PhysicsFixtureSetRestitution, 2},
        {"set_friction", F_PhysicsFixtureSetFriction, 2},
        {"set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
        {"set_sensor", F_PhysicsFixtureSetSensor, 2},
        {"set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
        {"set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
        {"set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
        {"set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
        {"set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
        {"set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
        {"set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
        {"add_point", F_PhysicsFixtureAddPoint, 3},
    };
    for (const auto& c : kCases)
    {
        // The remaining arguments are plain numbers a handler can accept, so the id is the one
        // thing wrong with the call. argc has to match what the handler reads.
        std::vector<RValue> values(size_t(c.argc), R(1.0));
        values[0] = R(missing);
        Args args(values);
        RValue result = RValue_MakeUndefined();
        // No world is set up here, so this also fixes the order of the checks: the shape setters
        // with lengths, and add_point, must report the missing fixture before the missing world.
        EXPECT_EQ(RuntimeErrorOf([&] { c.handler(result, nullptr, nullptr, args.Count(), args.Data()); }),
                  kPhysicsNoFixtureText)
            << c.name;
    }
    // A failed edit must not bring a definition into being under the id it was given.
    EXPECT_EQ(PhysicsFixture_Find(missing), nullptr);
}
