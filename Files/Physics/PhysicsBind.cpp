// Binding a fixture definition to an instance: the first binding makes the
// instance's body and physics object, later ones add fixtures to that body.
// Every new body refreshes the filters of the world's categorised bodies,
// since a new slot can widen the masks of slots taken before; the refresh
// touches only the fixtures whose bits may have changed.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsBodyInternal.h"

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"

#include <cmath>

namespace
{

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

struct CategoryBits
{
    uint32_t category;
    uint32_t mask;
};

CategoryBits SlotBits(const CPhysicsWorld* world, int32_t slot)
{
    if (slot < 0 || slot >= kPhysicsCategorySlots)
        return {0, 0};
    return {world->categories[slot].categoryBits, world->categories[slot].maskBits};
}

b2Vec2 Rotated(b2Vec2 v, float angle)
{
    if (v.x == 0.0f && v.y == 0.0f)
        return v;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

b2BodyType BodyTypeFor(const CPhysicsFixture* definition)
{
    if (definition->definition.density > 0.0f)
        return b2_dynamicBody;
    return definition->kinematic ? b2_kinematicBody : b2_staticBody;
}

// The kit fixture from the definition, its shape moved by `shift` for the
// creation only.
PhysicsFixtureRecord* CreateShifted(b2Body* body, CPhysicsFixture* definition, b2Vec2 shift, CategoryBits bits)
{
    b2Shape* shape = const_cast<b2Shape*>(definition->definition.shape);
    PhysicsKit_TranslateShape(shape, shift);
    PhysicsFixtureRecord* record =
        PhysicsKit_CreateFixture(body, definition->definition, bits.category, bits.mask,
                                 static_cast<int16_t>(definition->definition.filter.groupIndex));
    PhysicsKit_TranslateShape(shape, -shift);
    return record;
}

b2BodyDef BodyDefinition(const CPhysicsFixture* definition, b2BodyType type, float angle)
{
    b2BodyDef body;
    body.type = type;
    body.angle = angle;
    body.linearDamping = definition->linearDamping;
    body.angularDamping = definition->angularDamping;
    body.allowSleep = true;
    body.awake = definition->awake;
    body.fixedRotation = false;
    body.bullet = false;
    body.enabled = true;
    body.gravityScale = 1.0f;
    body.linearVelocity = b2Vec2(0.0f, 0.0f);
    body.angularVelocity = 0.0f;
    return body;
}

// Another fixture on the instance's body; the mode is not used here.
int32_t AddToBody(CPhysicsWorld* world, CPhysicsObject* object, CPhysicsFixture* definition, b2Vec2 offset, float angle,
                  CategoryBits bits)
{
    if (object->body->GetFixtureList() == nullptr)
        PhysicsKit_SetType(object->body, BodyTypeFor(definition));
    const b2Vec2 shift = Rotated(world->scale * offset, angle);
    PhysicsFixtureRecord* record = CreateShifted(object->body, definition, shift, bits);
    if (record == nullptr)
        return -1;
    // Bits of another slot than the object's (its instance changed object)
    // last until a refresh of the body's own world.
    const CategoryBits own = SlotBits(object->world, object->categorySlot);
    if (bits.category != own.category || bits.mask != own.mask)
        PhysicsFilter_Flag(object->world, object);
    return object->AddFixture(record);
}

// The instance's first fixture: its body and physics object. A fixture the
// kit refuses leaves the instance without either.
int32_t MakeBody(CPhysicsWorld* world, CPhysicsFixture* definition, CInstance* instance, bool instanceOrigin,
                 b2Vec2 offset, float angle, int32_t slot)
{
    b2BodyDef bodyDefinition = BodyDefinition(definition, BodyTypeFor(definition), angle);
    b2Vec2 shift(0.0f, 0.0f);
    b2Vec2 stored(0.0f, 0.0f);
    if (instanceOrigin)
    {
        const b2Vec2 r = Rotated(offset, angle);
        bodyDefinition.position = world->scale * b2Vec2(instance->x - r.x, instance->y - r.y);
        stored = offset;
    }
    else
    {
        bodyDefinition.position = world->scale * b2Vec2(instance->x, instance->y);
        shift = Rotated(world->scale * offset, angle);
    }
    b2Body* body = PhysicsKit_CreateBody(world->world, bodyDefinition, instance);
    if (body == nullptr)
        return -1;
    PhysicsFixtureRecord* record = CreateShifted(body, definition, shift, SlotBits(world, slot));
    if (record == nullptr)
    {
        PhysicsKit_DestroyBody(world->world, body);
        return -1;
    }
    CPhysicsObject* object = new CPhysicsObject(world, body, stored.x, stored.y, slot);
    PhysicsFilter_Add(world, object);
    instance->physicsObject = object;
    return object->AddFixture(record);
}

} // namespace

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* instance, bool instanceOrigin, float offsetX,
                                   float offsetY)
{
    if (definition == nullptr || instance == nullptr || world == nullptr)
        return -1;
    definition->FinaliseShape(instance);
    if (definition->definition.shape == nullptr)
    {
        const char* name = Object_FindName(instance->objectIndex);
        RaiseRuntimeError("No fixture shape data present for %s\n", name != nullptr ? name : "<undefined>");
        return -1;
    }
    int32_t fullOwner = -1;
    const int32_t slot = PhysicsCategory_Take(this, instance->objectIndex, &fullOwner);
    const float angle = -instance->imageAngle * kDegreesToRadians;
    const b2Vec2 offset(offsetX, offsetY);
    int32_t number = -1;
    if (instance->physicsObject != nullptr)
    {
        number = AddToBody(this, instance->physicsObject, definition, offset, angle, SlotBits(this, slot));
    }
    else
    {
        number = MakeBody(this, definition, instance, instanceOrigin, offset, angle, slot);
        if (number >= 0)
            PhysicsFilter_Refresh(this);
    }
    // The instance has its body before a full category table is reported.
    if (fullOwner >= 0)
        PhysicsCategory_ReportFull(fullOwner);
    return number;
}
