// The table of what the input phases use of other subsystems.
#include "Files/Input/InputEvents.h"

namespace
{
InputEventServices s_services = {};
}

void InputEvents_SetServices(const InputEventServices* services)
{
    s_services = services != nullptr ? *services : InputEventServices{};
}

const InputEventServices& InputEvents_Services()
{
    return s_services;
}
