// The input phases' services. Files/Input sits below the built-in library in
// the layout; this file names its display switch for the mouse phase.
#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Input/Gestures.h"
#include "Files/Input/InputEvents.h"
#include "Files/Run/Wiring.h"

void Wire_InputEventServices()
{
    InputEventServices input = {};
    input.gestures = Gestures_HandleNow;         // Files/Input
    input.windowVisible = Display_WindowVisible; // Files/Function
    InputEvents_SetServices(&input);
}
