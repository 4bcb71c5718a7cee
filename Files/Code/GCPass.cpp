// The collection pass: once per step it advances an incremental collection of
// the youngest generations within a small time budget; when marking is done
// it runs the disposers, sweeps, hands dead objects to the collector thread,
// promotes survivors, compacts the slot table and chooses the next
// generation to collect.
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

// Besides the tuning values this record holds running state: Phase_ObjectBudget rewrites
// previousUsedCount on each call. clockCheckInterval must stay a power of two because Phase_Mark
// turns it into a bit mask (32 becomes 31). backgroundRelease is the mode in force, while
// wantedBackgroundRelease is only a request that GC_CollectGenerations copies over once marking is
// complete.
GCSettings g_GCSettings = {
    100,   // timeBudget µs
    -1,    // previousUsedCount
    0.02f, // rateSmoothing
    3.0f,  // rateMultiplier
    1,     // backgroundRelease
    32,    // clockCheckInterval
    1,     // wantedBackgroundRelease
    1,     // scriptEnabled
    200,   // policyMinObjects
    500,   // policyMinTime µs
    1.1f,  // policyRatioGrowth
    4.0f,  // policyCollectedRatioLimit
    0.5f,  // policyRatioFallLimit
    2.0f,  // policyTimeGrowthLimit
    2.0f,  // policySurvivorRatioLimit
    0.7,   // threadFastFall
    0.02,  // threadSlowRise
};

GCPassState g_GCPassState = {0, 0, 0, 0, 0, 0.0f};

namespace
{

constexpr int32_t kBitsPerWord = 32;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// One bit per slot-table entry, set when the current mark phase has reached the object in that
// slot. The array grows with the table and is never shrunk, so a new phase normally only clears
// it.
struct MarkBitmap
{
    uint32_t* words;
    int32_t wordCount;
};
MarkBitmap g_Bitmap = {nullptr, 0};

struct DisposeQueue
{
    ZkObjectBase** objects;
    int32_t count;
    int32_t capacity;
};
DisposeQueue g_DisposeQueue = {nullptr, 0, 0};

bool g_Headless = false;

// The call under way: its start, deadline, the used count at entry and the
// max age of the roots queued by this call.
struct CallState
{
    int64_t start;
    // Limits marking only. Once the gray list is empty, the disposers, the sweep and the promotion
    // run to their end whatever the clock says.
    int64_t deadline;
    int32_t usedAtEntry;
    int32_t maxAge;
};
CallState g_Call = {0, 0, 0, 0};

// Rounds up, so a partly used last word is still allocated: 32 entries need 1 word, 33 need 2.
int32_t Bitmap_WordsFor(int32_t capacity)
{
    return (capacity + kBitsPerWord - 1) / kBitsPerWord;
}

// Sizes the bitmap to the slot table: all clear when a phase starts, only the
// new words while one is under way.
void Bitmap_Size(bool clearAll)
{
    const int32_t words = Bitmap_WordsFor(ObjectSlotTable_Capacity());
    if (words > g_Bitmap.wordCount)
    {
        void* block = ZK_REALLOC(g_Bitmap.words, sizeof(uint32_t) * size_t(words));
        if (block != nullptr)
        {
            g_Bitmap.words = static_cast<uint32_t*>(block);
            // The reallocated tail holds arbitrary bits. It is cleared even in the middle of a
            // phase, since a stray set bit would make a dead object look marked; the older words
            // keep the marks already made.
            std::memset(g_Bitmap.words + g_Bitmap.wordCount, 0, sizeof(uint32_t) * size_t(words - g_Bitmap.wordCount));
            g_Bitmap.wordCount = words;
        }
    }
    if (clearAll && g_Bitmap.words != nullptr)
        std::memset(g_Bitmap.words, 0, sizeof(uint32_t) * size_t(g_Bitmap.wordCount));
}

bool Bitmap_Test(int32_t index)
{
    const int32_t word = index / kBitsPerWord;
    return word < g_Bitmap.wordCount && (g_Bitmap.words[word] >> (index % kBitsPerWord) & 1u) != 0;
}

// The smaller of the two sizes, so that marking stays within both the allocated words and the slot
// table.
int32_t Bitmap_Bits()
{
    return std::min(g_Bitmap.wordCount * kBitsPerWord, ObjectSlotTable_Capacity());
}

// Entries below `processed` had their queued flag cleared by Phase_Mark, so only the rest need it
// here. An object that kept the flag without being in the list would look queued in the next
// phase.
void Gray_Discard()
{
    for (int32_t i = g_GCGrayList.processed; i < g_GCGrayList.count; ++i)
    {
        if (g_GCGrayList.entries[i].object != nullptr)
            g_GCGrayList.entries[i].object->flags &= ~kObjectFlagGrayQueued;
    }
    g_GCGrayList.count = 0;
    g_GCGrayList.processed = 0;
}

void Collection_End()
{
    g_GCState.marking = 0;
    g_GCState.generationLimit = kGCNoGenerationLimit;
    ObjectSlotTable_SetCollectedRange(0, 0);
}

// Drops a mark phase without sweeping. The statistics and the collection counter stay as they
// were, and the next collection begins again from the roots with a new epoch.
void Collection_Abandon()
{
    Gray_Discard();
    Collection_End();
}

// A sparse generation root set: capacity > 16 and capacity > count * 16.
void RootSets_ShrinkBelow(int32_t n)
{
    for (int32_t g = 0; g < n && g < kGCGenerationCount; ++g)
    {
        GCGeneration* generation = GC_Generation(g);
        if (generation->rootSet != nullptr)
            generation->rootSet->ShrinkGenerationRootSet();
    }
}

// The disposer of an object, called when there is one and a call path
// exists; true when it ran.
bool Object_RunDisposer(ZkObjectBase* object)
{
    RValue disposer = RValue_MakeKind(kRValueUnset);
    object->GetDisposer(&disposer);
    bool ran = false;
    if (RValue_Kind(&disposer) != kRValueUnset)
    {
        ran = ObjectMembers_CallFunction(&disposer, object);
        // Set only after a call that really ran. The flag keeps Phase_RunDisposers from calling
        // the disposer a second time, so a later collection can sweep the object if it is still
        // unreachable.
        if (ran)
            object->flags |= kObjectFlagDisposed;
    }
    if (RValue_IsRefKind(RValue_Kind(&disposer)))
        RValue_DropRef(&disposer);
    return ran;
}

// A disposer that is there but cannot be called counts as none.
bool Object_HasDisposer(ZkObjectBase* object)
{
    if (ObjectMembers_ModelServices()->callFunction == nullptr)
        return false;
    RValue disposer = RValue_MakeKind(kRValueUnset);
    object->GetDisposer(&disposer);
    const bool has = RValue_Kind(&disposer) != kRValueUnset;
    if (RValue_IsRefKind(RValue_Kind(&disposer)))
        RValue_DropRef(&disposer);
    return has;
}

// Step 2: start a mark phase of generations 0..k.
void Phase_Start(int32_t k)
{
    g_GCState.collectedGeneration = k;
    ++g_GCState.epoch;
    GCGeneration* collected = GC_Generation(k);
    collected->traversalTime = 0;
    int32_t low = kGCNoLowIndex;
    int32_t high = kGCNoHighIndex;
    for (int32_t g = 0; g <= k; ++g)
    {
        low = std::min(low, GC_Generation(g)->lowIndex);
        high = std::max(high, GC_Generation(g)->highIndex);
    }
    // With no object in generations 0..k the bounds are still the "none" values (low 0x7FFFFFFF,
    // high -1), and the range must be set empty explicitly. Otherwise it is half open: lows 10 and
    // 40 with highs 35 and 90 give 10..91, where 91 is excluded.
    if (high < low)
        ObjectSlotTable_SetCollectedRange(0, 0);
    else
        ObjectSlotTable_SetCollectedRange(low, high + 1);
    // Has to come before the roots are queued below, because it empties the whole list.
    Gray_Discard();
    g_GCState.marking = 1;
    g_GCState.markedCount = 0;
    g_GCState.generationLimit = k;
    g_Call.maxAge = 0;
    if (collected->rootSet == nullptr)
        return;
    for (const auto& entry : *collected->rootSet)
    {
        ZkObjectBase* root = entry.value;
        // The root set can hold objects older than k, which the generation limit would otherwise
        // skip. The switch covers just the next mark, so it is set again for each root.
        g_GCState.forceNextMark = 1;
        GC_MarkObject(root, true);
        // Age is counted in epochs, including the one just started: a root created in epoch 9 has
        // age 3 in epoch 12. Older roots are left out, as the figure describes generation k.
        if (root->generation == k)
            g_Call.maxAge = std::max(g_Call.maxAge, int32_t(g_GCState.epoch - root->creationEpoch));
    }
}

// Step 3: the engine's internal instances and other extra roots, and the
// objects on the root stack.
void Phase_QueueExtraRoots(int32_t k)
{
    // Runs on every call of a collection, not just the first. The root stack and the callbacks'
    // objects may differ between steps, so the list is rebuilt and marked each time before marking
    // resumes.
    GCGeneration* collected = GC_Generation(k);
    GCGeneration_ClearExtraRoots(collected);
    GC_RunExtraRootsCallbacks(collected);
    for (int32_t i = 0; i < GCRoot_Count(); ++i)
        GCGeneration_AddExtraRoot(collected, GCRoot_At(i), true);
    for (int32_t i = 0; i < collected->extraRoots.count; ++i)
        GC_MarkObject(collected->extraRoots.data[i], true);
}

// Step 4: the least number of entries this call processes, following the
// allocation rate.
int32_t Phase_ObjectBudget()
{
    const int32_t used = ObjectSlotTable_UsedCount();
    int32_t minimum = 0;
    // The first call has nothing to compare with (-1), so it only records the used count and
    // demands no minimum.
    if (g_GCSettings.previousUsedCount >= 0)
    {
        const float smoothing = g_GCSettings.rateSmoothing;
        const int32_t growth = std::max(0, used - g_GCSettings.previousUsedCount);
        // A moving average that follows allocation, so marking keeps up with a program that
        // creates many objects. With the default settings a growth of 1000 from rate 0 gives about
        // 60 entries, and a following call without growth about 58. A steady growth of 100 per
        // call approaches 300. A shrinking table counts as no growth.
        g_GCPassState.objectRate =
            (1.0f - smoothing) * g_GCPassState.objectRate + float(growth) * g_GCSettings.rateMultiplier * smoothing;
        minimum = int32_t(g_GCPassState.objectRate);
    }
    g_GCSettings.previousUsedCount = used;
    return minimum;
}

// Step 5: false when the deadline passed with entries left.
bool Phase_Mark(int32_t k, bool mustFinish, int32_t minimum)
{
    // Reading the clock for every entry would be costly, so it is read when the processed count is
    // a multiple of the interval and has reached the minimum. With interval 32 and minimum 50 the
    // first check comes at entry 64. Even a deadline that has already passed therefore lets at
    // least 32 entries through, if there are that many.
    const int32_t clockMask = g_GCSettings.clockCheckInterval - 1;
    int32_t processed = 0;
    while (g_GCGrayList.processed < g_GCGrayList.count)
    {
        // Mark may grow the list; copy the entry first.
        const GCGrayEntry entry = g_GCGrayList.entries[g_GCGrayList.processed];
        if (entry.isValue != 0)
        {
            // Cleared before GC_MarkObject, which then sees the object as not queued. In the other
            // branch the flag comes off only after Mark has run.
            entry.object->flags &= ~kObjectFlagGrayQueued;
            GC_MarkObject(entry.object, false);
        }
        else
        {
            if (entry.force != 0)
                g_GCState.forceNextMark = 1;
            entry.object->Mark(g_Bitmap.words, Bitmap_Bits());
            entry.object->flags &= ~kObjectFlagGrayQueued;
        }
        ++g_GCGrayList.processed;
        ++processed;
        if (mustFinish || processed < minimum || (processed & clockMask) != 0)
            continue;
        const int64_t now = Timing_Time();
        if (now > g_Call.deadline)
        {
            // Adds this step's time to the total of the collection; Phase_RecordStatistics adds
            // the final step. The list and `processed` stay as they are, so the next call resumes
            // at the following entry.
            GC_Generation(k)->traversalTime += now - g_Call.start;
            return false;
        }
    }
    return true;
}

// Step 7: true when a disposer ran (the collection is then abandoned).
bool Phase_RunDisposers(int32_t k)
{
    // Goes through the whole range even after one disposer has run, so that a single abandoned
    // collection deals with all of them and not one per collection.
    bool ran = false;
    const int32_t high = ObjectSlotTable_CollectedHigh();
    for (int32_t i = ObjectSlotTable_CollectedLow(); i < high; ++i)
    {
        if (Bitmap_Test(i))
            continue;
        ZkObjectBase* object = ObjectSlotTable_Get(i);
        // The index range of generations 0..k can also contain older objects. Their missing mark
        // says nothing, because this phase did not set out to trace them.
        if (object == nullptr || object->generation > k || (object->flags & kObjectFlagDisposed) != 0)
            continue;
        if (Object_RunDisposer(object))
            ran = true;
    }
    return ran;
}

void Sweep_Object(ZkObjectBase* object, int32_t index, int32_t k, bool background)
{
    // An object that disagrees about its slot is reported and left alone, since freeing it would
    // act on a different entry than the one examined.
    if (object->slotIndex != index)
    {
        g_pConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->slotIndex, index);
        return;
    }
    // The root sets hold plain pointers, so the object has to leave them before it is freed or
    // handed over.
    for (int32_t g = 0; g <= k; ++g)
        GCGeneration_RemoveRoot(GC_Generation(g), object);
    GCGeneration* collected = GC_Generation(k);
    // Objects of this kind are freed at once on the main thread, even when background release is
    // on.
    if (object->kind == kObjectKindScriptRef)
    {
        GC_FreeObject(object, false);
        ++collected->objectsCollected;
        return;
    }
    if (!background)
    {
        GC_FreeObject(object, false);
        ++collected->objectsCollected;
        return;
    }
    if ((object->flags & kObjectFlagDisposed) == 0 && Object_HasDisposer(object))
    {
        // Stays for a later collection, which frees it unless the disposer
        // made it reachable again.
        Object_RunDisposer(object);
        return;
    }
    // Weak references and the slot entry are main-thread state, so they are dropped here, before
    // the object goes to the collector thread. From then on the main thread can no longer find it
    // through either.
    object->ClearWeakRefs();
    ZkObjectBase_Unregister(object);
    GC_QueueForThread(object);
    ++collected->objectsCollected;
}

// Step 8.
void Phase_Sweep(int32_t k)
{
    GCGeneration* collected = GC_Generation(k);
    collected->objectsCollected = 0;
    const bool background = g_GCSettings.backgroundRelease != 0;
    const int32_t low = ObjectSlotTable_CollectedLow();
    const int32_t high = ObjectSlotTable_CollectedHigh();
    int32_t touched = 0;
    // Works a bitmap word at a time, starting at the word that contains `low`. With low = 40 the
    // first word begins at 32, but `from` keeps the scan at 40.
    for (int32_t wordStart = low - low % kBitsPerWord; wordStart < high; wordStart += kBitsPerWord)
    {
        const int32_t word = wordStart / kBitsPerWord;
        const int32_t from = std::max(wordStart, low);
        const int32_t to = std::min(wordStart + kBitsPerWord, high);
        // All 32 entries are marked, so none can be dead and the slot table need not be read. This
        // is what makes a sweep over mostly live ranges cheap.
        if (word < g_Bitmap.wordCount && g_Bitmap.words[word] == kAllOnes)
        {
            touched += to - from;
        }
        else
        {
            for (int32_t i = from; i < to; ++i)
            {
                if (Bitmap_Test(i))
                {
                    ++touched;
                    continue;
                }
                ZkObjectBase* object = ObjectSlotTable_Get(i);
                if (object == nullptr)
                    continue;
                ++touched;
                if (object->generation <= k)
                    Sweep_Object(object, i, k, background);
            }
        }
        // `touched` counts occupied entries, whether marked, dead or of an older generation. Once
        // it reaches the used count, the rest of the range is taken to be empty and the scan
        // stops.
        if (touched >= g_Call.usedAtEntry)
            break;
    }
}

// Step 10: survivors move up one generation and down to the lowest free
// entries of the range.
void Phase_Promote(int32_t k)
{
    // Runs from the top down so that each set moves up exactly one step: for k = 4, set 2 goes
    // into 3, then 1 into 2, then 0 into 1. In the other order, the roots of generation 0 would be
    // carried all the way up.
    for (int32_t i = k - 1; i >= 1; --i)
    {
        ObjectSet* from = GC_Generation(i - 1)->rootSet;
        ObjectSet* to = GC_Generation(i)->rootSet;
        if (from == nullptr || to == nullptr)
            continue;
        for (const auto& entry : *from)
            to->Insert(entry.key, entry.value);
        from->Clear();
    }
    int32_t lo = kGCNoLowIndex;
    int32_t hi = kGCNoHighIndex;
    for (int32_t g = 0; g <= k; ++g)
    {
        GCGeneration* generation = GC_Generation(g);
        lo = std::min(lo, generation->lowIndex);
        hi = std::max(hi, generation->highIndex);
        // The old bounds are cleared because every object may change generation and slot; the loop
        // below builds them again through GCGeneration_ExtendRange.
        generation->lowIndex = kGCNoLowIndex;
        generation->highIndex = kGCNoHighIndex;
    }
    // Every entry below `next` that is not a placed object is empty, so an
    // object moves to `next` when that lies below it.
    int32_t next = lo;
    for (int32_t i = lo; i <= hi; ++i)
    {
        ZkObjectBase* object = ObjectSlotTable_Get(i);
        if (object == nullptr)
            continue;
        // Only generations below k - 1 move up, matching the root sets merged above. For k = 2,
        // generation 0 becomes 1 and generation 1 stays; even for k = 4 an object gets no further
        // than generation 3 here.
        if (object->generation < k - 1)
            ++object->generation;
        int32_t index = i;
        // With entries 10 and 13 occupied and lo = 10, the first stays and `next` becomes 11, so
        // the second moves from 13 to 11. `next` never passes `i`, so a move cannot overwrite an
        // object not yet visited. The mark bits no longer match the slots afterwards, which is why
        // this follows the sweep.
        if (next < i)
        {
            ObjectSlotTable_Move(i, next);
            index = next;
        }
        next = index + 1;
        GCGeneration_ExtendRange(GC_Generation(object->generation), index);
    }
    // Recorded free entries may by now hold objects that were moved down, so handing them out
    // again would overwrite live slots.
    ObjectSlotTable_ClearFreeStack();
}

// Step 11.
void Phase_RecordStatistics(int32_t k, int32_t counter)
{
    GCGeneration* g = GC_Generation(k);
    const int32_t marked = g_GCState.markedCount;
    // The first collection of this generation sets the baseline that Policy_NextGeneration
    // measures later growth against.
    if (g->lastFrame == -1)
    {
        g->markedAtEvent = marked;
        g->nextGeneration = k;
        g->collectedAtFirst = g->objectsCollected;
    }
    else if (g->lastFrame + 1 < counter)
    {
        g->nextGeneration = k;
        for (int32_t j = k + 1; j < kGCGenerationCount; ++j)
        {
            // An older generation collected since then has changed what survives here, so the
            // baseline is taken anew. The highest such generation ends up in nextGeneration. For
            // example, 50 collected and 200 marked give a garbage ratio of 0.25; with nothing
            // marked the initial ratio avoids a division by zero.
            if (GC_Generation(j)->lastFrame <= g->lastFrame)
                continue;
            g->markedAtEvent = marked;
            g->nextGeneration = j;
            g->previousMaxAge = g->maxAge;
            g->garbageRatio = marked == 0 ? kGCInitialGarbageRatio : float(g->objectsCollected) / float(marked);
        }
    }
    g->objectsTouched = marked;
    // Must come after the loop above, which still needs the previous value for previousMaxAge.
    g->maxAge = g_Call.maxAge;
    g->lastFrame = counter;
    g->traversalTime += Timing_Time() - g_Call.start;
}

// The generation the next automatic collection covers.
int32_t Policy_NextGeneration(int32_t k)
{
    // Decides from the figures Phase_RecordStatistics has just stored, where objectsTouched is the
    // marked count. 0 means that the youngest generation is enough. No path proposes more than
    // generation 3, so the oldest is not chosen here.
    GCGeneration* g = GC_Generation(k);
    const int32_t touched = g->objectsTouched;
    const int32_t collected = g->objectsCollected;
    if (g->markedAtEvent == 0)
        return 0;
    // A collection that was both small and quick gives no reason to look at older objects; with
    // the defaults that is at most 200 marked and 500 µs.
    if (touched <= g_GCSettings.policyMinObjects && g->traversalTime <= g_GCSettings.policyMinTime)
        return 0;
    // Compares what is left now with the baseline. With 900 marked, 100 collected and a baseline
    // of 400 - 100 = 300, the ratio is 800 / 300 = 2.67, above the limit of 2, so the next
    // generation is due.
    const int32_t d = g->markedAtEvent - g->collectedAtFirst;
    const float ratio = d > 0 ? float(touched - collected) / float(d) : 0.0f;
    if (ratio > g_GCSettings.policySurvivorRatioLimit)
    {
        constexpr int32_t kHighestProposed = kGCOldestGeneration - 1;
        if (k + 1 > kHighestProposed)
        {
            GCGeneration* third = GC_Generation(kHighestProposed);
            // Generation 3 is proposed again instead of going higher, and its baseline moves to
            // the present level so that the same growth is not counted each time.
            third->markedAtEvent = third->objectsTouched;
            return kHighestProposed;
        }
        return k + 1;
    }
    if (touched > 0 && k <= 2)
    {
        const float f = g->garbageRatio;
        // The baseline collection freed nothing, so collecting only this far is not worth
        // repeating.
        if (f == 0.0f)
            return k + 1;
        if (f > 0.0f)
        {
            const float c = float(collected) / float(touched);
            // The stored ratio rises by 10% each time this point is reached, so even a constant
            // yield falls behind eventually. With f = c = 0.25, c / f starts at 1 and after eight
            // rises is about 0.47, below 0.5, and the next generation is proposed. The test below
            // still uses the value from before this rise.
            g->garbageRatio = f * g_GCSettings.policyRatioGrowth;
            if (c < g_GCSettings.policyCollectedRatioLimit && c / f < g_GCSettings.policyRatioFallLimit)
                return k + 1;
        }
    }
    if (k == 1 || k == 2)
    {
        const int64_t previous = GC_Generation(k - 1)->traversalTime;
        // Marking that takes over twice as long as one generation lower suggests that old objects
        // dominate: 900 µs against 400 µs gives 2.25. The check for at least 1 µs keeps the
        // divisor from being zero.
        if (previous >= 1 && double(g->traversalTime) / double(previous) > double(g_GCSettings.policyTimeGrowthLimit))
            return k + 1;
    }
    return 0;
}

// Waits for the collector thread and takes its results back.
void Background_Settle()
{
    GC_ThreadWait();
    GC_RunDisposeQueue();
    GC_ProcessBackgroundResults();
}

} // namespace

// ---- Pass ---------------------------------------------------------------------------------

void GC_CollectGenerations(int32_t k, int32_t counter, bool mustFinish)
{
    if (!GC_IsEnabled())
    {
        g_GCPassState.finished = 1;
        return;
    }
    // The marking flag persists between calls and tells a new collection from one to be resumed.
    // When resuming, the caller's k is replaced by the one the phase started with, because the
    // roots, range and limit were set up for that generation.
    const bool starting = !GC_IsMarking();
    Bitmap_Size(starting);
    g_Call.start = Timing_Time();
    g_Call.deadline = g_Call.start + g_GCSettings.timeBudget;
    if (starting)
    {
        if (k < 0 || k > kGCOldestGeneration)
            return;
        Phase_Start(k);
    }
    else
    {
        k = g_GCState.collectedGeneration;
        g_Call.maxAge = 0;
    }
    Phase_QueueExtraRoots(k);
    g_Call.usedAtEntry = ObjectSlotTable_UsedCount();
    const int32_t minimum = Phase_ObjectBudget();
    if (!Phase_Mark(k, mustFinish, minimum))
        return;

    if (g_GCSettings.backgroundRelease != 0)
    {
        // Without must-finish the sweep waits for a later call while the
        // thread is busy with the previous batch.
        if (!mustFinish && GC_ThreadIsRunning() && !GC_ThreadIsIdle())
            return;
        Background_Settle();
    }
    // Switched only between batches: the previous one was settled under the old mode, and the
    // sweep below is the first to read the new one.
    g_GCSettings.backgroundRelease = g_GCSettings.wantedBackgroundRelease;
    g_GCState.generationLimit = kGCNoGenerationLimit;

    if (Phase_RunDisposers(k))
    {
        // A later collection looks at them again and marks whatever the
        // disposers made reachable.
        Collection_Abandon();
        return;
    }
    Phase_Sweep(k);
    // Kicked after the whole sweep, so the thread gets a complete batch. Those objects have left
    // the slot table already, so the promotion below does not meet them.
    if (g_GCSettings.backgroundRelease != 0)
        GC_ThreadKick();
    // For k below 2 no generation lies under k - 1, so there would be nothing to promote.
    if (k >= 2)
        Phase_Promote(k);
    Phase_RecordStatistics(k, counter);
    Collection_End();
    g_GCPassState.finished = 1;
}

void GC_Collect(int32_t n)
{
    g_GCPassState.finished = 0;
    if (!GC_IsEnabled())
        return;
    GC_PublishFrameRate(FrameTimer_GetFPS(&g_GameTimer));
    // An explicit request gets through even while the script switch is off.
    if (g_GCSettings.scriptEnabled == 0 && g_GCPassState.collectRequested == 0)
        return;
    bool mustFinish;
    if (g_GCPassState.collectRequested == 0 && n == -1)
    {
        if (GC_IsMarking())
        {
            n = g_GCState.collectedGeneration;
        }
        else
        {
            n = g_GCPassState.nextGeneration;
            RootSets_ShrinkBelow(n);
        }
        mustFinish = false;
    }
    else
    {
        // A phase under way may cover other generations than the ones wanted now, so its marks are
        // dropped and marking starts over.
        if (GC_IsMarking())
            Collection_Abandon();
        g_GCPassState.collectRequested = 0;
        if (n >= 0)
            g_GCPassState.nextGeneration = n;
        else
            n = g_GCPassState.nextGeneration;
        mustFinish = true;
        RootSets_ShrinkBelow(n);
    }
    GC_CollectGenerations(n, g_GCPassState.collectionCounter, mustFinish);
    // Only a completed collection moves the counter and asks the policy. When disposers ran,
    // `finished` is still 0 and nextGeneration is unchanged, so the next automatic call starts the
    // same generations again.
    if (GC_IsMarking() || g_GCPassState.finished == 0)
        return;
    g_GCPassState.lastGenerationCollected = n;
    g_GCPassState.nextGeneration = Policy_NextGeneration(n);
    ++g_GCPassState.collectionCounter;
}

void GC_CollectAndDispose()
{
    if (!GC_IsEnabled() || g_Headless)
        return;
    // Restores the script switch when the function is left, after the final settling; until then
    // the collection runs even if scripts had turned it off.
    struct SwitchRestore
    {
        uint8_t saved;
        ~SwitchRestore() { g_GCSettings.scriptEnabled = saved; }
    } restore{g_GCSettings.scriptEnabled};
    g_GCSettings.scriptEnabled = 1;
    GC_Collect(kGCOldestGeneration);
    if (g_GCSettings.backgroundRelease != 0)
        Background_Settle();
}

void GC_ProcessBackgroundResults()
{
    // The release lists are the main thread's only while the thread is idle.
    GC_ThreadWait();
    GC_SpliceFreedLists();
    ReleaseCollector* collector = GC_GetReleaseCollector();
    // The thread leaves strings and arrays here because their references are dropped on the main
    // thread.
    for (int32_t i = collector->valueCount - 1; i >= 0; --i)
    {
        RValue* value = collector->values[i];
        switch (RValue_Kind(value))
        {
        case kRValueArray:
            if (value->ptr != nullptr)
                Array_Release(static_cast<RefDynamicArrayOfRValue*>(value->ptr));
            break;
        case kRValueString:
            RValue_DropRef(value);
            break;
        default:
            g_pConsole->Output("Invalid rval found in decref list\n");
            break;
        }
        *value = RValue_MakeKind(kRValueUnset);
        // Only after the value has been released and reset: the cell list links cells through
        // their first word, which overwrites the contents.
        if (collector->marks[i] != 0)
            CellPool_Push(value, collector);
    }
    for (int32_t i = collector->arrayCount - 1; i >= 0; --i)
    {
        ZkObjectBase* array = collector->arrays[i];
        if (array == nullptr)
            g_pConsole->Output("NULL array found in free list\n");
        else
            delete array;
    }
    // Has to follow the value loop, which adds cells to the collector's list. The counts below go
    // to zero but the buffers stay for the next batch.
    CellPool_SpliceFromCollector(collector);
    collector->valueCount = 0;
    collector->arrayCount = 0;
    GC_ClearHandOver();
}

// Stores a plain pointer, so the object must live until the queue has run. Duplicates are not
// filtered: an object queued twice is disposed twice.
void GC_QueueDispose(ZkObjectBase* object)
{
    if (object == nullptr)
        return;
    if (GC_GrowArray(g_DisposeQueue.objects, g_DisposeQueue.capacity, g_DisposeQueue.count))
        g_DisposeQueue.objects[g_DisposeQueue.count++] = object;
}

void GC_RunDisposeQueue()
{
    const ObjectModelServices* services = ObjectMembers_ModelServices();
    // The count is read again on every round and the object is copied first, so a dispose method
    // that queues more objects may grow the array, and they are handled in the same run.
    for (int32_t i = 0; i < g_DisposeQueue.count; ++i)
    {
        ZkObjectBase* object = g_DisposeQueue.objects[i];
        RValue method = RValue_MakeKind(kRValueUnset);
        if (services->getChainMember != nullptr && services->getChainMember(object, "dispose", &method) &&
            RValue_IsFunctionObject(&method))
            ObjectMembers_CallFunction(&method, object);
        // Set even when no dispose method was found, unlike in Object_RunDisposer, so later
        // collections will not look for a disposer on this object.
        object->flags |= kObjectFlagDisposed;
    }
    g_DisposeQueue.count = 0;
}

void GC_ResetGenerations()
{
    Background_Settle();
    g_GCPassState.nextGeneration = 0;
    // The lastFrame values of the generations refer to this counter, so both are reset together.
    g_GCPassState.collectionCounter = 0;
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        GCGeneration_Reset(GC_Generation(g));
}

void GC_ReleaseGlobalRoots()
{
    Background_Settle();
    if (g_pGlobalObject != nullptr)
    {
        // The global object can be in the root set of every generation up to its own, so it is
        // removed from each of them.
        for (int32_t g = 0; g <= g_pGlobalObject->generation && g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), g_pGlobalObject);
    }
    g_pGlobalObject = nullptr;
    g_pRootContainer = nullptr;
    GC_RunGlobalRootsReleaseCallbacks();
}

// ---- Settings --------------------------------------------------------------------------------

void GC_RequestCollect()
{
    // Collects nothing by itself; the next GC_Collect sees the flag and runs to completion.
    // Without an explicit generation it covers 0..3, leaving out the oldest.
    g_GCPassState.collectRequested = 1;
    g_GCPassState.nextGeneration = kGCOldestGeneration - 1;
}

void GC_SetScriptEnabled(bool enabled)
{
    g_GCSettings.scriptEnabled = enabled ? 1 : 0;
}

bool GC_IsScriptEnabled()
{
    return g_GCSettings.scriptEnabled != 0;
}

// Despite its name this sets the marking time per step, not the length of a frame. Negative values
// become 0, with which a step still processes entries until its first clock check.
void GC_SetTargetFrameTime(int64_t microseconds)
{
    g_GCSettings.timeBudget = std::max<int64_t>(0, microseconds);
}

int64_t GC_GetTargetFrameTime()
{
    return g_GCSettings.timeBudget;
}

void GC_SetWantedBackgroundRelease(bool on)
{
    g_GCSettings.wantedBackgroundRelease = on ? 1 : 0;
}

void GC_SetHeadless(bool headless)
{
    g_Headless = headless;
}

// Null before the first collection. The pointer goes stale when the bitmap grows, so fetch it
// again after any collection call.
uint32_t* GC_MarkBitmap()
{
    return g_Bitmap.words;
}

int32_t GC_MarkBitmapBits()
{
    return Bitmap_Bits();
}
