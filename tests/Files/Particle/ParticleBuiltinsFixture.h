// The particle family alone in the registry, a live room of layers as the
// current room, a console that keeps what is printed, and calls by name as
// compiled code makes them.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Particle/ParticleBuiltins.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Room/LayerTestSupport.h"

inline CRoomLayers* g_ParticleBuiltinsRoom = nullptr;

class ParticleBuiltinsTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        g_ParticleBuiltinsRoom = &m_room;
        LayerServices services{};
        services.currentRoom = []() { return g_ParticleBuiltinsRoom; };
        RoomLayers_SetServices(&services);
        Particles_Reset();
        m_emittersBefore = ParticleEmitters_CountInUse();
        Builtin_FreeAll();
        Particles_RegisterBuiltins();
    }

    void TearDown() override
    {
        Builtin_FreeAll();
        Particles_Reset();
        LayerTargetRoom = -1;
        g_ParticleBuiltinsRoom = nullptr;
        LayerTest::TearDown();
    }

    // The real the built-in returns (NaN for any other kind).
    static double Call(const char* name, Args&& args)
    {
        RValue result = gamebuiltins::GameCall(name, static_cast<Args&&>(args));
        const double real = gamebuiltins::RealOf(result);
        RValue_DropRef(&result);
        return real;
    }

    // Emitters in use made during the test.
    int32_t EmittersInUse() const { return ParticleEmitters_CountInUse() - m_emittersBefore; }

    int32_t m_emittersBefore = 0;
};
