// The collision-event phase of the step: Collision events (type 4, number =
// the other instance's object index) between instances whose shapes overlap,
// and the solid-object response.
//
// Only instances on the collision queue (their boxes changed, or they
// collided in the last pass) start searches of the spatial index; only pairs
// of objects with a Collision event between them are tested. A pair that
// collides re-queues its partner, so overlapping instances keep receiving
// their events every step while they overlap.
//
// Main thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

class CInstance;

// The pair list's first capacity when it grows (then it doubles).
constexpr int32_t kCollisionPairListMinimum = 32;

// A queued instance and an instance the search found for it.
struct CollisionPair
{
    CInstance* queued;
    CInstance* found;
};

// The phase; the step runs it only in rooms without a physics world.
void HandleCollision();
// Tests one pair and dispatches its events and the solid response.
void Collision_ProcessPair(const CollisionPair* pair);
// The search callback of the phase: appends (queued, found) when it is a
// pair to test. Never stops the search.
bool Collision_PairCallback(CInstance* found, void* queued);

// The pass number (it grows by one a pass, round the int32 range) and the
// pairs appended in the last pass.
int32_t Collision_PassNumber();
// Sets the pass number (tests start passes next to the wrap).
void Collision_SetPassNumber(int32_t pass);
int32_t Collision_PairCount();
const CollisionPair* Collision_Pairs();
// Frees the pair and side lists (shutdown).
void Collision_FreePairs();

// interface settled
