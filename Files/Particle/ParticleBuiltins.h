// The particle built-in family: particle types, systems, particles,
// emitters and the ready-made effects.
#pragma once

// Enters the family in its fixed order; the three rows that place systems
// on layers only when the layer system is on.
void Particles_RegisterBuiltins();
