// Fixture of the branch, with-block, dup, popz and 0xFF-family tests: a
// handler rig whose state has a position map, over a small world of
// instances standing in for the room, the object lists and the run-time
// lists of the step.
#pragma once

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Variables.h"
#include "tests/Files/Code/Interpreter/VMTestSupport.h"
#include "tests/Files/Code/ObjectTestSupport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vmtest
{

struct EnvWorld
{
    std::vector<CInstance*> room;
    std::map<int32_t, std::vector<CInstance*>> objectLists;
    std::vector<CInstance*> activation;
};

inline EnvWorld*& CurrentWorld()
{
    static EnvWorld* world = nullptr;
    return world;
}

inline void WalkInstances(const std::vector<CInstance*>& list, InstanceVisitor visit, void* context)
{
    for (CInstance* instance : list)
    {
        if (!visit(instance, context))
            return;
    }
}

// The message of the script exception `work` raises, or "<none>".
inline std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "<none>";
}

// Byte positions of the code the rig pretends to run; the position map
// gives instruction i (at 4 * i) the handler index 1000 + i.
constexpr int32_t kEnvCodeLength = 256;
constexpr int32_t kEnvHandlerBase = 1000;

class VMEnvTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        CurrentWorld() = &m_world;
        VariableTargetServices targets = {};
        targets.forEachRoomInstance = [](InstanceVisitor visit, void* context)
        { WalkInstances(CurrentWorld()->room, visit, context); };
        targets.forEachObjectInstance = [](int32_t objectIndex, InstanceVisitor visit, void* context)
        { WalkInstances(CurrentWorld()->objectLists[objectIndex], visit, context); };
        targets.forEachActivationInstance = [](InstanceVisitor visit, void* context)
        { WalkInstances(CurrentWorld()->activation, visit, context); };
        Variable_SetTargetServices(&targets);
        for (int32_t i = 0; i < kEnvCodeLength / 4 + 1; ++i)
            m_positions.push_back(kEnvHandlerBase + i);
        rig.state.positionMap = m_positions.data();
        rig.state.end = kEnvCodeLength;
        rig.state.codeName = "gml_Script_rig";
    }

    void TearDown() override
    {
        for (int32_t id : m_ids)
            g_InstanceIdMap.Detach(id);
        Variable_SetTargetServices(nullptr);
        CurrentWorld() = nullptr;
        Exception_ResetState();
        // Static structs made here built the shared struct prototype: it goes
        // with this test's objects.
        Object_ReleasePlainStructPrototype();
        objtest::ObjectTest::TearDown();
    }

    // An instance of the object; with `listed`, in the object's list and the
    // room.
    CInstance* NewInstance(int32_t id, int32_t objectIndex, bool listed = true)
    {
        CInstance* instance = CInstance_New(0, objectIndex, false, 0, 0);
        instance->SetId(id, true);
        m_ids.push_back(id);
        GC_AddRoot(instance);
        if (listed)
        {
            m_world.objectLists[objectIndex].push_back(instance);
            m_world.room.push_back(instance);
        }
        return instance;
    }

    // Runs a handler as the loop would for the instruction at `position`.
    void RunAt(int32_t position, VMOpHandler handler, uint32_t word)
    {
        rig.state.currentInstruction = position;
        rig.state.position = position + 4;
        rig.state.handlerIndex = -1;
        rig.Run(handler, word);
    }

    HandlerRig rig;
    EnvWorld m_world;
    std::vector<int32_t> m_ids;
    std::vector<int32_t> m_positions;
};

} // namespace vmtest
