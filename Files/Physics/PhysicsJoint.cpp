// The joint table: one record per script-made joint under a process-wide id,
// and deletion of records with their kit joints.
//
// Ids start at 1 and are never reused. A record's kit joint always lives in
// the record's own world: deletion destroys it there, whatever room is
// current. A gear joint reads the bodies of the two joints it couples, so a
// joint is never destroyed while a gear joint over it remains: the gear
// joints go first.
#include "Files/Physics/Physics.h"

#include <cstddef>

namespace
{

constexpr int32_t kJointBuckets = 512;
constexpr int32_t kJointBucketMask = kJointBuckets - 1;

struct JointEntry
{
    CPhysicsJoint* record;
    JointEntry* next;
};

struct JointTable
{
    JointEntry* buckets[kJointBuckets];
    int32_t count;
    int32_t lastId;
};

JointTable g_joints = {};

JointEntry*& Bucket(int32_t id)
{
    return g_joints.buckets[id & kJointBucketMask];
}

void Insert(CPhysicsJoint* record)
{
    JointEntry** link = &Bucket(record->id);
    while (*link != nullptr)
        link = &(*link)->next;
    *link = new JointEntry{record, nullptr};
    ++g_joints.count;
}

// Takes the record out of the table without touching its kit joint.
CPhysicsJoint* Remove(int32_t id)
{
    for (JointEntry** link = &Bucket(id); *link != nullptr; link = &(*link)->next)
    {
        JointEntry* entry = *link;
        if (entry->record->id != id)
            continue;
        CPhysicsJoint* record = entry->record;
        *link = entry->next;
        delete entry;
        --g_joints.count;
        return record;
    }
    return nullptr;
}

bool CouplesJoint(b2Joint* gear, const b2Joint* joint)
{
    if (gear->GetType() != e_gearJoint)
        return false;
    b2GearJoint* g = static_cast<b2GearJoint*>(gear);
    return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

// Destroys the kit joint in its world, gear joints over it first (with their
// records).
void DestroyKitJoint(CPhysicsWorld* world, b2Joint* joint)
{
    if (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint)
    {
        for (b2Joint* j = world->world->GetJointList(); j != nullptr;)
        {
            b2Joint* next = j->GetNext();
            if (!CouplesJoint(j, joint))
            {
                j = next;
                continue;
            }
            if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(j))
                world->DeleteJoint(record->id);
            else
                PhysicsKit_DestroyJoint(world->world, j);
            j = next;
        }
    }
    PhysicsKit_DestroyJoint(world->world, joint);
}

} // namespace

CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    for (JointEntry* entry = Bucket(id); entry != nullptr; entry = entry->next)
    {
        if (entry->record->id == id)
            return entry->record;
    }
    return nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    if (joint == nullptr)
        return nullptr;
    for (JointEntry* head : g_joints.buckets)
    {
        for (JointEntry* entry = head; entry != nullptr; entry = entry->next)
        {
            if (entry->record->joint == joint)
                return entry->record;
        }
    }
    return nullptr;
}

CPhysicsJoint* CPhysicsWorld::AddJoint(const b2JointDef& definition, int32_t kind)
{
    return AddJoint(PhysicsKit_CreateJoint(world, definition), kind);
}

CPhysicsJoint* CPhysicsWorld::AddJoint(b2Joint* joint, int32_t kind)
{
    if (joint == nullptr)
        return nullptr;
    CPhysicsJoint* record = new CPhysicsJoint{this, joint, ++g_joints.lastId, kind, 0.0f, 0.0f};
    Insert(record);
    return record;
}

int32_t CPhysicsWorld::DeleteJoint(int32_t id)
{
    CPhysicsJoint* record = Remove(id);
    if (record == nullptr)
        return 0;
    DestroyKitJoint(record->world, record->joint);
    delete record;
    return 1;
}

void PhysicsJoint_DeleteBodyJoints(CPhysicsWorld* world, b2Body* body)
{
    if (world == nullptr || body == nullptr)
        return;
    // Each deletion may take gear joints along, so the walk starts over.
    bool deleted = true;
    while (deleted)
    {
        deleted = false;
        for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        {
            CPhysicsJoint* record = PhysicsJoint_FindByJoint(edge->joint);
            if (record != nullptr)
            {
                world->DeleteJoint(record->id);
                deleted = true;
                break;
            }
        }
    }
}

void PhysicsJoint_DeleteWorldJoints(CPhysicsWorld* world)
{
    for (JointEntry*& head : g_joints.buckets)
    {
        for (JointEntry** link = &head; *link != nullptr;)
        {
            JointEntry* entry = *link;
            if (entry->record->world != world)
            {
                link = &entry->next;
                continue;
            }
            *link = entry->next;
            delete entry->record;
            delete entry;
            --g_joints.count;
        }
    }
}

void PhysicsJoint_DeleteAll()
{
    for (JointEntry*& head : g_joints.buckets)
    {
        while (head != nullptr)
        {
            JointEntry* entry = head;
            head = entry->next;
            delete entry->record;
            delete entry;
        }
    }
    g_joints.count = 0;
}
