// Reads and writes of variables by id: on one object, the global object, the
// scope chain, and the instances a target number designates.
//
// A variable of an object is a slot: the element `id` of the object's dense
// slot array when it has one, else its member-map cell for `id`. Built-in
// variables exist only on instances, below the instance built-in count.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/Variables.h"

#include <cstring>

// Innermost object of the scope chain; Variable_GetFromScopeChain goes outwards from it through
// `prev`.
ZkObjectBase* g_pScopeChainHead;
// The object whose slot is being read or written, set for the length of one access by
// SlotOwnerScope and null once that scope ends.
ZkObjectBase* g_pCurrentSlotOwner;
// Tells a failed target read that no instance matched, as opposed to a missing variable. Target
// reads clear it first, and ReportIndexOrNoInstance chooses its message by it.
bool g_VariableNoInstance;

namespace
{

// Both service tables start with null entries, which is why each call through them is preceded by
// a null test.
VariableTargetServices g_TargetServices;
VariableInterpreterServices g_InterpreterServices;

constexpr uint32_t kInstanceInactiveBits = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
// Property bits a global slot gets on its first write.
constexpr uint32_t kGlobalNewSlotBits = 0x7u;
constexpr char kNullName[] = "(null)";
// Cut off the front of a struct's class name before Variable_TargetTypeName shows it.
constexpr char kScriptClassPrefix[] = "vls_Script_";
constexpr char kPlainStructClass[] = "___struct___";
constexpr char kUnknownObject[] = "<unknown_object>";

// ---- Small helpers -------------------------------------------------------------------

// Clears the current slot owner when an access ends, thrown through or not.
struct SlotOwnerScope
{
    // The end of a scope stores null, not the earlier owner, so code that follows a nested access
    // cannot count on the outer owner still being set.
    explicit SlotOwnerScope(ZkObjectBase* owner) { g_pCurrentSlotOwner = owner; }
    ~SlotOwnerScope() { g_pCurrentSlotOwner = nullptr; }
    SlotOwnerScope(const SlotOwnerScope&) = delete;
    SlotOwnerScope& operator=(const SlotOwnerScope&) = delete;
};

// Holds an object on the collector's root stack for one write.
struct RootScope
{
    // The pop goes by count, not by object, so these scopes must end in the reverse order of their
    // start, as locals do.
    explicit RootScope(ZkObjectBase* object) { GCRoot_Push(object); }
    ~RootScope() { GCRoot_Pop(1); }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;
};

// `out` must hold a valid value on entry: a reference in it is released before the overwrite, and
// uninitialised memory could pass for one.
void Out_SetKind(RValue* out, uint32_t kind)
{
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = RValue_MakeKind(kind);
}

bool Instance_IsActive(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceInactiveBits) == 0;
}

// Goes by the slot count, not the slot pointer, and accepts null.
bool Object_HasSlots(const ZkObjectBase* object)
{
    return object != nullptr && object->slotCount > 0;
}

} // namespace

// In a dense array the id is the index: with 8 slots, ids 0 to 7 have a cell and id 8 gives null,
// without a look at the member map. Nothing is added here, so a null answer means the variable is
// missing.
RValue* Variable_FindCell(ZkObjectBase* object, int32_t id)
{
    if (object->slots != nullptr)
        return id >= 0 && id < object->slotCount ? &object->slots[id] : nullptr;
    if (object->members == nullptr)
        return nullptr;
    MemberMap::Entry* entry = object->members->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

namespace
{

// Only a member map can gain a cell. A dense slot array keeps its size, so an id outside it gives
// null and callers must test for that.
RValue* Slot_FindOrAdd(ZkObjectBase* object, int32_t id)
{
    if (object->slots != nullptr)
        return id >= 0 && id < object->slotCount ? &object->slots[id] : nullptr;
    return object->FindOrAddMember(id);
}

// The object's own slot, else its prototype's.
RValue* Slot_FindOwnOrPrototype(ZkObjectBase* object, int32_t id)
{
    // The search goes one level up: the prototype's own prototype is not consulted.
    RValue* slot = Variable_FindCell(object, id);
    if (slot == nullptr && object->prototype != nullptr)
        slot = Variable_FindCell(object->prototype, id);
    return slot;
}

// The slot becomes a new array (sharing count 1, no owner), `parent` its
// holder for the write barrier.
void Slot_MakeArray(RValue* slot, ZkObjectBase* parent)
{
    // The old reference is released while the slot still describes it; then pointer, flags and
    // kind are replaced together, and the collector is told of the new link last.
    if (RValue_IsRefKind(RValue_Kind(slot)))
        RValue_DropRef(slot);
    RefDynamicArrayOfRValue* array = Array_New();
    slot->v64 = 0;
    slot->ptr = array;
    slot->flags = 0;
    slot->kind = kRValueArray;
    GC_WriteBarrier(parent, array);
}

// Also null for an object value whose pointer is null, so callers need only one test.
ZkObjectBase* ValueObject(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

// Decides whether a value can serve as a target number. Booleans count, strings do not.
bool Value_IsNumeric(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool;
}

// Applies to instances only: a struct using the same id falls through to its ordinary slots. The
// id limit is inclusive while the instance count is exclusive.
const BuiltinVariableRecord* InstanceBuiltinRow(const ZkObjectBase* object, int32_t id)
{
    if (object->kind != kObjectKindInstance || id < 0 || id > kBuiltinVariableIdLimit ||
        id >= BuiltinVariable_InstanceCount())
        return nullptr;
    return BuiltinVariable_Row(id);
}

// A built-in function of the variable's name as a method value in `out`.
void Out_FunctionOfName(int32_t id, RValue* out)
{
    // Each early return leaves `out` as it was, so a caller that passed an unset value can tell by
    // its kind that no function was found. Ids from kFunctionIdScriptBase on are refused, which
    // keeps scripts out.
    int32_t functionId = kFunctionIdNone;
    if (!Function_FindByName(Variable_GetName(nullptr, nullptr, id), &functionId))
        return;
    if (functionId < 0 || functionId >= kFunctionIdScriptBase)
        return;
    BuiltinHandler handler = nullptr;
    if (!Builtin_Get(functionId, nullptr, &handler, nullptr))
        return;
    // Releases what `out` held before RValue_NewScriptRef fills it; the handler is then stored in
    // the new object.
    Out_SetKind(out, kRValueUnset);
    RValue_NewScriptRef(out);
    if (ZkObjectBase* function = ValueObject(out))
        static_cast<CScriptRef*>(function)->nativeHandler = handler;
}

// ---- Instance walks --------------------------------------------------------------------

const char* Object_NameOrNull(int32_t objectIndex)
{
    // Negative targets are not passed to the name service, so a message about one shows the
    // placeholder.
    const char* name =
        g_TargetServices.objectName != nullptr && objectIndex >= 0 ? g_TargetServices.objectName(objectIndex) : nullptr;
    return name != nullptr ? name : kNullName;
}

// An object counts as its own descendant. Without the service only that exact match remains.
bool Object_DescendsFrom(int32_t objectIndex, int32_t ancestorIndex)
{
    if (objectIndex == ancestorIndex)
        return true;
    return g_TargetServices.objectDescendsFrom != nullptr &&
           g_TargetServices.objectDescendsFrom(objectIndex, ancestorIndex);
}

// Collects the matching active instances of a target, in walk order, into a
// caller's callback. Every walk reads the instance's flags at visit time.
struct TargetWalk
{
    // Lives on the caller's stack for one walk. `objectIndex` selects the list in Walk_ObjectList
    // and filters in VisitActiveOfObject; Walk_Room makes no use of it.
    int32_t objectIndex;
    bool descendants; // run-time lists: accept descendants of the object
    bool (*visit)(CInstance* instance, void* context);
    void* context;
};

// Skipping answers true so that the walk goes on; for an active instance the caller's callback
// decides.
bool VisitActive(CInstance* instance, void* context)
{
    auto* walk = static_cast<TargetWalk*>(context);
    if (instance == nullptr || !Instance_IsActive(instance))
        return true;
    return walk->visit(instance, walk->context);
}

// The run-time lists are walked without an object index, so the match is made here, either exactly
// or through the ancestry, as `descendants` says.
bool VisitActiveOfObject(CInstance* instance, void* context)
{
    auto* walk = static_cast<TargetWalk*>(context);
    if (instance == nullptr || !Instance_IsActive(instance))
        return true;
    const bool matches = walk->descendants ? Object_DescendsFrom(instance->objectIndex, walk->objectIndex)
                                           : instance->objectIndex == walk->objectIndex;
    return matches ? walk->visit(instance, walk->context) : true;
}

void Walk_Room(TargetWalk* walk)
{
    if (g_TargetServices.forEachRoomInstance != nullptr)
        g_TargetServices.forEachRoomInstance(VisitActive, walk);
}

void Walk_ObjectList(TargetWalk* walk)
{
    if (g_TargetServices.forEachObjectInstance != nullptr)
        g_TargetServices.forEachObjectInstance(walk->objectIndex, VisitActive, walk);
}

void Walk_ActivationLists(TargetWalk* walk)
{
    if (g_TargetServices.forEachActivationInstance != nullptr)
        g_TargetServices.forEachActivationInstance(VisitActiveOfObject, walk);
}

// False ends the walk, which leaves the first active match in the caller's pointer.
bool TakeFirst(CInstance* instance, void* context)
{
    *static_cast<CInstance**>(context) = instance;
    return false;
}

CInstance* FirstRoomInstance()
{
    CInstance* found = nullptr;
    // The object index 0 is only a filler, as VisitActive does not look at it.
    TargetWalk walk{0, false, TakeFirst, &found};
    Walk_Room(&walk);
    return found;
}

// First active instance of the object's list, else of the run-time lists.
CInstance* FirstObjectInstance(int32_t objectIndex, bool descendants)
{
    CInstance* found = nullptr;
    TargetWalk walk{objectIndex, descendants, TakeFirst, &found};
    // The run-time lists are asked only when the object's own list has no active instance, so a
    // listed instance takes precedence.
    Walk_ObjectList(&walk);
    if (found == nullptr)
        Walk_ActivationLists(&walk);
    return found;
}

// The instance of an id that exists and is not marked for destruction.
CInstance* LiveInstanceOfId(int32_t id)
{
    // Tests the destroyed bit alone, so a deactivated instance can still be reached by its id
    // although the walks skip it.
    CInstance* instance = g_InstanceIdMap.Find(id);
    if (instance == nullptr || (instance->instanceFlags & kInstanceFlagDestroyed) != 0)
        return nullptr;
    return instance;
}

// ---- Direct reads ----------------------------------------------------------------------

// Reads the instance's slot (own or prototype's), no built-ins; with
// `create` a missing slot becomes a new own array.
bool Instance_ReadSlot(CInstance* instance, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    RValue* slot = Slot_FindOwnOrPrototype(instance, id);
    if (slot == nullptr)
    {
        // The new cell goes on the instance itself, not on the prototype. The add can still fail
        // for an id outside a dense slot array.
        if (!create || (slot = Slot_FindOrAdd(instance, id)) == nullptr)
            return false;
        Slot_MakeArray(slot, instance);
    }
    // The instance is named as owner even when the slot came from its prototype, whereas
    // Variable_GetValue names the prototype in that case.
    SlotOwnerScope owner(instance);
    return Variable_GetSlot(out, slot, instance, index, create, grow);
}

// One `out` is shared by all the instances visited, and `found` records whether at least one of
// them had the slot.
struct AllReadContext
{
    int32_t id;
    int32_t index;
    RValue* out;
    bool found;
};

// Goes on after a hit, so with several matching instances `out` ends up with the value of the last
// one visited. Having the slot is enough for `found`, whatever the slot read answers.
bool ReadIfHasSlot(CInstance* instance, void* context)
{
    auto* read = static_cast<AllReadContext*>(context);
    RValue* slot = Slot_FindOwnOrPrototype(instance, read->id);
    if (slot == nullptr)
        return true;
    SlotOwnerScope owner(instance);
    Variable_GetSlot(read->out, slot, instance, read->index, false, false);
    read->found = true;
    return true;
}

bool ObjectIndex_ReadQuiet(int32_t objectIndex, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    // Takes exact matches only from the run-time lists, while Variable_GetFromTarget accepts
    // descendants there too.
    CInstance* instance = FirstObjectInstance(objectIndex, false);
    if (instance == nullptr)
    {
        g_VariableNoInstance = true;
        return false;
    }
    return Instance_ReadSlot(instance, id, index, out, create, grow);
}

// The direct target read without its failure report.
bool DirectTargetRead(int32_t target, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    // Both error records are cleared first so that a report made after this read speaks of this
    // read and not of an earlier one.
    g_VariableNoInstance = false;
    ArrayIndexError_Clear();
    Out_SetKind(out, kRValueUnset);
    // Reads every active room instance and does not pass `create` or `grow` on, so an instance
    // without the variable is left unchanged.
    if (target == kTargetAll)
    {
        AllReadContext read{id, index, out, false};
        TargetWalk walk{0, false, ReadIfHasSlot, &read};
        Walk_Room(&walk);
        if (!read.found)
            g_VariableNoInstance = true;
        return read.found;
    }
    if (target == kTargetGlobal)
        return g_pGlobalObject != nullptr && Variable_GetValue(g_pGlobalObject, id, index, out, create, grow);
    // Reading from no-one succeeds and gives undefined, so no error follows.
    if (target == kTargetNoone)
    {
        Out_SetKind(out, kRValueUndefined);
        return true;
    }
    // Other negative targets fail without setting the no-instance flag, which makes the caller use
    // its general message.
    if (target < 0)
        return false;
    if (target < kTargetInstanceIdBase)
        return ObjectIndex_ReadQuiet(target, id, index, out, create, grow);
    CInstance* instance = LiveInstanceOfId(target);
    if (instance == nullptr)
    {
        g_VariableNoInstance = true;
        return false;
    }
    return Instance_ReadSlot(instance, id, index, out, create, grow);
}

// The first two lines of the target reads' failure report; false when
// neither applies.
void ReportIndexOrNoInstance(int32_t target, int32_t id, int32_t index, bool* reported)
{
    *reported = true;
    if (g_ArrayIndexError.flag != 0)
    {
        // Copied before clearing, because the message still needs the index and length. Clearing
        // comes before the raise so that the record is gone even if the raise leaves by an
        // exception.
        const ArrayIndexError error = g_ArrayIndexError;
        ArrayIndexError_Clear();
        RaiseRuntimeError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", error.index, error.length, target, id,
                          id, index);
        return;
    }
    if (g_VariableNoInstance)
    {
        RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                          Object_NameOrNull(target));
        return;
    }
    *reported = false;
}

CInstance* RunningSelf()
{
    return g_InterpreterServices.runningSelf != nullptr ? g_InterpreterServices.runningSelf() : nullptr;
}

// ---- Target writes ------------------------------------------------------------------------

struct WriteContext
{
    // `direct` chooses between plain slot writes and Variable_SetValue. `wrote` means that an
    // instance matched, not that its write succeeded.
    int32_t id;
    int32_t index;
    RValue* value;
    bool direct;
    bool wrote;
};

bool WriteInstance(CInstance* instance, void* context)
{
    auto* write = static_cast<WriteContext*>(context);
    // Set before the write, so an instance that refuses the value, such as one with a read-only
    // built-in, still counts as matched.
    write->wrote = true;
    if (!write->direct)
    {
        // The checked path honours built-in setters and inherited properties. The direct path
        // below goes to the instance's own slot and consults neither.
        Variable_SetValue(instance, write->id, write->index, write->value);
        return true;
    }
    // Needed on this path only, since Variable_SetValue roots the object itself.
    RootScope root(instance);
    if (RValue* slot = Slot_FindOrAdd(instance, write->id))
        Variable_SetSlot(slot, write->value, instance, write->index);
    return true;
}

// Writes every instance the target matches; false when none matched. The
// run-time lists match descendants for checked writes, the object itself for
// direct ones.
bool WriteTargets(int32_t target, WriteContext* write)
{
    if (target == kTargetAll)
    {
        TargetWalk walk{0, false, WriteInstance, write};
        Walk_Room(&walk);
        return write->wrote;
    }
    if (target < 0)
        return false;
    if (target >= kTargetInstanceIdBase)
    {
        // An id designates one instance, and the object lists are not walked for it. A deactivated
        // instance is written too.
        if (CInstance* instance = LiveInstanceOfId(target))
            WriteInstance(instance, write);
        return write->wrote;
    }
    TargetWalk walk{target, !write->direct, WriteInstance, write};
    // Both walks run whatever the first one found, unlike in FirstObjectInstance: a write is meant
    // for each match, not for the first.
    Walk_ObjectList(&walk);
    Walk_ActivationLists(&walk);
    return write->wrote;
}

} // namespace

// ---- Services -------------------------------------------------------------------------------

const VariableInterpreterServices& Variable_InterpreterServices()
{
    return g_InterpreterServices;
}

const VariableTargetServices& Variable_TargetServices()
{
    return g_TargetServices;
}

void Variable_SetTargetServices(const VariableTargetServices* services)
{
    // The table is copied, so the caller's structure need not outlive the call. Null puts back
    // empty services.
    g_TargetServices = services != nullptr ? *services : VariableTargetServices{};
}

void Variable_SetInterpreterServices(const VariableInterpreterServices* services)
{
    g_InterpreterServices = services != nullptr ? *services : VariableInterpreterServices{};
}

// ---- One object --------------------------------------------------------------------------------

bool Variable_GetValue(ZkObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    // The search order is built-in, own slot, prototype, then the statics of the running code;
    // only when all of them fail does `create` add a slot. `out` is reset first, so a failed
    // lookup leaves it unset.
    Out_SetKind(out, kRValueUnset);
    if (object == nullptr)
        return false;
    // A built-in id ends the search here: without a getter the read fails instead of falling back
    // to a slot of the same id.
    if (const BuiltinVariableRecord* row = InstanceBuiltinRow(object, id))
        return row->getter != nullptr && row->getter(static_cast<CInstance*>(object), index, out);
    ZkObjectBase* owner = object;
    RValue* slot = Variable_FindCell(object, id);
    if (slot == nullptr && object->prototype != nullptr)
    {
        // `owner` follows the object the slot was found on, while `object` stays the one being
        // read, and Variable_GetSlot below is still given `object`.
        owner = object->prototype;
        slot = Variable_FindCell(owner, id);
    }
    if (slot == nullptr && g_InterpreterServices.currentCodeStatics != nullptr)
    {
        owner = g_InterpreterServices.currentCodeStatics();
        slot = owner != nullptr ? Variable_FindCell(owner, id) : nullptr;
    }
    if (slot == nullptr)
    {
        // The array is made on the object that was asked, so creating does not change the
        // prototype or the statics.
        if (!create || (slot = Slot_FindOrAdd(object, id)) == nullptr)
            return false;
        owner = object;
        Slot_MakeArray(slot, object);
    }
    SlotOwnerScope ownerScope(owner);
    return Variable_GetSlot(out, slot, object, index, create, grow);
}

bool Variable_SetValue(ZkObjectBase* object, int32_t id, int32_t index, RValue* value)
{
    if (object == nullptr)
        return false;
    if (const BuiltinVariableRecord* row = InstanceBuiltinRow(object, id))
    {
        // A built-in without a usable setter raises an error and does not fall back to an ordinary
        // slot, which reads would not see.
        if (row->canSet != 0 && row->setter != nullptr)
            return row->setter(static_cast<CInstance*>(object), index, value);
        RaiseRuntimeError("unable to set built in variable %s\n", row->name != nullptr ? row->name : "");
        return false;
    }
    RootScope root(object);
    RValue* slot = Variable_FindCell(object, id);
    if (slot == nullptr && object->prototype != nullptr)
    {
        // An inherited slot is written only when it holds a property object. Any other inherited
        // value is shadowed by a new own cell, so the prototype's value stays as it is for the
        // other objects sharing it.
        RValue* inherited = Variable_FindCell(object->prototype, id);
        ZkObjectBase* held = inherited != nullptr ? ValueObject(inherited) : nullptr;
        if (held != nullptr && held->kind == kObjectKindProperty)
            slot = inherited;
    }
    if (slot == nullptr && (slot = Slot_FindOrAdd(object, id)) == nullptr)
        return false;
    SlotOwnerScope ownerScope(object);
    return Variable_SetSlot(slot, value, object, index);
}

// ---- The global object and the scope chain ------------------------------------------------------

namespace
{

// The global object's cell of a global. Compiled code names a global by its
// slot; byte code by its user variable id, whose slot in a dense slot array
// is the id's place in the user-variable list (as the global flags count
// it). A member map is keyed by the id itself.
RValue* GlobalCell(ZkObjectBase* global, int32_t id)
{
    // With a dense array, id kUserVariableIdBase + 3 means slot 3, and a plain 3 from compiled
    // code means the same slot. With a member map the id is used unchanged.
    if (global->slots != nullptr && id >= kUserVariableIdBase)
        return Slot_FindOrAdd(global, id - kUserVariableIdBase);
    return Slot_FindOrAdd(global, id);
}

} // namespace

void Variable_SetGlobal(int32_t slotId, int32_t index, RValue* value)
{
    ZkObjectBase* global = g_pGlobalObject;
    if (global == nullptr)
        return;
    RootScope root(global);
    // A missing global object, one without slots or an id without a cell makes the write do
    // nothing, with no error raised.
    if (!Object_HasSlots(global))
        return;
    RValue* slot = GlobalCell(global, slotId);
    if (slot == nullptr)
        return;
    // Both facts must be taken before Variable_SetSlot, which may replace the slot's kind and
    // flags.
    const bool wasUnset = RValue_Kind(slot) == kRValueUnset;
    const uint32_t keptBits = slot->flags & kGlobalNewSlotBits;
    SlotOwnerScope ownerScope(global);
    Variable_SetSlot(slot, value, global, index);
    // The low three bits belong to the slot, the rest to the written value. A first write sets
    // them to 0x7; a slot that had 0x2 there has 0x2 again after later writes.
    slot->flags = (slot->flags & ~kGlobalNewSlotBits) | (wasUnset ? kGlobalNewSlotBits : keptBits);
}

void Variable_GetGlobalOrFunction(int32_t slotId, int32_t index, RValue* out, bool create, bool grow)
{
    ZkObjectBase* global = g_pGlobalObject;
    // `out` is left untouched on this return and the next, so the caller must have initialised it.
    if (!Object_HasSlots(global))
        return;
    RValue* slot = GlobalCell(global, slotId);
    if (slot == nullptr)
        return;
    // With `create`, a global holding something other than an array loses that value and becomes
    // an empty array before the read.
    if (create && RValue_Kind(slot) != kRValueArray)
        Slot_MakeArray(slot, global);
    {
        // The inner block ends the owner scope before the function lookup below, which does not
        // concern this slot.
        SlotOwnerScope ownerScope(global);
        Variable_GetSlot(out, slot, global, index, create, grow);
    }
    // A global that was not assigned may still be the name of a built-in function used as a value.
    if (RValue_Kind(out) == kRValueUnset)
        Out_FunctionOfName(slotId, out);
}

bool Variable_GetFromScopeChain(int32_t id, int32_t index, RValue* out)
{
    Out_SetKind(out, kRValueUnset);
    // The innermost object with a set value wins. Objects without slots and cells that read as
    // unset are passed over, so an unset inner variable does not hide an outer one.
    for (ZkObjectBase* object = g_pScopeChainHead; object != nullptr; object = object->prev)
    {
        if (!Object_HasSlots(object))
            continue;
        RValue* slot = Slot_FindOrAdd(object, id);
        if (slot == nullptr)
            continue;
        {
            SlotOwnerScope ownerScope(object);
            Variable_GetSlot(out, slot, object, index, false, false);
        }
        if (RValue_Kind(out) == kRValueUnset)
            continue;
        ZkObjectBase* held = ValueObject(out);
        if (held != nullptr && held->kind == kObjectKindAccessor)
        {
            // The reference moves to the local: `out` is overwritten without a release, and the
            // drop after the call gives it up once. The getter's result lands in `out`, and the
            // object it was found on is the one the getter runs for.
            RValue accessor = *out;
            *out = RValue_MakeKind(kRValueUnset);
            JS_CallGetter(object, out, &accessor);
            RValue_DropRef(&accessor);
        }
        return true;
    }
    // Reached when the whole chain had nothing; success then depends on whether a built-in
    // function has this name.
    Out_FunctionOfName(id, out);
    return RValue_Kind(out) != kRValueUnset;
}

// ---- Target reads ----------------------------------------------------------------------------------

bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    g_VariableNoInstance = false;
    Out_SetKind(out, kRValueUnset);
    CInstance* instance = nullptr;
    // Asks the first active room instance only, whereas DirectTargetRead goes through all of them
    // for the same target.
    if (target == kTargetAll)
        instance = FirstRoomInstance();
    else if (target >= kTargetInstanceIdBase)
        instance = LiveInstanceOfId(target);
    else if (target >= 0)
        instance = FirstObjectInstance(target, true);
    else
        return false;
    if (instance == nullptr)
    {
        g_VariableNoInstance = true;
        return false;
    }
    // Going through Variable_GetValue makes built-ins and statics available here, which the direct
    // slot reads leave out.
    return Variable_GetValue(instance, id, index, out, create, grow);
}

bool Variable_GetFromInstanceTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    // The quiet read does the work; what follows runs on failure only and raises one message, the
    // most specific that applies.
    if (DirectTargetRead(target, id, index, out, create, grow))
        return true;
    bool reported = false;
    ReportIndexOrNoInstance(target, id, index, &reported);
    if (!reported)
    {
        CInstance* self = RunningSelf();
        // A failed read on self shows the id of the running instance when there is one, instead of
        // the target code.
        const int32_t shown = target == kTargetSelf && self != nullptr ? self->id : target;
        RaiseRuntimeError("Variable Get %d (%d, %d)", shown, id, index);
    }
    return false;
}

bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    g_VariableNoInstance = false;
    Out_SetKind(out, kRValueUnset);
    // Raises nothing on failure. The caller can tell a missing instance from a missing variable by
    // g_VariableNoInstance.
    return ObjectIndex_ReadQuiet(objectIndex, id, index, out, create, grow);
}

bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t index, RValue* out, bool create, bool grow)
{
    ZkObjectBase* object = ValueObject(target);
    bool ok = false;
    // Stays 0 for an object target, so an index error on an object is reported with target 0.
    int32_t number = 0;
    if (object != nullptr)
    {
        // DirectTargetRead clears these records itself; the object path has to do it here, before
        // the shared report below looks at them.
        g_VariableNoInstance = false;
        ArrayIndexError_Clear();
        ok = Variable_GetValue(object, id, index, out, create, grow);
    }
    else
    {
        number = RValue_ToInt32(target);
        ok = DirectTargetRead(number, id, index, out, create, grow);
    }
    if (ok)
        return true;
    bool reported = false;
    ReportIndexOrNoInstance(number, id, index, &reported);
    if (!reported)
    {
        const void* shown = object != nullptr ? static_cast<const void*>(object) : RunningSelf();
        RaiseRuntimeError("Unable to get variable %s from object %p\n", Variable_GetName(nullptr, nullptr, id), shown);
    }
    return false;
}

void Variable_GetFromValueQuiet(const RValue* target, int32_t id, int32_t index, RValue* out)
{
    if (ZkObjectBase* object = ValueObject(target))
    {
        Variable_GetValue(object, id, index, out, false, false);
        return;
    }
    Out_SetKind(out, kRValueUnset);
    // A target that is neither an object nor a number leaves `out` unset, and no error is raised
    // here.
    if (Value_IsNumeric(target) && g_InterpreterServices.readTarget != nullptr)
        g_InterpreterServices.readTarget(RValue_ToInt32(target), id, index, out);
}

// ---- Target writes -------------------------------------------------------------------------------------

bool Variable_SetOnTargets(int32_t target, int32_t id, int32_t index, RValue* value)
{
    WriteContext write{id, index, value, false, false};
    if (target >= kTargetInstanceIdBase)
    {
        // Only an id that is not in the map is reported here. An instance marked destroyed is
        // found but then refused by WriteTargets, which gives false without a message.
        CInstance* instance = g_InstanceIdMap.Find(target);
        if (instance == nullptr)
        {
            RaiseRuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return WriteTargets(target, &write);
    }
    if (target < 0 && target != kTargetAll)
        return false;
    // Tested by match, not by success of the writes, so the errors below mean that no active
    // instance was there to write.
    if (WriteTargets(target, &write))
        return true;
    if (target == kTargetAll)
        RaiseRuntimeError("Unable to find any instance for object index '%d'", target);
    else
        RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                          Object_NameOrNull(target));
    return false;
}

void Variable_SetOnTargetsDirect(int32_t target, int32_t id, int32_t index, RValue* value)
{
    // The result is dropped on purpose of this form: a target without instances is passed over
    // without an error.
    WriteContext write{id, index, value, true, false};
    WriteTargets(target, &write);
}

void Variable_SetOnValue(const RValue* target, int32_t id, int32_t index, RValue* value)
{
    if (ZkObjectBase* object = ValueObject(target))
    {
        Variable_SetValue(object, id, index, value);
        return;
    }
    // Anything that is not an object is converted to a number, whatever its kind;
    // Variable_SetOnValueChecked ignores non-numeric values instead.
    Variable_SetOnTargetsDirect(RValue_ToInt32(target), id, index, value);
}

void Variable_SetOnValueChecked(const RValue* target, int32_t id, int32_t index, RValue* value)
{
    if (ZkObjectBase* object = ValueObject(target))
        Variable_SetValue(object, id, index, value);
    else if (Value_IsNumeric(target))
        Variable_SetOnTargets(RValue_ToInt32(target), id, index, value);
}

// ---- Instances and names of targets ---------------------------------------------------------------------

CInstance* Target_FindInstance(int32_t target)
{
    if (target >= kTargetInstanceIdBase)
    {
        // Takes the instance as the map gives it, with no look at its flags, unlike
        // LiveInstanceOfId.
        if (CInstance* instance = g_InstanceIdMap.Find(target))
            return instance;
    }
    else if (target >= 0)
    {
        CInstance* found = nullptr;
        TargetWalk walk{target, false, TakeFirst, &found};
        Walk_ObjectList(&walk);
        // Both places are searched, and an instance from the run-time lists replaces one from the
        // object's list, the reverse of the precedence in FirstObjectInstance.
        CInstance* listed = nullptr;
        TargetWalk activation{target, false, TakeFirst, &listed};
        Walk_ActivationLists(&activation);
        if (listed != nullptr)
            found = listed;
        if (found != nullptr)
            return found;
        RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                          Object_NameOrNull(target));
        return nullptr;
    }
    // Reached by an unknown id and by any negative target. Neither is an object index, so the
    // placeholder stands for the name.
    RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target, kNullName);
    return nullptr;
}

const char* Variable_TargetTypeName(const RValue* target)
{
    // Without the resolver each target ends as the unknown object.
    ZkObjectBase* object =
        g_InterpreterServices.resolveTarget != nullptr ? g_InterpreterServices.resolveTarget(target) : nullptr;
    if (object != nullptr)
    {
        switch (object->kind)
        {
        case kObjectKindAccessor:
            return "accessor";
        case kObjectKindScriptRef:
            return "function";
        case kObjectKindInstance:
        {
            const char* name = g_TargetServices.objectName != nullptr
                                   ? g_TargetServices.objectName(static_cast<CInstance*>(object)->objectIndex)
                                   : nullptr;
            // An object index without a name falls through to the unknown-object answer, which
            // also sets the no-instance flag.
            if (name != nullptr)
                return name;
            break;
        }
        case kObjectKindStruct:
        {
            const char* name = object->className;
            if (name == nullptr)
                break;
            // The class name "vls_Script_Foo" is shown as "Foo". The plain-struct test comes after
            // the cut, so that name gives "struct" with or without the prefix.
            if (strncmp(name, kScriptClassPrefix, sizeof(kScriptClassPrefix) - 1) == 0)
                name += sizeof(kScriptClassPrefix) - 1;
            return strcmp(name, kPlainStructClass) == 0 ? "struct" : name;
        }
        default:
            break;
        }
    }
    // Shared end for an unresolved target, an object kind without a case and a missing name; the
    // flag is set for all three.
    g_VariableNoInstance = true;
    return kUnknownObject;
}
