// Fixtures under records: 32-bit filter bits kept by the kit, chains bound as
// two windings, material setters.
#include "Files/Physics/PhysicsKitChecks.h"

#include <algorithm>
#include <vector>

namespace
{
// The library's own filter lets everything through; the kit's filter decides.
b2Filter OpenFilter()
{
    b2Filter filter;
    filter.categoryBits = 0xFFFF;
    filter.maskBits = 0xFFFF;
    filter.groupIndex = 0;
    return filter;
}

// The chain's points in the other order: a one-sided chain facing the other
// way. A loop is the library's chain whose last point repeats its first and
// whose ghost vertices are its neighbours across that point; an open chain
// has ghost vertices of its own, wherever its ends lie. Every point in the
// other order with the two ghost vertices swapped is therefore the same kind
// of chain as the one given, loop or open, and its neighbours are as far
// apart as the given chain's, which the library has taken.
void ReverseChain(const b2ChainShape& chain, b2ChainShape* reversed)
{
    std::vector<b2Vec2> backwards(chain.m_vertices, chain.m_vertices + chain.m_count);
    std::reverse(backwards.begin(), backwards.end());
    reversed->CreateChain(backwards.data(), chain.m_count, chain.m_nextVertex, chain.m_prevVertex);
}

bool FixtureChecksPass(b2Body* body, const b2FixtureDef& definition)
{
    if (!KitCheck(body != nullptr, kKitCheckMissing) || !KitCheckUnlocked(body->GetWorld()) ||
        !KitCheck(KitShapeUsable(definition.shape), kKitCheckShape))
        return false;
    if (!KitCheck(KitFinite(definition.density) && KitFinite(definition.friction) &&
                      KitFinite(definition.restitution) && KitFinite(definition.restitutionThreshold),
                  kKitCheckNotFinite) ||
        !KitCheck(definition.density >= 0.0f, kKitCheckDensity) ||
        !KitCheck(definition.friction >= 0.0f, kKitCheckFriction))
        return false;
    KitMassChange change = KitMassAsIs(body);
    change.added = definition.shape;
    change.addedDensity = definition.density;
    return KitCheck(KitMassResetKeepsInertia(body, change), kKitCheckInertia);
}

b2Fixture* CreatePart(b2Body* body, b2FixtureDef definition, const b2Shape* shape, PhysicsFixtureRecord* record)
{
    definition.shape = shape;
    definition.filter = OpenFilter();
    definition.userData.pointer = reinterpret_cast<uintptr_t>(record);
    return body->CreateFixture(&definition);
}

bool RecordOnBody(const b2Body* body, const PhysicsFixtureRecord* record)
{
    for (int32_t i = 0; i < record->partCount; ++i)
        if (record->parts[i] == nullptr || record->parts[i]->GetBody() != body)
            return false;
    return true;
}

bool MaterialValue(const PhysicsFixtureRecord* record, float value)
{
    return KitCheck(record != nullptr, kKitCheckMissing) && KitCheck(KitFinite(value), kKitCheckNotFinite);
}
} // namespace

PhysicsFixtureRecord* PhysicsKit_CreateFixture(b2Body* body, const b2FixtureDef& definition, uint32_t categoryBits,
                                               uint32_t maskBits, int16_t groupIndex)
{
    if (!FixtureChecksPass(body, definition))
        return nullptr;
    auto* record = new PhysicsFixtureRecord{{nullptr, nullptr}, 0, categoryBits, maskBits, groupIndex, nullptr, -1};
    record->parts[record->partCount++] = CreatePart(body, definition, definition.shape, record);
    if (definition.shape->GetType() == b2Shape::e_chain)
    {
        b2ChainShape reversed;
        ReverseChain(*static_cast<const b2ChainShape*>(definition.shape), &reversed);
        record->parts[record->partCount++] = CreatePart(body, definition, &reversed, record);
    }
    return record;
}

void PhysicsKit_DestroyFixture(b2Body* body, PhysicsFixtureRecord* record)
{
    if (!KitCheck(body != nullptr && record != nullptr, kKitCheckMissing) || !KitCheckUnlocked(body->GetWorld()) ||
        !KitCheck(RecordOnBody(body, record), kKitCheckForeign))
        return;
    KitMassChange change = KitMassAsIs(body);
    change.removed = record;
    // What stays of the body may have no inertia about its centre: it keeps
    // its rotation fixed rather than let the library refuse it.
    if (!KitCheck(KitMassResetKeepsInertia(body, change), kKitCheckInertia))
        body->SetFixedRotation(true);
    for (int32_t i = 0; i < record->partCount; ++i)
        body->DestroyFixture(record->parts[i]);
    delete record;
}

void PhysicsKit_FreeFixtureRecord(PhysicsFixtureRecord* record)
{
    delete record;
}

PhysicsFixtureRecord* PhysicsKit_FixtureRecord(const b2Fixture* fixture)
{
    return fixture != nullptr
               ? reinterpret_cast<PhysicsFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer)
               : nullptr;
}

void PhysicsKit_SetFilter(PhysicsFixtureRecord* record, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex)
{
    if (!KitCheck(record != nullptr, kKitCheckMissing))
        return;
    record->categoryBits = categoryBits;
    record->maskBits = maskBits;
    record->groupIndex = groupIndex;
    for (int32_t i = 0; i < record->partCount; ++i)
        record->parts[i]->Refilter();
}

void PhysicsKit_SetFriction(PhysicsFixtureRecord* record, float friction)
{
    if (!MaterialValue(record, friction) || !KitCheck(friction >= 0.0f, kKitCheckFriction))
        return;
    for (int32_t i = 0; i < record->partCount; ++i)
        record->parts[i]->SetFriction(friction);
}

void PhysicsKit_SetDensity(PhysicsFixtureRecord* record, float density)
{
    if (!MaterialValue(record, density) || !KitCheck(density >= 0.0f, kKitCheckDensity))
        return;
    for (int32_t i = 0; i < record->partCount; ++i)
        record->parts[i]->SetDensity(density);
}

void PhysicsKit_SetRestitution(PhysicsFixtureRecord* record, float restitution)
{
    if (!MaterialValue(record, restitution))
        return;
    for (int32_t i = 0; i < record->partCount; ++i)
        record->parts[i]->SetRestitution(restitution);
}

bool PhysicsKit_ShouldCollide(const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a->groupIndex == b->groupIndex && a->groupIndex != 0)
        return a->groupIndex > 0;
    return (a->maskBits & b->categoryBits) != 0 && (a->categoryBits & b->maskBits) != 0;
}
