// Shared by the particle layer code: the current room and placing a
// system's element. Not for other modules.
#pragma once

#include <cstdint>

struct CRoomLayers;
struct ParticleElement;

// The live room's layer state, null when there is none.
CRoomLayers* ParticleSystems_CurrentRoom();
// The depth truncated to an integer (clamped to the int32 range, NaN 0).
int32_t ParticleSystem_DepthAsInt(float depth);
// A fresh particle element for the system.
ParticleElement* ParticleSystem_NewElement(int32_t system);
// Puts the element (not linked) onto a managed layer of the current room
// at the depth truncated to an integer; returns its id. Without a room the
// element goes back to its pool and the result is -1.
int32_t ParticleSystem_PlaceAtDepth(ParticleElement* element, float depth);
// Removes the system's element from the current room (an emptied managed
// layer goes too) and sets its element id to -1.
void ParticleSystem_RemoveElement(int32_t system);
