// The phy_ rows: body values in degrees, pixels and per-step units, the
// setters that hand converted values to the body, and the contact points of
// the collision being reported.
#include "Files/Code/Variable_BuiltInPhysics.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>

namespace
{
// Static storage starts out zeroed, so until PhysicsBody_SetServices runs every pointer here is
// null. The accessors read the table at call time, and each one tests the entry it needs before
// calling it.
PhysicsBodyServices g_Services;

// Degrees and radians convert with pi in single precision.
constexpr float kPi = 3.1415927f;
constexpr float kHalfTurnDegrees = 180.0f;

constexpr char kNoWorldText[] = "Can not set any physics properties as physics has not been in this room.";
constexpr char kNoBodyFormat[] =
    "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.";
constexpr char kBadIndexFormat[] = "Invalid index passed to %s %d";

// The single-precision counterpart of ToRadians: an angle of 1.5707964 radians, half of kPi, reads
// as about 90.
float ToDegrees(float radians)
{
    return radians * kHalfTurnDegrees / kPi;
}

// The script's double goes through BuiltinReal_Float before the multiplication, so the conversion
// runs in float like ToDegrees. 90 degrees give about 1.5708.
float ToRadians(double degrees)
{
    return BuiltinReal_Float(degrees) * kPi / kHalfTurnDegrees;
}

// ---- Body and world --------------------------------------------------------------------

// The instance's physics object and its body's values; false without a body.
bool BodyOf(CInstance* instance, CPhysicsObject** object, PhysicsBodyValues* body)
{
    *object = instance->physicsObject;
    *body = PhysicsBodyValues{};
    // Both results were written above, so they hold defined values even on false. The order of the
    // tests matters: bodyValues is called only with an object that is not null.
    return *object != nullptr && g_Services.bodyValues != nullptr && g_Services.bodyValues(*object, body);
}

// The room's physics world and its scale; false when it has none.
bool WorldOf(const CRoomRecord* room, CPhysicsWorld** world, float* scale)
{
    *world = room != nullptr ? room->physicsWorld : nullptr;
    // Returning here leaves `scale` unwritten, so a caller may read it only after a true answer.
    // `world` can be set even on false, when only the scale service is absent.
    if (*world == nullptr || g_Services.worldScale == nullptr)
        return false;
    *scale = g_Services.worldScale(*world);
    return true;
}

// Gives the text for the %s of kNoBodyFormat. A missing service or a null name becomes an empty
// string, because a null pointer must not reach a %s conversion.
const char* ObjectName(const CInstance* instance)
{
    const VariableTargetServices& targets = Variable_TargetServices();
    const char* name = targets.objectName != nullptr ? targets.objectName(instance->objectIndex) : nullptr;
    return name != nullptr ? name : "";
}

// ---- Getters -------------------------------------------------------------------------------

// What a getter reads: `self` as an instance, its body and the world.
struct GetterTarget
{
    // Null when `self` is no instance; the getters build their return value from this field.
    CInstance* instance;
    CPhysicsObject* object;
    PhysicsBodyValues body;
    // This and `scale` are filled only when the getter asked for a world; otherwise they stay
    // uninitialised and must not be read.
    CPhysicsWorld* world;
    float scale;
};

// True when `self` is an instance with a body (and a world when
// `needsWorld`); an instance missing one gets `out` undefined.
bool StartGetter(CInstance* self, bool needsWorld, RValue* out, GetterTarget* target)
{
    // Written before any test, because the getters declare their target uninitialised and look at
    // `instance` even when this function fails.
    target->instance = BuiltinSelf(self);
    if (target->instance == nullptr)
        return false;
    // The body is looked up first and the world only when needed, the reverse of StartSetter. For
    // a getter the order makes no difference to the result, since either absence ends in
    // undefined.
    if (!BodyOf(target->instance, &target->object, &target->body) ||
        (needsWorld && !WorldOf(Room_Current(), &target->world, &target->scale)))
    {
        BuiltinOut_Undefined(out);
        return false;
    }
    return true;
}

// Getters answer true once `self` is an instance: undefined is a value.
template <float PhysicsBodyValues::*Field> bool GetBodyValue(CInstance* self, int32_t, RValue* out)
{
    // The other StartGetter getters share this shape. A body gives its value and true, an instance
    // without one gives undefined and true, and no instance gives false with `out` untouched.
    GetterTarget t;
    if (StartGetter(self, false, out, &t))
        BuiltinOut_Real(out, t.body.*Field);
    return t.instance != nullptr;
}

// Serves the angle and the angular velocity alike. No step rate is applied, so a body turning at
// kPi radians per second reads as about 180 degrees per second.
template <float PhysicsBodyValues::*Field> bool GetDegrees(CInstance* self, int32_t, RValue* out)
{
    GetterTarget t;
    if (StartGetter(self, false, out, &t))
        BuiltinOut_Real(out, ToDegrees(t.body.*Field));
    return t.instance != nullptr;
}

// WhenSet chooses which state of the bit reads as 1. phy_sleeping asks for the awake bit with
// WhenSet false: flags 0x20 have bit 0x2 clear and read 1, while flags 0x22 read 0.
template <uint32_t Flag, bool WhenSet> bool GetFlag(CInstance* self, int32_t, RValue* out)
{
    GetterTarget t;
    if (StartGetter(self, false, out, &t))
        BuiltinOut_Real(out, ((t.body.flags & Flag) != 0) == WhenSet ? 1.0 : 0.0);
    return t.instance != nullptr;
}

// A static body has no row of its own here; it shows as 0 in both phy_dynamic and phy_kinematic.
template <int32_t Type> bool GetIsType(CInstance* self, int32_t, RValue* out)
{
    GetterTarget t;
    if (StartGetter(self, false, out, &t))
        BuiltinOut_Real(out, t.body.type == Type ? 1.0 : 0.0);
    return t.instance != nullptr;
}

// A length or velocity in pixels.
template <float PhysicsBodyValues::*Field> bool GetPixels(CInstance* self, int32_t, RValue* out)
{
    // The scale is metres per pixel, so dividing by it gives pixels: with a scale of 0.1, a
    // position of 5 metres reads as 50.
    GetterTarget t;
    if (StartGetter(self, true, out, &t))
        BuiltinOut_Real(out, t.body.*Field / t.scale);
    return t.instance != nullptr;
}

// Metres per second over metres per pixel gives pixels per second, and dividing by the steps per
// second gives pixels per step. With a scale of 0.1 and 30 steps per second, 3 metres per second
// read as 1.
float PixelsPerStep(const GetterTarget& t, float velocity)
{
    return velocity / t.scale / static_cast<float>(PhysicsVariables_StepRate());
}

template <float PhysicsBodyValues::*Field> bool GetPerStep(CInstance* self, int32_t, RValue* out)
{
    GetterTarget t;
    if (StartGetter(self, true, out, &t))
        BuiltinOut_Real(out, PixelsPerStep(t, t.body.*Field));
    return t.instance != nullptr;
}

// The length of the velocity in pixels per step, the unit of phy_speed_x and phy_speed_y, not the
// per-second unit of phy_linear_velocity_x. Components of 3 and 4 give 5.
bool GetSpeed(CInstance* self, int32_t, RValue* out)
{
    GetterTarget t;
    if (StartGetter(self, true, out, &t))
    {
        const float x = PixelsPerStep(t, t.body.velocityX);
        const float y = PixelsPerStep(t, t.body.velocityY);
        BuiltinOut_Real(out, std::sqrt(x * x + y * y));
    }
    return t.instance != nullptr;
}

// ---- Contacts --------------------------------------------------------------------------------

bool GetCollisionPoints(CInstance* self, int32_t, RValue* out)
{
    // Counting contacts needs a world but no body, so this does not go through StartGetter, which
    // would give undefined for an instance without a body.
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    CPhysicsWorld* world;
    float scale;
    if (!WorldOf(Room_Current(), &world, &scale))
    {
        BuiltinOut_Undefined(out);
        return true;
    }
    // With a world but no count service the answer is 0, not undefined; undefined is kept for a
    // missing world.
    const int32_t count =
        g_Services.collisionPointCount != nullptr ? g_Services.collisionPointCount(world, instance) : 0;
    BuiltinOut_Real(out, count);
    return true;
}

using ContactQuery = bool (*)(CPhysicsWorld*, CInstance*, int32_t, float*, float*);

// One coordinate of contact point [index]. A negative index is refused
// first, but only with a current room.
bool GetContact(CInstance* self, int32_t index, RValue* out, const char* name, ContactQuery query, bool wantX)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    const CRoomRecord* room = Room_Current();
    // Without a room a negative index raises nothing: it goes on to WorldOf, which fails for a
    // null room, and the result is undefined with a true answer.
    if (room != nullptr && index < 0)
    {
        RaiseRuntimeError(kBadIndexFormat, name, index);
        return false;
    }
    CPhysicsWorld* world;
    float scale;
    float x = 0.0f;
    float y = 0.0f;
    // The chain stops at the first failure, so the query runs only with a world. An index past the
    // last contact makes the query answer false and reads as undefined, without an error. `scale`
    // is not applied, because the services give points already in room pixels.
    if (WorldOf(room, &world, &scale) && query != nullptr && query(world, instance, index, &x, &y))
        BuiltinOut_Real(out, wantX ? x : y);
    else
        BuiltinOut_Undefined(out);
    return true;
}

// The service pointer is read on each call, so a table set later takes effect at once. The row's
// name is passed along only for the error message.
bool GetCollisionX(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, "phy_collision_x", g_Services.collisionPoint, true);
}

bool GetCollisionY(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, "phy_collision_y", g_Services.collisionPoint, false);
}

// Normals take the same path as points, with the same index rules; only the query and the name
// differ.
bool GetNormalX(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, "phy_col_normal_x", g_Services.collisionNormal, true);
}

bool GetNormalY(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, "phy_col_normal_y", g_Services.collisionNormal, false);
}

// ---- Setters ---------------------------------------------------------------------------------

// `self`'s body (and the world when needed) and the value as a real.
struct SetterTarget
{
    CInstance* instance;
    CPhysicsObject* object;
    PhysicsBodyValues body;
    // As in GetterTarget, `world` and `scale` are filled only for setters that need a world.
    CPhysicsWorld* world;
    float scale;
    double x;
};

// RunSetter answers true for the first two values and false for the last, but runs the operation
// only for kProceed.
enum class SetterStart
{
    kProceed,
    kNothing, // needs a world and there is no room: succeeds unchanged
    kFailed,
};

// The world check comes before the body check.
SetterStart StartSetter(CInstance* self, const RValue* value, bool needsWorld, SetterTarget* t)
{
    // Fills the instance and the number together, so the steps below can rely on both. A failure
    // returns before the room or the body is looked at.
    if (!BuiltinSetterInput(self, value, &t->instance, &t->x))
        return SetterStart::kFailed;
    if (needsWorld)
    {
        // No room and a room without a world are told apart here: the first lets the write pass
        // with no effect, the second raises an error.
        const CRoomRecord* room = Room_Current();
        if (room == nullptr)
            return SetterStart::kNothing;
        if (!WorldOf(room, &t->world, &t->scale))
        {
            RaiseRuntimeError("%s", kNoWorldText);
            return SetterStart::kFailed;
        }
    }
    // Setters that need no world, such as phy_rotation, come straight here even without a room.
    // The values fetched are a snapshot from before the write; SetComponent and WakeIfAsleep work
    // from it.
    if (!BodyOf(t->instance, &t->object, &t->body))
    {
        RaiseRuntimeError(kNoBodyFormat, ObjectName(t->instance));
        return SetterStart::kFailed;
    }
    return SetterStart::kProceed;
}

// Runs `apply` on the started setter; the setter's answer.
template <typename Apply> bool RunSetter(CInstance* self, const RValue* value, bool needsWorld, Apply apply)
{
    // The target starts uninitialised and reaches `apply` only once StartSetter has filled it. The
    // answer does not depend on the service: a write whose operation is null still succeeds.
    SetterTarget t;
    const SetterStart start = StartSetter(self, value, needsWorld, &t);
    if (start == SetterStart::kProceed)
        apply(t);
    return start != SetterStart::kFailed;
}

// Tests the flags from the snapshot StartSetter took, not the body's state after the operation.
// Flags of 0x20 lack the awake bit 0x2 and lead to a wake; 0x22 do not.
void WakeIfAsleep(const SetterTarget& t)
{
    if ((t.body.flags & kPhysicsBodyFlagAwake) == 0 && g_Services.wake != nullptr)
        g_Services.wake(t.object);
}

bool SetRotation(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, false,
                     [](const SetterTarget& t)
                     {
                         if (g_Services.setAngle != nullptr)
                             g_Services.setAngle(t.object, ToRadians(t.x));
                         // The wake is asked for here because the interface promises none for
                         // setAngle, whereas setPosition is described as waking the body itself.
                         WakeIfAsleep(t);
                     });
}

bool SetAngularVelocity(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, false,
                     [](const SetterTarget& t)
                     {
                         // A write to a static body is dropped, yet the setter still answers true.
                         // Kinematic and dynamic bodies go on.
                         if (t.body.type == kPhysicsBodyStatic)
                             return;
                         const float radians = ToRadians(t.x);
                         if (g_Services.setAngularVelocity != nullptr)
                             g_Services.setAngularVelocity(t.object, radians);
                         // A velocity of 0 is still handed to the body but does not wake it, so
                         // stopping a sleeping body leaves it asleep.
                         if (radians != 0.0f)
                             WakeIfAsleep(t);
                     });
}

// The x or y component of a position or velocity in world units, the other
// kept as the body has it.
template <bool IsX>
void SetComponent(void (*set)(CPhysicsObject*, float, float), const SetterTarget& t, float metres, float keptX,
                  float keptY)
{
    // The service takes both components at once, so the one not written is passed back from the
    // snapshot. Writing x sends (metres, keptY); writing y sends (keptX, metres).
    if (set != nullptr)
        set(t.object, IsX ? metres : keptX, IsX ? keptY : metres);
}

template <bool IsX> bool SetPosition(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, true,
                     [](const SetterTarget& t)
                     {
                         // The inverse of GetPixels: with a scale of 0.1, writing 50 pixels sends
                         // 5 metres. The product is formed in double and narrowed afterwards.
                         SetComponent<IsX>(g_Services.setPosition, t, BuiltinReal_Float(t.x * t.scale),
                                           t.body.positionX, t.body.positionY);
                     });
}

template <bool IsX> bool SetLinearVelocity(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, true,
                     [](const SetterTarget& t)
                     {
                         // Pixels per second become metres per second through the scale alone,
                         // with no step rate, to match the GetPixels getter of the same rows.
                         SetComponent<IsX>(g_Services.setLinearVelocity, t, BuiltinReal_Float(t.x * t.scale),
                                           t.body.velocityX, t.body.velocityY);
                     });
}

template <bool IsX> bool SetSpeed(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, true,
                     [](const SetterTarget& t)
                     {
                         // Undoes PixelsPerStep: 1 pixel per step at a scale of 0.1 and 30 steps
                         // per second becomes 3 metres per second. It writes the same body
                         // velocity as SetLinearVelocity, only from another unit.
                         const double perSecond = t.x * t.scale * PhysicsVariables_StepRate();
                         SetComponent<IsX>(g_Services.setLinearVelocity, t, BuiltinReal_Float(perSecond),
                                           t.body.velocityX, t.body.velocityY);
                     });
}

// A damping (single precision) or a switch (on above 0.5) handed to the body.
using DampingOperation = void (*PhysicsBodyServices::*)(CPhysicsObject*, float);
using SwitchOperation = void (*PhysicsBodyServices::*)(CPhysicsObject*, bool);

// The template argument names a member of the services table, not a function, so one template
// serves both dampings and the function itself is looked up at each write. Nothing here wakes the
// body.
template <DampingOperation Operation> bool SetDamping(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, false,
                     [](const SetterTarget& t)
                     {
                         if (g_Services.*Operation != nullptr)
                             (g_Services.*Operation)(t.object, BuiltinReal_Float(t.x));
                     });
}

// The same late lookup as SetDamping, for the bullet, fixed rotation and active switches. The
// value becomes a bool only as it is handed over.
template <SwitchOperation Operation> bool SetSwitch(CInstance* self, int32_t, RValue* value)
{
    return RunSetter(self, value, false,
                     [](const SetterTarget& t)
                     {
                         if (g_Services.*Operation != nullptr)
                             (g_Services.*Operation)(t.object, BuiltinReal_FlagAboveHalf(t.x));
                     });
}

// ---- The rows --------------------------------------------------------------------------------

using B = PhysicsBodyValues;
using S = PhysicsBodyServices;

// A row's getter and setter must use the same units, or reading a value and writing it back would
// change the body. A null setter marks a row with no write accessor.
const BuiltinAccessorEntry kPhysicsRows[] = {
    {"phy_rotation", GetDegrees<&B::angle>, SetRotation},
    {"phy_position_x", GetPixels<&B::positionX>, SetPosition<true>},
    {"phy_position_y", GetPixels<&B::positionY>, SetPosition<false>},
    {"phy_angular_velocity", GetDegrees<&B::angularVelocity>, SetAngularVelocity},
    {"phy_linear_velocity_x", GetPixels<&B::velocityX>, SetLinearVelocity<true>},
    {"phy_linear_velocity_y", GetPixels<&B::velocityY>, SetLinearVelocity<false>},
    {"phy_speed_x", GetPerStep<&B::velocityX>, SetSpeed<true>},
    {"phy_speed_y", GetPerStep<&B::velocityY>, SetSpeed<false>},
    {"phy_angular_damping", GetBodyValue<&B::angularDamping>, SetDamping<&S::setAngularDamping>},
    {"phy_linear_damping", GetBodyValue<&B::linearDamping>, SetDamping<&S::setLinearDamping>},
    {"phy_bullet", GetFlag<kPhysicsBodyFlagBullet, true>, SetSwitch<&S::setBullet>},
    {"phy_fixed_rotation", GetFlag<kPhysicsBodyFlagFixedRotation, true>, SetSwitch<&S::setFixedRotation>},
    {"phy_active", GetFlag<kPhysicsBodyFlagActive, true>, SetSwitch<&S::setActive>},
    {"phy_mass", GetBodyValue<&B::mass>, nullptr},
    {"phy_inertia", GetBodyValue<&B::inertia>, nullptr},
    {"phy_com_x", GetPixels<&B::centreX>, nullptr},
    {"phy_com_y", GetPixels<&B::centreY>, nullptr},
    {"phy_speed", GetSpeed, nullptr},
    {"phy_dynamic", GetIsType<kPhysicsBodyDynamic>, nullptr},
    {"phy_kinematic", GetIsType<kPhysicsBodyKinematic>, nullptr},
    {"phy_sleeping", GetFlag<kPhysicsBodyFlagAwake, false>, nullptr},
    {"phy_position_xprevious", GetPixels<&B::previousX>, nullptr},
    {"phy_position_yprevious", GetPixels<&B::previousY>, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetCollisionX, nullptr},
    {"phy_collision_y", GetCollisionY, nullptr},
    {"phy_col_normal_x", GetNormalX, nullptr},
    {"phy_col_normal_y", GetNormalY, nullptr},
};
// Taken from the array's size, so a new row is counted without a change here.
constexpr int32_t kPhysicsRowCount = int32_t(sizeof(kPhysicsRows) / sizeof(kPhysicsRows[0]));
} // namespace

void PhysicsBody_SetServices(const PhysicsBodyServices* services)
{
    // The whole table is replaced: an entry left null in the new one becomes null here instead of
    // keeping its old function. As this is a copy, the caller's struct need not outlive the call.
    g_Services = services != nullptr ? *services : PhysicsBodyServices{};
}

// Refers to the live table, not a snapshot, so a later PhysicsBody_SetServices changes what a
// holder of this reference sees.
const PhysicsBodyServices& PhysicsBody_Services()
{
    return g_Services;
}

double PhysicsVariables_StepRate()
{
    // This branch does not look at the room at all, so the rate is the frame timer's even when no
    // room is current.
    if (GameData_IsMajorVersion2())
        return FrameTimer_GetFPS(&g_GameTimer);
    const CRoomRecord* room = Room_Current();
    return room != nullptr ? room->speed : 0.0;
}

bool PhysicsVariables_Install()
{
    // The rows have static storage, so the pointer handed over stays valid after this call.
    return PhysicsVariableAccessors_Install(kPhysicsRows, kPhysicsRowCount);
}
