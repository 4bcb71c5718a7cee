// Fuzz target of the physics built-ins: the input is a short program of
// calls, each an operation byte and its arguments, run through the handlers
// that scripts reach (worlds, gravity, particles one by one and in groups of
// every shape kind, region deletes, flags, joins, group deletes, the
// particle settings and group queries, fixture definitions of every shape
// with their points and materials, binding to and removing from instances,
// and world steps) in a current room of its own. A bad argument may raise a
// runtime error (caught here, as a script's catch would); nothing may crash,
// hang or keep memory. Every input starts from nothing: the room, its world,
// the instances and the fixture definitions are freed at the end.
// Built with libFuzzer by scripts/fuzz, and as a plain program (with
// GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
//
// Input: [operation u8][arguments]... (PhysicsFuzzInput.h); bytes missing at
// the end read as 0. Each input runs fast: at most kMaxSteps steps and
// kMaxParticles particles, a particle radius of at least kMinRadius room
// units, particle and group positions and sizes within kParticleReach room
// units and fixture ones within kReach (a finite value beyond is clamped;
// infinities and NaN go through as they are). Those caps
// are this target's, not the engine's: a radius at which every particle
// touches every other makes contact finding quadratic by nature, and points
// spread far apart for their radius make the triangulation grid large.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsKit.h"
#include "Files/Room/Room.h"
#include "tools/fuzz/PhysicsFuzzInput.h"

namespace
{

using namespace physicsfuzz;

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

constexpr int32_t kRoomSpeed = 60;
constexpr int32_t kFirstInstanceId = 100001;
constexpr double kSelf = -1.0;

struct Run
{
    CRoomRecord* room = nullptr;
    std::vector<CInstance*> instances;
    std::vector<double> fixtures; // ids made by this input
    std::vector<double> groups;   // handles made by this input
    int32_t steps = 0;
    bool wild = false;
};

// Reads the input's bytes; 0 past the end.
class Reader
{
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    int16_t I16() { return static_cast<int16_t>(U16()); }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

double Clamped(double value, double reach)
{
    return std::isfinite(value) ? std::clamp(value, -reach, reach) : value;
}

// A length or position in room units: a 16-bit step of 1/64 within `reach`,
// or in wild mode one of the values scripts get wrong.
double Length(Reader* in, const Run& run, double reach = kParticleReach)
{
    const int16_t raw = in->I16();
    if (run.wild && (raw & 0xF) == 0xF)
        return kWildValues[static_cast<size_t>(raw >> 4 & 0x7) % std::size(kWildValues)];
    return Clamped(raw / kLengthUnit, reach);
}

double Small(Reader* in)
{
    return static_cast<int8_t>(in->U8()) / 16.0;
}

RValue Call(Handler handler, std::initializer_list<double> args, CInstance* self = nullptr)
{
    std::vector<RValue> values;
    for (double a : args)
        values.push_back(RValue_MakeReal(a));
    RValue result = RValue_MakeUndefined();
    try
    {
        handler(result, self, self, static_cast<int>(values.size()), values.data());
    }
    catch (const ZkVLSException&)
    {
        // A runtime error: what a script's catch would see.
    }
    return result;
}

double RealOf(const RValue& value)
{
    return RValue_Kind(&value) == kRValueReal ? value.val : -1.0;
}

double Pick(const std::vector<double>& from, uint8_t which)
{
    return from.empty() ? static_cast<double>(which) - 2.0 : from[which % from.size()];
}

CInstance* InstanceOf(Run* run, uint8_t which)
{
    const size_t slot = which % kMaxInstances;
    while (run->instances.size() <= slot)
    {
        const auto at = static_cast<float>(64 * run->instances.size());
        run->instances.push_back(
            new CInstance(kFirstInstanceId + static_cast<int32_t>(run->instances.size()), 0, false, at, at));
    }
    return run->instances[slot];
}

// Bodies go before their world, as a room's instances take theirs when it
// ends.
void FreeBodies(Run* run)
{
    for (CInstance* instance : run->instances)
    {
        delete instance->physicsObject;
        instance->physicsObject = nullptr;
    }
}

void MakeWorld(Run* run, uint8_t which)
{
    Call(F_PhysicsWorldCreate, {kScales[which % std::size(kScales)]});
    // The cap on particles: the engine's own maximum count, set at once.
    Call(F_PhysicsParticleSetMaxCount, {static_cast<double>(kMaxParticles)});
    (void)run;
}

void EndWorld(Run* run)
{
    FreeBodies(run);
    delete run->room->physicsWorld;
    run->room->physicsWorld = nullptr;
    run->groups.clear();
}

void Particle(Reader* in, const Run& run)
{
    const double flags = in->U16();
    const double x = Length(in, run);
    const double y = Length(in, run);
    const double vx = Small(in);
    const double vy = Small(in);
    const double colour = in->U16() * 257.0;
    const double alpha = in->U8() / 200.0;
    Call(F_PhysicsParticleCreate, {flags, x, y, vx, vy, colour, alpha, static_cast<double>(in->U8() % 4)});
}

void DeleteRegion(Reader* in, const Run& run)
{
    const double x = Length(in, run);
    const double y = Length(in, run);
    const double a = Length(in, run);
    const bool circle = in->U8() % 2 == 0;
    const double halfHeight = Length(in, run);
    if (circle)
        Call(F_PhysicsParticleDeleteRegionCircle, {x, y, a});
    else
        Call(F_PhysicsParticleDeleteRegionBox, {x, y, a, halfHeight});
}

void Radius(Reader* in, const Run& run)
{
    double radius = kMinRadius + in->U8() / 4.0;
    if (run.wild && radius > kMinRadius + 60.0)
        radius = kWildValues[static_cast<size_t>(radius) % std::size(kWildValues)];
    if (std::isfinite(radius) && radius > 0.0 && radius < kMinRadius)
        radius = kMinRadius;
    Call(F_PhysicsParticleSetRadius, {radius});
}

void Settings(Reader* in)
{
    const uint8_t which = in->U8();
    const double value = Small(in);
    const Handler setters[] = {F_PhysicsParticleSetDensity, F_PhysicsParticleSetDamping,
                               F_PhysicsParticleSetGravityScale};
    Call(setters[which % std::size(setters)], {value});
}

void GroupBegin(Reader* in, const Run& run)
{
    const double flags = in->U16();
    const double groupFlags = in->U8() % 4;
    const double x = Length(in, run);
    const double y = Length(in, run);
    const double angle = in->I16() / 8.0;
    const double vx = Small(in);
    const double vy = Small(in);
    const double spin = Small(in) * 16.0;
    const double colour = in->U16() * 257.0;
    const double alpha = in->U8() / 200.0;
    const double strength = Small(in);
    Call(F_PhysicsParticleGroupBegin,
         {flags, groupFlags, x, y, angle, vx, vy, spin, colour, alpha, strength, static_cast<double>(in->U8() % 4)});
}

void GroupShape(Reader* in, const Run& run)
{
    switch (in->U8() % 4)
    {
    case 0:
        Call(F_PhysicsParticleGroupCircle, {Length(in, run)});
        break;
    case 1:
    {
        const double halfWidth = Length(in, run);
        Call(F_PhysicsParticleGroupBox, {halfWidth, Length(in, run)});
        break;
    }
    case 2:
        Call(F_PhysicsParticleGroupPolygon, {});
        break;
    default:
    {
        const double x = Length(in, run);
        Call(F_PhysicsParticleGroupAddPoint, {x, Length(in, run)});
        break;
    }
    }
}

void GroupQueries(double handle)
{
    for (Handler query :
         {F_PhysicsParticleGroupCount, F_PhysicsParticleGroupGetMass, F_PhysicsParticleGroupGetInertia,
          F_PhysicsParticleGroupGetCentreX, F_PhysicsParticleGroupGetCentreY, F_PhysicsParticleGroupGetVelX,
          F_PhysicsParticleGroupGetVelY, F_PhysicsParticleGroupGetAngVel, F_PhysicsParticleGroupGetX,
          F_PhysicsParticleGroupGetY, F_PhysicsParticleGroupGetAngle, F_PhysicsParticleGetGroupFlags})
        Call(query, {handle});
}

void Groups(Reader* in, Run* run)
{
    const uint8_t what = in->U8();
    const double a = Pick(run->groups, in->U8());
    const double b = Pick(run->groups, in->U8());
    switch (what % 6)
    {
    case 0:
    {
        const double handle = RealOf(Call(F_PhysicsParticleGroupEnd, {}));
        if (handle >= 0.0)
            run->groups.push_back(handle);
        break;
    }
    case 1:
        Call(F_PhysicsParticleGroupJoin, {a, b});
        break;
    case 2:
        Call(F_PhysicsParticleGroupDelete, {a});
        break;
    case 3:
        Call(F_PhysicsParticleSetGroupFlags, {a, static_cast<double>(in->U8() % 4)});
        break;
    case 4:
        GroupQueries(a);
        break;
    default:
        Call(F_PhysicsParticleCount, {});
        break;
    }
}

void ParticleFlags(Reader* in)
{
    const double first = in->U16();
    const double flags = in->U16();
    if (in->U8() % 2 == 0)
        Call(F_PhysicsParticleSetFlags, {first, flags});
    else
        Call(F_PhysicsParticleSetCategoryFlags, {first, flags});
    Call(F_PhysicsParticleDelete, {static_cast<double>(in->U16()) - 1.0});
}

void FixtureShape(Reader* in, const Run& run, double id)
{
    switch (in->U8() % 6)
    {
    case 0:
        Call(F_PhysicsFixtureSetCircleShape, {id, Length(in, run, kReach)});
        break;
    case 1:
    {
        const double halfWidth = Length(in, run, kReach);
        Call(F_PhysicsFixtureSetBoxShape, {id, halfWidth, Length(in, run, kReach)});
        break;
    }
    case 2:
    {
        const double x1 = Length(in, run, kReach);
        const double y1 = Length(in, run, kReach);
        const double x2 = Length(in, run, kReach);
        Call(F_PhysicsFixtureSetEdgeShape, {id, x1, y1, x2, Length(in, run, kReach)});
        break;
    }
    case 3:
        Call(F_PhysicsFixtureSetPolygonShape, {id});
        break;
    case 4:
        Call(F_PhysicsFixtureSetChainShape, {id, static_cast<double>(in->U8() % 2)});
        break;
    default:
    {
        const double x = Length(in, run, kReach);
        Call(F_PhysicsFixtureAddPoint, {id, x, Length(in, run, kReach)});
        break;
    }
    }
}

void FixtureMaterial(Reader* in, double id)
{
    const uint8_t which = in->U8();
    const double value = Small(in);
    const Handler setters[] = {F_PhysicsFixtureSetDensity,       F_PhysicsFixtureSetFriction,
                               F_PhysicsFixtureSetRestitution,   F_PhysicsFixtureSetSensor,
                               F_PhysicsFixtureSetAwake,         F_PhysicsFixtureSetCollisionGroup,
                               F_PhysicsFixtureSetLinearDamping, F_PhysicsFixtureSetAngularDamping};
    if (which % (std::size(setters) + 1) == std::size(setters))
        Call(F_PhysicsFixtureSetKinematic, {id});
    else
        Call(setters[which % (std::size(setters) + 1)], {id, value});
}

void Fixtures(Reader* in, Run* run)
{
    const uint8_t what = in->U8();
    const double id = Pick(run->fixtures, in->U8());
    switch (what % 4)
    {
    case 0:
        run->fixtures.push_back(RealOf(Call(F_PhysicsFixtureCreate, {})));
        break;
    case 1:
        FixtureShape(in, *run, id);
        break;
    case 2:
        FixtureMaterial(in, id);
        break;
    default:
        Call(F_PhysicsFixtureDelete, {id});
        break;
    }
}

void Bodies(Reader* in, Run* run)
{
    const uint8_t what = in->U8();
    const double id = Pick(run->fixtures, in->U8());
    CInstance* instance = InstanceOf(run, in->U8());
    switch (what % 3)
    {
    case 0:
        Call(F_PhysicsFixtureBind, {id, kSelf}, instance);
        break;
    case 1:
    {
        const double x = Length(in, *run, kReach);
        Call(F_PhysicsFixtureBindExt, {id, kSelf, x, Length(in, *run, kReach)}, instance);
        break;
    }
    default:
        Call(F_PhysicsRemoveFixture, {kSelf, static_cast<double>(in->U8() % 4)}, instance);
        break;
    }
}

void Step(Reader* in, Run* run)
{
    const int32_t count = 1 + in->U8() % 4;
    for (int32_t i = 0; i < count && run->steps < kMaxSteps; ++i, ++run->steps)
    {
        CPhysicsWorld* world = Physics_CurrentWorld();
        if (world == nullptr)
            return;
        try
        {
            PhysicsWorldUpdate(world, kRoomSpeed, false);
        }
        catch (const ZkVLSException&)
        {
            // A failed check of the kit, raised in debug mode.
        }
    }
}

void RunOperation(uint8_t operation, Reader* in, Run* run)
{
    switch (operation % kOperationCount)
    {
    case kOpWorld:
        MakeWorld(run, in->U8());
        break;
    case kOpEndWorld:
        EndWorld(run);
        break;
    case kOpGravity:
    {
        const double x = Small(in);
        Call(F_PhysicsWorldGravity, {x, Small(in)});
        break;
    }
    case kOpParticle:
        Particle(in, *run);
        break;
    case kOpDeleteRegion:
        DeleteRegion(in, *run);
        break;
    case kOpRadius:
        Radius(in, *run);
        break;
    case kOpSettings:
        Settings(in);
        break;
    case kOpGroupBegin:
        GroupBegin(in, *run);
        break;
    case kOpGroupShape:
        GroupShape(in, *run);
        break;
    case kOpGroups:
        Groups(in, run);
        break;
    case kOpParticleFlags:
        ParticleFlags(in);
        break;
    case kOpFixtures:
        Fixtures(in, run);
        break;
    case kOpBodies:
        Bodies(in, run);
        break;
    case kOpStep:
        Step(in, run);
        break;
    case kOpWild:
        run->wild = !run->wild;
        break;
    default:
        // Failed checks of the kit raise runtime errors from here on.
        Physics_InitErrorHandler();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Run run;
    run.room = new CRoomRecord();
    run.room->speed = kRoomSpeed;
    Room_SetCurrent(run.room, 0);
    Reader in(data, size);
    for (int32_t operations = 0; in.More() && operations < kMaxOperations; ++operations)
        RunOperation(in.U8(), &in, &run);
    EndWorld(&run);
    for (CInstance* instance : run.instances)
        delete instance;
    PhysicsFixture_DeleteAll();
    Room_SetCurrent(nullptr, -1);
    delete run.room;
    PhysicsKit_SetFailureHandler(nullptr);
    return 0;
}
