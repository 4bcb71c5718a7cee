// Colour mixing: two colour-mixing particles in contact (both flagged)
// exchange a share of their colour difference at every step. With the
// mixing strength m as a fraction of 256 (k = int(256 m)), each channel
// moves by d = (k (b - a)) >> 8 (the shift rounds down, also for negative
// differences): a gains d and b loses it, so their sum stays. Alpha mixes
// as the colours do.
#include "Files/Physics/PhysicsParticleStepInternal.h"

namespace
{

constexpr int32_t kMixingShift = 8;
constexpr int32_t kMixingScale = 1 << kMixingShift;
const int32_t kMixingShare = int32_t(float(kMixingScale) * kParticleColourMixingStrength);

void Exchange(uint8_t& a, uint8_t& b)
{
    const int32_t d = (kMixingShare * (int32_t(b) - int32_t(a))) >> kMixingShift;
    a = uint8_t(int32_t(a) + d);
    b = uint8_t(int32_t(b) - d);
}

} // namespace

void PhysicsParticles_MixColours(CPhysicsParticleSystem::Storage* storage)
{
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        if ((storage->flags[size_t(contact.a)] & storage->flags[size_t(contact.b)] & kParticleColourMixing) == 0)
            continue;
        PhysicsParticleColour& a = storage->colours[size_t(contact.a)];
        PhysicsParticleColour& b = storage->colours[size_t(contact.b)];
        Exchange(a.r, b.r);
        Exchange(a.g, b.g);
        Exchange(a.b, b.b);
        Exchange(a.a, b.a);
    }
}
