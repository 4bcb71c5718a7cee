// The particle data and drawing built-ins: particles written into buffers,
// and particles drawn with a sprite frame.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsParticleDraw.h"

namespace
{

// Copies particle data into script buffers and draws particles with a sprite frame. WorldFor
// checks only for a world, not for a particle system; a world without one counts as having no
// particles. The three data handlers differ only in the index range they give to
// WriteParticleData, and their result is -1 on success as well as on failure.
constexpr double kDataResult = -1.0;

// The current room's world; without one the missing-world error under the
// built-in's message name, and null.
CPhysicsWorld* WorldFor(const char* messageName)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
        RaiseRuntimeError("%s() %s", messageName, kPhysicsNoWorldText);
    return world;
}

// Lets the data handlers build an empty range when the world has no particle system.
int32_t ParticleCount(const CPhysicsWorld& world)
{
    return world.particles != nullptr ? world.particles->Count() : 0;
}

// Both draw handlers take these four arguments first, so the extended one continues at argument 4.
PhysicsParticleSelection SelectionArgs(const RValue* args)
{
    return {ZkGU32(args, 0), ZkGI32(args, 1), ZkGI32(args, 2), ZkGI32(args, 3)};
}

} // namespace

void F_PhysicsParticleGetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    result = RValue_MakeReal(kDataResult);
    CPhysicsWorld* world = WorldFor("physics_particle_data");
    if (world == nullptr)
        return;
    // The range runs from 0 up to the count, which is one past the last particle.
    world->WriteParticleData(ZkGI32(a, 0), ZkGU32(a, 1), 0, ParticleCount(*world));
}

void F_PhysicsParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    result = RValue_MakeReal(kDataResult);
    CPhysicsWorld* world = WorldFor("physics_particle_get_data_particle");
    if (world == nullptr)
        return;
    const int32_t index = ZkGI32(a, 0);
    // The last index cannot pass the count, so index + 1 never overflows a
    // range the writer accepts.
    const int32_t last = index < ParticleCount(*world) ? index + 1 : index;
    // With 5 particles, index 4 gives the range 4 to 5, one particle. Index 5 gives 5 to 5, which
    // is empty.
    world->WriteParticleData(ZkGI32(a, 1), ZkGU32(a, 2), index, last);
}

void F_PhysicsParticleGroupGetData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    result = RValue_MakeReal(kDataResult);
    CPhysicsWorld* world = WorldFor("physics_particle_group_get_data");
    if (world == nullptr)
        return;
    // An unknown handle writes nothing and raises no error.
    const PhysicsParticleGroup* group = world->ParticleGroup(ZkGI32(a, 0));
    if (group == nullptr)
        return;
    world->WriteParticleData(ZkGI32(a, 1), ZkGU32(a, 2), group->firstIndex, group->lastIndex);
}

void F_PhysicsParticleDraw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    CPhysicsWorld* world = WorldFor("physics_particles_draw");
    if (world == nullptr)
        return;
    PhysicsParticles_Draw(*world, SelectionArgs(a));
}

void F_PhysicsParticleDrawExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<9> a(argc, args);
    CPhysicsWorld* world = WorldFor("physics_particles_draw");
    if (world == nullptr)
        return;
    // Argument 7 is read as signed and then cast, which keeps its bits: -1 becomes 0xFFFFFFFF.
    const PhysicsParticleDrawExt ext = {ZkGF(a, 4), ZkGF(a, 5), ZkGF(a, 6), static_cast<uint32_t>(ZkGI32(a, 7)),
                                        ZkGF(a, 8)};
    PhysicsParticles_DrawExt(*world, SelectionArgs(a), ext);
}
