// The particle built-in registrar. Built-in ids are registry positions that
// compiled game code calls by, so the rows go in one fixed order; the rows
// that place systems on layers exist only with the layer system on, and the
// ids after them move up without it.
#include "Files/Particle/ParticleBuiltins.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Particle/ParticleBuiltinsInternal.h"
#include "Files/Room/Layer.h"

namespace
{

// The registry's flag argument; it is accepted and ignored.

constexpr bool kAll = false;
// Marks a row as depending on the layer system, where kAll rows go in regardless. The three marked
// rows sit in the middle of the table, between part_system_drawit and part_particles_create, so
// they affect what follows: counted from 0 within the table, part_particles_create is at 45 with
// layers and at 42 without. Adding, removing or moving a row shifts the later ids in the same way.
// The color and colour spellings share one function but are separate rows, each with an id of its
// own, so neither can be dropped as a duplicate.
constexpr bool kLayers = true;

// One row a line.
// clang-format off
constexpr BuiltinRow kParticleRows[] = {
    // ---- types
    {"part_type_create", F_PartTypeCreate, 0, kAll},
    {"part_type_destroy", F_PartTypeDestroy, 1, kAll},
    {"part_type_exists", F_PartTypeExists, 1, kAll},
    {"part_type_clear", F_PartTypeClear, 1, kAll},
    {"part_type_shape", F_PartTypeShape, 2, kAll},
    {"part_type_sprite", F_PartTypeSprite, 5, kAll},
    {"part_type_size", F_PartTypeSize, 5, kAll},
    {"part_type_scale", F_PartTypeScale, 3, kAll},
    {"part_type_life", F_PartTypeLife, 3, kAll},
    {"part_type_step", F_PartTypeStep, 3, kAll},
    {"part_type_death", F_PartTypeDeath, 3, kAll},
    {"part_type_speed", F_PartTypeSpeed, 5, kAll},
    {"part_type_direction", F_PartTypeDirection, 5, kAll},
    {"part_type_orientation", F_PartTypeOrientation, 6, kAll},
    {"part_type_gravity", F_PartTypeGravity, 3, kAll},
    {"part_type_color_mix", F_PartTypeColourMix, 3, kAll},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7, kAll},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7, kAll},
    {"part_type_color1", F_PartTypeColour1, 2, kAll},
    {"part_type_color2", F_PartTypeColour2, 3, kAll},
    {"part_type_color3", F_PartTypeColour3, 4, kAll},
    {"part_type_colour_mix", F_PartTypeColourMix, 3, kAll},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7, kAll},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7, kAll},
    {"part_type_colour1", F_PartTypeColour1, 2, kAll},
    {"part_type_colour2", F_PartTypeColour2, 3, kAll},
    {"part_type_colour3", F_PartTypeColour3, 4, kAll},
    {"part_type_alpha1", F_PartTypeAlpha1, 2, kAll},
    {"part_type_alpha2", F_PartTypeAlpha2, 3, kAll},
    {"part_type_alpha3", F_PartTypeAlpha3, 4, kAll},
    {"part_type_blend", F_PartTypeBlend, 2, kAll},
    // ---- systems
    {"part_system_create", F_PartSystemCreate, 0, kAll},
    {"part_system_destroy", F_PartSystemDestroy, 1, kAll},
    {"part_system_exists", F_PartSystemExists, 1, kAll},
    {"part_system_clear", F_PartSystemClear, 1, kAll},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2, kAll},
    {"part_system_depth", F_PartSystemDepth, 2, kAll},
    {"part_system_position", F_PartSystemPosition, 3, kAll},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, kAll},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, kAll},
    {"part_system_update", F_PartSystemUpdate, 1, kAll},
    {"part_system_drawit", F_PartSystemDrawIt, 1, kAll},
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, kLayers},
    {"part_system_get_layer", F_PartSystemGetLayer, 1, kLayers},
    {"part_system_layer", F_PartSystemLayer, 2, kLayers},
    // ---- particles
    {"part_particles_create", F_PartParticlesCreate, 5, kAll},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6, kAll},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6, kAll},
    {"part_particles_clear", F_PartParticlesClear, 1, kAll},
    {"part_particles_count", F_PartParticlesCount, 1, kAll},
    // ---- emitters
    {"part_emitter_create", F_PartEmitterCreate, 1, kAll},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2, kAll},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, kAll},
    {"part_emitter_exists", F_PartEmitterExists, 2, kAll},
    {"part_emitter_clear", F_PartEmitterClear, 2, kAll},
    {"part_emitter_region", F_PartEmitterRegion, 8, kAll},
    {"part_emitter_burst", F_PartEmitterBurst, 4, kAll},
    {"part_emitter_stream", F_PartEmitterStream, 4, kAll},
    // ---- effects
    {"effect_create_below", F_EffectCreateBelow, 5, kAll},
    {"effect_create_above", F_EffectCreateAbove, 5, kAll},
    {"effect_clear", F_EffectClear, 0, kAll},
};
// clang-format on

} // namespace

// The layer system's state is asked for here, at registration, so it has to be settled before this
// call; it decides whether the kLayers rows take up ids. Because ids are registry positions, the
// place of this call among the other registrars matters as much as the row order: whatever is
// registered earlier sets where part_type_create lands, and the number of rows entered here sets
// where later built-ins start. With n entries already registered, effect_clear lands at n + 60
// with layers and at n + 57 without.
void Particles_RegisterBuiltins()
{
    // The optional rows need the layer system.
    Builtin_RegisterRows(kParticleRows, RoomLayers_LayerSystemOn());
}
