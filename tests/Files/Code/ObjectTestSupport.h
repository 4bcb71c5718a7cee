// Shared fixture of the object-model and collector tests.
//
// The variable registry, property objects, struct set-up and function calls
// belong to later subsystems; the fixture installs small stand-ins through
// the service tables so that lookups by name and dispose calls can be tested.
// Objects that earlier tests of the same binary left registered are rooted in
// every generation while a test runs, so the test's collections never free
// them, and everything the test made is collected in TearDown.
#pragma once

#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "tests/support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace objtest
{

// ---- Variable registry stand-in -------------------------------------------------

// User variable ids start here, as the registry numbers them.
constexpr int32_t kFirstUserId = 100000;

inline std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    return names;
}

inline int32_t FindId(const char* name)
{
    auto& names = Names();
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] == name)
            return kFirstUserId + int32_t(i);
    }
    return -1;
}

inline int32_t FindOrAddId(const char* name)
{
    const int32_t id = FindId(name);
    if (id >= 0)
        return id;
    Names().emplace_back(name);
    return kFirstUserId + int32_t(Names().size() - 1);
}

inline const char* NameOf(int32_t id)
{
    auto& names = Names();
    const int64_t at = int64_t(id) - kFirstUserId;
    return at >= 0 && size_t(at) < names.size() ? names[size_t(at)].c_str() : nullptr;
}

// ---- Property model stand-ins ---------------------------------------------------------

inline ZkObjectBase* NewProperty(ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter)
{
    ZkObjectBase* property = ZkObjectBase_Alloc(3, kRValueUnset, kObjectKindProperty, true);
    property->className = "Property";
    property->slots[0] = RValue_MakePtr(owner);
    property->slots[1] = RValue_MakePtr(reinterpret_cast<void*>(getter));
    property->slots[2] = RValue_MakePtr(reinterpret_cast<void*>(setter));
    return property;
}

inline ZkObjectBase* NewStruct()
{
    ZkObjectBase* object =
        ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
    object->className = "Object";
    return object;
}

inline ZkObjectBase* NewNativeFunction(void (*)(RValue*, ZkObjectBase*), int32_t)
{
    return new CScriptRef(ZkObjectBase_NewObjectSlotCount(), kRValueUnset);
}

// The member along the prototype chain, without creating cells.
inline bool GetChainMember(ZkObjectBase* object, const char* name, RValue* out)
{
    const int32_t id = FindId(name);
    if (id < 0)
        return false;
    for (ZkObjectBase* level = object; level != nullptr; level = level->prototype)
    {
        if (level->members == nullptr)
            continue;
        if (const MemberMap::Entry* entry = level->members->Find(id))
        {
            if (RValue_Kind(entry->value) == kRValueUnset)
                continue;
            *out = *entry->value;
            return true;
        }
    }
    return false;
}

struct Call
{
    ZkObjectBase* function;
    ZkObjectBase* self;
};

inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// What a called function does, by function object.
inline std::map<ZkObjectBase*, std::function<void(ZkObjectBase*)>>& Behaviours()
{
    static std::map<ZkObjectBase*, std::function<void(ZkObjectBase*)>> behaviours;
    return behaviours;
}

inline void CallFunction(const RValue* function, ZkObjectBase* self)
{
    auto* object = static_cast<ZkObjectBase*>(function->ptr);
    Calls().push_back({object, self});
    auto it = Behaviours().find(object);
    if (it != Behaviours().end())
        it->second(self);
}

inline bool g_GameRunning = true;
inline bool GameRunning()
{
    return g_GameRunning;
}

inline void InstallServices()
{
    VariableNameServices names = {};
    names.findMemberId = &FindId;
    names.findOrAddId = &FindOrAddId;
    names.findBuiltinVariable = nullptr;
    names.getName = &NameOf;
    ObjectMembers_SetVariableNameServices(&names);

    ObjectModelServices model = {};
    model.newProperty = &NewProperty;
    model.newStruct = &NewStruct;
    model.getChainMember = &GetChainMember;
    model.callFunction = &CallFunction;
    model.newNativeFunction = &NewNativeFunction;
    ObjectMembers_SetModelServices(&model);
    g_GameRunning = true;
    ZkObjectBase_SetGameRunningQuery(&GameRunning);
}

// The property model's own members over the stand-ins: the default class
// callbacks, structs, chain lookups, function calls and native functions.
// Property objects stay the stand-in's and plain structs get no set-up.
inline void UsePropertyModel()
{
    ObjectModelServices model = *ObjectMembers_ModelServices();
    model.defaultGet = &JS_DefaultGet;
    model.defaultDelete = &JS_DefaultDelete;
    model.defaultDefine = &JS_DefineOwnProperty;
    model.newStruct = &Model_NewStruct;
    model.getChainMember = &Model_GetChainMember;
    model.callFunction = &Model_CallFunction;
    model.newNativeFunction = &Model_NewNativeFunction;
    ObjectMembers_SetModelServices(&model);
}

inline void RemoveServices()
{
    ObjectMembers_SetVariableNameServices(nullptr);
    ObjectMembers_SetModelServices(nullptr);
    ZkObjectBase_SetGameRunningQuery(nullptr);
    Calls().clear();
    Behaviours().clear();
}

// ---- Value helpers ----------------------------------------------------------------------

inline RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

inline ZkObjectBase* NewPlain()
{
    return ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
}

// Stores `child` in member `name` of `parent` (with the barrier).
inline void Link(ZkObjectBase* parent, const char* name, ZkObjectBase* child)
{
    parent->SetMemberObject(name, child, 0);
}

// A function object whose call runs `behaviour` with the call's self.
inline ZkObjectBase* NewFunction(std::function<void(ZkObjectBase*)> behaviour = nullptr)
{
    auto* function = new CScriptRef(0, kRValueUnset);
    if (behaviour)
        Behaviours()[function] = std::move(behaviour);
    return function;
}

// Makes the plain-struct prototype, which a process makes once and cannot
// reset: called before a fixture takes stock of what exists, it outlives
// every test. It is rooted as a game roots it, in a root container that
// goes again at once (the fixture's stock-taking keeps it from then on).
inline void MakePlainStructPrototype()
{
    TestRootContainer roots;
    RValue warm = RValue_MakeUndefined();
    RValue_NewStruct(&warm);
}

// ---- Fixture -------------------------------------------------------------------------------

class ObjectTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GC_ThreadWait();
        GC_RunDisposeQueue();
        GC_ProcessBackgroundResults();
        g_GCState.enabled = 1;
        // Whatever earlier tests left behind stays alive through this test.
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            ZkObjectBase* object = ObjectSlotTable_Get(i);
            if (object == nullptr)
                continue;
            m_preexisting.insert(object);
            for (int32_t g = 0; g < kGCGenerationCount; ++g)
            {
                if (!GCGeneration_FindRoot(GC_Generation(g), object))
                {
                    GCGeneration_AddRoot(GC_Generation(g), object);
                    m_protected.push_back({g, object});
                }
            }
        }
        InstallServices();
        GC_SetAllocGeneration(0);
        // The automatic collection starts where a fresh process starts: the
        // generation it picks next follows the collections of earlier tests.
        g_GCPassState = GCPassState{};
        // The root container, a root of every generation (collections of any
        // generation keep what it holds, as a game's do) until TearDown lets
        // it go with the rest.
        m_roots = new GCObjectContainer();
        g_pRootContainer = m_roots;
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_roots);
    }

    void TearDown() override
    {
        GC_ThreadStop();
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_roots);
        g_pGlobalObject = nullptr;
        g_pRootContainer = nullptr;
        g_GameRunning = false; // no disposer keeps garbage for another round
        GC_SetAllocGeneration(0);
        g_GCSettings.timeBudget = 100;
        g_GCSettings.wantedBackgroundRelease = 1;
        g_GCSettings.scriptEnabled = 1;
        g_GCPassState.collectRequested = 0;
        while (GCRoot_Count() > 0)
            GCRoot_Pop(1);
        // A test may have emptied the root sets; what it found stays protected.
        for (const auto& [g, object] : m_protected)
            GCGeneration_AddRoot(GC_Generation(g), object);
        GC_Collect(0); // also abandons a mark phase a test left under way
        GC_CollectAndDispose();
        GC_CollectAndDispose();
        g_GCSettings.backgroundRelease = 1;
        // What the collections could not reach (a test may have reset the
        // generations) is freed by hand, so nothing piles up across tests.
        Behaviours().clear();
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            ZkObjectBase* object = ObjectSlotTable_Get(i);
            if (object != nullptr && m_preexisting.count(object) == 0)
            {
                for (int32_t g = 0; g < kGCGenerationCount; ++g)
                    GCGeneration_RemoveRoot(GC_Generation(g), object);
                GC_FreeObject(object, false);
            }
        }
        m_preexisting.clear();
        GC_FreeRecycleLists();
        for (const auto& [g, object] : m_protected)
            GCGeneration_RemoveRoot(GC_Generation(g), object);
        m_protected.clear();
        RemoveServices();
    }

    // A complete collection of generations 0..k, results taken back.
    static void Collect(int32_t k)
    {
        GC_Collect(k);
        GC_ThreadWait();
        GC_RunDisposeQueue();
        GC_ProcessBackgroundResults();
    }

    // Registered in the slot table: at `index`, or where a collection's
    // compaction of the table moved it (how far depends on what earlier
    // tests of the process left in the table).
    static bool IsLive(const ZkObjectBase* object, int32_t index)
    {
        if (ObjectSlotTable_Get(index) == object)
            return true;
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
            if (ObjectSlotTable_Get(i) == object)
                return true;
        return false;
    }

  private:
    // The run's root container while a test runs (see SetUp).
    GCObjectContainer* m_roots = nullptr;
    std::vector<std::pair<int32_t, ZkObjectBase*>> m_protected;
    std::unordered_set<ZkObjectBase*> m_preexisting;
};

} // namespace objtest
