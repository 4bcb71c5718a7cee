// Shared by the camera and view built-in files: the handlers the registrar
// lists and the small steps every handler starts with.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

// Declares the handlers that the table in CameraBuiltins.cpp pairs with script names, together
// with the helpers they share. They all have one signature: the script's arguments arrive in
// `args` with their number in `argc`, and the answer goes out through `result`. A typical handler
// presets -1, checks the argument count, looks its camera up by id and then reads or changes it,
// so a failed step simply returns with the preset in place. Built-in ids follow the order of that
// table, not the order of these declarations, which can be regrouped freely.
class CViewCamera;

// The result most handlers preset.
constexpr double kCameraBuiltinDefaultResult = -1.0;

// The result (its old content released) becomes the real x.
void CameraBuiltin_SetReal(RValue& result, double x);
// Raises "<name>() - wrong number of arguments" unless argc is `expected`;
// false then (the handler returns at once, also while errors are suppressed).
bool CameraBuiltin_CheckCount(int argc, int expected, const char* name);
// The camera argument `index` names, or null.
CViewCamera* CameraBuiltin_Camera(const RValue* args, int index);

// ---- Creating, destroying, applying, default and active camera -------------------------
void F_CameraCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The one handler here with optional arguments: its row in the table says 4, but it reads up to
// 10.
void F_CameraCreateView(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Clears the active camera first when that is the one being destroyed.
void F_CameraDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraApply(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetActive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetDefault(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Unlike the other handlers of this group it never writes `result`, so it presets no -1.
void F_CameraSetDefault(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Matrices ---------------------------------------------------------------------------
void F_CameraSetViewMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// CViewCamera::SetProjMatrix does more than store: it also renews the inverse, the view-projection
// product with its inverse, and the simple-2D flag. SetViewMatrix does the same for the view.
void F_CameraSetProjMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetProjMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Scripts ------------------------------------------------------------------------------
void F_CameraSetUpdateScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// This script name exists twice, in the table row and as kCameraBeginScriptName, which names the
// function in the invalid script error. The update and end setters have such a pair too; keep both
// spellings equal.
void F_CameraSetBeginScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetEndScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A camera that was never given a script holds the real -1 in all three script values.
void F_CameraGetUpdateScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetBeginScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetEndScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Settings -----------------------------------------------------------------------------
void F_CameraSetViewPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// CViewCamera's plain setters leave the matrices and the dirty flag alone, so a new rectangle or
// angle reaches drawing only after a rebuild or MarkDirty.
void F_CameraSetViewSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewBorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// One number covers both kinds of target: 100000 and above is an instance id, anything lower an
// object. So 100005 names an instance and 12 an object.
void F_CameraSetViewTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Queries ------------------------------------------------------------------------------
void F_CameraGetViewX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A camera made by camera_create_view without speeds holds -1 here, meaning no limit rather than a
// backward speed.
void F_CameraGetViewSpeedX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewSpeedY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewBorderX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewBorderY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// -1 is also what camera_create_view stores when no target is given, so it cannot be told apart
// from the usual preset for a failed call.
void F_CameraGetViewTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Views ----------------------------------------------------------------------------------
void F_ViewGetCamera(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The view handlers work on the current room's eight views instead of the camera table; getters
// are registered with 1 argument, setters with 2.
void F_ViewGetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetXPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetYPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetWPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetHPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetSurfaceId(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The camera table keeps its own quick-lookup copy of the view cameras, with view 0 in slot 1 up
// to view 7 in slot 8. RefreshViewSlots fills it, which matters whenever a view gets another
// camera.
void F_ViewSetCamera(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetXPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetYPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetWPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetHPort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetSurfaceId(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
