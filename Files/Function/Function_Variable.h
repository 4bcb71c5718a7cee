// Reflection built-ins: scripts read, write, test and list variables by name
// at run time — globals, instance members and struct members — through the
// same read and write paths compiled code uses, so a name written here is
// the variable code sees.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

#define ZK_VARIABLE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_VARIABLE_HANDLER(F_VariableGlobalExists);
ZK_VARIABLE_HANDLER(F_VariableGlobalGet);
ZK_VARIABLE_HANDLER(F_VariableGlobalSet);
ZK_VARIABLE_HANDLER(F_VariableInstanceExists);
ZK_VARIABLE_HANDLER(F_VariableInstanceGet);
ZK_VARIABLE_HANDLER(F_VariableInstanceSet);
ZK_VARIABLE_HANDLER(F_VariableInstanceGetNames);
ZK_VARIABLE_HANDLER(F_VariableInstanceNamesCount);
ZK_VARIABLE_HANDLER(F_VariableStructSetPre);
ZK_VARIABLE_HANDLER(F_VariableStructSetPost);
ZK_VARIABLE_HANDLER(F_VariableStructRemove);

#undef ZK_VARIABLE_HANDLER

// Registers the 16 reflection rows, variable_global_exists to
// variable_struct_remove, in the misc family's order (its seventh group,
// after alarm_set and alarm_get). The instance and struct names of a pair
// share one handler.
void Variable_RegisterReflectionBuiltins();

// interface settled
