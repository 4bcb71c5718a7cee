// Shared fixture of the sequence-object tests: the object-model fixture with
// a global object holding the root container (where class prototypes become
// permanent roots, as when the game data is loaded), the change counter at
// its start-up value, and a small sequence object that keeps children and
// follows the container rules for marking and change stamps.
#pragma once

#include "tests/Files/Code/ObjectTestSupport.h"

#include "Files/TimeLine/SequenceBase.h"

#include <atomic>
#include <vector>

namespace seqtest
{

// A container node: marks its children and refreshes its stamp from them as
// keyframe stores, keyframes and curves do. Counts its refreshes and the
// destructions of every node (the collector thread may run them).
class TestNode : public CSequenceBaseClass
{
  public:
    explicit TestNode(int32_t objectKind = kObjectKindKeyframe) { kind = objectKind; }
    ~TestNode() override { Destroyed().fetch_add(1); }

    bool Mark(uint32_t* bitmap, int32_t bitCount) override
    {
        if (!ZkObjectBase::Mark(bitmap, bitCount))
            return false;
        for (TestNode* child : children)
            MarkChild(child);
        return true;
    }

    void RefreshChangeStamp() override
    {
        ++refreshCount;
        const int32_t since = modifiedStamp;
        // The count is read again after each child.
        for (size_t i = 0; i < children.size(); ++i)
            TakeStampOf(children[i], since);
    }

    static std::atomic<int32_t>& Destroyed()
    {
        static std::atomic<int32_t> count{0};
        return count;
    }

    std::vector<TestNode*> children;
    int32_t refreshCount = 0;
};

class SequenceObjectTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        SequenceChangeCounter_Reset();
        TestNode::Destroyed() = 0;
        GC_SetAllocGeneration(kGCOldestGeneration);
        m_global = objtest::NewStruct();
        GC_SetAllocGeneration(0);
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_global);
        g_pRootContainer = new GCObjectContainer();
        objtest::Link(m_global, "ObjectContainer", g_pRootContainer);
    }

    void TearDown() override
    {
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_global);
        // Forgets the class prototypes, which the collections below free.
        GC_ReleaseGlobalRoots();
        ObjectTest::TearDown();
        SequenceChangeCounter_Reset();
    }

    static void CollectAll() { Collect(kGCOldestGeneration); }

    // `object` kept alive through the global object's member `name`.
    void Hold(const char* name, ZkObjectBase* object) { objtest::Link(m_global, name, object); }
    void LetGo(const char* name) { m_global->SetMemberNull(name, 0); }

    ZkObjectBase* m_global = nullptr;
};

} // namespace seqtest
