// The object model as the running game wires it, and the collector as the
// sequence tests start it, for benchmarks of sequence objects: enabled, a
// global object rooted in every generation, the root container (where the
// class prototypes become permanent roots) in its member "ObjectContainer".
// Nothing runs a collection. Null when the global object could not be made.
#pragma once

#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"
#include "Files/TimeLine/SequenceBase.h"

inline ZkObjectBase* Bench_StartObjectModel()
{
    Variable_InitTables(0, 0);
    Wire_VariableNameServices();
    Wire_ObjectModelServices();
    g_GCState.enabled = 1;
    SequenceChangeCounter_Reset();
    GC_SetAllocGeneration(kGCOldestGeneration);
    ZkObjectBase* global = Model_NewStruct();
    GC_SetAllocGeneration(0);
    if (global == nullptr)
        return nullptr;
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        GCGeneration_AddRoot(GC_Generation(g), global);
    g_pRootContainer = new GCObjectContainer();
    global->SetMemberObject("ObjectContainer", g_pRootContainer, 0);
    return global;
}
