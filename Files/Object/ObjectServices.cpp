// What the object table offers the loader's reset and preparation steps, the
// instance record and the instance loop (Files/Run/Wiring*.cpp names these).
#include "Files/Code/InstanceServices.h"
#include "Files/Object/Object.h"

// Gives other parts of the program narrow access to object definitions: lookup by index, a
// description by value, instance list changes and a physics query. The functions keep no state;
// they go through Object_Get or work on the definition they are handed. A null or unknown
// definition leads to null, false or no action.
CObjectDefinition* Object_FindDefinition(int32_t objectIndex)
{
    return Object_Get(objectIndex);
}

bool Object_Describe(const CObjectDefinition* definition, ObjectDefinitionInfo* out)
{
    if (definition == nullptr || out == nullptr)
        return false;
    *out = ObjectDefinitionInfo{};
    out->name = definition->name;
    // Only these three flags are passed on. Bookkeeping bits such as
    // kObjectDefFlagCollisionPropagated stay inside the object code.
    out->flags = definition->flags & (kObjectDefFlagSolid | kObjectDefFlagVisible | kObjectDefFlagPersistent);
    out->spriteIndex = definition->spriteIndex;
    out->maskIndex = definition->maskIndex;
    out->depth = static_cast<float>(definition->depth);
    ObjectPhysicsSettings& physics = out->physics;
    physics.sensor = definition->physicsSensor;
    physics.awake = definition->physicsAwake;
    physics.kinematic = definition->physicsKinematic;
    physics.shape = definition->physicsShape;
    physics.collisionGroup = definition->physicsGroup;
    physics.density = definition->physicsDensity;
    physics.restitution = definition->physicsRestitution;
    physics.linearDamping = definition->physicsLinearDamping;
    physics.angularDamping = definition->physicsAngularDamping;
    physics.friction = definition->physicsFriction;
    physics.pointCount = definition->physicsPointCount;
    // The pointer is copied, not the points, and the same goes for the name. Both still refer to
    // the definition's data, so the description must not be used after the definition is deleted.
    physics.points = definition->physicsPoints;
    return true;
}

void Object_AddInstanceTo(CObjectDefinition* definition, CInstance* instance)
{
    if (definition != nullptr)
        definition->AddInstance(instance);
}

void Object_RemoveInstanceFrom(CObjectDefinition* definition, CInstance* instance)
{
    if (definition != nullptr)
        definition->RemoveInstance(instance);
}

bool Object_UsesPhysics(int32_t objectIndex)
{
    const CObjectDefinition* definition = Object_Get(objectIndex);
    return definition != nullptr && definition->physicsEnabled != 0;
}
