// The camera and view built-in functions: cameras of the camera table
// (create, destroy, apply, the default and active camera, their rectangle,
// speeds, borders, angle, target, scripts and matrices) and the eight view
// slots of the current room (visible flag, port, surface and camera).
//
// Camera_RegisterBuiltins adds all 47 of them in one fixed order. It runs at
// the end of the runner's initialisation, before every other family is
// registered, so these hold the first built-in ids: compiled game code calls
// them by those ids, so the order of the table never changes.
//
// Main thread only.
#pragma once

#include <cstdint>

// Functions registered by Camera_RegisterBuiltins.
constexpr int32_t kCameraBuiltinCount = 47;
// 16-element arrays hold a matrix row by row.
constexpr int32_t kCameraMatrixArrayLength = 16;

// Registers the 47 built-ins in their fixed order.
void Camera_RegisterBuiltins();

// interface settled
