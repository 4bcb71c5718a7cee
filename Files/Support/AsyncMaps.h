// Queue helpers for engine code and extensions. The map services that event
// producers use (DsMap_CreateWithValues and the checked adds) are declared
// with the data-structure entry points.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// ds_queue_create; the handle rounded to an integer.
int32_t DsQueue_Create();
// `count` pairs of (double, const char* or null): the text as a string when
// given, else the real. Nothing for a handle below 0.
void DsQueue_EnqueueValues(int32_t handle, int32_t count, ...);
// `count` pairs of (double, void* or null): a pointer value when the pointer
// is given, else the real. Nothing for a handle below 0.
void DsQueue_EnqueuePointers(int32_t handle, int32_t count, ...);
// ds_queue_dequeue into *result; nothing for a handle below 0.
void DsQueue_Dequeue(int32_t handle, RValue* result);
// ds_queue_size rounded; 0 for a handle below 0.
int32_t DsQueue_Size(int32_t handle);
// ds_queue_clear; nothing for a handle below 0.
void DsQueue_Clear(int32_t handle);

// interface settled
