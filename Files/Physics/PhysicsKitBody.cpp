// Bodies: creation, destruction and the setters that the library checks.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
// Reports a non-finite value and gives the fallback in its place.
float FiniteOr(float value, float fallback)
{
    // One call both reports and picks the value: `FiniteOr(NaN, 1.0f)` reports and gives 1.0f. If
    // the handler throws, nothing is returned.
    return KitCheck(KitFinite(value), kKitCheckNotFinite) ? value : fallback;
}

// One bad component drops the whole vector: (3, NaN) becomes (0, 0), not (3, 0).
b2Vec2 FiniteOr(b2Vec2 value)
{
    return KitCheck(KitFinite(value), kKitCheckNotFinite) ? value : b2Vec2_zero;
}

// A negative damping is reported and left for the setter after creation.
float CheckedDamping(float damping)
{
    // Made finite first, so a value gives at most one report: NaN turns into 0 and passes the sign
    // test, while -0.5 stays and fails it.
    const float finite = FiniteOr(damping, 0.0f);
    KitCheck(finite >= 0.0f, kKitCheckDamping);
    return finite;
}

bool KnownType(b2BodyType type)
{
    return KitCheck(type == b2_staticBody || type == b2_kinematicBody || type == b2_dynamicBody, kKitCheckBodyType);
}

bool BodyUnlocked(const b2Body* body)
{
    // The null test must come first, because the second check reads the body's world.
    return KitCheck(body != nullptr, kKitCheckMissing) && KitCheckUnlocked(body->GetWorld());
}

// Serves calls the library allows during a step, such as from a contact callback, so the lock is
// not tested.
bool BodyGiven(const b2Body* body)
{
    return KitCheck(body != nullptr, kKitCheckMissing);
}
} // namespace

// Bad values are replaced, not refused, so null comes back just for a missing or locked world. The
// checks all run before the library's CreateBody, so a throwing handler leaves no body behind.
b2Body* PhysicsKit_CreateBody(b2World* world, const b2BodyDef& definition, CInstance* instance)
{
    if (!KitCheckUnlocked(world))
        return nullptr;
    b2BodyDef checked = definition;
    checked.type = KnownType(definition.type) ? definition.type : b2_staticBody;
    checked.position = FiniteOr(definition.position);
    checked.angle = FiniteOr(definition.angle, 0.0f);
    checked.linearVelocity = FiniteOr(definition.linearVelocity);
    checked.angularVelocity = FiniteOr(definition.angularVelocity, 0.0f);
    checked.gravityScale = FiniteOr(definition.gravityScale, 1.0f);
    const float linearDamping = CheckedDamping(definition.linearDamping);
    const float angularDamping = CheckedDamping(definition.angularDamping);
    // The definition gets at least 0 because the library asserts on negative damping there; the
    // setters below then apply the finite value itself. For -0.5 the body is created with 0 and
    // then set to -0.5.
    checked.linearDamping = b2Max(linearDamping, 0.0f);
    checked.angularDamping = b2Max(angularDamping, 0.0f);
    // Replaces any user data the caller put in the definition; PhysicsKit_BodyInstance casts the
    // same field back.
    checked.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = world->CreateBody(&checked);
    body->SetLinearDamping(linearDamping);
    body->SetAngularDamping(angularDamping);
    return body;
}

void PhysicsKit_DestroyBody(b2World* world, b2Body* body)
{
    // The library destroys the body's fixtures and joints along with it, so pointers to them are
    // dead afterwards.
    if (KitCheckUnlocked(world) && KitCheck(body != nullptr, kKitCheckMissing) &&
        KitCheck(body->GetWorld() == world, kKitCheckForeign))
        world->DestroyBody(body);
}

CInstance* PhysicsKit_BodyInstance(const b2Body* body)
{
    return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

void PhysicsKit_SetTransform(b2Body* body, b2Vec2 position, float angle)
{
    if (BodyUnlocked(body) && KitCheck(KitFinite(position) && KitFinite(angle), kKitCheckNotFinite))
        body->SetTransform(position, angle);
}

void PhysicsKit_SetType(b2Body* body, b2BodyType type)
{
    if (!BodyUnlocked(body) || !KnownType(type))
        return;
    // The library recomputes the mass when the type changes, so the outcome is tested on a
    // description with just the type altered, before the body is touched.
    KitMassChange change = KitMassAsIs(body);
    change.type = type;
    if (KitCheck(KitMassResetKeepsInertia(body, change), kKitCheckInertia))
        body->SetType(type);
}

void PhysicsKit_SetLinearVelocity(b2Body* body, b2Vec2 velocity)
{
    if (BodyGiven(body) && KitCheck(KitFinite(velocity), kKitCheckNotFinite))
        body->SetLinearVelocity(velocity);
}

void PhysicsKit_SetAngularVelocity(b2Body* body, float velocity)
{
    if (BodyGiven(body) && KitCheck(KitFinite(velocity), kKitCheckNotFinite))
        body->SetAngularVelocity(velocity);
}

void PhysicsKit_SetLinearDamping(b2Body* body, float damping)
{
    if (BodyGiven(body) && KitCheck(KitFinite(damping), kKitCheckNotFinite))
        body->SetLinearDamping(damping);
}

void PhysicsKit_SetAngularDamping(b2Body* body, float damping)
{
    if (BodyGiven(body) && KitCheck(KitFinite(damping), kKitCheckNotFinite))
        body->SetAngularDamping(damping);
}

void PhysicsKit_SetAwake(b2Body* body, bool awake)
{
    // Putting a body to sleep also clears its velocities and pending forces.
    if (BodyGiven(body))
        body->SetAwake(awake);
}

void PhysicsKit_SetBullet(b2Body* body, bool bullet)
{
    if (BodyGiven(body))
        body->SetBullet(bullet);
}

void PhysicsKit_SetFixedRotation(b2Body* body, bool fixed)
{
    if (!BodyGiven(body))
        return;
    // Switching this flag recomputes the mass as well, and the library clears the body's spin.
    KitMassChange change = KitMassAsIs(body);
    change.fixedRotation = fixed;
    if (KitCheck(KitMassResetKeepsInertia(body, change), kKitCheckInertia))
        body->SetFixedRotation(fixed);
}

void PhysicsKit_SetEnabled(b2Body* body, bool enabled)
{
    if (BodyUnlocked(body))
        body->SetEnabled(enabled);
}

void PhysicsKit_ApplyForce(b2Body* body, b2Vec2 force, b2Vec2 point)
{
    // `true` wakes a sleeping body, which would otherwise ignore the force. A force whose line
    // misses the centre of mass adds torque too.
    if (BodyGiven(body) && KitCheck(KitFinite(force) && KitFinite(point), kKitCheckNotFinite))
        body->ApplyForce(force, point, true);
}

void PhysicsKit_ApplyTorque(b2Body* body, float torque)
{
    if (BodyGiven(body) && KitCheck(KitFinite(torque), kKitCheckNotFinite))
        body->ApplyTorque(torque, true);
}

void PhysicsKit_ApplyLinearImpulse(b2Body* body, b2Vec2 impulse, b2Vec2 point)
{
    if (BodyGiven(body) && KitCheck(KitFinite(impulse) && KitFinite(point), kKitCheckNotFinite))
        body->ApplyLinearImpulse(impulse, point, true);
}

void PhysicsKit_ApplyAngularImpulse(b2Body* body, float impulse)
{
    if (BodyGiven(body) && KitCheck(KitFinite(impulse), kKitCheckNotFinite))
        body->ApplyAngularImpulse(impulse, true);
}
