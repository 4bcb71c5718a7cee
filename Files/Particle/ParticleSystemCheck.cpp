/*
 * Tests a system's storage fields against one another and hands back a fixed text for the first
 * mismatch, changing nothing; the order of the tests matters, since later ones rely on what
 * earlier ones have ruled out.
 */
#include "Files/Particle/ParticleSystemCheck.h"

#include "Files/Particle/ParticleSystem.h"

namespace
{

constexpr const char* kCountOutsideCapacity = "a particle system's particle count lies outside its capacity";
constexpr const char* kArrayWithoutCapacity = "a particle system's particle array and its capacity disagree";
constexpr const char* kNegativeEmitterCount = "a particle system's emitter count is negative";
constexpr const char* kMissingEmitter = "a particle system's emitter array lacks an emitter below its count";

} // namespace

const char* ParticleSystem_CheckStorage(const CPartSystem* s)
{
    if (s->particleCount < 0 || s->particleCount > s->particleCapacity)
        return kCountOutsideCapacity;
    // The count test has passed, so the capacity is at least 0 here and this compares only zero
    // with positive.
    if ((s->particles != nullptr) != (s->particleCapacity > 0))
        return kArrayWithoutCapacity;
    if (s->emitterCount < 0)
        return kNegativeEmitterCount;
    // Must precede the loop, which indexes the array.
    if (s->emitterCount > 0 && s->emitters == nullptr)
        return kMissingEmitter;
    for (int32_t i = 0; i < s->emitterCount; ++i)
    {
        if (s->emitters[i] == nullptr)
            return kMissingEmitter;
    }
    return nullptr;
}
