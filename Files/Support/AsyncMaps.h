// The map services that event producers on any thread use, and queue helpers
// for engine code and extensions.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Map;

// Builds a map from `count` entries of (const char* key, double real,
// const char* text or null) and registers it; callable from any thread.
int32_t DsMap_CreateWithValues(int32_t count, ...);
// One entry as DsMap_CreateWithValues makes it: 1 added, 0 key present.
int32_t DsMap_AddPair(CDS_Map* map, const char* key, const char* text, double real);

int32_t DsMap_AddRealChecked(int32_t handle, const char* key, double real);
int32_t DsMap_AddStringChecked(int32_t handle, const char* key, const char* text);
int32_t DsMap_AddBoolChecked(int32_t handle, const char* key, uint32_t value);
// Null for a handle outside 0 .. capacity - 1; the slot is read under the lock.
CDS_Map* DsMap_Get(int32_t handle);
void DsMap_Destroy(int32_t handle);
void DsList_Destroy(int32_t handle);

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
