#include "Files/Run/Wiring.h"

void Wiring_Install()
{
    Wire_StepServices();
    Wire_RunnerServices();
    Wire_VariableTargetServices();
    Wire_RuntimeErrorServices();
    Wire_ScriptServices();
    Wire_OsQueryServices();
    Wire_InputEventServices();
    Wire_OptionsServices();
    Wire_GameHeaderServices();
}
