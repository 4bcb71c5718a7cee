// The with-block records and the collection of the instances a block runs
// for.
#pragma once

#include "Files/Code/VM.h"

#include <vector>

// What a "pushenv" runs its block for: one object (an instance, or a struct
// standing in for one as self does), or the instances collected, in
// collection order.
struct WithTargets
{
    CInstance* single = nullptr;
    std::vector<CInstance*> instances;
    bool failed = false; // an error was reported: the block is skipped
};

// Fills `out` for instance code `code` (the -9 value already resolved).
void WithTargets_Collect(VMExecState* state, int32_t code, WithTargets* out);

// The list of a block over three or more instances: the ids of the first to
// the one before the last, taken from `cursor` down to 0.
struct WithList
{
    VMExecState* state;
    WithList* previous;
    WithList* next;
    int32_t cursor;
    int32_t count;
    int32_t* ids; // just after the record, in the same block
};
WithList* WithList_New(VMExecState* state, const std::vector<CInstance*>& instances, int32_t count);
void WithList_Free(WithList* list);
