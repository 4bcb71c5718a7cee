// Mass data: the body's mass setters, and the library's mass reset replayed
// beforehand so that its inertia check never fails inside the library.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
bool PartOf(const b2Fixture* fixture, const PhysicsFixtureRecord* record)
{
    if (record == nullptr)
        return false;
    for (int32_t i = 0; i < record->partCount; ++i)
        if (record->parts[i] == fixture)
            return true;
    return false;
}

struct MassSum
{
    float mass = 0.0f;
    b2Vec2 centre = b2Vec2_zero;
    float inertia = 0.0f;

    void Add(const b2MassData& data)
    {
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    }
};

// The inertia about the centre the library would keep (> 0), as it sums its
// fixtures: a new fixture first, then the body's list. A body without mass
// keeps its centre at the origin.
bool SumKeepsInertia(const MassSum& sum, bool fixedRotation)
{
    b2Vec2 centre = sum.centre;
    if (sum.mass > 0.0f)
        centre *= 1.0f / sum.mass;
    if (sum.inertia <= 0.0f || fixedRotation)
        return true;
    return sum.inertia - sum.mass * b2Dot(centre, centre) > 0.0f;
}
} // namespace

KitMassChange KitMassAsIs(const b2Body* body)
{
    KitMassChange change;
    change.type = body->GetType();
    change.fixedRotation = body->IsFixedRotation();
    return change;
}

bool KitMassResetKeepsInertia(const b2Body* body, const KitMassChange& change)
{
    if (change.type != b2_dynamicBody)
        return true;
    MassSum sum;
    b2MassData data;
    if (change.added != nullptr && change.addedDensity != 0.0f)
    {
        change.added->ComputeMass(&data, change.addedDensity);
        sum.Add(data);
    }
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (fixture->GetDensity() == 0.0f || PartOf(fixture, change.removed))
            continue;
        fixture->GetMassData(&data);
        sum.Add(data);
    }
    return SumKeepsInertia(sum, change.fixedRotation);
}

void PhysicsKit_SetMassData(b2Body* body, const b2MassData& data)
{
    if (!KitCheck(body != nullptr, kKitCheckMissing) || !KitCheckUnlocked(body->GetWorld()) ||
        !KitCheck(KitFinite(data.mass) && KitFinite(data.center) && KitFinite(data.I), kKitCheckNotFinite))
        return;
    if (body->GetType() == b2_dynamicBody && !body->IsFixedRotation() && data.I > 0.0f)
    {
        const float mass = data.mass > 0.0f ? data.mass : 1.0f;
        if (!KitCheck(data.I - mass * b2Dot(data.center, data.center) > 0.0f, kKitCheckInertia))
            return;
    }
    body->SetMassData(&data);
}

void PhysicsKit_ResetMassData(b2Body* body)
{
    if (KitCheck(body != nullptr, kKitCheckMissing) &&
        KitCheck(KitMassResetKeepsInertia(body, KitMassAsIs(body)), kKitCheckInertia))
        body->ResetMassData();
}
