// The particle data writer: the fields a flag word selects, for a range of
// particles, written into a script buffer through its typed writes; the
// buffer's position is left where it was.
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsParticleDraw.h"

namespace
{

// Packs a range of particles into a script buffer as a run of untagged values. WriteParticleData
// checks its arguments, then PutParticle appends the selected fields of one particle at a time
// through Put. The fields always go out as flags, position, velocity, colour, category, so a
// reader must use the same flag word and order to find them. A failed write travels back as false
// and ends the loop, and the values written before it stay in the buffer.
constexpr uint32_t kDataFlags = 1;
constexpr uint32_t kDataPosition = 2;
constexpr uint32_t kDataVelocity = 4;
constexpr uint32_t kDataColour = 8;
constexpr uint32_t kDataCategory = 16;

constexpr int kAlphaShift = 24;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;

// False once a write fails (no room): nothing more is written.
bool Put(IBuffer* buffer, int type, double value)
{
    const RValue v = RValue_MakeReal(value);
    return buffer->Write(type, &v) == kBufferOk;
}

bool PutPair(IBuffer* buffer, b2Vec2 v, float k)
{
    return Put(buffer, kBufferF32, v.x * k) && Put(buffer, kBufferF32, v.y * k);
}

bool PutParticle(IBuffer* buffer, const CPhysicsParticleSystem& system, int32_t i, uint32_t flags, float k)
{
    if ((flags & kDataFlags) != 0 && !Put(buffer, kBufferU32, system.Flags(i)))
        return false;
    if ((flags & kDataPosition) != 0 && !PutPair(buffer, system.Position(i), k))
        return false;
    if ((flags & kDataVelocity) != 0 && !PutPair(buffer, system.Velocity(i), k))
        return false;
    if ((flags & kDataColour) != 0 && !Put(buffer, kBufferU32, PhysicsParticle_ColourWord(system.Colour(i))))
        return false;
    if ((flags & kDataCategory) != 0 && !Put(buffer, kBufferS32, system.UserData(i)))
        return false;
    return true;
}

} // namespace

// Red sits above blue here, the reverse of the vertex colours in the drawing code: r 1, g 2, b 3,
// a 4 gives 0x04010203.
uint32_t PhysicsParticle_ColourWord(const PhysicsParticleColour& colour)
{
    return uint32_t(colour.a) << kAlphaShift | uint32_t(colour.r) << kRedShift | uint32_t(colour.g) << kGreenShift |
           uint32_t(colour.b);
}

void CPhysicsWorld::WriteParticleData(int32_t buffer, uint32_t flags, int32_t first, int32_t last)
{
    IBuffer* target = Buffer_Get(buffer);
    if (target == nullptr)
    {
        RaiseRuntimeError("Illegal Buffer Index");
        return;
    }
    if (particles == nullptr)
        return;
    const int32_t count = particles->Count();
    // The range is half-open: with 10 particles, 0 to 10 is accepted, 4 to 4 writes nothing, and 0
    // to 11 is refused whole rather than cut short.
    if (last > count || first >= count || last < first || first < 0)
        return;
    // Turns physics units into room units: at scale 0.1 a position of 2 is written as 20. A zero
    // scale leaves the values unconverted instead of dividing by zero.
    const float k = scale != 0.0f ? 1.0f / scale : 1.0f;
    const int32_t position = target->m_Position;
    for (int32_t i = first; i < last; ++i)
    {
        if (!PutParticle(target, *particles, i, flags, k))
            break;
    }
    target->Seek(kBufferSeekStart, position);
}
