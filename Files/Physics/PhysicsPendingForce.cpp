// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Ends the process as soon as a caller reaches one of these body, debug drawing or script
// functions. Each body is a single std::abort call, so no argument is read, no object changes and
// control does not come back to the caller. std::abort raises SIGABRT without unwinding the stack,
// so a surrounding try block cannot catch it and local destructors do not run. The functions share
// no state and need no order of calls, as the first one reached is also the last.
void CPhysicsObject::SetPosition(float x, float y)
{
    std::abort();
}

void CPhysicsObject::SetAngle(float degrees)
{
    std::abort();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    std::abort();
}

// Box2D measures angular velocity in radians per second, so a value of 180 in degrees corresponds
// to about 3.14159 there. No conversion takes place here, because the abort comes before the
// argument is used.
void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    std::abort();
}

// The point comes before the force, while PhysicsKit_ApplyForce takes the force first. Both are
// b2Vec2, so swapped arguments still compile.
void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force)
{
    std::abort();
}

void CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse)
{
    std::abort();
}

void CPhysicsObject::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce)
{
    std::abort();
}

void CPhysicsObject::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse)
{
    std::abort();
}

void CPhysicsObject::ApplyTorque(float torque)
{
    std::abort();
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    std::abort();
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia)
{
    std::abort();
}

void CPhysicsObject::DrawDebug(float k) const
{
    std::abort();
}

// There is no return statement because std::abort is declared noreturn, so control cannot reach
// the closing brace. With a call that can return in its place, falling off the end of a bool
// function would be undefined behaviour.
bool CPhysicsWorld::TestOverlap(CInstance* a, b2Vec2 position, float angle, CInstance* b) const
{
    std::abort();
}

// The world constructor in PhysicsWorld.cpp calls this while it is still running: the kit world
// and contact listener exist by then, but the category slots are not yet reset to -1 and the
// particle setup has not run.
CPhysicsDebugRender::CPhysicsDebugRender(CPhysicsWorld* world)
{
    std::abort();
}

// The world destructor deletes the renderer after PhysicsKit_DestroyWorld and after setting its
// world pointer to null, so at this point there is no kit world left to use.
CPhysicsDebugRender::~CPhysicsDebugRender()
{
    std::abort();
}

// The vertices are not read, so a null pointer or a count of 0 ends the same way as a full
// polygon.
void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    std::abort();
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    std::abort();
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    std::abort();
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color)
{
    std::abort();
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    std::abort();
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    std::abort();
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& color)
{
    std::abort();
}

uint32_t PhysicsDebug_Colour(const b2Color& colour)
{
    std::abort();
}

uint32_t PhysicsDebug_KitFlags(uint32_t scriptFlags)
{
    std::abort();
}

// The script functions from here on leave result unwritten and do not check argc, so a wrong
// argument count and a correct one end alike.
void F_PhysicsApplyForce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsApplyImpulse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsApplyAngularImpulse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsApplyLocalForce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsApplyLocalImpulse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsApplyTorque(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsMassProperties(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsWorldDrawDebug(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsDrawDebug(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}
