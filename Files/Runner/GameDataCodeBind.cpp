// The binding of the compiled code's names around the main pass: before the
// chunk walk the variable tables, the global variables and the global object;
// after it the user variables and the function ids.
#include "Files/Runner/GameDataCode.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"

#include <algorithm>

namespace
{

// The root container rooted beside the global object (see below), until the
// global roots are released.
GCObjectContainer* s_RootedContainer = nullptr;

// The scope chain starts at the global object and must not outlive it; the
// container's own root goes with the global object's.
void ForgetGlobalRoots()
{
    g_pScopeChainHead = nullptr;
    if (s_RootedContainer != nullptr)
    {
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), s_RootedContainer);
    }
    s_RootedContainer = nullptr;
}

// The global object with the root container in its member "ObjectContainer".
// Both join the oldest generation, as everything made while the game data
// loads. A global object with dense slots cannot hold a member whose id lies
// beyond its slots, and the container's name has a user id; rooting the
// container itself keeps it (and every permanent root in it) alive either way.
ZkObjectBase* GlobalObject_Create(int32_t slotCount)
{
    const int32_t savedGeneration = GC_AllocGeneration();
    GC_SetAllocGeneration(kGCOldestGeneration);
    ZkObjectBase* global = ZkObjectBase_Alloc(slotCount, kRValueUnset, kObjectKindStruct, true);
    if (global != nullptr)
    {
        global->prototype = nullptr;
        GC_InstallGlobalObject(global);
        if (g_pRootContainer != nullptr)
        {
            GCGeneration_AddRoot(GC_Generation(kGCOldestGeneration), g_pRootContainer);
            s_RootedContainer = g_pRootContainer;
        }
    }
    GC_SetAllocGeneration(savedGeneration);
    return global;
}

// The link record of compiled scripts: one with a code table. A program
// whose record has none runs the game data's byte code, whose names and
// counts come from VARI and FUNC alone.
const CompiledCodeLink* CompiledScriptsLink()
{
    return CompiledCode_IsInstalled() ? CompiledCode_Link() : nullptr;
}

} // namespace

bool CompiledCode_BindBeforeWalk()
{
    int32_t globals = VARI_GlobalCount();
    int32_t instances = VARI_InstanceCount();
    const CompiledCodeLink* link = CompiledScriptsLink();
    if (link != nullptr)
    {
        // The link's counts win when given; VARI's are the fallback.
        if (link->globalVariableCount >= 1)
            globals = link->globalVariableCount;
        if (link->userVariableCount >= 1)
            instances = link->userVariableCount;
        CompiledCodeLink counted = *link;
        counted.globalVariableCount = globals;
        counted.userVariableCount = instances;
        CompiledCode_RegisterGlobals(&counted);
    }
    static bool s_releaseAdded = false;
    if (!s_releaseAdded)
        s_releaseAdded = GC_AddGlobalRootsReleaseCallback(&ForgetGlobalRoots);
    ZkObjectBase* global = GlobalObject_Create(std::max(globals, instances));
    if (global == nullptr)
        return false;
    g_pScopeChainHead = global;
    // The link record of this system carries no start hook.
    return true;
}

bool CompiledCode_BindAfterWalk()
{
    const CompiledCodeLink* link = CompiledScriptsLink();
    if (link == nullptr)
        return true;
    CompiledCode_ResolveVariables(link);
    CompiledCode_ResolveFunctions(link);
    return true;
}
