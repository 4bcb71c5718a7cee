// The phy_ instance variables over a stand-in body and world: the unit
// conversions of each row, the per-step rate of both header versions, the
// waking rules, the contact rows and their index check, and what every row
// does while no instance has a body and no room a world.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/Files/Code/ObjectTestSupport.h"
#include "tests/support/GameDataChunkAt.h"
#include "tests/support/RuntimeErrorOf.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The one object index that ObjectName can name. The test instance is made with it, so errors
// about a missing body mention obj_ball.
constexpr int32_t kObjectIndex = 4;
constexpr const char* kObjectName = "obj_ball";
// Single precision like the body's own angle, so that an angle of kPi reads back as exactly 180
// degrees.
constexpr float kPi = 3.1415927f;

// ---- The stand-in body and world -----------------------------------------------------------

struct FakeBody
{
    // The snapshot that BodyValues hands out and the setters change. The log beside it takes
    // angle, wake, angular velocity, position and linear velocity calls; the damping setters and
    // switches change the values without logging.
    PhysicsBodyValues values{};
    std::vector<std::string> calls;
};

struct ContactPoint
{
    float x, y, normalX, normalY;
};

struct FakeWorld
{
    // Metres per pixel: a position of 3 in the body reads as 30 pixels, and 50 pixels are written
    // as 5.
    float scale = 0.1f;
    const CInstance* colliding = nullptr; // the instance taking part in the collision
    std::vector<ContactPoint> points;
};

// The physics object is opaque to the variable code, so the tests pass the address of a FakeBody
// in its place and turn it back here. This holds only for the pointer UseFakes puts on the
// instance.
FakeBody* Body(CPhysicsObject* object)
{
    return reinterpret_cast<FakeBody*>(object);
}

const FakeWorld* World(const CPhysicsWorld* world)
{
    return reinterpret_cast<const FakeWorld*>(world);
}

float WorldScale(const CPhysicsWorld* world)
{
    return World(world)->scale;
}

// Copies the whole snapshot at once, so a getter sees the values as they are at the moment of the
// read.
bool BodyValues(const CPhysicsObject* object, PhysicsBodyValues* out)
{
    *out = reinterpret_cast<const FakeBody*>(object)->values;
    return true;
}

// Changes the angle and does not touch the awake flag, so any waking seen in a test comes from the
// variable setter's own call to Wake.
void SetAngle(CPhysicsObject* object, float radians)
{
    Body(object)->values.angle = radians;
    Body(object)->calls.push_back("angle");
}

// Sets the flag as well as logging, so the next write finds an awake body and must not wake it
// again.
void Wake(CPhysicsObject* object)
{
    Body(object)->values.flags |= kPhysicsBodyFlagAwake;
    Body(object)->calls.push_back("wake");
}

void SetAngularVelocity(CPhysicsObject* object, float radiansPerSecond)
{
    Body(object)->values.angularVelocity = radiansPerSecond;
    Body(object)->calls.push_back("angular velocity");
}

// Takes both axes at once, as does the linear velocity below. A setter for one axis therefore has
// to read the other one first and pass it along, or it would be overwritten.
void SetPosition(CPhysicsObject* object, float x, float y)
{
    Body(object)->values.positionX = x;
    Body(object)->values.positionY = y;
    Body(object)->calls.push_back("position");
}

void SetLinearVelocity(CPhysicsObject* object, float vx, float vy)
{
    Body(object)->values.velocityX = vx;
    Body(object)->values.velocityY = vy;
    Body(object)->calls.push_back("linear velocity");
}

void SetLinearDamping(CPhysicsObject* object, float damping)
{
    Body(object)->values.linearDamping = damping;
}

void SetAngularDamping(CPhysicsObject* object, float damping)
{
    Body(object)->values.angularDamping = damping;
}

// The service functions receive only the object and the new state, so the flag to change is fixed
// as a template argument, with one instance per switch.
template <uint32_t Flag> void SetSwitch(CPhysicsObject* object, bool on)
{
    uint32_t& flags = Body(object)->values.flags;
    flags = on ? flags | Flag : flags & ~Flag;
}

// Counts points only for the instance named as colliding; any other instance has none.
int32_t CollisionPointCount(CPhysicsWorld* world, CInstance* instance)
{
    return World(world)->colliding == instance ? int32_t(World(world)->points.size()) : 0;
}

// One body for both queries: Normal chooses between the normal and the position of the point. The
// negative index is ruled out before the cast to size_t, and on failure the outputs are left as
// they were.
template <bool Normal> bool CollisionQuery(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y)
{
    const FakeWorld* fake = World(world);
    if (fake->colliding != instance || index < 0 || size_t(index) >= fake->points.size())
        return false;
    const ContactPoint& point = fake->points[size_t(index)];
    *x = Normal ? point.normalX : point.x;
    *y = Normal ? point.normalY : point.y;
    return true;
}

PhysicsBodyServices FakeServices()
{
    PhysicsBodyServices services = {};
    services.worldScale = WorldScale;
    services.bodyValues = BodyValues;
    services.setAngle = SetAngle;
    services.wake = Wake;
    services.setAngularVelocity = SetAngularVelocity;
    services.setPosition = SetPosition;
    services.setLinearVelocity = SetLinearVelocity;
    services.setLinearDamping = SetLinearDamping;
    services.setAngularDamping = SetAngularDamping;
    services.setBullet = SetSwitch<kPhysicsBodyFlagBullet>;
    services.setFixedRotation = SetSwitch<kPhysicsBodyFlagFixedRotation>;
    services.setActive = SetSwitch<kPhysicsBodyFlagActive>;
    services.collisionPointCount = CollisionPointCount;
    services.collisionPoint = CollisionQuery<false>;
    services.collisionNormal = CollisionQuery<true>;
    return services;
}

// Gives null for every index other than kObjectIndex.
const char* ObjectName(int32_t objectIndex)
{
    return objectIndex == kObjectIndex ? kObjectName : nullptr;
}

// Each row with the index it is read at.
struct RowRead
{
    const char* name;
    int32_t index;
};

// Rows that need only a body: they still read as reals when the room has no world.
const RowRead kBodyRows[] = {
    {"phy_rotation", kArrayWholeValueIndex},        {"phy_angular_velocity", kArrayWholeValueIndex},
    {"phy_angular_damping", kArrayWholeValueIndex}, {"phy_linear_damping", kArrayWholeValueIndex},
    {"phy_bullet", kArrayWholeValueIndex},          {"phy_fixed_rotation", kArrayWholeValueIndex},
    {"phy_active", kArrayWholeValueIndex},          {"phy_mass", kArrayWholeValueIndex},
    {"phy_inertia", kArrayWholeValueIndex},         {"phy_dynamic", kArrayWholeValueIndex},
    {"phy_kinematic", kArrayWholeValueIndex},       {"phy_sleeping", kArrayWholeValueIndex},
};
// Rows that need the world too, for its scale or for its contact points. The last four hold one
// value per point, so they are read at index 0.
const RowRead kWorldRows[] = {
    {"phy_position_x", kArrayWholeValueIndex},
    {"phy_position_y", kArrayWholeValueIndex},
    {"phy_linear_velocity_x", kArrayWholeValueIndex},
    {"phy_linear_velocity_y", kArrayWholeValueIndex},
    {"phy_speed_x", kArrayWholeValueIndex},
    {"phy_speed_y", kArrayWholeValueIndex},
    {"phy_speed", kArrayWholeValueIndex},
    {"phy_com_x", kArrayWholeValueIndex},
    {"phy_com_y", kArrayWholeValueIndex},
    {"phy_position_xprevious", kArrayWholeValueIndex},
    {"phy_position_yprevious", kArrayWholeValueIndex},
    {"phy_collision_points", kArrayWholeValueIndex},
    {"phy_collision_x", 0},
    {"phy_collision_y", 0},
    {"phy_col_normal_x", 0},
    {"phy_col_normal_y", 0},
};
// 12 body rows and 16 world rows. A row added to or dropped from one table without the other stops
// the build here.
static_assert(std::size(kBodyRows) + std::size(kWorldRows) == 28, "every phy_ row");

// ---- Fixture ---------------------------------------------------------------------------------

// One instance of kObjectIndex; no room is current until a test makes one.
class PhysicsVariablesTest : public objtest::ObjectTest
{
  protected:
    // The physics accessors are installed after the reset and before the variable table is built,
    // and the instance follows once all of that is ready. The current room and the game timer are
    // globals, so they are saved for TearDown to put back.
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        BuiltinVariableAccessors_Reset();
        ASSERT_TRUE(PhysicsVariables_Install());
        BuiltinVariables_Init();
        VariableTargetServices targets = {};
        targets.objectName = ObjectName;
        Variable_SetTargetServices(&targets);
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        Room_SetCurrent(nullptr, -1);
        m_savedTimer = g_GameTimer;
        m_self = CInstance_New(0, kObjectIndex, false, 0.0f, 0.0f);
        GC_AddRoot(m_self);
        // Used as the rate for the per-step rows under header version 1. The speed test sets the
        // timer to a different rate to tell the two apart.
        m_room.speed = 60;
    }

    // The borrowed pointers come off the instance and the room first, because they lead to members
    // of this fixture that are not real physics objects. The saved globals, the header, the
    // services and the error state are then put back for the next test.
    void TearDown() override
    {
        m_self->physicsObject = nullptr;
        m_room.physicsWorld = nullptr;
        Room_SetCurrent(m_savedRoom, m_savedIndex);
        g_GameTimer = m_savedTimer;
        GameHeader_Reset();
        PhysicsBody_SetServices(nullptr);
        Variable_SetTargetServices(nullptr);
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        BuiltinVariableAccessors_Reset();
        BuiltinVariable_FreeAll();
        objtest::ObjectTest::TearDown();
    }

    // The stand-ins installed, the body on the instance and the room with
    // its world current.
    void UseFakes()
    {
        const PhysicsBodyServices services = FakeServices();
        PhysicsBody_SetServices(&services);
        m_self->physicsObject = reinterpret_cast<CPhysicsObject*>(&m_body);
        m_room.physicsWorld = reinterpret_cast<CPhysicsWorld*>(&m_world);
        Room_SetCurrent(&m_room, 0);
    }

    static int32_t Id(const char* name)
    {
        const int32_t id = BuiltinVariable_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    // Starts as unset, so an undefined result must have been written by the getter and cannot be a
    // leftover. That difference is what the tests without a body or world depend on.
    RValue Read(const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue out = RValue_MakeKind(kRValueUnset);
        Variable_GetBuiltin(m_self, Id(name), index, &out);
        return out;
    }

    // For rows expected to give a real. Where undefined is a possible answer the tests use Read
    // and look at the kind.
    double Get(const char* name, int32_t index = kArrayWholeValueIndex)
    {
        RValue out = Read(name, index);
        EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
        return out.val;
    }

    void Set(const char* name, double x)
    {
        RValue value = RValue_MakeReal(x);
        Variable_SetBuiltin(m_self, Id(name), kArrayWholeValueIndex, &value);
    }

    // The table size is deduced from the array, so rows added to a table are covered without a
    // change here. The text in where tells apart runs over the same table in a failure message.
    template <size_t N> void ExpectKind(const RowRead (&rows)[N], uint32_t kind, const char* where)
    {
        for (const RowRead& row : rows)
        {
            RValue out = Read(row.name, row.index);
            EXPECT_EQ(RValue_Kind(&out), kind) << row.name << " " << where;
        }
    }

    // Gives the error text of one write, or "<no error>" when the write raises nothing.
    std::string SetError(const char* name, double x)
    {
        return RuntimeErrorOf([&] { Set(name, x); });
    }

    // Reads a header of the given major version.
    void UseHeaderVersion(uint32_t majorVersion)
    {
        // Builds a data image holding just the header and parses its GEN8 chunk. The global image
        // points at these bytes only for the parse and is then put back. The bytes are kept in
        // m_header, so they last as long as the fixture and not just this call.
        GameDataHeader header;
        header.majorVersion = majorVersion;
        CGameDataWriter writer;
        writer.SetHeader(header);
        m_header = writer.Build();
        const GameDataImage saved = g_GameDataImage;
        g_GameDataImage = {m_header.data(), uint32_t(m_header.size())};
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(m_header, writer.ChunkOffset("GEN8"))));
        g_GameDataImage = saved;
    }

    // The instance and the room may hold pointers to m_body and m_world, which the fixture owns;
    // TearDown clears those pointers before the members go away.
    CInstance* m_self = nullptr;
    FakeBody m_body;
    FakeWorld m_world;
    CRoomRecord m_room;
    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
    FrameTimer m_savedTimer = {};
    std::vector<uint8_t> m_header;
};

// The rows that read and write the body in room units.
const char* const kWorldSetters[] = {"phy_position_x",        "phy_position_y", "phy_linear_velocity_x",
                                     "phy_linear_velocity_y", "phy_speed_x",    "phy_speed_y"};
// Setters that look only for a body. Without one they raise the same error whether or not a room
// is current.
const char* const kBodySetters[] = {"phy_rotation", "phy_angular_velocity", "phy_angular_damping", "phy_linear_damping",
                                    "phy_bullet",   "phy_fixed_rotation",   "phy_active"};
// 15 rows without a setter. With the 7 body setters and 6 world setters they account for all 28
// phy_ rows.
const char* const kReadOnlyRows[] = {"phy_mass",
                                     "phy_inertia",
                                     "phy_com_x",
                                     "phy_com_y",
                                     "phy_speed",
                                     "phy_dynamic",
                                     "phy_kinematic",
                                     "phy_sleeping",
                                     "phy_position_xprevious",
                                     "phy_position_yprevious",
                                     "phy_collision_points",
                                     "phy_collision_x",
                                     "phy_collision_y",
                                     "phy_col_normal_x",
                                     "phy_col_normal_y"};

// ---- Units --------------------------------------------------------------------------------------

TEST_F(PhysicsVariablesTest, PositionsAndVelocitiesReadInPixelsAndWriteInMetresKeepingTheOtherAxis)
{
    // At a scale of 0.1 a read divides and a write multiplies: 7 metres read as 70 pixels, -0.5 as
    // -5, and a write of -10 pixels stores -1.
    UseFakes();
    m_body.values.positionX = 3.0f;
    m_body.values.positionY = 7.0f;
    m_body.values.previousX = 1.0f;
    m_body.values.previousY = 2.5f;
    m_body.values.centreX = 4.0f;
    m_body.values.centreY = -0.5f;
    m_body.values.velocityX = 6.0f;
    m_body.values.velocityY = -2.0f;
    const struct
    {
        const char* name;
        double pixels;
    } reads[] = {
        {"phy_position_x", 30}, {"phy_position_y", 70}, {"phy_position_xprevious", 10}, {"phy_position_yprevious", 25},
        {"phy_com_x", 40},      {"phy_com_y", -5},      {"phy_linear_velocity_x", 60},  {"phy_linear_velocity_y", -20},
    };
    for (const auto& r : reads)
        EXPECT_EQ(Get(r.name), r.pixels) << r.name;

    // Each write is followed by a check of both axes, since the body takes them as a pair: x
    // becomes 5 and y has to stay at 7.
    Set("phy_position_x", 50);
    EXPECT_EQ(m_body.values.positionX, 5.0f);
    EXPECT_EQ(m_body.values.positionY, 7.0f);
    Set("phy_position_y", -10);
    EXPECT_EQ(m_body.values.positionX, 5.0f);
    EXPECT_EQ(m_body.values.positionY, -1.0f);
    Set("phy_linear_velocity_y", 30);
    EXPECT_EQ(m_body.values.velocityX, 6.0f);
    EXPECT_EQ(m_body.values.velocityY, 3.0f);
    Set("phy_linear_velocity_x", -40);
    EXPECT_EQ(m_body.values.velocityX, -4.0f);
    EXPECT_EQ(m_body.values.velocityY, 3.0f);
}

TEST_F(PhysicsVariablesTest, SpeedsArePixelsPerStepOfTheRoomSpeedOrTheGameFrameRate)
{
    UseFakes();
    m_body.values.velocityX = 6.0f;
    m_body.values.velocityY = 8.0f;
    // Set to 30 against a room speed of 60, so the result shows which rate was used: 6 metres a
    // second are 60 pixels a second, which is 1 per step at 60 but would be 2 at 30.
    FrameTimer_Init(&g_GameTimer, 30.0);

    // Header version 1: the room's speed, 60.
    EXPECT_EQ(Get("phy_speed_x"), 1.0);
    EXPECT_FLOAT_EQ(float(Get("phy_speed_y")), 8.0f / 6.0f);
    // The length of the velocity (6, 8) is 10, so 100 pixels a second divided by 60 steps.
    EXPECT_FLOAT_EQ(float(Get("phy_speed")), 10.0f / 6.0f);
    // The way back: 2 pixels a step times 60 steps times 0.1 is 12 metres a second, with the x
    // velocity untouched.
    Set("phy_speed_y", 2);
    EXPECT_EQ(m_body.values.velocityX, 6.0f);
    EXPECT_FLOAT_EQ(m_body.values.velocityY, 12.0f);

    // A newer header: the game's frame rate, whatever the room's speed.
    UseHeaderVersion(2);
    // The two rates change places: the timer now has 60 and the room 30. The speed still reads 1,
    // so it must come from the timer.
    FrameTimer_Init(&g_GameTimer, 60.0);
    m_room.speed = 30;
    EXPECT_EQ(Get("phy_speed_x"), 1.0);
    // 0.5 pixels a step times 60 times 0.1 gives 3. The y velocity of 12 from the earlier write
    // stays.
    Set("phy_speed_x", 0.5);
    EXPECT_FLOAT_EQ(m_body.values.velocityX, 3.0f);
    EXPECT_FLOAT_EQ(m_body.values.velocityY, 12.0f);
}

TEST_F(PhysicsVariablesTest, AnglesReadInDegreesAndTheBodyValuesAsTheyAre)
{
    UseFakes();
    // The body works in radians and the rows in degrees, both for the angle and for its rate: pi
    // reads as 180 and minus half pi as -90.
    m_body.values.angle = kPi;
    m_body.values.angularVelocity = -kPi / 2.0f;
    m_body.values.mass = 3.0f;
    m_body.values.inertia = 2.5f;
    m_body.values.linearDamping = 0.25f;
    m_body.values.angularDamping = 0.75f;
    EXPECT_EQ(Get("phy_rotation"), 180.0);
    EXPECT_EQ(Get("phy_angular_velocity"), -90.0);
    EXPECT_EQ(Get("phy_mass"), 3.0);
    // The interface gives the inertia about the body origin: nothing added.
    EXPECT_EQ(Get("phy_inertia"), 2.5);
    EXPECT_EQ(Get("phy_linear_damping"), 0.25);
    EXPECT_EQ(Get("phy_angular_damping"), 0.75);

    // Damping passes through in both directions without the world scale or an angle conversion.
    Set("phy_linear_damping", 0.1);
    Set("phy_angular_damping", 2);
    EXPECT_EQ(m_body.values.linearDamping, 0.1f);
    EXPECT_EQ(m_body.values.angularDamping, 2.0f);
}

// ---- Flags and switches ---------------------------------------------------------------------------

TEST_F(PhysicsVariablesTest, FlagAndTypeRowsReadTheBodyFlagsAndType)
{
    UseFakes();
    // phy_sleeping is the opposite of the awake flag, so the first case, with no flags at all,
    // reads 1. The type rows are compared one by one, and a static body reads 0 for both dynamic
    // and kinematic.
    const struct
    {
        int32_t type;
        uint32_t flags;
        double bullet, fixedRotation, active, sleeping, dynamic, kinematic;
    } cases[] = {
        {kPhysicsBodyStatic, 0, 0, 0, 0, 1, 0, 0},
        {kPhysicsBodyKinematic, kPhysicsBodyFlagAwake | kPhysicsBodyFlagBullet, 1, 0, 0, 0, 0, 1},
        {kPhysicsBodyDynamic, kPhysicsBodyFlagFixedRotation | kPhysicsBodyFlagActive, 0, 1, 1, 1, 1, 0},
    };
    for (const auto& c : cases)
    {
        m_body.values.type = c.type;
        m_body.values.flags = c.flags;
        EXPECT_EQ(Get("phy_bullet"), c.bullet) << c.flags;
        EXPECT_EQ(Get("phy_fixed_rotation"), c.fixedRotation) << c.flags;
        EXPECT_EQ(Get("phy_active"), c.active) << c.flags;
        EXPECT_EQ(Get("phy_sleeping"), c.sleeping) << c.flags;
        EXPECT_EQ(Get("phy_dynamic"), c.dynamic) << c.type;
        EXPECT_EQ(Get("phy_kinematic"), c.kinematic) << c.type;
    }
}

TEST_F(PhysicsVariablesTest, SwitchesTurnOnAboveOneHalf)
{
    UseFakes();
    const struct
    {
        const char* name;
        uint32_t flag;
    } rows[] = {{"phy_bullet", kPhysicsBodyFlagBullet},
                {"phy_fixed_rotation", kPhysicsBodyFlagFixedRotation},
                {"phy_active", kPhysicsBodyFlagActive}};
    for (const auto& row : rows)
    {
        // Turned on first, so that the write of 0.5 has something to clear. The limit itself
        // counts as off.
        Set(row.name, 0.6);
        EXPECT_NE(m_body.values.flags & row.flag, 0u) << row.name;
        Set(row.name, 0.5);
        EXPECT_EQ(m_body.values.flags & row.flag, 0u) << row.name;
    }
}

// ---- Waking ---------------------------------------------------------------------------------------

TEST_F(PhysicsVariablesTest, RotationSetsTheAngleAndWakesOnlyASleepingBody)
{
    UseFakes();
    // The body starts with no flags, which means asleep. The first write logs the angle and then a
    // wake, and the wake sets the flag; the second write finds the body awake and logs only the
    // angle.
    m_body.values.type = kPhysicsBodyDynamic;
    Set("phy_rotation", 90);
    EXPECT_FLOAT_EQ(m_body.values.angle, kPi / 2.0f);
    EXPECT_EQ(m_body.calls, (std::vector<std::string>{"angle", "wake"}));

    m_body.calls.clear();
    Set("phy_rotation", 45);
    EXPECT_EQ(m_body.calls, (std::vector<std::string>{"angle"}));
}

TEST_F(PhysicsVariablesTest, AngularVelocityWakesOnlyForAMovingBodyThatIsNotStatic)
{
    UseFakes();
    // Waking needs a body that is asleep and not static, and a velocity other than zero. A zero
    // velocity is still passed on without waking, whereas for a static body the write is dropped
    // before the body is called at all.
    const struct
    {
        int32_t type;
        uint32_t flags;
        double degrees;
        std::vector<std::string> calls;
    } cases[] = {
        {kPhysicsBodyDynamic, 0, 90, {"angular velocity", "wake"}},
        {kPhysicsBodyKinematic, 0, -45, {"angular velocity", "wake"}},
        {kPhysicsBodyDynamic, 0, 0, {"angular velocity"}},
        {kPhysicsBodyDynamic, kPhysicsBodyFlagAwake, 90, {"angular velocity"}},
        {kPhysicsBodyStatic, 0, 90, {}},
    };
    for (const auto& c : cases)
    {
        m_body.values.type = c.type;
        m_body.values.flags = c.flags;
        // A starting value that none of the written speeds produces, so the static case can show
        // that the velocity was left alone.
        m_body.values.angularVelocity = 1.0f;
        m_body.calls.clear();
        Set("phy_angular_velocity", c.degrees);
        EXPECT_EQ(m_body.calls, c.calls) << c.type << " " << c.degrees;
        const float expected = c.type == kPhysicsBodyStatic ? 1.0f : float(c.degrees) * kPi / 180.0f;
        EXPECT_FLOAT_EQ(m_body.values.angularVelocity, expected) << c.type << " " << c.degrees;
    }
}

// ---- Contacts --------------------------------------------------------------------------------------

TEST_F(PhysicsVariablesTest, ContactRowsReadThePointsOfTheCollisionTheInstanceTakesPartIn)
{
    UseFakes();
    // Contact values are handed on without the world scale: the second point's x of 15 reads as
    // 15, although the scale is 0.1.
    m_world.colliding = m_self;
    m_world.points = {{12.0f, 34.0f, 0.0f, -1.0f}, {15.0f, 36.0f, 0.6f, 0.8f}};
    EXPECT_EQ(Get("phy_collision_points"), 2.0);
    EXPECT_EQ(Get("phy_collision_x", 1), 15.0);
    EXPECT_EQ(Get("phy_collision_y", 0), 34.0);
    EXPECT_FLOAT_EQ(float(Get("phy_col_normal_x", 1)), 0.6f);
    EXPECT_EQ(Get("phy_col_normal_y", 0), -1.0);

    // An index past the last point gives undefined and no error; only negative indexes raise one.
    RValue past = Read("phy_collision_x", 5);
    EXPECT_EQ(RValue_Kind(&past), kRValueUndefined);

    // Without a collision the count is still a real 0, while the values per point become
    // undefined.
    m_world.colliding = nullptr;
    EXPECT_EQ(Get("phy_collision_points"), 0.0);
    RValue apart = Read("phy_collision_y", 0);
    EXPECT_EQ(RValue_Kind(&apart), kRValueUndefined);
}

TEST_F(PhysicsVariablesTest, ANegativeContactIndexRaisesWithARoomAndReadsUndefinedWithout)
{
    const char* const rows[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"};
    // With a room, even one without a world.
    Room_SetCurrent(&m_room, 0);
    // The index is checked before the world is needed, since this room has none. The message ends
    // with the index that was passed.
    for (const char* row : rows)
        EXPECT_EQ(RuntimeErrorOf([&] { Read(row, -1); }), std::string("Invalid index passed to ") + row + " -1");

    Room_SetCurrent(nullptr, -1);
    for (const char* row : rows)
    {
        // Declared outside the work, so the loop can check both that nothing was raised and what
        // the getter wrote.
        RValue out = RValue_MakeKind(kRValueUnset);
        EXPECT_EQ(RuntimeErrorOf([&] { out = Read(row, -1); }), "<no error>") << row;
        EXPECT_EQ(RValue_Kind(&out), kRValueUndefined) << row;
    }
}

// ---- Without bodies and worlds ---------------------------------------------------------------------

TEST_F(PhysicsVariablesTest, WithoutABodyOrAWorldEveryRowReadsUndefined)
{
    // The wiring as the runner has it: no instance has a physics object, no
    // room a physics world.
    Wire_PhysicsBodyServices();
    // Reads must give undefined in both situations, because having a current room does not by
    // itself supply a body or a world.
    CRoomRecord* const rooms[] = {nullptr, &m_room};
    for (CRoomRecord* room : rooms)
    {
        Room_SetCurrent(room, room != nullptr ? 0 : -1);
        ExpectKind(kBodyRows, kRValueUndefined, room != nullptr ? "in a room" : "without a room");
        ExpectKind(kWorldRows, kRValueUndefined, room != nullptr ? "in a room" : "without a room");
    }
}

TEST_F(PhysicsVariablesTest, ABodyWithoutAWorldReadsOnlyTheBodyRows)
{
    UseFakes();
    // The body stays on the instance and only the world is taken away, which separates the rows
    // that depend on each.
    m_room.physicsWorld = nullptr;
    ExpectKind(kBodyRows, kRValueReal, "a body without a world");
    ExpectKind(kWorldRows, kRValueUndefined, "a body without a world");
}

TEST_F(PhysicsVariablesTest, SettersWithoutABodyOrAWorldRaiseWhatIsMissing)
{
    // The instance has no body here, so these setters go through their missing-object paths. The
    // message about the body names the object, which comes from ObjectName through the target
    // services.
    Wire_PhysicsBodyServices();
    const std::string noBody = "Can not set the physics property for object \"obj_ball\", as physics have not been "
                               "enabled for this object.";
    const std::string noWorld = "Can not set any physics properties as physics has not been in this room.";
    // No room: the body rows want a body, the world rows do nothing.
    for (const char* name : kBodySetters)
        EXPECT_EQ(SetError(name, 1), noBody) << name;
    // With no current room the world rows return quietly, before they look for a world or a body.
    for (const char* name : kWorldSetters)
        EXPECT_EQ(SetError(name, 1), "<no error>") << name;
    // A room without a world: the world check comes first.
    Room_SetCurrent(&m_room, 0);
    // The body rows give the same answer as without a room, so they do not look at the room's
    // world.
    for (const char* name : kBodySetters)
        EXPECT_EQ(SetError(name, 1), noBody) << name;
    for (const char* name : kWorldSetters)
        EXPECT_EQ(SetError(name, 1), noWorld) << name;
}

TEST_F(PhysicsVariablesTest, WorldSettersNeedTheBodyTooAndDoNothingWithoutARoom)
{
    UseFakes();
    // The world is present this time, so the world rows get past their first check and report the
    // missing body.
    m_self->physicsObject = nullptr;
    const std::string noBody = "Can not set the physics property for object \"obj_ball\", as physics have not been "
                               "enabled for this object.";
    for (const char* name : kWorldSetters)
        EXPECT_EQ(SetError(name, 1), noBody) << name;

    m_self->physicsObject = reinterpret_cast<CPhysicsObject*>(&m_body);
    // Now the body is there and the room is not. The writes raise nothing, and the empty log
    // confirms that no position or velocity call reached the body.
    Room_SetCurrent(nullptr, -1);
    for (const char* name : kWorldSetters)
        EXPECT_EQ(SetError(name, 1), "<no error>") << name;
    EXPECT_TRUE(m_body.calls.empty());
}

TEST_F(PhysicsVariablesTest, TheDerivedAndContactRowsAreReadOnly)
{
    for (const char* name : kReadOnlyRows)
    {
        // Looks at the table itself rather than trying a write, so no body or room is needed. A
        // missing row ends the test at once, because the next line follows the pointer.
        const BuiltinVariableRecord* row = BuiltinVariable_Row(Id(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->setter, nullptr) << name;
    }
    // The opposite check for the writable rows, so that a setter lost from the table is noticed as
    // well.
    for (const char* name : kBodySetters)
        EXPECT_NE(BuiltinVariable_Row(Id(name))->setter, nullptr) << name;
    for (const char* name : kWorldSetters)
        EXPECT_NE(BuiltinVariable_Row(Id(name))->setter, nullptr) << name;
}

} // namespace
