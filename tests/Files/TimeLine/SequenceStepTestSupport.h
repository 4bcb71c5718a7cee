// Shared fixture of the sequences-phase tests: the evaluation fixture with a
// room layer state (fresh pools) that is the current room, sequence elements
// on one layer with an instance each, message and moment keys, and native
// script functions that run a per-test body and log their calls.
#pragma once

#include "SequenceEvaluateTestSupport.h"

#include "Files/Code/FunctionObjects.h"
#include "Files/Room/Layer.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceEventsInternal.h"

#include <functional>
#include <string>
#include <vector>

namespace seqtest
{

constexpr int kNativeCount = 6;

// One call of a native function: which one, and its self.
struct NativeCall
{
    int function;
    CInstance* self;
};

struct NativeState
{
    std::vector<NativeCall> calls;
    std::function<void(int)> bodies[kNativeCount];
};

inline NativeState& Natives()
{
    static NativeState state;
    return state;
}

template <int N> void NativeFunction(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    result = RValue_MakeUndefined();
    Natives().calls.push_back(NativeCall{N, self});
    if (Natives().bodies[N])
        Natives().bodies[N](N);
}

inline CRoomLayers*& CurrentTestRoom()
{
    static CRoomLayers* room = nullptr;
    return room;
}

class SequenceRoomTest : public EvaluateTest
{
  protected:
    void SetUp() override
    {
        EvaluateTest::SetUp();
        Natives().calls.clear();
        for (auto& body : Natives().bodies)
            body = nullptr;
        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
        ASSERT_TRUE(RoomLayers_InitState(&m_room));
        CurrentTestRoom() = &m_room;
        LayerServices services{};
        services.currentRoom = [] { return CurrentTestRoom(); };
        services.destroySequenceInstance = [](int32_t id)
        { g_SequenceManager.DestroyInstance(g_SequenceManager.GetInstance(id)); };
        RoomLayers_SetServices(&services);
        m_layer = RoomLayers_CreateLayer(&m_room, 0, "Test");
    }

    void TearDown() override
    {
        for (int list = 0; list < kPendingListCount; ++list)
            SequencePending_Clear(static_cast<SequencePendingList>(list));
        RoomLayers_TermState(&m_room);
        CurrentTestRoom() = nullptr;
        RoomLayers_SetServices(nullptr);
        RoomLayers_ForceLayerSystem(-1);
        for (auto& body : Natives().bodies)
            body = nullptr;
        EvaluateTest::TearDown();
    }

    // A sequence that loops, plays `speed` frames per game frame and is
    // `length` frames long.
    static CSequence* NewPlaying(float length, float speed, int32_t loopmode = kLoopModeLoop)
    {
        CSequence* sequence = NewSequence(length);
        sequence->loopmode = loopmode;
        sequence->playbackSpeed = speed;
        sequence->playbackSpeedType = kSequenceSpeedPerFrame;
        return sequence;
    }

    // A sequence element of the room showing a new instance of `sequence`
    // with its head at `head`, already spawned unless told otherwise.
    SequenceElement* AddElement(CSequence* sequence, float head, bool spawned = true)
    {
        CSequenceInstance* instance = g_SequenceManager.NewInstance();
        instance->sequence = sequence->id;
        instance->headPosition = head;
        instance->lastHeadPosition = head;
        instance->spawned = spawned;
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = sequence->id;
        RoomLayers_AddElement(&m_room, m_layer, element, false);
        // As the layer's instance service would leave it.
        element->sequenceInstance = instance->id;
        element->initialised = 1;
        RoomLayers_AddSequenceElement(&m_room, element->id);
        return element;
    }

    static CSequenceInstance* InstanceOf(const SequenceElement* element)
    {
        return g_SequenceManager.GetInstance(element->sequenceInstance);
    }

    // Native function N as an object value.
    template <int N> static RValue Function()
    {
        return objtest::ObjectValue(JS_NewNativeFunction(&NativeFunction<N>, 0, false));
    }

    // A moment key at `frame` calling native function N (N < 0: a key whose
    // function name did not resolve, its "event" left at -1).
    template <int N> static void AddMoment(CSequence* sequence, float frame)
    {
        auto* key = new CMomentEventKey();
        if constexpr (N >= 0)
        {
            const RValue function = Function<N>();
            key->SetMemberValue(kMomentEventMemberName, &function, 0);
        }
        ASSERT_TRUE(sequence->momentKeyframes->AddKeyframe(frame, 0.0f, false, ChannelsOf({key})));
    }

    static void AddMessages(CSequence* sequence, float frame, std::initializer_list<const char*> texts)
    {
        auto* key = new CMessageEventKey();
        std::vector<const char*> list(texts);
        ASSERT_TRUE(key->SetMessages(list.data(), int32_t(list.size())));
        ASSERT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, 0.0f, false, ChannelsOf({key})));
    }

    template <int N> static void SetMethod(CSequence* sequence, const char* name)
    {
        const RValue function = Function<N>();
        sequence->SetMemberValue(name, &function, 0);
    }

    static std::vector<int> CalledFunctions()
    {
        std::vector<int> functions;
        for (const NativeCall& call : Natives().calls)
            functions.push_back(call.function);
        return functions;
    }

    void Step() { g_SequenceManager.StepRoomSequences(&m_room); }

    CRoomLayers m_room = {};
    CLayerRecord* m_layer = nullptr;
};

} // namespace seqtest
