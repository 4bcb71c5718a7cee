// What the instance record asks of the physics layer (InstancePhysicsServices
// in Files/Code/InstanceServices.h): the room's world, its scale, binding a
// fixture built from an object's physics settings, and deleting a body.
#pragma once

struct CRoom;
struct InstanceFixture;
class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

// The room's world, or null (also for a null room).
CPhysicsWorld* PhysicsInstance_RoomWorld(CRoom* room);
// Metres per room unit.
float PhysicsInstance_PixelToMetre(CPhysicsWorld* world);
// Builds a definition from the record (points and radius in metres), binds
// it to the instance at the offset (room units) in instance-origin mode, and
// deletes the definition again, also when an error ends the binding.
void PhysicsInstance_BindFixture(CPhysicsWorld* world, const InstanceFixture* fixture, CInstance* instance,
                                 float offsetX, float offsetY);
// Tears the body down in its own world and frees the object.
void PhysicsInstance_DeletePhysicsObject(CPhysicsObject* object);
