// The joint built-ins: the nine creators, the motor switch, the value codes
// and deletion. A creator's result is the new joint id, or -1.
//
// A creator checks, in this order: each instance argument names an instance
// ("Unable to find instance: %d", first argument first); both instances have
// bodies (the missing-world error when the room has no world, else the
// creator's own text); the room has a world. Bodies of another world than the
// room's are refused with the creator's own text: the kit joins only bodies
// of one world.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"

namespace
{

// Turns script arguments into joints between two instances' bodies and passes later joint calls on
// by id. A creator first sets its result to -1, then has ResolveBodies check the instances, bodies
// and world, and only then reads its remaining arguments and calls the world's matching create
// method. The id that method returns replaces the -1. The motor and value handlers look the id up
// through JointArg and work on the record, while deletion hands the bare id to the current world.
// Nothing is stored in this code between calls.
constexpr int32_t kSelfArgument = -1;
constexpr int32_t kOtherArgument = -2;
// Written to the result before any check, so each early return in a creator leaves -1 behind.
constexpr double kNoJointResult = -1.0;

constexpr int kArgInstanceA = 0;
constexpr int kArgInstanceB = 1;
// The offsets in the creators count from here. In the pulley creator, kArgFirst + 8 is argument
// 10, after the two instances and four coordinate pairs.
constexpr int kArgFirst = 2; // the first argument after the two instances
constexpr int kArgJoint = 0;
constexpr int kArgCode = 1;
constexpr int kArgEnable = 1;
constexpr int kArgValue = 2;

constexpr const char* kDistanceText =
    "physics_joint_distance_create: An instance does not have an associated physics representation";
constexpr const char* kRopeText =
    "physics_rope_distance_create: An instance does not have an associated physics representation";
constexpr const char* kRevoluteText =
    "physics_joint_revolute_create: An instance does not have an associated physics representation";
constexpr const char* kPrismaticText =
    "physics_joint_prismatic_create: An instance does not have an associated physics representation";
constexpr const char* kPulleyText =
    "physics_joint_pulley_create: An instance does not have an associated physics representation";
constexpr const char* kWheelText =
    "physics_joint_wheel_create: An instance does not have an associated physics representation";
constexpr const char* kGearText =
    "physics_joint_gear_create: An instance does not have an associated physics representation";
constexpr const char* kWeldText =
    "physics_joint_weld_create: An instance does not have an associated physics representation";
constexpr const char* kFrictionText =
    "physics_joint_friction_create: An instance does not have an associated physics representation";

// The two bodies a creator joins, in the room's world.
struct JointBodies
{
    // The three pointers are borrowed and not owned. They can be partly filled, or null, after a
    // failed ResolveBodies, so use them only when it returned true.
    CPhysicsWorld* world;
    CPhysicsObject* a;
    CPhysicsObject* b;
};

// Takes the head of the object's instance list. Both an unknown object index and an object without
// instances give null, which the caller reports as an instance that was not found.
CInstance* FirstInstanceOf(int32_t objectIndex)
{
    CObjectDefinition* definition = Object_Get(objectIndex);
    if (definition == nullptr || definition->instances.head == nullptr)
        return nullptr;
    return definition->instances.head->instance;
}

// False (after the error) when the creator cannot go on.
bool ResolveBodies(CInstance* self, CInstance* other, RValue* args, const char* noObjectText, JointBodies* out)
{
    // Both values are read before either is resolved, and they are kept because the error text
    // prints the number the script passed.
    const int32_t values[2] = {ZkGI32(args, kArgInstanceA), ZkGI32(args, kArgInstanceB)};
    CInstance* instances[2] = {};
    // Stops at the first instance that fails, so a call with two bad instances reports only the
    // first one.
    for (int i = 0; i < 2; ++i)
    {
        instances[i] = Physics_ResolveInstance(self, other, values[i]);
        if (instances[i] == nullptr)
        {
            RaiseRuntimeError("Unable to find instance: %d", values[i]);
            return false;
        }
    }
    // The world is fetched before the body check because that check needs it to choose its error
    // text. It is not tested yet, which keeps the order of the errors.
    out->world = Physics_CurrentWorld();
    out->a = instances[0]->physicsObject;
    out->b = instances[1]->physicsObject;
    // Physics objects hang on the instance, so an instance without physics has a null pointer
    // here. Both must be present before the world comparison below reads through them.
    if (out->a == nullptr || out->b == nullptr)
    {
        // Without a world no instance can be expected to have a body, so the missing world is
        // reported as the cause in place of the creator's own text.
        RaiseRuntimeError("%s", out->world == nullptr ? kPhysicsNoWorldText : noObjectText);
        return false;
    }
    // Reached when both instances still have bodies but the room has no world to create the joint
    // in.
    if (out->world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return false;
    }
    // Comparing both bodies with the room's world also proves that they share one world, so a and
    // b need no comparison with each other.
    if (out->a->world != out->world || out->b->world != out->world)
    {
        RaiseRuntimeError("%s", noObjectText);
        return false;
    }
    return true;
}

// Reads two neighbouring arguments as x and y, so the next free argument is index + 2. The values
// are not multiplied by the world's scale here.
b2Vec2 VecArg(RValue* args, int index)
{
    return b2Vec2(ZkGF(args, index), ZkGF(args, index + 1));
}

// Stores the integer id as a real number, the form in which the script later passes it back to
// JointArg.
void SetId(RValue& result, int32_t id)
{
    result = RValue_MakeReal(id);
}

// The record an id argument names; the error and null for an unknown id.
CPhysicsJoint* JointArg(RValue* args, int index)
{
    CPhysicsJoint* record = PhysicsJoint_Find(ZkGI32(args, index));
    if (record == nullptr)
        RaiseRuntimeError("%s", kPhysicsNoJointText);
    return record;
}

} // namespace

// The two negative codes are tested first, then the two ranges. Other negative values, and a value
// between the ranges if the limits leave a gap, fall through to null. With self given as -1 the
// caller's own pointer comes back, which may itself be null.
CInstance* Physics_ResolveInstance(CInstance* self, CInstance* other, int32_t value)
{
    if (value == kSelfArgument)
        return self;
    if (value == kOtherArgument)
        return other;
    // The low range holds object indexes: 5 means the first instance of object 5, not an instance
    // with id 5.
    if (value >= 0 && value < kObjectIndexLimit)
        return FirstInstanceOf(value);
    if (value >= kTargetInstanceIdBase)
        return g_InstanceIdMap.Find(value);
    return nullptr;
}

// Takes seven arguments: the instances, two points in 2 to 5 and a flag in 6.
void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kDistanceText, &bodies))
        return;
    SetId(result, bodies.world->CreateDistanceJoint(bodies.a, bodies.b, VecArg(args, kArgFirst),
                                                    VecArg(args, kArgFirst + 2), ZkGB(args, kArgFirst + 4)));
}

// Laid out like the distance joint, with one number in argument 6 before the flag, which moves to
// 7.
void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kRopeText, &bodies))
        return;
    SetId(result,
          bodies.world->CreateRopeJoint(bodies.a, bodies.b, VecArg(args, kArgFirst), VecArg(args, kArgFirst + 2),
                                        ZkGF(args, kArgFirst + 4), ZkGB(args, kArgFirst + 5)));
}

// Takes eleven arguments: the instances, one point in 2 and 3, numbers in 4 and 5, a flag in 6,
// numbers in 7 and 8, and flags in 9 and 10.
void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kRevoluteText, &bodies))
        return;
    SetId(result, bodies.world->CreateRevoluteJoint(
                      bodies.a, bodies.b, VecArg(args, kArgFirst), ZkGF(args, kArgFirst + 2), ZkGF(args, kArgFirst + 3),
                      ZkGB(args, kArgFirst + 4), ZkGF(args, kArgFirst + 5), ZkGF(args, kArgFirst + 6),
                      ZkGB(args, kArgFirst + 7), ZkGB(args, kArgFirst + 8)));
}

// Takes thirteen arguments. The second pair, 4 and 5, moves what follows two places on from the
// revolute layout: numbers in 6 and 7, a flag in 8, numbers in 9 and 10, flags in 11 and 12.
void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kPrismaticText, &bodies))
        return;
    SetId(result, bodies.world->CreatePrismaticJoint(bodies.a, bodies.b, VecArg(args, kArgFirst),
                                                     VecArg(args, kArgFirst + 2), ZkGF(args, kArgFirst + 4),
                                                     ZkGF(args, kArgFirst + 5), ZkGB(args, kArgFirst + 6),
                                                     ZkGF(args, kArgFirst + 7), ZkGF(args, kArgFirst + 8),
                                                     ZkGB(args, kArgFirst + 9), ZkGB(args, kArgFirst + 10)));
}

// Four pairs fill arguments 2 to 9, then come a number in 10 and a flag in 11.
void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kPulleyText, &bodies))
        return;
    SetId(result,
          bodies.world->CreatePulleyJoint(bodies.a, bodies.b, VecArg(args, kArgFirst), VecArg(args, kArgFirst + 2),
                                          VecArg(args, kArgFirst + 4), VecArg(args, kArgFirst + 6),
                                          ZkGF(args, kArgFirst + 8), ZkGB(args, kArgFirst + 9)));
}

// Here the first flag, argument 6, comes directly after the two pairs and before the four numbers
// in 7 to 10; the last flag is argument 11.
void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kWheelText, &bodies))
        return;
    SetId(result, bodies.world->CreateWheelJoint(
                      bodies.a, bodies.b, VecArg(args, kArgFirst), VecArg(args, kArgFirst + 2),
                      ZkGB(args, kArgFirst + 4), ZkGF(args, kArgFirst + 5), ZkGF(args, kArgFirst + 6),
                      ZkGF(args, kArgFirst + 7), ZkGF(args, kArgFirst + 8), ZkGB(args, kArgFirst + 9)));
}

// Besides two bodies, a gear needs two joints that already exist, so the script must create those
// first and pass their ids in arguments 2 and 3.
void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kGearText, &bodies))
        return;
    // The first joint is looked up and tested before the second, so two unknown ids raise one
    // error. The result is still -1 on either return.
    CPhysicsJoint* first = JointArg(args, kArgFirst);
    if (first == nullptr)
        return;
    CPhysicsJoint* second = JointArg(args, kArgFirst + 1);
    if (second == nullptr)
        return;
    SetId(result, bodies.world->CreateGearJoint(bodies.a, bodies.b, first, second, ZkGF(args, kArgFirst + 2)));
}

// Takes one point in 2 and 3, three numbers in 4 to 6 and a flag in 7.
void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kWeldText, &bodies))
        return;
    SetId(result, bodies.world->CreateWeldJoint(bodies.a, bodies.b, VecArg(args, kArgFirst), ZkGF(args, kArgFirst + 2),
                                                ZkGF(args, kArgFirst + 3), ZkGF(args, kArgFirst + 4),
                                                ZkGB(args, kArgFirst + 5)));
}

// Takes one point in 2 and 3, two numbers in 4 and 5 and a flag in 6.
void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    result = RValue_MakeReal(kNoJointResult);
    JointBodies bodies;
    if (!ResolveBodies(self, other, args, kFrictionText, &bodies))
        return;
    SetId(result,
          bodies.world->CreateFrictionJoint(bodies.a, bodies.b, VecArg(args, kArgFirst), ZkGF(args, kArgFirst + 2),
                                            ZkGF(args, kArgFirst + 3), ZkGB(args, kArgFirst + 4)));
}

// Gives 0 whether or not the joint was found; JointArg raises the error for an unknown id.
void F_PhysicsJointEnableMotor(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (CPhysicsJoint* record = JointArg(args, kArgJoint))
        PhysicsJoint_EnableMotor(record, ZkGB(args, kArgEnable));
}

// The 0 set first is also what remains for an unknown id, so a script cannot tell that case from a
// true value of 0 by the result alone.
void F_PhysicsJointGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(0.0);
    // The code is passed on unchecked; its meaning is settled in PhysicsJoint_GetValue.
    if (CPhysicsJoint* record = JointArg(args, kArgJoint))
        result = RValue_MakeReal(PhysicsJoint_GetValue(record, ZkGI32(args, kArgCode)));
}

// Uses the same argument places for joint and code as the getter, with the new value third. The
// result is 0 and not the value that was set.
void F_PhysicsJointSetValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (CPhysicsJoint* record = JointArg(args, kArgJoint))
        PhysicsJoint_SetValue(record, ZkGI32(args, kArgCode), ZkGF(args, kArgValue));
}

// Needs the current world, unlike the other calls by id, because the delete method belongs to the
// world.
void F_PhysicsJointDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(0.0);
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return;
    }
    // The id is not looked up with JointArg first, so this handler raises no error of its own for
    // an unknown joint.
    world->DeleteJoint(ZkGI32(args, kArgJoint));
}
