// The instance game-loop service table; it starts empty.
#include "Files/Code/InstanceLoopServices.h"

namespace
{
InstanceLoopServices g_Services{};
} // namespace

void InstanceLoop_SetServices(const InstanceLoopServices* services)
{
    g_Services = services != nullptr ? *services : InstanceLoopServices{};
}

const InstanceLoopServices& InstanceLoop_Services()
{
    return g_Services;
}
