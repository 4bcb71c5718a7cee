// Shared by the motion files: the instance check, unit steps along a
// direction and the free tests of the single moves.
#pragma once

#include "Files/Code/Instance.h"

// pi in single precision, as every motion angle has always used it.
constexpr double kMotionPi = double(3.1415927f);
constexpr double kMotionHalfTurn = 180.0;
constexpr double kMotionFullTurn = 360.0;

// A CInstance record (object kind 1).
bool Motion_IsInstance(const CInstance* self);
// Motion_IsInstance, raising kMotionErrorNotInstance when it is not.
bool Motion_CheckInstance(const CInstance* self);

// The offset of a step of `length` along `degrees`: (l cos d, -l sin d).
void Motion_StepOffset(double degrees, double length, double* dx, double* dy);

// The free test of move_contact, move_outside and move_bounce: place_empty
// over all instances when `all`, else place_free (solid instances only).
bool Motion_IsFreeFor(CInstance* self, bool all, float x, float y);
