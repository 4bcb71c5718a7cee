// The effect built-ins: fx_* make effect instances and read or change their
// parameters; layer_*fx put an effect on a layer of the target room, read it
// back, remove it and switch it on or off.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// Enters the 14 built-ins in their fixed order. The resource registrar calls
// it at their place, for game data whose header version field is above 1.
void Effects_RegisterBuiltins();

void F_FxCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxGetParameterNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxGetParameter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxGetParameters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxGetSingleLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxSetParameter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxSetParameters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FxSetSingleLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSetFx(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetFx(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerClearFx(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerEnableFx(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerFxIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
