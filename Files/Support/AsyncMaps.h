// Layout: reads Files/Code, which the layout places above Files/Support.
// Queue helpers for engine code and extensions. The map services that event
// producers use (DsMap_CreateWithValues and the checked adds) are declared
// with the data-structure entry points.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// The helpers work on the queue itself and behave as the ds_queue_* built-ins
// do: a handle of 0 or more that names no queue raises the built-ins'
// runtime error.

// A new empty queue's handle; -1 when the table could not grow.
int32_t DsQueue_Create();
// `count` pairs of (double, const char* or null): the text as a string when
// given, else the real. Nothing for a handle below 0.
void DsQueue_EnqueueValues(int32_t handle, int32_t count, ...);
// `count` pairs of (double, void* or null): a pointer value when the pointer
// is given, else the real. Nothing for a handle below 0.
void DsQueue_EnqueuePointers(int32_t handle, int32_t count, ...);
// The head value moved into *result (its old content released), undefined
// when the queue is empty; nothing for a handle below 0.
void DsQueue_Dequeue(int32_t handle, RValue* result);
// The number of queued values; 0 for a handle below 0.
int32_t DsQueue_Size(int32_t handle);
// Empties the queue; nothing for a handle below 0.
void DsQueue_Clear(int32_t handle);

// interface settled
