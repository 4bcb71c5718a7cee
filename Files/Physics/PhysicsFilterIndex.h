// What a binding's filter refresh reads: the categorised objects of each
// collision category slot, the slots' bits as the last refresh left them,
// and the objects given a fixture with bits other than their slot's. A
// refresh then compares only the fixtures whose bits may differ (those of
// slots whose bits changed and of the flagged objects), in the order a walk
// over the whole body list would meet them, so it costs what it touches.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CPhysicsObject;
class CPhysicsWorld;

constexpr int32_t kPhysicsCategorySlots = 32;

struct PhysicsFilterIndex
{
    // By slot, oldest first; a removed object leaves a null until the list
    // is compacted (once nulls are more than half of it).
    std::vector<CPhysicsObject*> members[kPhysicsCategorySlots];
    int32_t holes[kPhysicsCategorySlots] = {};
    std::vector<CPhysicsObject*> flagged; // since the last refresh
    uint32_t refreshedCategory[kPhysicsCategorySlots] = {};
    uint32_t refreshedMask[kPhysicsCategorySlots] = {};
    // The creation number the next object takes; the body list runs from
    // the newest body to the oldest.
    int64_t nextSerial = 0;
    // Every fixture the refreshes have compared with its slot's bits.
    uint64_t fixturesCompared = 0;
};

// A new object of the world (its body just made): numbered, and listed under
// its slot when it has one.
void PhysicsFilter_Add(CPhysicsWorld* world, CPhysicsObject* object);
// The object's body is about to go.
void PhysicsFilter_Remove(CPhysicsWorld* world, CPhysicsObject* object);
// A fixture of the object may hold bits other than its slot's.
void PhysicsFilter_Flag(CPhysicsWorld* world, CPhysicsObject* object);
// Every fixture of every categorised body of the world whose bits differ
// from its slot's takes the slot's bits (keeping its group), in body-list
// and fixture-list order.
void PhysicsFilter_Refresh(CPhysicsWorld* world);
