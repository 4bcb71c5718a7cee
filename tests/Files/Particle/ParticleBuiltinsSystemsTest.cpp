// The particle system, particle and emitter built-ins called by name:
// systems on named layers, moving a system to a layer, the emitter slots and
// the stream's reports, and arguments reaching their places.
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "tests/Files/Particle/ParticleBuiltinsFixture.h"

#include <functional>

using ParticleSystemBuiltins = ParticleBuiltinsTest;

// Each test calls built-ins by name through the fixture's Call, then checks the returned real and
// the state it should have changed: the system or emitter record, the room's layer dump or the
// console text. Handles come back as doubles, are passed on to later calls as they are, and are
// cast to int32_t for direct look-ups. Tests that expect index 0 or a count of zero rely on the
// tables being empty when they begin.
TEST_F(ParticleSystemBuiltins, CreateLayerWithAnUnknownNameMakesNothing)
{
    RoomLayers_CreateLayer(&m_room, 10, "Effects");
    EXPECT_EQ(Call("part_system_create_layer", {S("Sparks"), R(1)}), -1.0);
    EXPECT_EQ(Call("part_system_create_layer", {R(12345), R(1)}), -1.0);
    EXPECT_EQ(ParticleSystems_CountInUse(), 0);
    EXPECT_EQ(Dump(), "10:\n");
}

TEST_F(ParticleSystemBuiltins, CreateLayerPutsTheSystemOnTheNamedOrNumberedLayer)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 10, "Effects");
    // The spelling differs from "Effects" in case, so this passes only if names are matched
    // without regard to case. The flag 1 asks for a persistent system and is stored inverted, as
    // destroyAtRoomEnd 0.
    const double byName = Call("part_system_create_layer", {S("eFFECTS"), R(1)});
    ASSERT_GE(byName, 0.0);
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(byName)), fx->id);
    EXPECT_EQ(ParticleSystem_Get(int32_t(byName))->destroyAtRoomEnd, 0) << "persistent";

    // A number is taken as the layer's id, not its depth of 10. The second argument is left out
    // here, which must give the same result as passing 0.
    const double byId = Call("part_system_create_layer", {R(fx->id)});
    ASSERT_GE(byId, 0.0);
    EXPECT_NE(byId, byName);
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(byId)), fx->id);
    EXPECT_EQ(ParticleSystem_Get(int32_t(byId))->destroyAtRoomEnd, 1) << "a missing flag means not persistent";
    EXPECT_EQ(Dump(), "10: p p\n");
    EXPECT_EQ(Call("part_system_get_layer", {R(byId)}), double(fx->id));
}

TEST_F(ParticleSystemBuiltins, LayerAlwaysReturnsMinusOne)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 10, "Effects");
    const double system = Call("part_system_create", {});
    ASSERT_EQ(system, 0.0);
    // A system made without naming a layer gets one of its own at depth 0, shown as the "0m" line.
    // That line is gone once the system has moved to the named layer.
    EXPECT_EQ(Dump(), "0m: p\n10:\n");

    EXPECT_EQ(Call("part_system_layer", {R(system), S("missing")}), -1.0);
    EXPECT_EQ(Dump(), "0m: p\n10:\n") << "an unknown layer moves nothing";

    // The move succeeds and still returns -1, just like the failed one above, so the result can't
    // tell the two apart and the test looks at the system's layer instead.
    EXPECT_EQ(Call("part_system_layer", {R(system), S("effects")}), -1.0);
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(system)), fx->id);
    EXPECT_EQ(Dump(), "10: p\n");
}

TEST_F(ParticleSystemBuiltins, ExistsAndDestroyAnswerAsReals)
{
    const double system = Call("part_system_create", {});
    EXPECT_EQ(Call("part_system_exists", {R(system)}), 1.0);
    Call("part_system_destroy", {R(system)});
    EXPECT_EQ(Call("part_system_exists", {R(system)}), 0.0);
    // The layer that came with the system goes away with it, leaving the room with none.
    EXPECT_EQ(Dump(), "");
}

TEST_F(ParticleSystemBuiltins, SettersReachTheSystemRecord)
{
    struct Case
    {
        const char* name;
        std::vector<double> values; // after the system
        std::function<void(const CPartSystem&)> check;
    };
    // The position case uses two different values, so swapped coordinates would fail.
    const Case cases[] = {
        {"part_system_draw_order", {0}, [](const CPartSystem& s) { EXPECT_EQ(s.drawOldToNew, 0); }},
        {"part_system_position", {12, -7}, [](const CPartSystem& s) { EXPECT_EQ(s.x, 12.0f); EXPECT_EQ(s.y, -7.0f); }},
        {"part_system_automatic_update", {0}, [](const CPartSystem& s) { EXPECT_EQ(s.automaticUpdate, 0); }},
        {"part_system_automatic_draw", {0}, [](const CPartSystem& s) { EXPECT_EQ(s.automaticDraw, 0); }},
        {"part_system_depth", {-30}, [](const CPartSystem& s) { EXPECT_EQ(s.depth, -30.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh system for each case keeps a setting made by one row from reaching the check of
        // another.
        const int32_t system = ParticleSystem_Create(-1, true);
        std::vector<RValue> args = {R(system)};
        for (double v : c.values)
            args.push_back(R(v));
        Call(c.name, Args(args));
        c.check(*ParticleSystem_Get(system));
    }
}

TEST_F(ParticleSystemBuiltins, ParticlesAreMadeAtThePointInTheColourAndCounted)
{
    const double system = Call("part_system_create", {});
    const int32_t type = ParticleType_Create();
    Call("part_particles_create", {R(system), R(5), R(6), R(type), R(3)});
    ASSERT_EQ(Call("part_particles_count", {R(system)}), 3.0);
    const CPartParticle& first = ParticleSystem_Get(int32_t(system))->particles[0];
    EXPECT_EQ(first.x, 5.0f);
    EXPECT_EQ(first.y, 6.0f);
    EXPECT_EQ(first.type, type);

    for (const char* name : {"part_particles_create_color", "part_particles_create_colour"})
    {
        // The colour goes between the type and the number. Three particles exist already, so two
        // more make 5 and index 4 is the last of the new ones.
        Call(name, {R(system), R(8), R(9), R(type), R(0x0000FF), R(2)});
        const CPartSystem* s = ParticleSystem_Get(int32_t(system));
        ASSERT_EQ(s->particleCount, 5) << name;
        EXPECT_EQ(s->particles[4].colour, 0x0000FFu) << name;
        EXPECT_EQ(s->particles[4].x, 8.0f) << name;
        EXPECT_EQ(s->particles[4].y, 9.0f) << name;
        // Puts the system back to three particles, so that the second spelling also ends at 3 + 2
        // = 5.
        Call("part_particles_clear", {R(system)});
        Call("part_particles_create", {R(system), R(5), R(6), R(type), R(3)});
    }
}

TEST_F(ParticleSystemBuiltins, EmitterSlotIsTakenAgainAfterDestroy)
{
    const double system = Call("part_system_create", {});
    EXPECT_EQ(Call("part_emitter_create", {R(system)}), 0.0);
    EXPECT_EQ(EmittersInUse(), 1);
    Call("part_emitter_destroy", {R(system), R(0)});
    EXPECT_EQ(EmittersInUse(), 0);
    EXPECT_EQ(Call("part_emitter_exists", {R(system), R(0)}), 0.0);
    // The freed slot 0 is handed out again rather than a new slot 1. A system handle that doesn't
    // exist gives -1 instead of a slot.
    EXPECT_EQ(Call("part_emitter_create", {R(system)}), 0.0);
    EXPECT_EQ(EmittersInUse(), 1);
    EXPECT_EQ(Call("part_emitter_exists", {R(system), R(0)}), 1.0);
    EXPECT_EQ(Call("part_emitter_create", {R(99)}), -1.0);
}

TEST_F(ParticleSystemBuiltins, StreamOnADestroyedSlotIsSilentAndOnAMissingOneReports)
{
    const double system = Call("part_system_create", {});
    Call("part_emitter_create", {R(system)});
    Call("part_emitter_destroy", {R(system), R(0)});
    // A destroyed emitter keeps its slot, so the call still finds a record and writes to it
    // without a message. The type comes before the number: 1 is the type and 4 the number.
    Call("part_emitter_stream", {R(system), R(0), R(1), R(4)});
    EXPECT_EQ(m_console.text, "");
    EXPECT_EQ(ParticleEmitter_Get(int32_t(system), 0)->streamNumber, 4);
    EXPECT_EQ(ParticleEmitter_Get(int32_t(system), 0)->streamType, 1);

    // Only slot 0 was ever made, so index 1 has no record at all and the call reports it.
    Call("part_emitter_stream", {R(system), R(1), R(1), R(4)});
    EXPECT_EQ(m_console.text, "part_emitter_stream :: specified emitter does not exist\n");
}

TEST_F(ParticleSystemBuiltins, RegionTakesTheBoxThenShapeAndDistribution)
{
    const double system = Call("part_system_create", {});
    const double emitter = Call("part_emitter_create", {R(system)});
    // The box is passed as xMin, xMax, yMin, yMax and not as two corner points. Four different
    // numbers show any mix-up between them.
    Call("part_emitter_region",
         {R(system), R(emitter), R(1), R(2), R(3), R(4), R(kEmitterEllipse), R(kEmitterInverseGaussian)});
    const CPartEmitter* e = ParticleEmitter_Get(int32_t(system), int32_t(emitter));
    EXPECT_EQ(e->xMin, 1.0f);
    EXPECT_EQ(e->xMax, 2.0f);
    EXPECT_EQ(e->yMin, 3.0f);
    EXPECT_EQ(e->yMax, 4.0f);
    EXPECT_EQ(e->shape, kEmitterEllipse);
    EXPECT_EQ(e->distribution, kEmitterInverseGaussian);
}
