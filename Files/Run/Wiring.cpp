#include "Files/Run/Wiring.h"

void Wiring_Install()
{
    Wire_StepServices();
    Wire_RunnerServices();
}
