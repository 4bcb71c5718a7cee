// The input phases' services and their place in the step.
#include "Files/Input/InputEvents.h"
#include "Files/Run/Step.h"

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

void InputEvents_InstallServices()
{
    StepServices step = Step_Services();
    step.keyboardEvents = HandleKeyboardEvents;
    step.mouseEvents = HandleMouse;
    Step_SetServices(&step);
}
