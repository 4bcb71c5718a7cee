/*
 * Stores the named members of objects as separately allocated value cells and manages the whole
 * life of those cells. A lookup by name asks the installed registry for an id, then indexes the
 * object's slot array if it has one, or else finds or adds a cell in its member map. Typed setters
 * and property definitions write into the cell found this way, with a write barrier where an
 * object is linked in. Released cells go to a global free list, or to a collector's own list that
 * is later spliced into the global one. Class set-up, member copying, release and struct text
 * build on the same cells, and the service tables must be installed before names, properties or
 * calls work.
 */
#include "Files/Code/ObjectMembers.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryBucket.h"

#include <cstring>

namespace
{

constexpr uint32_t kCellSize = 16;
// A 1048576-byte page has room for at most 65536 cells of 16 bytes.
constexpr uint32_t kCellPageSize = 1048576;
using CellPool = CBucket<kCellSize, kCellPageSize, false>;
// Whole RValues are assigned into pool cells, so a larger RValue would overwrite the neighbouring
// cell. The free-bytes figure also multiplies by this size.
static_assert(sizeof(RValue) == kCellSize, "a member cell is one value");

CellPool g_CellPool;
bool g_CellPoolSetUp = false;

// Released cells, linked through their first word. Main thread only.
struct CellFreeList
{
    // Most recently pushed cell, or null when the list is empty. The list is last in, first out.
    RValue* head;
    int32_t count;
};
CellFreeList g_CellFreeList = {nullptr, 0};

// A free cell has no value, so its ptr field doubles as the link to the next free cell. This holds
// for cells on a free list; in a live cell ptr is the payload.
RValue* Cell_Next(const RValue* cell)
{
    return static_cast<RValue*>(cell->ptr);
}

uint64_t CellPool_FreeBytesHook()
{
    return GC_FreeCellBytes();
}

// Both tables start zeroed, so until services are installed name lookups give -1 or null and
// function calls report false.
VariableNameServices g_VariableNames = {};
ObjectModelServices g_ModelServices = {};

// A cell holding nothing: payload 0, flags 0, `kind`.
RValue* Cell_New(uint32_t kind)
{
    // A recycled cell still carries its old free-list link in ptr, so the whole cell is
    // overwritten before anyone can read the link as a payload.
    RValue* cell = CellPool_Pop();
    if (cell != nullptr)
        *cell = RValue_MakeKind(kind);
    return cell;
}

// Drops the reference, if the kind has one, and leaves the cell undefined so that the dropped
// pointer cannot be read or released again. Cell_Clear skips that reset and suits callers that
// store a new value at once.
void Cell_ReleaseValue(RValue* cell)
{
    if (RValue_IsRefKind(RValue_Kind(cell)))
        RValue_DropRef(cell);
    *cell = RValue_MakeUndefined();
}

// Releases the value a setter is about to overwrite.
void Cell_Clear(RValue* cell)
{
    if (RValue_IsRefKind(RValue_Kind(cell)))
        RValue_DropRef(cell);
}

// The kind check comes first because ptr is an object pointer only for object values, and an
// object value may still hold null.
bool Value_HoldsPropertyObject(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject && value->ptr != nullptr &&
           static_cast<const ZkObjectBase*>(value->ptr)->kind == kObjectKindProperty;
}

// A slot-array value handed to the collector: strings are released here (the
// string mutex makes that safe on any thread); an array's sharing count is
// main-thread state, so the value moves into a pool cell that the main thread
// releases and recycles.
void Slot_ReleaseInto(RValue* slot, ReleaseCollector* collector)
{
    // Without a collector, or when no cell can be allocated, an array is released in place like
    // the other kinds.
    if (RValue_Kind(slot) == kRValueArray && slot->ptr != nullptr && collector != nullptr)
    {
        // Allocates straight from the pool instead of through CellPool_Pop, because the global
        // free list belongs to the main thread and this may run on another one.
        RValue* cell = static_cast<RValue*>(g_CellPool.Alloc(false));
        if (cell != nullptr)
        {
            *cell = *slot;
            // The array's reference moves along with the value. The slot is therefore reset
            // without dropping it, otherwise the same reference would be released twice.
            ReleaseCollector_AddValue(collector, cell, true);
            *slot = RValue_MakeUndefined();
            return;
        }
    }
    Cell_ReleaseValue(slot);
}

} // namespace

// ---- Cell pool ---------------------------------------------------------------------

void CellPool_SetUp()
{
    // Runs before each pool allocation made through CellPool_NewCell; the flag keeps the hook from
    // being registered more than once.
    if (g_CellPoolSetUp)
        return;
    g_CellPoolSetUp = true;
    MemoryManager_SetMemberCellFreeBytesHook(&CellPool_FreeBytesHook);
}

RValue* CellPool_NewCell()
{
    CellPool_SetUp();
    return static_cast<RValue*>(g_CellPool.Alloc(false));
}

// Recycled cells are used up before the pool is asked for more. The cell comes back uninitialised,
// with a stale link or whatever the pool left in it, so the caller must fill it in; the result can
// be null if the pool has nothing to give.
RValue* CellPool_Pop()
{
    RValue* cell = g_CellFreeList.head;
    if (cell == nullptr)
        return CellPool_NewCell();
    g_CellFreeList.head = Cell_Next(cell);
    --g_CellFreeList.count;
    return cell;
}

// The caller must already have released or moved the cell's value, since ptr is overwritten here.
// A cell must not be pushed twice: pushing the current global head again would link it to itself
// and make the list endless.
void CellPool_Push(RValue* cell, ReleaseCollector* collector)
{
    if (cell == nullptr)
        return;
    if (collector != nullptr)
    {
        // Counted as free when the main thread splices the list.
        cell->ptr = nullptr;
        // The first cell pushed stays the tail and later ones go in front. Pushing A, B, C gives C
        // -> B -> A with the tail at A, so the splice can join the lists without walking them.
        if (collector->cellTail == nullptr)
            collector->cellTail = cell;
        else
            cell->ptr = collector->cellHead;
        collector->cellHead = cell;
        ++collector->cellCount;
        return;
    }
    cell->ptr = g_CellFreeList.head;
    g_CellFreeList.head = cell;
    ++g_CellFreeList.count;
}

void CellPool_SpliceFromCollector(ReleaseCollector* collector)
{
    if (collector->cellHead == nullptr)
        return;
    // Joins the two lists in constant time: the collector's last cell points at the old global
    // head, and the collector's head becomes the new one. With 5 cells on the global list and 3
    // collected, the count becomes 8.
    collector->cellTail->ptr = g_CellFreeList.head;
    g_CellFreeList.head = collector->cellHead;
    g_CellFreeList.count += collector->cellCount;
    // All three fields are reset together. CellPool_Push takes a null tail as the sign of an empty
    // list, so a stale tail would make the next splice write into a cell that may be in use again.
    collector->cellHead = nullptr;
    collector->cellTail = nullptr;
    collector->cellCount = 0;
}

int32_t CellPool_GlobalFreeCount()
{
    return g_CellFreeList.count;
}

int32_t CellPool_PoolFreeCount()
{
    return g_CellPool.FreeCount();
}

int32_t CellPool_PoolUsedCount()
{
    return g_CellPool.UsedCount();
}

// Cells still on a collector's list are not included until they are spliced. The counts are
// widened to 64 bits before multiplying: 268435456 free cells make 4294967296 bytes, which no
// longer fits in 32 bits.
uint64_t GC_FreeCellBytes()
{
    return (uint64_t(int64_t(g_CellPool.FreeCount())) + uint64_t(int64_t(g_CellFreeList.count))) * kCellSize;
}

void CellPool_Validate()
{
    g_CellPool.Validate();
}

// ---- Services -------------------------------------------------------------------------

const VariableNameServices& ObjectMembers_VariableNameServices()
{
    return g_VariableNames;
}

// The table is copied, so the caller's struct need not outlive the call. Passing null clears every
// entry and makes name lookups fail again.
void ObjectMembers_SetVariableNameServices(const VariableNameServices* services)
{
    g_VariableNames = services != nullptr ? *services : VariableNameServices{};
}

// An id of -1 covers a null name, a missing service and an unknown name alike, so callers test for
// a negative id and cannot tell these apart.
int32_t Variable_LookupMemberId(const char* name)
{
    return name != nullptr && g_VariableNames.findMemberId != nullptr ? g_VariableNames.findMemberId(name) : -1;
}

int32_t Variable_LookupOrAddId(const char* name)
{
    return name != nullptr && g_VariableNames.findOrAddId != nullptr ? g_VariableNames.findOrAddId(name) : -1;
}

int32_t Variable_LookupBuiltin(const char* name)
{
    return name != nullptr && g_VariableNames.findBuiltinVariable != nullptr ? g_VariableNames.findBuiltinVariable(name)
                                                                             : -1;
}

const char* Variable_LookupName(int32_t id)
{
    return g_VariableNames.getName != nullptr ? g_VariableNames.getName(id) : nullptr;
}

void ObjectMembers_SetModelServices(const ObjectModelServices* services)
{
    g_ModelServices = services != nullptr ? *services : ObjectModelServices{};
}

const ObjectModelServices* ObjectMembers_ModelServices()
{
    return &g_ModelServices;
}

bool RValue_IsFunctionObject(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject && value->ptr != nullptr &&
           static_cast<const ZkObjectBase*>(value->ptr)->kind == kObjectKindScriptRef;
}

// True says that a call path existed and was used. It tells nothing about what the function did.
bool ObjectMembers_CallFunction(const RValue* function, ZkObjectBase* self)
{
    if (g_ModelServices.callFunction == nullptr)
        return false;
    g_ModelServices.callFunction(function, self);
    return true;
}

// ---- Lookups ------------------------------------------------------------------------------

void ZkObjectBase::CreateMemberMap()
{
    // Does nothing when a map exists. Creation can fail, so callers check members again
    // afterwards.
    if (members != nullptr)
        return;
    members = MemberMap::Create(kHashMapMemberCapacity);
    reserved = 0;
}

// Returns the raw cell, without running a property getter and without looking at the prototype. A
// new cell gets the object's defaultSlotKind; null means that the map, the cell or the insertion
// failed.
RValue* ZkObjectBase::FindOrAddMember(int32_t id)
{
    CreateMemberMap();
    if (members == nullptr)
        return nullptr;
    if (MemberMap::Entry* entry = members->Find(id))
        return entry->value;
    RValue* cell = Cell_New(defaultSlotKind);
    if (cell == nullptr)
        return nullptr;
    if (!members->Insert(id, cell))
    {
        // The new cell holds no reference yet, so it can go back to the free list without a
        // release.
        CellPool_Push(cell, nullptr);
        return nullptr;
    }
    return cell;
}

// Adds no member, but does create an empty map when there is none. GetMemberForWrite relies on
// that and checks members for null after a miss.
RValue* ZkObjectBase::FindMember(int32_t id)
{
    CreateMemberMap();
    if (members == nullptr)
        return nullptr;
    MemberMap::Entry* entry = members->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

// Looks in the object's own map, then in its prototype's. A miss in both adds a default cell to
// the object, so reading an unknown id grows the map. For a property the result is a temporary
// holding the getter's answer, and writing to it does not change the member.
RValue* ZkObjectBase::GetMemberForRead(int32_t id)
{
    RValue* candidate = FindMember(id);
    if (candidate == nullptr && prototype != nullptr && prototype->members != nullptr)
    {
        // One level only: the prototype's own map.
        if (MemberMap::Entry* entry = prototype->members->Find(id))
            candidate = entry->value;
    }
    if (candidate == nullptr)
        candidate = FindOrAddMember(id);
    if (candidate != nullptr && Value_HoldsPropertyObject(candidate))
    {
        // The getter's result lives in the scratch area until its reset.
        RValue* value = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
        // With no scratch space the caller receives the cell holding the property object itself
        // instead of the getter's result.
        if (value == nullptr)
            return candidate;
        *value = RValue_MakeKind(kRValueUndefined);
        // The getter runs with this object as self even when the property was found on the
        // prototype, so one shared property serves many instances.
        Variable_GetSlot(value, candidate, this, kArrayWholeValueIndex, false, false);
        return value;
    }
    return candidate;
}

// An inherited member is copied into the object's own map before its address is handed out, so a
// write changes this object and not the prototype shared with others. The cell begins as
// defaultSlotKind and keeps that when the prototype has no such id.
RValue* ZkObjectBase::GetMemberForWrite(int32_t id)
{
    if (RValue* own = FindMember(id))
        return own;
    if (members == nullptr)
        return nullptr;
    RValue* cell = Cell_New(defaultSlotKind);
    if (cell == nullptr)
        return nullptr;
    if (prototype != nullptr && prototype->members != nullptr)
    {
        if (const MemberMap::Entry* entry = prototype->members->Find(id))
        {
            // The shadowing copy is a store into this object.
            GCRootScope root(this);
            RValue_CopyFresh(cell, entry->value);
        }
    }
    if (!members->Insert(id, cell))
    {
        // The copied value may hold a reference, so it is released before the cell is recycled.
        Cell_ReleaseValue(cell);
        CellPool_Push(cell, nullptr);
        return nullptr;
    }
    return cell;
}

// For an object with a member map, a name known to the registry gets a cell added if the object
// lacks it; use HasMember to test for presence. The name itself is not registered here, unlike in
// GetOrAddMemberByName.
RValue* ZkObjectBase::FindMemberByName(const char* name)
{
    const int32_t id = Variable_LookupMemberId(name);
    if (id < 0)
        return nullptr;
    // In a slot array the id is the index. With a slotCount of 4, ids 0 to 3 resolve and id 4
    // gives null; the array is not grown.
    if (slots != nullptr)
        return id < slotCount ? &slots[id] : nullptr;
    return FindOrAddMember(id);
}

RValue* ZkObjectBase::GetOrAddMemberByName(const char* name)
{
    const int32_t id = Variable_LookupOrAddId(name);
    if (id < 0)
        return nullptr;
    if (slots != nullptr)
        return id < slotCount ? &slots[id] : nullptr;
    return FindOrAddMember(id);
}

// Tests the object's own map, not its slots or prototype, and creates nothing. A cell of kind
// unset counts as absent, while one holding undefined counts as present.
bool ZkObjectBase::HasMember(const char* name)
{
    if (members == nullptr)
        return false;
    const int32_t id = Variable_LookupMemberId(name);
    if (id < 0)
        return false;
    const MemberMap::Entry* entry = members->Find(id);
    return entry != nullptr && RValue_Kind(entry->value) != kRValueUnset;
}

// ---- Typed setters ----------------------------------------------------------------------

namespace
{

// The cell a typed setter writes, with its old value released; null when the
// object is not extensible or the name cannot be resolved.
RValue* Setter_Cell(ZkObjectBase* object, const char* name)
{
    // The check comes before the name lookup, so a refused write neither registers the name nor
    // adds a cell. It blocks updates of existing members as well as new ones.
    if ((object->flags & kObjectFlagExtensible) == 0)
        return nullptr;
    RValue* cell = object->GetOrAddMemberByName(name);
    // The cell still holds the bits of the released value, so each setter must overwrite it
    // straight away. A property object stored there is replaced; its setter is not called.
    if (cell != nullptr)
        Cell_Clear(cell);
    return cell;
}

void Setter_Store(RValue* cell, const RValue& value, uint32_t propertyFlags)
{
    *cell = value;
    // Assigning the value also overwrites the cell's flags, so the property bits have to be
    // written afterwards.
    cell->flags = propertyFlags;
}

} // namespace

void ZkObjectBase::SetMemberBool(const char* name, bool value, uint32_t propertyFlags)
{
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakeBool(value), propertyFlags);
}

void ZkObjectBase::SetMemberInt(const char* name, int32_t value, uint32_t propertyFlags)
{
    // Stored as a real. A double represents every 32-bit integer exactly, so nothing is lost.
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakeReal(double(value)), propertyFlags);
}

void ZkObjectBase::SetMemberReal(const char* name, double value, uint32_t propertyFlags)
{
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakeReal(value), propertyFlags);
}

void ZkObjectBase::SetMemberInt64(const char* name, int64_t value, uint32_t propertyFlags)
{
    // Keeps the 64-bit integer kind, since a double cannot represent every integer above 2^53.
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakeInt64(value), propertyFlags);
}

void ZkObjectBase::SetMemberString(const char* name, const char* text, uint32_t propertyFlags)
{
    // The cell is made undefined first, so the string is set up over a valid empty value and not
    // over the pointer just released. The flags follow last.
    if (RValue* cell = Setter_Cell(this, name))
    {
        *cell = RValue_MakeUndefined();
        RValue_InitString(cell, text);
        cell->flags = propertyFlags;
    }
}

void ZkObjectBase::SetMemberPointer(const char* name, void* pointer, uint32_t propertyFlags)
{
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakePtr(pointer), propertyFlags);
}

void ZkObjectBase::SetMemberNull(const char* name, uint32_t propertyFlags)
{
    if (RValue* cell = Setter_Cell(this, name))
        Setter_Store(cell, RValue_MakeKind(kRValueNull), propertyFlags);
}

void ZkObjectBase::SetMemberObject(const char* name, ZkObjectBase* object, uint32_t propertyFlags)
{
    RValue* cell = Setter_Cell(this, name);
    if (cell == nullptr)
        return;
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    Setter_Store(cell, value, propertyFlags);
    // The barrier records the new link from this object for the collector. A null object is still
    // stored as an object value, but there is no link to record.
    if (object != nullptr)
        GC_WriteBarrier(this, object);
}

void ZkObjectBase::SetMemberValue(const char* name, const RValue* value, uint32_t propertyFlags)
{
    if ((flags & kObjectFlagExtensible) == 0)
        return;
    RValue* cell = GetOrAddMemberByName(name);
    if (cell == nullptr)
        return;
    // The copy's barrier takes the root-stack top as the parent.
    GCRootScope root(this);
    RValue_Assign(cell, value);
    cell->flags = propertyFlags;
}

ZkObjectBase* ZkObjectBase::SetMemberProperty(const char* name, bool unbound, PropertyGetter getter,
                                              PropertySetter setter, uint32_t propertyFlags)
{
    // Built-in variables are tried first, so a property whose name matches one is stored under the
    // built-in's index; other names are registered as needed. The extensible flag is not
    // consulted.
    int32_t id = Variable_LookupBuiltin(name);
    if (id < 0)
        id = Variable_LookupOrAddId(name);
    if (id < 0)
        return nullptr;
    RValue* cell = slots != nullptr ? (id < slotCount ? &slots[id] : nullptr) : FindOrAddMember(id);
    if (cell == nullptr)
        return nullptr;
    // The old value goes before the property is made, so if creation fails the member is left
    // undefined and null is returned.
    Cell_ReleaseValue(cell);
    if (g_ModelServices.newProperty == nullptr)
        return nullptr;
    ZkObjectBase* property = g_ModelServices.newProperty(unbound ? nullptr : this, getter, setter);
    if (property == nullptr)
        return nullptr;
    cell->ptr = property;
    cell->kind = kRValueObject;
    cell->flags = propertyFlags;
    GC_WriteBarrier(this, property);
    return property;
}

// ---- Class set-up ----------------------------------------------------------------------

namespace
{

// The prototype must not be null, because it is passed on to the write barrier; both callers have
// checked it.
void Class_SetPrototype(ZkObjectBase* object, ZkObjectBase* prototype)
{
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
}

void Class_AddPropertyRow(ZkObjectBase* prototype, const ObjectPropertyRow& row)
{
    int32_t id = Variable_LookupBuiltin(row.name);
    if (id < 0)
        id = Variable_LookupOrAddId(row.name);
    if (id < 0)
        return;
    RValue* cell = prototype->slots != nullptr ? (id < prototype->slotCount ? &prototype->slots[id] : nullptr)
                                               : prototype->FindOrAddMember(id);
    if (cell == nullptr)
        return;
    Cell_ReleaseValue(cell);
    // The property has no owner, as it sits on a prototype shared by all instances. InitClass has
    // already checked that the newProperty service is set.
    ZkObjectBase* property = g_ModelServices.newProperty(nullptr, row.getter, row.setter);
    if (property == nullptr)
        return;
    cell->ptr = property;
    cell->kind = kRValueObject;
    cell->flags = 0;
    GC_WriteBarrier(prototype, property);
}

} // namespace

void ZkObjectBase::InitClass(ZkObjectBase** prototypeCache, const char* name, const char* prototypeClassName,
                             const ObjectPropertyRow* rows, int32_t rowCount)
{
    className = name;
    flags |= kObjectFlagExtensible;
    getMember = g_ModelServices.defaultGet;
    deleteMember = g_ModelServices.defaultDelete;
    defineMember = g_ModelServices.defaultDefine;
    if (prototypeCache == nullptr)
        return;
    // The first instance of a class builds the prototype and later ones take it from the cache.
    // The cache is filled only after the prototype is complete, so an early return leaves it null
    // and the next instance tries again.
    if (*prototypeCache != nullptr)
    {
        Class_SetPrototype(this, *prototypeCache);
        return;
    }
    // Making the shared prototype needs the struct and property services.
    if (g_ModelServices.newStruct == nullptr || g_ModelServices.newProperty == nullptr ||
        g_ModelServices.newNativeFunction == nullptr)
        return;
    ZkObjectBase* prototypeObject = g_ModelServices.newStruct();
    if (prototypeObject == nullptr)
        return;
    prototypeObject->className = prototypeClassName;
    prototypeObject->prototype = nullptr;
    prototypeObject->flags |= kObjectFlagExtensible;
    prototypeObject->getMember = g_ModelServices.defaultGet;
    ZkObjectBase* toString = g_ModelServices.newNativeFunction(&Struct_DefaultToString, 0);
    if (toString != nullptr)
        prototypeObject->SetMemberObject("toString", toString, kMemberConfigurable | kMemberWritable);
    for (int32_t i = 0; i < rowCount; ++i)
        Class_AddPropertyRow(prototypeObject, rows[i]);
    if (g_pRootContainer != nullptr)
    {
        // The prototype is entered in the root set under its own address, which keeps it reachable
        // even when no instance refers to it.
        g_pRootContainer->rootSet->Insert(prototypeObject, prototypeObject);
        GC_WriteBarrier(g_pRootContainer, prototypeObject);
    }
    *prototypeCache = prototypeObject;
    Class_SetPrototype(this, prototypeObject);
}

// ---- Copy and release ------------------------------------------------------------------

void ZkObjectBase::CopyMembers(ZkObjectBase* destination, const ZkObjectBase* source)
{
    // A source without a map leaves the destination's members as they were.
    if (source->members == nullptr)
        return;
    // The destination's own members are replaced; release them, never leak.
    if (destination->members != nullptr)
    {
        for (auto& entry : *destination->members)
        {
            Cell_ReleaseValue(entry.value);
            CellPool_Push(entry.value, nullptr);
        }
        MemberMap::Destroy(destination->members);
    }
    destination->members = MemberMap::Create(kHashMapMemberCapacity);
    if (destination->members == nullptr)
        return;
    GCRootScope root(destination);
    for (const auto& entry : *source->members)
    {
        // Each member gets a cell of its own, since a cell shared by two maps would be released
        // and recycled twice. When an allocation or insertion fails, the members copied so far
        // stay in place.
        RValue* cell = Cell_New(kRValueUndefined);
        if (cell == nullptr)
            return;
        RValue_CopyFresh(cell, entry.value);
        cell->flags = entry.value->flags;
        if (!destination->members->Insert(entry.key, cell))
        {
            Cell_ReleaseValue(cell);
            CellPool_Push(cell, nullptr);
            return;
        }
    }
}

// Empties the object for reuse or destruction. With a collector, string and array cells are handed
// over whole; other values are dropped here and their cells join the collector's list, so the main
// thread's free list is not touched.
void ZkObjectBase::ReleaseMembers(bool keepSmallMap, ReleaseCollector* collector)
{
    if (slots != nullptr)
    {
        for (int32_t i = 0; i < slotCount; ++i)
            Slot_ReleaseInto(&slots[i], collector);
        ZK_FREE(slots);
        slots = nullptr;
        slotCapacity = 0;
        slotCount = 0;
    }
    if (members != nullptr)
    {
        for (auto& entry : *members)
        {
            RValue* cell = entry.value;
            const uint32_t kind = RValue_Kind(cell);
            if (collector != nullptr && (kind == kRValueString || kind == kRValueArray))
            {
                ReleaseCollector_AddValue(collector, cell, true);
                // The collector now owns this cell. Going on to push it would put it in two places
                // at once.
                continue;
            }
            Cell_ReleaseValue(cell);
            CellPool_Push(cell, collector);
        }
        constexpr int32_t kKeptMapCapacity = 8;
        if (keepSmallMap && members->capacity <= kKeptMapCapacity)
        {
            // Clearing the hashes and the count makes the map read as empty while its storage
            // stays for reuse. A map of capacity 8 can be kept this way; one of 16 is destroyed.
            for (int32_t i = 0; i < members->capacity; ++i)
                members->entries[i].hash = 0;
            members->count = 0;
        }
        else
        {
            MemberMap::Destroy(members);
            members = nullptr;
        }
    }
    prototype = nullptr;
}

// ---- Struct text --------------------------------------------------------------------------

namespace
{

void StructText_Append(TextBuilder* builder, const char* text)
{
    const int length = int(std::strlen(text));
    if (builder->length + length + 1 > builder->capacity)
    {
        int capacity = builder->capacity > 0 ? builder->capacity : 64;
        // Grows by half until the text and its NUL fit. Appending 100 characters to an empty
        // builder needs 101 bytes, so 64 goes to 96 and then 144.
        while (builder->length + length + 1 > capacity)
            capacity += capacity / 2;
        void* block = Code_MemRealloc(builder->text, size_t(capacity));
        if (block == nullptr)
            return;
        builder->text = static_cast<char*>(block);
        builder->capacity = capacity;
    }
    // The NUL is copied but not counted in length, so the next append overwrites it and the text
    // stays terminated in between.
    std::memcpy(builder->text + builder->length, text, size_t(length) + 1);
    builder->length += length;
}

void Text_AppendMember(TextBuilder* builder, ZkObjectBase* self, int32_t id, RValue* cell)
{
    const char* name = Variable_LookupName(id);
    StructText_Append(builder, name != nullptr ? name : "");
    StructText_Append(builder, " : ");
    if (RValue_Kind(cell) == kRValueUndefined)
    {
        StructText_Append(builder, "undefined");
        return;
    }
    // Stops a struct that contains itself from being expanded without end: an object already in
    // the visited set is replaced by a fixed warning.
    if (RValue_Kind(cell) == kRValueObject && VisitedSet_Contains(cell->ptr))
    {
        StructText_Append(builder, "\"Warning: recursive struct found\"");
        return;
    }
    // Through the slot read, so a property on the prototype answers for self.
    RValue value = RValue_MakeKind(kRValueUndefined);
    Variable_GetSlot(&value, cell, self, kArrayWholeValueIndex, false, false);
    try
    {
        RValue_AppendText(builder, &value);
    }
    catch (...)
    {
        // The value read from the slot may hold a reference that must be dropped on the error path
        // as well as on the normal one.
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
        throw;
    }
    if (RValue_IsRefKind(RValue_Kind(&value)))
        RValue_DropRef(&value);
}

} // namespace

// Writes the object's own members and then those of each prototype up the chain, reading
// properties with the original object as self. An object without a prototype whose members a and b
// are both undefined gives "{ a : undefined, b : undefined }". A name present on two levels is
// written for both.
void Struct_DefaultToString(RValue* result, ZkObjectBase* self)
{
    TextBuilder builder = {nullptr, 0, 0};
    StructText_Append(&builder, "{ ");
    try
    {
        for (ZkObjectBase* level = self; level != nullptr; level = level->prototype)
        {
            if (level != self)
                StructText_Append(&builder, ", ");
            // Passes the walk value on before the loop moves up, so each level carries the same
            // one as the object it started from.
            if (level->prototype != nullptr)
                level->prototype->textWalk = level->textWalk;
            if (level->members == nullptr)
                continue;
            bool first = true;
            for (auto& entry : *level->members)
            {
                if (RValue_Kind(entry.value) == kRValueUnset)
                    continue;
                if (!first)
                    StructText_Append(&builder, ", ");
                first = false;
                Text_AppendMember(&builder, self, entry.key, entry.value);
            }
        }
    }
    catch (...)
    {
        // The text is a plain allocated block that nothing else frees, so it is released here
        // before the exception continues.
        Code_MemFree(builder.text);
        throw;
    }
    StructText_Append(&builder, " }");
    RValue_SetString(result, builder.text != nullptr ? builder.text : "");
    Code_MemFree(builder.text);
}
