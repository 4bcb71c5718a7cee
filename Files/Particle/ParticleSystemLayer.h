// Particle systems on layers: making, clearing and destroying systems with
// their particle elements in the current room, depth changes that take
// effect after the step phase, moving a system to a layer, and systems
// following their layers across room changes. With the layer system off the
// systems have no elements. Main thread only; bad handles are ignored.
//
// Every system that exists lies, while a room is current and the layer
// system is on, on exactly one layer of the current room: the one of its
// element (element id), or a managed layer at its depth when it has no
// layer of its own.
#pragma once

#include <cstdint>

// A new system, its element on the layer of that id in the target room, or
// (layer id -1, or a layer of another room) on a managed layer of depth 0
// of the current room. -1, with nothing made, when the layer is not found.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
// Empties the system and sets its defaults; with resetLayer, a system not
// on a layer of depth 0 moves to a managed layer of depth 0.
void ParticleSystem_Clear(int32_t system, bool resetLayer);
// Empties the system, removes its element and frees its slot.
void ParticleSystem_Destroy(int32_t system);
// Destroys every system and frees the table.
void ParticleSystems_DestroyAll();

// Stores the depth and queues the system for ParticleSystems_ApplyDepthChanges
// (once however often it is called).
void ParticleSystem_SetDepth(int32_t system, float depth);
// Moves the system's element to a managed layer at its depth (truncated).
// Does nothing with the layer system off.
void ParticleSystem_ApplyDepthChange(int32_t system);
// Runs ParticleSystem_ApplyDepthChange for every queued system in queue
// order and empties the queue; the game loop calls it after each phase.
void ParticleSystems_ApplyDepthChanges();
// Number of queued depth changes.
int32_t ParticleSystems_PendingDepthChanges();

// The id of the layer holding the system's element, -1 for none.
int32_t ParticleSystem_GetLayer(int32_t system);
// Moves the system onto the layer of that id in the current room, taking
// its depth; a layer that is missing or in another room puts the system on
// a managed layer at its depth.
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);

// Room end: every element leaves the current room; systems made without the
// persistent flag are destroyed; the others remember the name of their
// (unmanaged, named) layer.
void ParticleSystems_RoomEnd();
// Room start: every system without an element goes onto the layer of its
// remembered name (ignoring case), or a new layer of that name at its
// depth, else onto a managed layer at its depth.
void ParticleSystems_RoomStart();

// Runner start: every type and every system freed, and the effects'
// systems and types forgotten.
void Particles_Reset();
// Runner end: every system's particles and emitters, every type, then every
// system freed; the effects' systems and types forgotten, the shape
// textures destroyed.
void Particles_Shutdown();
