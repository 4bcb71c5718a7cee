// The query context, the candidate filter, the direct visit of candidates
// and the place scope shared by every query.
#include "Files/Code/Variables.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionQueryInternal.h"
#include "Files/Support/DsList.h"

// Holds the state of one query and carries its candidates through a common filter and test. A
// querying routine builds a context, fills in the shape coordinates, which start at zero, and
// starts a visit. A planned visit goes to the spatial index or to the direct lists, and live
// candidates from those lists reach Query_Visit, which runs the context's test and either collects
// or records the hit. Place tests also need a PlaceScope alive around the visit, because their
// test reads `self` where it currently stands.
QueryContext Query_MakeContext(CInstance* self, int32_t target, bool precise, bool notMe, QueryShapeTest test,
                               CDS_List* list)
{
    QueryContext context{};
    context.target = target;
    context.precise = precise;
    context.notMe = notMe;
    context.self = self;
    context.list = list;
    context.found = nullptr;
    context.test = test;
    return context;
}

CRoomRecord* Query_Room()
{
    return Room_Current();
}

bool Query_IsInstance(const CInstance* instance)
{
    return instance != nullptr && instance->kind == kObjectKindInstance;
}

bool Query_TargetSelects(const CInstance* candidate, int32_t target)
{
    if (target == kTargetAll)
        return true;
    if (target >= kTargetInstanceIdBase)
        return candidate->id == target;
    // The candidate's own object is compared first, which spares the descendant lookup for a
    // direct match.
    if (candidate->objectIndex == target)
        return true;
    return Object_IsDescendant(Object_Get(candidate->objectIndex), target);
}

// False means stop, and comes only from a hit recorded without a list. A skipped `self`, a miss
// and a listed hit all return true, so the walk carries on.
bool Query_Visit(QueryContext& context, CInstance* candidate)
{
    if (context.notMe && candidate == context.self)
        return true;
    if (!context.test(candidate, context))
        return true;
    if (context.list != nullptr)
    {
        const RValue entry = RValue_MakePtr(candidate);
        context.list->Add(&entry);
        return true;
    }
    context.found = candidate;
    return false;
}

namespace
{
// There is a single candidate, so the visit's answer about going on is not needed.
CInstance* DirectId(QueryContext& context)
{
    if (context.notMe && context.self != nullptr && context.self->id == context.target)
        return nullptr;
    CInstance* instance = g_InstanceIdMap.Find(context.target);
    if (Query_IsLive(instance))
        Query_Visit(context, instance);
    return context.list != nullptr ? nullptr : context.found;
}

// Stops after the first hit unless a list collects every hit.
CInstance* DirectObject(QueryContext& context, const CObjectDefinition* object)
{
    for (const ObjectInstanceNode* node = object->instancesWithDescendants.head; node != nullptr; node = node->next)
    {
        if (Query_IsLive(node->instance) && !Query_Visit(context, node->instance))
            break;
    }
    return context.list != nullptr ? nullptr : context.found;
}

CInstance* DirectAll(QueryContext& context, CRoomRecord* room)
{
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        if (Query_IsLive(instance) && !Query_Visit(context, instance))
            break;
    }
    return context.list != nullptr ? nullptr : context.found;
}
} // namespace

CInstance* Query_Direct(QueryContext& context)
{
    CRoomRecord* room = Query_Room();
    if (room == nullptr)
        return nullptr;
    // Ids are split off before Object_Get, which is meant for object indices only.
    if (context.target >= kTargetInstanceIdBase)
        return DirectId(context);
    if (context.target == kTargetAll)
        return DirectAll(context, room);
    const CObjectDefinition* object = Object_Get(context.target);
    return object != nullptr ? DirectObject(context, object) : nullptr;
}

CInstance* Query_Planned(QueryContext& context, float left, float top, float right, float bottom)
{
    if (Query_Room() == nullptr)
        return nullptr;
    // Only the strategy is wanted here, since Query_Direct looks the object up itself.
    switch (CollisionQuery_Plan(context.target, nullptr))
    {
    case kQueryPlanTree:
        return Query_TreeBox(context, left, top, right, bottom);
    case kQueryPlanDirect:
        return Query_Direct(context);
    default:
        return nullptr;
    }
}

// `self` is dereferenced at once, so callers must have ruled out null. The old position is saved
// in the initialisers, before SetPosition overwrites it.
PlaceScope::PlaceScope(CInstance* self, float x, float y) : m_self(self), m_x(self->x), m_y(self->y)
{
    self->SetPosition(x, y);
    if ((self->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(self, true);
}

// Only the position is restored. The box is not recomputed here, so later readers must check the
// dirty flag first.
PlaceScope::~PlaceScope()
{
    m_self->SetPosition(m_x, m_y);
}

bool Query_TestInstance(CInstance* candidate, const QueryContext& context)
{
    return Collision_Instance(candidate, context.self, true);
}
