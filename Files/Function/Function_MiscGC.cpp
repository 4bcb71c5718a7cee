// The garbage-collector built-ins over the collector's script-facing settings
// and statistics.
#include "Files/Function/Function_Misc.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/ZkObjectBase.h"

namespace
{

// Hands script requests to the collector and reports its state back; no state is kept here. The
// enable flag and the frame time go through the collector's setters and getters, with a clamp on
// negative times. The statistics call joins two sources in one struct: a walk over the object
// slots for the live count per generation, and the collector's own record of its latest work.
constexpr int kArgFlag = 0;
constexpr int kArgMicroseconds = 0;
constexpr uint32_t kStatMemberFlags = kMemberEnumerable | kMemberConfigurable | kMemberWritable;

struct GenerationCounts
{
    double live[kGCGenerationCount];
};

// Live objects of each generation, over the object-slot table.
GenerationCounts CountGenerations()
{
    GenerationCounts counts = {};
    const int32_t capacity = ObjectSlotTable_Capacity();
    // Walks the table's whole capacity, so the cost follows its size rather than the number of
    // live objects.
    for (int32_t i = 0; i < capacity; ++i)
    {
        const ZkObjectBase* object = ObjectSlotTable_Get(i);
        // Empty slots are passed over, and the range check keeps a generation outside 0 to
        // kGCGenerationCount - 1 from indexing beyond live.
        if (object != nullptr && object->generation >= 0 && object->generation < kGCGenerationCount)
            counts.live[object->generation] += 1.0;
    }
    return counts;
}

void StoreReal(ZkObjectBase* object, const char* name, double value)
{
    object->SetMemberReal(name, value, kStatMemberFlags);
}

} // namespace

void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*)
{
    GC_RequestCollect();
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const bool enabled = ZkGB(given, kArgFlag);
    GC_SetScriptEnabled(enabled);
}

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(GC_IsScriptEnabled() ? 1.0 : 0.0);
}

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int64_t microseconds = ZkGI64(given, kArgMicroseconds);
    // Negative times become 0: -5 is passed on as 0, while 8000 goes through unchanged.
    GC_SetTargetFrameTime(microseconds < 0 ? 0 : microseconds);
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeInt64(GC_GetTargetFrameTime());
}

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Counted before the struct exists, so it does not count itself.
    const GenerationCounts counts = CountGenerations();
    RValue_NewStruct(&result);
    auto* stats = static_cast<ZkObjectBase*>(result.ptr);
    GCRootScope root(stats);

    const int32_t last = g_GCPassState.lastGenerationCollected;
    double touched = 0.0;
    double collected = 0.0;
    double traversal = 0.0;
    // The three figures stay 0 unless the last generation is in range and its lastFrame is not -1.
    // generation_collected is written either way, so a script can read an out-of-range index
    // beside zero figures.
    if (last >= 0 && last < kGCGenerationCount)
    {
        const GCGeneration* generation = GC_Generation(last);
        if (generation != nullptr && generation->lastFrame != -1)
        {
            touched = double(generation->objectsTouched);
            collected = double(generation->objectsCollected);
            traversal = double(generation->traversalTime);
        }
    }
    StoreReal(stats, "objects_touched", touched);
    StoreReal(stats, "objects_collected", collected);
    StoreReal(stats, "traversal_time", traversal);
    // The time of the last collection's release work, as the collector thread
    // measured it.
    StoreReal(stats, "collection_time", double(static_cast<uint32_t>(GC_ThreadBatchTime())));
    StoreReal(stats, "gc_frame", double(g_GCPassState.collectionCounter));
    StoreReal(stats, "generation_collected", double(last));
    StoreReal(stats, "num_generations", double(kGCGenerationCount));

    RValue perGeneration = RValue_MakeUndefined();
    // The five values listed must match kGCGenerationCount, which is also passed as the element
    // count; changing the constant means changing this list.
    RValue_MakeRealArray(&perGeneration, kGCGenerationCount, counts.live[0], counts.live[1], counts.live[2],
                         counts.live[3], counts.live[4]);
    stats->SetMemberValue("num_objects_in_generation", &perGeneration, kStatMemberFlags);
    // The local reference is dropped only after the struct has been given the array.
    RValue_DropRef(&perGeneration);
}
