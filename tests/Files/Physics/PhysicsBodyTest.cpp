// Binding fixture definitions to instances: fixture numbers, body types,
// offsets under the instance's angle, removal, material values, and the
// teardown of an instance's physics in its own world.
#include "PhysicsBodyFixture.h"

#include "Files/Function/Function_PhysicsInternal.h"
#include "tests/support/RuntimeErrorOf.h"

#include <cmath>
#include <string>

namespace
{

using namespace physbody;

// Used as the angle of a half turn and as the area of a circle of radius 1.
constexpr float kPi = 3.14159265358979323846f;

// The tests name objects by their place in this list: 0 is obj_a, 1 is obj_b, and 2 is obj_child,
// whose parent is object 0.
GameDataObjects PlainObjects()
{
    return {Obj("obj_a"), Obj("obj_b"), Obj("obj_child", 0)};
}

class BindTest : public PhysicsBodyTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first: it makes the room that NewWorld hands the world to, and the
        // id map that Make needs.
        PhysicsBodyTest::SetUp();
        LoadObjects(PlainObjects());
        m_world = NewWorld();
    }

    // Owned by the base fixture, which deletes its worlds in TearDown.
    CPhysicsWorld* m_world = nullptr;
};

TEST_F(BindTest, BindingTwiceGivesNumbersZeroAndOneOnOneBodyTypedByTheFirst)
{
    CInstance* instance = Make(0, 100.0f, 50.0f);
    // Density 1 makes the body dynamic. The box bound next has density 0, which would make a
    // static body if it came first, but a body that already has a fixture keeps its type.
    EXPECT_EQ(m_world->BindFixture(Circle(1.0f, 1.0f), instance, false, 0.0f, 0.0f), 0);
    CPhysicsObject* object = instance->physicsObject;
    ASSERT_NE(object, nullptr);
    b2Body* body = object->body;
    EXPECT_EQ(m_world->BindFixture(Box(1.0f, 1.0f, 0.0f), instance, false, 0.0f, 0.0f), 1);

    EXPECT_EQ(instance->physicsObject, object);
    EXPECT_EQ(object->body, body);
    EXPECT_EQ(m_world->world->GetBodyCount(), 1);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_EQ(object->fixtureCount, 2);
    EXPECT_EQ(object->Fixture(0)->parts[0]->GetShape()->GetType(), b2Shape::e_circle);
    EXPECT_EQ(object->Fixture(1)->parts[0]->GetShape()->GetType(), b2Shape::e_polygon);
    EXPECT_EQ(object->Fixture(1)->number, 1);
    EXPECT_EQ(object->Fixture(1)->object, object);
    // The kit's body leads back to the instance.
    EXPECT_EQ(PhysicsKit_BodyInstance(body), instance);
    // The body starts at the instance, in metres.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 5.0f);
    // The previous position starts equal to the current one: 100 x 0.1 = 10 and 50 x 0.1 = 5.
    EXPECT_FLOAT_EQ(object->previousX, 10.0f);
    EXPECT_FLOAT_EQ(object->previousY, 5.0f);

    // Numbers are not reused; a body without fixtures takes the next type.
    EXPECT_TRUE(object->RemoveFixture(0));
    EXPECT_TRUE(object->RemoveFixture(1));
    // The third binding gets number 2 although no fixture is left, and its zero density now turns
    // the same body static.
    EXPECT_EQ(m_world->BindFixture(Box(1.0f, 1.0f, 0.0f), instance, false, 0.0f, 0.0f), 2);
    EXPECT_EQ(body->GetType(), b2_staticBody);
}

struct TypeCase
{
    float density;
    bool kinematic;
    b2BodyType type;
};

TEST_F(BindTest, TheBodyTypeFollowsDensityThenTheKinematicFlag)
{
    // A density above zero gives a dynamic body whatever the flag says; the flag only chooses
    // between static and kinematic at density 0.
    const TypeCase cases[] = {
        {1.0f, false, b2_dynamicBody},
        {1.0f, true, b2_dynamicBody},
        {0.0f, false, b2_staticBody},
        {0.0f, true, b2_kinematicBody},
    };
    for (const TypeCase& c : cases)
    {
        CPhysicsFixture* definition = Box(1.0f, 1.0f, c.density);
        definition->kinematic = c.kinematic;
        // The first fixture settles the type of a body, so each case needs an instance without
        // one.
        CInstance* instance = Make(0, 0.0f, 0.0f);
        ASSERT_EQ(m_world->BindFixture(definition, instance, false, 0.0f, 0.0f), 0);
        EXPECT_EQ(instance->physicsObject->body->GetType(), c.type) << c.density << " " << c.kinematic;
    }
}

TEST_F(BindTest, AScriptOffsetTurnsWithTheImageAngleAndMovesTheShapeOnly)
{
    CPhysicsFixture* definition = Circle(0.5f, 1.0f);
    CInstance* instance = Make(0, 100.0f, 50.0f);
    // The image angle is in degrees and the body's in radians with the opposite sign, so 90
    // becomes -pi / 2.
    instance->SetImageAngle(90.0f);
    ASSERT_EQ(m_world->BindFixture(definition, instance, false, 10.0f, 0.0f), 0);

    const CPhysicsObject* object = instance->physicsObject;
    EXPECT_FLOAT_EQ(object->body->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(object->body->GetPosition().y, 5.0f);
    EXPECT_NEAR(object->body->GetAngle(), -kPi / 2.0f, 1e-6f);
    // An offset given this way goes into the shape and is not stored on the object.
    EXPECT_EQ(object->offsetX, 0.0f);
    EXPECT_EQ(object->offsetY, 0.0f);
    const auto* shape = static_cast<const b2CircleShape*>(object->Fixture(0)->parts[0]->GetShape());
    // The offset (10, 0) turned by -90 degrees is (0, -10) in room units. The shape holds it in
    // metres as (0, -1), so dividing by the scale brings the room units back.
    EXPECT_NEAR(shape->m_p.x / kScale, 0.0f, 1e-4f);
    EXPECT_NEAR(shape->m_p.y / kScale, -10.0f, 1e-4f);
    // The definition's shape is back where it was, for the next binding.
    const auto* own = static_cast<const b2CircleShape*>(definition->definition.shape);
    EXPECT_NEAR(own->m_p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(own->m_p.y, 0.0f, 1e-6f);
}

TEST_F(BindTest, TheInstanceOriginModeMovesTheBodyAndKeepsTheOffset)
{
    CInstance* instance = Make(0, 100.0f, 50.0f);
    instance->SetImageAngle(90.0f);
    ASSERT_EQ(m_world->BindFixture(Circle(0.5f, 1.0f), instance, true, 10.0f, 0.0f), 0);

    // r = (10, 0) turned by -90 degrees = (0, -10): the body at (100, 60).
    const CPhysicsObject* object = instance->physicsObject;
    EXPECT_NEAR(object->body->GetPosition().x, 10.0f, 1e-5f);
    // The body sits at the instance's position minus r: 50 - (-10) = 60 room units, or 6 metres.
    EXPECT_NEAR(object->body->GetPosition().y, 6.0f, 1e-5f);
    // The offset is kept as given, in room units and before the turn.
    EXPECT_EQ(object->offsetX, 10.0f);
    EXPECT_EQ(object->offsetY, 0.0f);
    const auto* shape = static_cast<const b2CircleShape*>(object->Fixture(0)->parts[0]->GetShape());
    // The body has taken the whole shift, so the shape stays on its centre.
    EXPECT_EQ(shape->m_p.x, 0.0f);
    EXPECT_EQ(shape->m_p.y, 0.0f);
}

TEST_F(BindTest, ADefinitionWithoutShapeIsRefusedAndTheInstanceKeepsNoBody)
{
    CPhysicsFixture* empty = PhysicsFixture_Create();
    // Object 1 is obj_b, the name the error text must carry.
    CInstance* instance = Make(1, 0.0f, 0.0f);
    EXPECT_EQ(RuntimeErrorOf([&] { m_world->BindFixture(empty, instance, false, 0.0f, 0.0f); }),
              "No fixture shape data present for obj_b\n");
    // Suppressed, the same call goes on to its return value, -1, which cannot be mistaken for a
    // fixture number. The checks after it show that no body was left half made.
    Error_SetSuppressed(true);
    EXPECT_EQ(m_world->BindFixture(empty, instance, false, 0.0f, 0.0f), -1);
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(m_world->world->GetBodyCount(), 0);
}

TEST_F(BindTest, RemovingAFixtureTakesItOffTheBodyOnce)
{
    CInstance* instance = Make(0, 0.0f, 0.0f);
    m_world->BindFixture(Circle(1.0f, 1.0f), instance, false, 0.0f, 0.0f);
    m_world->BindFixture(Box(1.0f, 1.0f, 1.0f), instance, false, 0.0f, 0.0f);
    CPhysicsObject* object = instance->physicsObject;

    // A number that was never given out and a negative one are both refused without touching the
    // count.
    EXPECT_FALSE(object->RemoveFixture(7));
    EXPECT_FALSE(object->RemoveFixture(-1));
    EXPECT_EQ(object->fixtureCount, 2);

    EXPECT_TRUE(object->RemoveFixture(0));
    EXPECT_FALSE(object->RemoveFixture(0));
    EXPECT_EQ(object->Fixture(0), nullptr);
    EXPECT_EQ(object->fixtureCount, 1);
    // Box2D chains a body's fixtures in a list. One entry is left and it is the polygon, so the
    // removal reached the kit's body and took the right shape.
    ASSERT_NE(object->body->GetFixtureList(), nullptr);
    EXPECT_EQ(object->body->GetFixtureList()->GetNext(), nullptr);
    EXPECT_EQ(object->body->GetFixtureList()->GetShape()->GetType(), b2Shape::e_polygon);
}

TEST_F(BindTest, NumbersSharingABucketAreFoundAndRemovedSeparately)
{
    CInstance* instance = Make(0, 0.0f, 0.0f);
    CPhysicsFixture* definition = Circle(1.0f, 1.0f);
    // One definition can be bound many times. Numbers 0 to 32 are the shortest run that puts three
    // into bucket 0, so that one can be taken from between two others.
    for (int32_t i = 0; i < 33; ++i)
        ASSERT_EQ(m_world->BindFixture(definition, instance, false, 0.0f, 0.0f), i);
    CPhysicsObject* object = instance->physicsObject;
    EXPECT_TRUE(object->RemoveFixture(16)); // the middle of bucket 0: 0, 16, 32
    EXPECT_EQ(object->Fixture(0)->number, 0);
    EXPECT_EQ(object->Fixture(32)->number, 32);
    EXPECT_EQ(object->Fixture(16), nullptr);
    EXPECT_EQ(object->fixtureCount, 32);
}

// ---- The built-ins ----------------------------------------------------------------------------

RValue Call(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), CInstance* self,
            std::initializer_list<double> values)
{
    // Room for four values; a longer list would write past the array.
    RValue args[4] = {};
    int argc = 0;
    for (double value : values)
        args[argc++] = RValue_MakeReal(value);
    // A preset that no test expects, so a handler that leaves its result unset is noticed.
    RValue result = RValue_MakeReal(-99.0);
    // The caller is passed as both self and other, which is why kTargetOther also means the caller
    // in these tests.
    handler(result, self, self, argc, args);
    return result;
}

TEST_F(BindTest, BindBuiltinsBindEveryLiveInstanceTheTargetNames)
{
    CInstance* parent = Make(0, 0.0f, 0.0f);
    CInstance* child = Make(2, 10.0f, 0.0f);
    CInstance* destroyed = Make(0, 20.0f, 0.0f);
    // The instance stays in the lists and is only flagged, so the built-in itself has to pass over
    // it.
    destroyed->instanceFlags |= kInstanceFlagDestroyed;
    CInstance* other = Make(1, 30.0f, 0.0f);
    const CPhysicsFixture* definition = Circle(0.5f, 1.0f);

    // Object 0 names its own instances and its child's.
    EXPECT_EQ(Call(F_PhysicsFixtureBind, other, {double(definition->id), 0.0}).val, 0.0);
    EXPECT_NE(parent->physicsObject, nullptr);
    EXPECT_NE(child->physicsObject, nullptr);
    EXPECT_EQ(destroyed->physicsObject, nullptr);
    EXPECT_EQ(other->physicsObject, nullptr);

    // Self is the caller; the last number made is the result.
    EXPECT_EQ(Call(F_PhysicsFixtureBindExt, parent, {double(definition->id), double(kTargetSelf), 10.0, 0.0}).val, 1.0);
    const auto* shape = static_cast<const b2CircleShape*>(parent->physicsObject->Fixture(1)->parts[0]->GetShape());
    // At image angle 0 the offset is only scaled: 10 room units are 1 metre.
    EXPECT_NEAR(shape->m_p.x, 1.0f, 1e-6f);
    // Other stands for the caller too.
    EXPECT_EQ(Call(F_PhysicsFixtureBind, other, {double(definition->id), double(kTargetOther)}).val, 0.0);
    EXPECT_NE(other->physicsObject, nullptr);
    // A target naming nobody makes no binding.
    EXPECT_EQ(Call(F_PhysicsFixtureBind, other, {double(definition->id), double(kTargetNoone)}).val, -1.0);
}

TEST_F(BindTest, BindBuiltinsReportAnUnknownDefinitionThenAMissingWorld)
{
    CInstance* instance = Make(0, 0.0f, 0.0f);
    // The built-ins take a definition by its id. Adding 100 gives an id that no definition has
    // here.
    const double known = PhysicsFixture_Create()->id;
    EXPECT_EQ(RuntimeErrorOf(
                  [&] {
                      Call(F_PhysicsFixtureBind, instance, {known + 100.0, double(kTargetSelf)});
                  }),
              kPhysicsNoFixtureText);
    // With both the definition and the world missing, the error is still about the definition,
    // which shows the order of the two checks.
    m_room->physicsWorld = nullptr;
    EXPECT_EQ(RuntimeErrorOf(
                  [&] {
                      Call(F_PhysicsFixtureBind, instance, {known + 100.0, double(kTargetSelf)});
                  }),
              kPhysicsNoFixtureText);
    EXPECT_EQ(RuntimeErrorOf(
                  [&] {
                      Call(F_PhysicsFixtureBindExt, instance, {known, double(kTargetSelf), 1.0, 1.0});
                  }),
              "Cannot bind a fixture if no physics world exists for the current room");

    // Suppressed, the missing world gives -1 and the instance gets no physics object.
    Error_SetSuppressed(true);
    EXPECT_EQ(Call(F_PhysicsFixtureBind, instance, {known, double(kTargetSelf)}).val, -1.0);
    EXPECT_EQ(instance->physicsObject, nullptr);
}

TEST_F(BindTest, RemoveBuiltinAnswersForTheLastInstanceWithPhysics)
{
    CInstance* bound = Make(1, 0.0f, 0.0f);
    CInstance* plain = Make(0, 0.0f, 0.0f);
    m_world->BindFixture(Circle(0.5f, 1.0f), bound, false, 0.0f, 0.0f);
    const double boundId = bound->id;

    // The target is an instance id here, not an object. The results differ by cause: 0 for an
    // instance with physics but no such fixture, 1 for a removal, -1 when no target has physics.
    EXPECT_EQ(Call(F_PhysicsRemoveFixture, plain, {boundId, 5.0}).val, 0.0);
    EXPECT_EQ(bound->physicsObject->fixtureCount, 1);
    EXPECT_EQ(Call(F_PhysicsRemoveFixture, plain, {boundId, 0.0}).val, 1.0);
    EXPECT_EQ(bound->physicsObject->fixtureCount, 0);
    EXPECT_EQ(Call(F_PhysicsRemoveFixture, plain, {double(kTargetSelf), 0.0}).val, -1.0);

    // The missing world is reported although the target still has its physics object.
    m_room->physicsWorld = nullptr;
    EXPECT_EQ(RuntimeErrorOf([&] { Call(F_PhysicsRemoveFixture, plain, {boundId, 0.0}); }), kPhysicsNoWorldText);
}

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// One material property with its setter and getter. The value read differs from the one written
// where the setter limits it: a friction of -2 reads back as 0.
struct MaterialCase
{
    const char* name;
    Handler set;
    Handler get;
    double written;
    double read;
};

TEST_F(BindTest, MaterialBuiltinsReadAndWriteTheCallersFixture)
{
    const MaterialCase cases[] = {
        {"friction", F_PhysicsSetFriction, F_PhysicsGetFriction, 0.75, 0.75},
        {"negative friction", F_PhysicsSetFriction, F_PhysicsGetFriction, -2.0, 0.0},
        {"restitution", F_PhysicsSetRestitution, F_PhysicsGetRestitution, 0.25, 0.25},
        {"density", F_PhysicsSetDensity, F_PhysicsGetDensity, 3.0, 3.0},
    };
    for (const MaterialCase& c : cases)
    {
        CInstance* instance = Make(0, 0.0f, 0.0f);
        // A new instance per case makes its only fixture number 0, the first argument of the calls
        // below.
        m_world->BindFixture(Circle(0.5f, 1.0f), instance, false, 0.0f, 0.0f);
        EXPECT_EQ(Call(c.set, instance, {0.0, c.written}).val, 0.0) << c.name;
        EXPECT_NEAR(Call(c.get, instance, {0.0}).val, c.read, 1e-6) << c.name;
        // An unknown number reads 0 and a write to it changes nothing.
        EXPECT_EQ(Call(c.set, instance, {4.0, 9.0}).val, 0.0) << c.name;
        EXPECT_EQ(Call(c.get, instance, {4.0}).val, 0.0) << c.name;
    }
}

TEST_F(BindTest, MaterialBuiltinsWithoutPhysicsReportAndAnswerMinusOne)
{
    CInstance* instance = Make(0, 0.0f, 0.0f);
    const Handler handlers[] = {F_PhysicsGetFriction, F_PhysicsGetDensity, F_PhysicsGetRestitution,
                                F_PhysicsSetFriction, F_PhysicsSetDensity, F_PhysicsSetRestitution};
    for (Handler handler : handlers)
    {
        // All the handlers get two values; the getters need only the fixture number.
        EXPECT_EQ(RuntimeErrorOf([&] { Call(handler, instance, {0.0, 1.0}); }), kPhysicsNoObjectText);
        Error_SetSuppressed(true);
        EXPECT_EQ(Call(handler, instance, {0.0, 1.0}).val, -1.0);
        // Suppression has to end before the next handler, whose error would otherwise not be
        // raised for RuntimeErrorOf to catch.
        Error_SetSuppressed(false);
    }
}

TEST_F(BindTest, SettingADensityRecomputesTheBodysMass)
{
    CInstance* instance = Make(0, 0.0f, 0.0f);
    m_world->BindFixture(Circle(1.0f, 1.0f), instance, false, 0.0f, 0.0f);
    const b2Body* body = instance->physicsObject->body;
    // Mass is density times area: 1 x pi x 1 x 1.
    EXPECT_NEAR(body->GetMass(), kPi, 1e-4f);
    // Box2D does not update a body's mass when a fixture's density changes until the mass data is
    // reset, so the built-in has to see to that too.
    Call(F_PhysicsSetDensity, instance, {0.0, 2.0});
    EXPECT_NEAR(body->GetMass(), 2.0f * kPi, 1e-4f);
}

// ---- Teardown ---------------------------------------------------------------------------------

TEST_F(BindTest, TeardownHappensInTheBodysOwnWorldWhateverRoomIsCurrent)
{
    CInstance* first = Make(0, 0.0f, 0.0f);
    CInstance* second = Make(1, 50.0f, 0.0f);
    m_world->BindFixture(Circle(1.0f, 1.0f), first, false, 0.0f, 0.0f);
    m_world->BindFixture(Circle(1.0f, 1.0f), second, false, 0.0f, 0.0f);
    b2DistanceJointDef jointDefinition;
    // The anchors are world points in metres: the second instance at 50 room units lies at 5.
    jointDefinition.Initialize(first->physicsObject->body, second->physicsObject->body, b2Vec2(0.0f, 0.0f),
                               b2Vec2(5.0f, 0.0f));
    CPhysicsJoint* joint = m_world->AddJoint(jointDefinition, kPhysicsJointDistance);
    ASSERT_NE(joint, nullptr);
    // The id is copied now because the joint goes with the first body, and the pointer must not be
    // read after that.
    const int32_t jointId = joint->id;

    // Another world is current (then none at all) while the first body goes.
    CPhysicsWorld* elsewhere = NewWorld(true);
    PhysicsObject_Destroy(first);
    EXPECT_EQ(first->physicsObject, nullptr);
    EXPECT_EQ(m_world->world->GetBodyCount(), 1);
    // The joint cannot outlive either of its bodies. Both the kit's joint and the record found by
    // id are gone, while the second body stays.
    EXPECT_EQ(m_world->world->GetJointCount(), 0);
    EXPECT_EQ(PhysicsJoint_Find(jointId), nullptr);
    EXPECT_EQ(elsewhere->world->GetBodyCount(), 0);

    // With no current world at all, the body must still be taken out of the world that holds it.
    m_room->physicsWorld = nullptr;
    PhysicsObject_Destroy(second);
    EXPECT_EQ(m_world->world->GetBodyCount(), 0);
    PhysicsObject_Destroy(second); // nothing left to do
}

// The two ways an instance drops its physics object through the instance
// record's services.
struct DropCase
{
    // Labels the case in failure messages.
    const char* name;
    void (*drop)(CInstance* instance);
};

TEST_F(BindTest, AnInstanceDroppingItsPhysicsTearsItDownInItsOwnWorld)
{
    // The real services are wired for this test only; the copy is put back at the end.
    const InstancePhysicsServices saved = Instance_Physics();
    Wire_InstancePhysicsServices();
    const DropCase cases[] = {
        {"deleted", [](CInstance* instance) { g_InstanceIdMap.Remove(instance->id); }},
        {"root lost", [](CInstance* instance) { Instance_RootRemoved(instance); }},
    };
    for (const DropCase& c : cases)
    {
        // The previous case left another world current.
        m_room->physicsWorld = m_world;
        CInstance* instance = Make(0, 0.0f, 0.0f);
        m_world->BindFixture(Circle(1.0f, 1.0f), instance, false, 0.0f, 0.0f);
        // A count of exactly 1 also shows that the previous case left no body behind.
        ASSERT_EQ(m_world->world->GetBodyCount(), 1) << c.name;
        NewWorld(true); // another room's world is current
        c.drop(instance);
        // The check goes through the world and not the instance, which the first case has taken
        // out of the id map.
        EXPECT_EQ(m_world->world->GetBodyCount(), 0) << c.name;
    }
    Instance_SetPhysicsServices(&saved);
}

TEST_F(BindTest, TeardownClearsTheBodysFixturesFromWaitingContacts)
{
    // Positive y points down, towards the ground 20 room units, or 2 metres, below.
    PhysicsKit_SetGravity(m_world->world, b2Vec2(0.0f, 10.0f));
    CInstance* ground = Make(0, 0.0f, 20.0f);
    CInstance* falling = Make(0, 0.0f, 0.0f);
    // The objects have no collision events: a shared positive group lets them touch.
    CPhysicsFixture* floor = Box(5.0f, 1.0f, 0.0f);
    CPhysicsFixture* box = Box(1.0f, 1.0f, 1.0f);
    floor->definition.filter.groupIndex = 1;
    box->definition.filter.groupIndex = 1;
    m_world->BindFixture(floor, ground, false, 0.0f, 0.0f);
    m_world->BindFixture(box, falling, false, 0.0f, 0.0f);
    // The kit is stepped directly because the fixture's Step empties the contact stack after every
    // step, and this test needs a contact still waiting. The limit of 120 steps is 2 seconds.
    for (int i = 0; i < 120 && m_world->contacts.count == 0; ++i)
        PhysicsKit_Step(m_world->world, kStep, kPhysicsDefaultIterations, kPhysicsDefaultIterations);
    ASSERT_GT(m_world->contacts.count, 0);

    // The address is kept as a number, since the fixture is destroyed next and its pointer may not
    // be used after that.
    const auto gone = reinterpret_cast<uintptr_t>(falling->physicsObject->Fixture(0));
    PhysicsObject_Destroy(falling);
    // Records may stay on the stack after the teardown; what matters is that neither side still
    // names the destroyed fixture.
    for (int32_t i = 0; i < m_world->contacts.count; ++i)
    {
        EXPECT_NE(reinterpret_cast<uintptr_t>(m_world->contacts.records[i].fixtureA), gone);
        EXPECT_NE(reinterpret_cast<uintptr_t>(m_world->contacts.records[i].fixtureB), gone);
    }
}

} // namespace
