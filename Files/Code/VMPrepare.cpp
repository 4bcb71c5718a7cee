// Preparation of byte-code buffers: the handler array and position map of a
// block, built once and shared through the process-wide prepared-code map.
#include "Files/Code/Calls.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"

namespace
{

// One entry of the open-addressed table. The key is the address of the code, not its contents, and
// value is the buffer that owns the arrays shared by other buffers over the same code.
struct PreparedSlot
{
    VMBuffer* value;
    const uint8_t* key;
    uint32_t hash; // 0: empty
};

// The capacity stays a power of two, so mask (capacity - 1) can wrap slot numbers. Null slots mean
// that the table has not been built yet.
struct PreparedCodeMap
{
    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t threshold;
    PreparedSlot* slots;
};

constexpr int32_t kMapInitialCapacity = 8;
constexpr float kMapLoadFactor = 0.6f;
constexpr uint32_t kHashMask = 0x7FFFFFFFu;
constexpr uint32_t kConvWidenTypes = 0x52u;
constexpr int32_t kLocalInstanceCode = -7;
constexpr uint32_t kHandlerConv = 7;
constexpr uint32_t kHandlerPop = 5;
constexpr uint32_t kHandlerCall = 25;

PreparedCodeMap g_Map = {};

uint32_t KeyHash(const uint8_t* key)
{
    // Adding 1 makes the hash of an even address odd, so it cannot be 0, the mark of an empty
    // slot.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) + 1) & kHashMask;
}

int32_t Threshold(int32_t capacity)
{
    // The product is cut to a whole number: 8 slots give 4 and 16 give 9. Insert grows only when
    // count is above this, so the sixth distinct key doubles the first table.
    return static_cast<int32_t>(static_cast<float>(capacity) * kMapLoadFactor);
}

PreparedSlot* NewSlots(int32_t capacity)
{
    return static_cast<PreparedSlot*>(ZK_ALLOC_ZEROED(sizeof(PreparedSlot) * static_cast<size_t>(capacity)));
}

bool EnsureMap()
{
    if (g_Map.slots != nullptr)
        return true;
    g_Map.slots = NewSlots(kMapInitialCapacity);
    if (g_Map.slots == nullptr)
        return false;
    g_Map.capacity = kMapInitialCapacity;
    g_Map.mask = kMapInitialCapacity - 1;
    g_Map.count = 0;
    g_Map.threshold = Threshold(kMapInitialCapacity);
    return true;
}

// How far a slot's entry sits from its ideal slot, counted across the wrap. With capacity 8, an
// entry whose ideal slot is 6 but which sits at 1 gives (1 + 8 - 6) & 7 = 3.
int32_t Distance(const PreparedSlot& slot, int32_t at)
{
    return (at + g_Map.capacity - static_cast<int32_t>(slot.hash & static_cast<uint32_t>(g_Map.mask))) & g_Map.mask;
}

PreparedSlot* Lookup(const uint8_t* key)
{
    if (g_Map.slots == nullptr)
        return nullptr;
    const uint32_t hash = KeyHash(key);
    int32_t j = static_cast<int32_t>(hash & static_cast<uint32_t>(g_Map.mask));
    for (int32_t i = 0;; ++i)
    {
        PreparedSlot& slot = g_Map.slots[j];
        if (slot.hash == 0)
            return nullptr;
        // Keys 2 GiB apart share a hash: only the slot of this very key is
        // its own, or a buffer could not find its slot to give it up.
        if (slot.hash == hash && slot.key == key)
            return &slot;
        // Place never leaves an entry closer to its ideal slot than a key that probed past it.
        // Meeting such an entry therefore proves the key absent, without walking on to an empty
        // slot.
        if (Distance(slot, j) < i)
            return nullptr;
        j = (j + 1) & g_Map.mask;
    }
}

// Robin Hood insertion. The caller must have counted the entry already and left at least one slot
// empty, or the loop would not end.
void Place(PreparedSlot carried)
{
    int32_t j = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(g_Map.mask));
    int32_t i = 0;
    for (;;)
    {
        PreparedSlot& slot = g_Map.slots[j];
        if (slot.hash == 0)
        {
            slot = carried;
            return;
        }
        const int32_t d = Distance(slot, j);
        // The resident is nearer its ideal slot than the carried entry, so they trade places and
        // the search goes on for the resident, from its own distance.
        if (d < i)
        {
            const PreparedSlot resident = slot;
            slot = carried;
            carried = resident;
            i = d;
        }
        else if (slot.hash == carried.hash && d == i && slot.key == carried.key)
        {
            // The same key is already here: the new buffer replaces the old one as owner, and the
            // count made in advance is taken back.
            slot = carried;
            --g_Map.count;
            return;
        }
        j = (j + 1) & g_Map.mask;
        ++i;
    }
}

bool Grow()
{
    const int32_t capacity = g_Map.capacity * 2;
    PreparedSlot* slots = NewSlots(capacity);
    // A failed allocation returns before g_Map is touched, so the old table stays usable.
    if (slots == nullptr)
        return false;
    PreparedSlot* old = g_Map.slots;
    const int32_t oldCapacity = g_Map.capacity;
    g_Map.slots = slots;
    g_Map.capacity = capacity;
    g_Map.mask = capacity - 1;
    g_Map.count = 0;
    g_Map.threshold = Threshold(capacity);
    for (int32_t k = 0; k < oldCapacity; ++k)
    {
        if (old[k].hash > 0)
        {
            // Ideal slots depend on the mask, so each entry is placed anew, and counted first as
            // Place expects.
            ++g_Map.count;
            Place(old[k]);
        }
    }
    ZK_FREE(old);
    return true;
}

// A slot whose key leaves the map: the slots after it that sit past their
// ideal slot move back by one (backward-shift deletion).
void RemoveSlot(PreparedSlot* removed)
{
    int32_t j = static_cast<int32_t>(removed - g_Map.slots);
    for (;;)
    {
        const int32_t next = (j + 1) & g_Map.mask;
        PreparedSlot& following = g_Map.slots[next];
        // An empty slot or an entry already in its ideal slot ends the run. Merely emptying the
        // removed slot would make Lookup stop early and miss the entries behind it.
        if (following.hash == 0 || Distance(following, next) == 0)
            break;
        g_Map.slots[j] = following;
        j = next;
    }
    g_Map.slots[j] = PreparedSlot{};
    --g_Map.count;
}

VMOpHandler ChooseHandler(uint32_t word, const uint8_t* operand)
{
    const uint32_t h = VM_HandlerIndex(word);
    if (h == kHandlerConv)
    {
        const uint32_t types = (word >> kVMFirstTypeShift) & 0xFFu;
        if (types == kConvWidenTypes && VM_Mode(word) == 0)
            return VM_OpWidenIntToReal;
    }
    else if (h == kHandlerPop)
    {
        if (VM_HasOperand(word) && VM_FirstType(word) == kVMTypeVariable && VM_SecondType(word) == kVMTypeVariable &&
            VM_Field16(word) == kLocalInstanceCode)
            return VM_OpPopToLocal;
    }
    else if (h == kHandlerCall && VM_FirstType(word) == kVMTypeInt && VM_HasOperand(word))
    {
        // Ids from 0 up to kVMScriptIdBase are builtins, and those from there up to
        // kFunctionIdScriptFromArgument are scripts. Negative ids and those beyond take the
        // general call handler.
        const auto id = static_cast<int32_t>(VM_ReadWord(operand));
        if (id >= kVMScriptIdBase && id < kFunctionIdScriptFromArgument)
            return VM_OpCallScriptFast;
        if (id >= 0 && id < kVMScriptIdBase)
            return VM_OpCallBuiltinFast;
    }
    return VM_HandlerTable[h];
}

// Instructions of the stream; the last one may run past `length` only when
// the buffer was not verified, and is then cut off.
int32_t CountInstructions(const uint8_t* code, int32_t length)
{
    int32_t count = 0;
    for (int32_t p = 0; p + 4 <= length; p += VM_InstructionLength(VM_CodeWord(code + p)))
        ++count;
    return count;
}

} // namespace

// Does nothing once handlers is set. Otherwise it borrows the arrays of a buffer already prepared
// over the same code, or builds its own and becomes the owner in the map.
void VMBuffer::Prepare()
{
    if (handlers != nullptr)
        return;
    if (PreparedSlot* slot = Lookup(code); slot != nullptr && slot->key == code)
    {
        handlers = slot->value->handlers;
        positions = slot->value->positions;
        if (handlers != nullptr)
            return;
    }
    // The slot is taken before the arrays exist, so an entry's handlers can be null if allocation
    // fails. The check above then falls through, and the next Prepare over this code tries again.
    VM_PreparedCodeMap_Insert(code, this);
    const int32_t count = length < 1 ? 0 : CountInstructions(code, length);
    const int32_t words = length < 1 ? 0 : length / 4;
    // The extra element keeps the allocation from being empty when there are no instructions, so
    // handlers still becomes non-null and marks the buffer as prepared.
    handlers = static_cast<VMOpHandler*>(ZK_ALLOC_ZEROED(sizeof(VMOpHandler) * static_cast<size_t>(count + 1)));
    positions = static_cast<int32_t*>(ZK_ALLOC_ZEROED(sizeof(int32_t) * static_cast<size_t>(words + 1)));
    if (handlers == nullptr || positions == nullptr)
    {
        ZK_FREE(handlers);
        ZK_FREE(positions);
        handlers = nullptr;
        positions = nullptr;
        return;
    }
    for (int32_t w = 0; w < words; ++w)
        positions[w] = -1;
    int32_t p = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t word = VM_CodeWord(code + p);
        const int32_t next = p + VM_InstructionLength(word);
        // Maps a word of the code to its instruction number; operand words keep -1. Instructions
        // of 4, 8 and 4 bytes give 0, 1, -1, 2.
        positions[p / 4] = i;
        // A fast handler reads its operand: only when it lies inside the buffer.
        handlers[i] = next <= length ? ChooseHandler(word, code + p + 4) : VM_HandlerTable[VM_HandlerIndex(word)];
        p = next;
    }
}

// Only the buffer named in the slot frees the arrays. One that borrowed them just forgets its
// pointers, which are valid only while the owner keeps the arrays.
void VMBuffer::FreePrepared()
{
    PreparedSlot* slot = code != nullptr ? Lookup(code) : nullptr;
    if (slot != nullptr && slot->key == code && slot->value == this)
    {
        ZK_FREE(handlers);
        ZK_FREE(positions);
        RemoveSlot(slot);
    }
    handlers = nullptr;
    positions = nullptr;
}

// If the table cannot be allocated or grown, the buffer is silently left out of the map.
void VM_PreparedCodeMap_Insert(const uint8_t* key, VMBuffer* buffer)
{
    if (!EnsureMap())
        return;
    if (g_Map.count > g_Map.threshold && !Grow())
        return;
    ++g_Map.count;
    Place(PreparedSlot{buffer, key, KeyHash(key)});
}

void VM_PreparedCodeMap_Free()
{
    // The owners give up their arrays with their slots: a buffer made later
    // over a reused address is prepared afresh, and nothing is left unfreed.
    for (int32_t k = 0; g_Map.slots != nullptr && k < g_Map.capacity; ++k)
    {
        VMBuffer* owner = g_Map.slots[k].hash != 0 ? g_Map.slots[k].value : nullptr;
        if (owner == nullptr || owner->handlers == nullptr)
            continue;
        ZK_FREE(owner->handlers);
        ZK_FREE(owner->positions);
        owner->handlers = nullptr;
        owner->positions = nullptr;
    }
    ZK_FREE(g_Map.slots);
    // Clearing the whole record lets the next insert build a fresh table through EnsureMap.
    g_Map = PreparedCodeMap{};
}

int32_t VM_PreparedCodeMap_Capacity()
{
    // Before the table exists this reports the size that the first insert will allocate.
    return g_Map.slots != nullptr ? g_Map.capacity : kMapInitialCapacity;
}

int32_t VM_PreparedCodeMap_Count()
{
    return g_Map.count;
}
