// Activation and deactivation of instances. The deactivated bit changes at
// once; the move between the room's active and deactivated lists waits for
// the flush, which the pending activation list tells which instances to move.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"

namespace
{

void MarkCachedListsStale()
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    if (services.markCachedListsStale != nullptr)
        services.markCachedListsStale();
}
} // namespace

void CInstance::SetDeactivated(bool deactivated)
{
    const uint32_t before = instanceFlags;
    if (deactivated)
        instanceFlags |= kInstanceFlagDeactivated;
    else
    {
        if ((before & kInstanceFlagDeactivated) != 0)
            MarkSpatialDirty();
        instanceFlags &= ~kInstanceFlagDeactivated;
    }
    if (instanceFlags != before)
        MarkCachedListsStale();
}

void CInstance::Deactivate()
{
    if ((instanceFlags & kInstanceFlagInDeactivatedList) == 0)
        InstancePendingList_Add(InstanceLoop_ActivationList(), this);
    SetDeactivated(true);
}

void CInstance::Activate()
{
    if ((instanceFlags & kInstanceFlagInDeactivatedList) != 0)
        InstancePendingList_Add(InstanceLoop_ActivationList(), this);
    SetDeactivated(false);
}
