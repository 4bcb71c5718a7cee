// Wiring of the instance loop into the instance record and its services.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"

namespace
{
// Connects the bounding-box computation and the physics query to the service tables through which
// other code calls them. Each table is copied, one member is replaced and the whole is set again,
// so members installed earlier keep their values.
bool ObjectUsesPhysics(int32_t objectIndex)
{
    const CObjectDefinition* definition = Object_Get(objectIndex);
    return definition != nullptr && definition->physicsEnabled != 0;
}
} // namespace

void InstanceLoop_InstallServices()
{
    InstanceGameLoopServices loop = Instance_GameLoop();
    loop.computeBoundingBox = Instance_ComputeBoundingBox;
    Instance_SetGameLoopServices(&loop);

    InstanceLoopServices services = InstanceLoop_Services();
    services.objectUsesPhysics = ObjectUsesPhysics;
    InstanceLoop_SetServices(&services);
}
