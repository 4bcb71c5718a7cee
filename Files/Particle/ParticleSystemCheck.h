// The validator of a particle system's storage (see Platform/Assert.h): the
// particle array's growth and compaction run it in builds with assertions;
// tests run it on broken systems.
#pragma once

struct CPartSystem;

// Null when the system's storage keeps its rules, else the text of the first
// rule found broken. The rules:
// - the particle count lies within 0..capacity;
// - a system with capacity has a particle array, and one without has none;
// - the emitter count is not negative, and each of that many entries of the
//   emitter array holds an emitter.
// Walks the emitters, not the particles: cheap enough to run on every
// particle made.
const char* ParticleSystem_CheckStorage(const CPartSystem* s);
