// The query planner and the searches of the spatial index.
//
// After SpatialIndex_Flush every live entered instance has a current box, so
// the shape tests run from the search's visit never recompute a box with the
// index updated: the tree does not change while it is searched.
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Run/CollisionQueryInternal.h"
#include "Files/Sprite/Sprite.h"

#include <algorithm>

namespace
{
// Destroyed, deactivated or already entered: not entered by the planner.
constexpr uint32_t kNotEntered = kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagInCollisionTree;
constexpr uint32_t kObjectIndexed = kObjectDefFlagHasCollisionEvents | kObjectDefFlagIndexedOnDemand;

bool HasCollisionSprite(const CInstance* instance)
{
    return Sprite_IsValid(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
}

void Enter(CInstance* instance)
{
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, false);
    SpatialIndex_EnsureTree()->Insert(SpatialIndex_BoxOf(instance), instance);
    instance->instanceFlags |= kInstanceFlagInCollisionTree;
}

// Target all, once per room: every object not yet indexed is marked and its
// own instances with a collision sprite are entered.
void IndexEveryObject()
{
    AllObjectsIndexed = true;
    const int32_t count = Object_Count();
    for (int32_t index = 0; index < count; ++index)
    {
        CObjectDefinition* object = Object_Get(index);
        if (object == nullptr || (object->flags & kObjectIndexed) != 0)
            continue;
        object->flags |= kObjectDefFlagIndexedOnDemand;
        for (const ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next)
        {
            CInstance* instance = node->instance;
            if (instance != nullptr && (instance->instanceFlags & kNotEntered) == 0 && HasCollisionSprite(instance))
                Enter(instance);
        }
    }
}

// An object asked about often enough: it and its descendants are marked and
// every instance of its descendant list is entered.
void IndexObject(CObjectDefinition* object)
{
    Object_MarkIndexed(object);
    for (const ObjectInstanceNode* node = object->instancesWithDescendants.head; node != nullptr; node = node->next)
    {
        CInstance* instance = node->instance;
        if (instance != nullptr && (instance->instanceFlags & kNotEntered) == 0)
            Enter(instance);
    }
}

bool TreeVisit(CInstance* candidate, void* user)
{
    QueryContext& context = *static_cast<QueryContext*>(user);
    if (!Query_IsLive(candidate) || !Query_IsInstance(candidate) || !Query_TargetSelects(candidate, context.target))
        return true;
    return Query_Visit(context, candidate);
}

CInstance* Finish(QueryContext& context)
{
    context.list = nullptr;
    return context.found;
}
} // namespace

int32_t Query_TreeDepth()
{
    const InstanceTree* tree = SpatialIndex_Tree();
    return tree != nullptr ? tree->RootLevel() : 0;
}

int32_t CollisionQuery_Plan(int32_t target, CObjectDefinition** objectOut)
{
    if (objectOut != nullptr)
        *objectOut = nullptr;
    if (target >= kTargetInstanceIdBase)
        return kQueryPlanDirect;
    if (target == kTargetAll)
    {
        if (!AllObjectsIndexed)
            IndexEveryObject();
        return kQueryPlanTree;
    }
    CObjectDefinition* object = Object_Get(target);
    if (object == nullptr || object->instancesWithDescendants.count == 0)
        return kQueryPlanNone;
    if (objectOut != nullptr)
        *objectOut = object;
    if (object->instancesWithDescendants.count < Query_TreeDepth())
        return kQueryPlanDirect;
    if ((object->flags & kObjectIndexed) == 0 && !AllObjectsIndexed)
        IndexObject(object);
    return kQueryPlanTree;
}

CInstance* Query_TreeBox(QueryContext& context, float left, float top, float right, float bottom)
{
    SpatialIndex_Flush();
    const InstanceTree* tree = SpatialIndex_Tree();
    if (tree == nullptr)
        return Finish(context);
    const InstanceTreeRect box{std::min(left, right), std::min(top, bottom), std::max(left, right),
                               std::max(top, bottom)};
    int32_t hits = 0;
    tree->Search(box, &hits, TreeVisit, &context);
    return Finish(context);
}

CInstance* Query_TreeLine(QueryContext& context)
{
    SpatialIndex_Flush();
    const InstanceTree* tree = SpatialIndex_Tree();
    if (tree == nullptr)
        return Finish(context);
    // The line search walks from the left end.
    const bool reversed = context.x2 < context.x1;
    const float x0 = reversed ? context.x2 : context.x1;
    const float y0 = reversed ? context.y2 : context.y1;
    const float x1 = reversed ? context.x1 : context.x2;
    const float y1 = reversed ? context.y1 : context.y2;
    int32_t hits = 0;
    tree->SearchLine(x0, y0, x1 - x0, y1 - y0, &hits, TreeVisit, &context);
    return Finish(context);
}
