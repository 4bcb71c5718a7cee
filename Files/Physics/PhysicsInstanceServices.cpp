// The physics layer's side of the instance record's services.
#include "Files/Physics/PhysicsInstanceServices.h"

#include "Files/Code/InstanceServices.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

#include <cstdint>

namespace
{
// Turns the plain fixture settings of an object into a temporary physics definition, binds that to
// an instance, and answers the instance record's other physics questions. A binding runs in a
// fixed order: the guard creates the definition, the shape and then the settings are copied into
// it, the world binds it, and the guard deletes it on the way out. Points come as a flat float
// array, so point 3 is read from floats 6 and 7.
constexpr int32_t kFloatsPerPoint = 2;

// Deletes the definition when the binding ends, however it ends.
class TemporaryFixture
{
  public:
    TemporaryFixture() : m_fixture(PhysicsFixture_Create()) {}
    ~TemporaryFixture()
    {
        // Creation may have given null, and then there is no id to delete by.
        if (m_fixture != nullptr)
            PhysicsFixture_Delete(m_fixture->id);
    }
    // A copy would hold the same definition, and its id would be deleted twice.
    TemporaryFixture(const TemporaryFixture&) = delete;
    TemporaryFixture& operator=(const TemporaryFixture&) = delete;
    CPhysicsFixture* Get() const { return m_fixture; }

  private:
    CPhysicsFixture* m_fixture;
};

// A polygon with null points keeps its type but gets no points; an unknown shape value leaves the
// definition as created.
void SetShape(CPhysicsFixture* definition, const InstanceFixture& fixture)
{
    switch (fixture.shape)
    {
    case kInstanceFixturePolygon:
        definition->SetPolygonShape();
        if (fixture.points == nullptr)
            break;
        // A point the definition refuses (a ninth one) is left out; a concave
        // outline raises its error from AddPoint.
        for (int32_t i = 0; i < fixture.pointCount; ++i)
            definition->AddPoint(b2Vec2(fixture.points[i * kFloatsPerPoint], fixture.points[i * kFloatsPerPoint + 1]));
        break;
    case kInstanceFixtureCircle:
        definition->SetCircleShape(fixture.radius);
        break;
    default:
        break;
    }
}

void CopySettings(CPhysicsFixture* definition, const InstanceFixture& fixture)
{
    definition->linearDamping = fixture.linearDamping;
    definition->angularDamping = fixture.angularDamping;
    definition->definition.isSensor = fixture.sensor != 0;
    // Keeps the low 16 bits and reads them as signed: -1 stays -1, while 65537 becomes 1.
    definition->definition.filter.groupIndex =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(fixture.collisionGroup)));
    definition->definition.density = fixture.density;
    definition->definition.restitution = fixture.restitution;
    definition->definition.friction = fixture.friction;
    definition->awake = fixture.awake != 0;
    definition->kinematic = fixture.kinematic != 0;
}
} // namespace

CPhysicsWorld* PhysicsInstance_RoomWorld(CRoom* room)
{
    return room != nullptr ? Room_FromHandle(room)->physicsWorld : nullptr;
}

float PhysicsInstance_PixelToMetre(CPhysicsWorld* world)
{
    // The world must not be null here. With a scale of 0.1, 50 room units are 5 metres.
    return world->scale;
}

void PhysicsInstance_BindFixture(CPhysicsWorld* world, const InstanceFixture* fixture, CInstance* instance,
                                 float offsetX, float offsetY)
{
    if (world == nullptr || fixture == nullptr || instance == nullptr)
        return;
    TemporaryFixture definition;
    if (definition.Get() == nullptr)
        return;
    SetShape(definition.Get(), *fixture);
    CopySettings(definition.Get(), *fixture);
    // The true selects instance-origin mode; the offsets are passed on in room units, unscaled.
    world->BindFixture(definition.Get(), instance, true, offsetX, offsetY);
}

void PhysicsInstance_DeletePhysicsObject(CPhysicsObject* object)
{
    delete object;
}
