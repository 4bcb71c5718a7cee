// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Aborts on the script calls that draw particles or copy their data, and on the world method that
// writes particle data to a buffer, before a buffer or particle is touched.
void F_PhysicsParticleDraw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleDrawExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetData(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetDataParticle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetData(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The buffer is identified by a number, not a pointer. The flags and the first and last indices
// are not compared, so a reversed or empty range is not treated as a special case.
void CPhysicsWorld::WriteParticleData(int32_t buffer, uint32_t flags, int32_t first, int32_t last)
{
    std::abort();
}
