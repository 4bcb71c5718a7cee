// The drawing depth every 2D vertex gets, the view set-ups built on the
// matrix store, the world-matrix transforms and a small world-matrix stack.
#pragma once

#include <cstdint>

#include "Files/Support/Matrix.h"

// ---- Drawing depth ------------------------------------------------------------------------

// The 2D view sees room z from -15999 to 16000; the depth is kept inside
// this range so no drawing falls behind the eye or past the far plane.
constexpr float kDrawingDepthMin = -16000.0f;
constexpr float kDrawingDepthMax = 16000.0f;

// The depth becomes z clamped to kDrawingDepthMin..kDrawingDepthMax.
void Gfx_SetDepth(float z);
float Gfx_GetDepth();

// ---- View set-ups -------------------------------------------------------------------------

// Each sets the view (and, but for LookAt, the projection) through
// Gfx_SetMatrix and marks the cull rectangle dirty. Vectors are three floats.
void Gfx_SetViewLookAt(const float* eye, const float* target, const float* up);
void Gfx_SetViewPerspectiveFov(const float* eye, const float* target, const float* up, float fovDegrees, float aspect,
                               float zNear, float zFar);
// The 2D view of a rectangle (eye at z -16000, near 1, far 32000) without
// storing it as the current 2D view; sets the orthographic-2D flag.
void Gfx_SetViewOrtho2D(float x, float y, float w, float h, float angle);
void Gfx_SetViewPerspective2D(float x, float y, float w, float h, float angle);

// The flag the view builders keep: 1 after Gfx_SetViewOrtho2D, 0 after the
// perspective set-ups. The target stack saves and restores it. The sprite
// no-cull flag follows it: a view set up this way stores no view bounds, so
// culling against the stored ones would drop what the view shows.
bool Gfx_IsOrtho2D();
void Gfx_SetOrtho2D(bool on);

// While set, the drawing operations never cull.
extern uint8_t g_SpriteNoCull;

// ---- World transforms ---------------------------------------------------------------------

// Each sets the world matrix and marks the cull rectangle dirty. Angles in
// degrees. The Add forms multiply the current world by the transform, so the
// added transform applies after the current one.
void Gfx_SetWorldIdentity();
void Gfx_SetWorldTranslation(float x, float y, float z);
void Gfx_SetWorldScaling(float x, float y, float z);
void Gfx_SetWorldRotationX(float angle);
void Gfx_SetWorldRotationY(float angle);
void Gfx_SetWorldRotationZ(float angle);
// Rotation about the axis by -angle.
void Gfx_SetWorldRotationAxis(float x, float y, float z, float angle);
void Gfx_AddWorldTranslation(float x, float y, float z);
void Gfx_AddWorldScaling(float x, float y, float z);
void Gfx_AddWorldRotationX(float angle);
void Gfx_AddWorldRotationY(float angle);
void Gfx_AddWorldRotationZ(float angle);
void Gfx_AddWorldRotationAxis(float x, float y, float z, float angle);

// (x, y, z, 1) times the world matrix, in place.
void Gfx_TransformByWorld(float* x, float* y, float* z);

// ---- World-matrix stack -------------------------------------------------------------------

constexpr int kWorldStackSlots = 51;

void Gfx_WorldStackClear();
bool Gfx_WorldStackIsEmpty();
// False (nothing changes) when all slots are full; else saves the world matrix.
bool Gfx_WorldStackPush();
// False when empty; else sets the world matrix from the top slot (cull
// rectangle dirty) and drops it.
bool Gfx_WorldStackPop();
// False when empty; else sets the world matrix from the top slot, keeping it,
// without marking the cull rectangle.
bool Gfx_WorldStackTop();
// False when empty; else drops the top slot.
bool Gfx_WorldStackDiscard();

// interface settled
