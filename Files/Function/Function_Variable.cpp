/*
 * Lets scripts reach variables by name on the global object, on instances and on structs. A
 * handler turns its target into an object and its name into an id, trying built-in variables
 * before user ones, then tests, reads, writes or removes the member behind that id. Built-in ids
 * and the global object go through Variable_GetValue and Variable_SetValue; other members are
 * reached through their cells, with the prototype as a fallback. A read that finds nothing is
 * marked unset, which the get forms turn into undefined. The table at the end ties script names to
 * handlers for registration.
 */
#include "Files/Function/Function_Variable.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"

#include <cstring>

namespace
{

constexpr const char* kInternalPrefix = "@@";
// Has to match the length of the prefix above, since it is the number of characters compared:
// "@@x" is internal, "@x" is not.
constexpr size_t kInternalPrefixLength = 2;
constexpr const char* kInternalNameError = "illegal to use internal names (names that start with @@)";
// Instance flags that hide an instance from the existence test: destroyed
// and deactivated.
constexpr uint32_t kExistsSkipFlags = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
// Reported by the names count when the target names no object, which keeps that case apart from an
// object with 0 members.
constexpr int32_t kNoTargetCount = -1;
constexpr int32_t kNoId = -1;

bool IsInternalName(const char* name)
{
    return strncmp(name, kInternalPrefix, kInternalPrefixLength) == 0;
}

bool IsInstance(const ZkObjectBase* object)
{
    return object->kind == kObjectKindInstance;
}

// Gives up the reference a value holds, if its kind has one. The overwrite with undefined matters
// as much as the drop: it keeps the value from naming a reference that is already gone.
void Release(RValue* value)
{
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    *value = RValue_MakeUndefined();
}

// Unset is the mark for "no value here" that the reads below leave behind. Handlers call this last
// so that a script receives undefined instead.
void UnsetToUndefined(RValue& result)
{
    if (RValue_Kind(&result) == kRValueUnset)
        result = RValue_MakeUndefined();
}

// The object a struct value is, or the first instance a target number
// names; null when there is none.
ZkObjectBase* ResolveTarget(const RValue* target, CInstance* self, CInstance* other)
{
    // The pointer is handed back as it is and may be null, so callers test the result for struct
    // targets as well as for numbers.
    if (RValue_Kind(target) == kRValueObject)
        return static_cast<ZkObjectBase*>(target->ptr);
    int32_t number = ZkGI32(target, 0);
    if (number == kTargetGlobal)
        return g_pGlobalObject;
    CWithIterator walk;
    walk.Init(number, self, other, false);
    return walk.Current();
}

// The id a name reads or writes: a built-in variable's, else the user
// variable's (made for a new name when `create` is set).
int32_t FindId(ZkObjectBase* object, const char* name, bool create)
{
    // A built-in variable wins over a user variable of the same name, and `create` has no bearing
    // on it. A negative result means the name has no id, which callers check before using it.
    int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0)
        return builtin;
    return create ? Variable_FindOrAddId(object, name) : Variable_FindMemberId(object, name);
}

bool ReadsThroughVariables(ZkObjectBase* object, int32_t id)
{
    // Ids below the base belong to built-in variables. They and the global object's variables are
    // not looked up as cells, so ReadMember and WriteMember must both ask here first.
    return id < kUserVariableIdBase || object == g_pGlobalObject;
}

// Member `id` of `object` into `out` (left unset when there is none).
void ReadMember(ZkObjectBase* object, int32_t id, RValue* out)
{
    if (ReadsThroughVariables(object, id))
    {
        Variable_GetValue(object, id, kArrayWholeValueIndex, out, false, false);
        return;
    }
    RValue* cell = Variable_FindCell(object, id);
    // An object's own cell hides the prototype's. The slot read below is given `object` even when
    // the cell came from the prototype, so a property is read on behalf of the object that was
    // asked.
    if (cell == nullptr && object->prototype != nullptr)
        cell = Variable_FindCell(object->prototype, id);
    if (cell != nullptr)
        Variable_GetSlot(out, cell, object, kArrayWholeValueIndex, false, false);
    else
        *out = RValue_MakeKind(kRValueUnset);
}

// The prototype's cell of `id` when it holds a property object (a class's
// native property, written through its setter with `object` as self);
// null otherwise: plain values of the prototype are shadowed, not written.
RValue* InheritedProperty(ZkObjectBase* object, int32_t id)
{
    RValue* cell = object->prototype != nullptr ? Variable_FindCell(object->prototype, id) : nullptr;
    if (cell == nullptr || RValue_Kind(cell) != kRValueObject)
        return nullptr;
    const auto* held = static_cast<const ZkObjectBase*>(cell->ptr);
    return held != nullptr && held->kind == kObjectKindProperty ? cell : nullptr;
}

// Assigns member `id` of `object`.
void WriteMember(ZkObjectBase* object, int32_t id, RValue* value)
{
    if (ReadsThroughVariables(object, id))
    {
        Variable_SetValue(object, id, kArrayWholeValueIndex, value);
        return;
    }
    // The order of the three lookups decides where the value lands. If the prototype holds a plain
    // 10 and 5 is written, there is no own cell and InheritedProperty gives null, so a new own
    // cell takes the 5 and the prototype keeps its 10. Were a property object there instead, its
    // cell would be used and no member added.
    RValue* cell = Variable_FindCell(object, id);
    if (cell == nullptr)
        cell = InheritedProperty(object, id);
    if (cell == nullptr)
        cell = object->FindOrAddMember(id);
    if (cell == nullptr)
        return;
    // The object is rooted before the store, because a collection during it must not free the
    // owner of the cell being written.
    GCRootScope root(object);
    Variable_SetSlot(cell, value, object, kArrayWholeValueIndex);
}

// The set forms: kNone stores only, kPre returns the new value, kPost the
// old one.
enum class SetResult
{
    kNone,
    kPre,
    kPost
};

void SetMemberByName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, SetResult form)
{
    BuiltinArgs<3> a(argc, args);
    const RValue target = a.values[0];
    const char* name = ZkGS(a, 1);
    RValue value = a.values[2];
    // The name is checked before the target is resolved, so an internal name is reported even when
    // the target names nothing.
    if (IsInternalName(name))
    {
        RaiseRuntimeError("%s", kInternalNameError);
        return;
    }
    ZkObjectBase* object = ResolveTarget(&target, self, other);
    if (object == nullptr)
        return;
    int32_t id = FindId(object, name, true);
    if (id < 0)
        return;
    // The old value has to be read before WriteMember replaces it. With a member at 3 that is set
    // to 8, kPost answers 3, kPre answers 8 and kNone leaves result alone.
    if (form == SetResult::kPost)
    {
        ReadMember(object, id, &result);
        UnsetToUndefined(result);
    }
    WriteMember(object, id, &value);
    // This copies the value that was passed in; the member is not read back, so what a property's
    // setter made of it does not show here.
    if (form == SetResult::kPre)
        RValue_Assign(&result, &value);
}

// Whether one object has the member `name`.
bool HasMember(ZkObjectBase* object, const char* name)
{
    int32_t builtin = BuiltinVariable_Find(name);
    int32_t user = Variable_FindMemberId(object, name);
    // Lists the ids to try, built-in first. With built-in 7 and user 12 it is {7, 12}; without a
    // built-in it is {12, -1}, so the user id is not tried twice.
    int32_t ids[2] = {builtin >= 0 ? builtin : user, builtin >= 0 ? user : kNoId};
    for (int32_t id : ids)
    {
        if (id < 0)
            continue;
        if (IsInstance(object))
        {
            RValue value = RValue_MakeKind(kRValueUnset);
            bool read = Variable_GetValue(object, id, kArrayWholeValueIndex, &value, false, false);
            // The kind must be noted before Release, which turns the value into undefined and
            // would make an unset one look set.
            bool set = RValue_Kind(&value) != kRValueUnset;
            Release(&value);
            if (read && set)
                return true;
            continue;
        }
        if (object->slots != nullptr || (object->members != nullptr && object->members->Find(id) != nullptr))
            return true;
        // A member found on the prototype counts too, in line with the fallback in ReadMember.
        ZkObjectBase* prototype = object->prototype;
        if (prototype != nullptr &&
            (prototype->slots != nullptr || (prototype->members != nullptr && prototype->members->Find(id) != nullptr)))
            return true;
    }
    return false;
}

// The target of the one-argument forms, null when there is none.
ZkObjectBase* TargetArgument(CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    return ResolveTarget(&a.values[0], self, other);
}

} // namespace

// ---- Globals ---------------------------------------------------------------------------------

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    // Stored up front so that the early returns below answer false instead of leaving result as it
    // was.
    result = RValue_MakeBool(false);
    if (g_pGlobalObject == nullptr)
        return;
    int32_t id = BuiltinVariable_Find(name);
    if (id < 0)
        id = Variable_FindMemberId(g_pGlobalObject, name);
    if (id < 0)
        return;
    RValue value = RValue_MakeKind(kRValueUnset);
    bool read = Variable_GetValue(g_pGlobalObject, id, kArrayWholeValueIndex, &value, false, false);
    bool set = RValue_Kind(&value) != kRValueUnset;
    Release(&value);
    result = RValue_MakeBool(read && set);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    // Built-in names are not served here: result stays untouched for them, just as it does when
    // the user variable is unknown.
    if (g_pGlobalObject == nullptr || BuiltinVariable_Find(name) >= 0)
        return;
    int32_t id = Variable_FindMemberId(g_pGlobalObject, name);
    if (id < 0)
        return;
    Variable_GetValue(g_pGlobalObject, id, kArrayWholeValueIndex, &result, false, false);
    UnsetToUndefined(result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const char* name = ZkGS(a, 0);
    RValue value = a.values[1];
    if (g_pGlobalObject == nullptr || BuiltinVariable_Find(name) >= 0)
        return;
    // A name not seen before gets its id here, so setting an unknown global creates it.
    int32_t id = Variable_FindOrAddId(g_pGlobalObject, name);
    if (id >= 0)
        Variable_SetValue(g_pGlobalObject, id, kArrayWholeValueIndex, &value);
}

// ---- Instances and structs ----------------------------------------------------------------

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const RValue target = a.values[0];
    const char* name = ZkGS(a, 1);
    result = RValue_MakeBool(false);
    if (RValue_Kind(&target) == kRValueObject)
    {
        auto* object = static_cast<ZkObjectBase*>(target.ptr);
        result = RValue_MakeBool(object != nullptr && HasMember(object, name));
        return;
    }
    int32_t number = ZkGI32(&target, 0);
    if (number == kTargetGlobal)
    {
        result = RValue_MakeBool(g_pGlobalObject != nullptr && HasMember(g_pGlobalObject, name));
        return;
    }
    CWithIterator walk;
    walk.Init(number, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        // The walk moves on before the instance is examined, so the `continue` for a skipped one
        // cannot come back to it. One instance with the member is enough, and the rest are then
        // not visited.
        walk.Next();
        if ((instance->instanceFlags & kExistsSkipFlags) != 0)
            continue;
        if (HasMember(instance, name))
        {
            result = RValue_MakeBool(true);
            return;
        }
    }
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const RValue target = a.values[0];
    const char* name = ZkGS(a, 1);
    ZkObjectBase* object = ResolveTarget(&target, self, other);
    if (object == nullptr)
        return;
    // Passing false keeps a read from creating anything: an unknown name gives a negative id and
    // result is left untouched.
    int32_t id = FindId(object, name, false);
    if (id < 0)
        return;
    ReadMember(object, id, &result);
    UnsetToUndefined(result);
}

void F_VariableInstanceSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetMemberByName(result, self, other, argc, args, SetResult::kNone);
}

void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetMemberByName(result, self, other, argc, args, SetResult::kPre);
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetMemberByName(result, self, other, argc, args, SetResult::kPost);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ZkObjectBase* object = TargetArgument(self, other, argc, args);
    RefDynamicArrayOfRValue* names = Array_New();
    names->owner = g_ArrayOwnerToken;
    // Nothing else refers to the new array until result receives it at the end, so it is rooted
    // while strings are made and pushed.
    GCRootScope root(names);
    // With no target or no member map the loop is skipped and the script gets an empty array.
    // Members of the prototype are not listed.
    if (object != nullptr && object->members != nullptr)
    {
        for (const MemberMap::Entry& entry : *object->members)
        {
            RValue text = RValue_MakeUndefined();
            RValue_InitString(&text, Variable_GetName(nullptr, nullptr, entry.key));
            Array_PushValue(names, &text);
            Release(&text);
        }
    }
    result = RValue_MakeKind(kRValueArray);
    result.ptr = names;
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ZkObjectBase* object = TargetArgument(self, other, argc, args);
    if (object == nullptr)
        result = RValue_MakeReal(kNoTargetCount);
    else
        result = RValue_MakeReal(object->members != nullptr ? object->members->count : 0);
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const RValue target = a.values[0];
    const char* name = ZkGS(a, 1);
    ZkObjectBase* object = ResolveTarget(&target, self, other);
    if (object == nullptr || object->members == nullptr)
        return;
    int32_t builtin = BuiltinVariable_Find(name);
    int32_t user = Variable_FindMemberId(object, name);
    // A member may be stored under the built-in id or the user id of its name. `id` follows
    // whichever one matched, because Remove below needs that same key.
    MemberMap::Entry* entry = builtin >= 0 ? object->members->Find(builtin) : nullptr;
    int32_t id = builtin;
    if (entry == nullptr && user >= 0)
    {
        entry = object->members->Find(user);
        id = user;
    }
    if (entry == nullptr)
        return;
    // The cell is taken out of the entry first, since the entry must not be used once Remove has
    // run. Its reference is dropped before the cell goes back to the pool. A prototype's member of
    // the same name is untouched, so later reads can find that one.
    RValue* cell = entry->value;
    Release(cell);
    object->members->Remove(id);
    // Member maps keep no removal callback of their own: the cell goes back
    // to the pool here.
    CellPool_Push(cell, nullptr);
}

// ---- Registration ------------------------------------------------------------------------------

namespace
{

// The misc family's reflection rows, in registration order.
constexpr BuiltinRow kVariableRows[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
};

} // namespace

// Several rows share a handler, such as variable_struct_get and variable_instance_get, so a change
// to one of those functions alters both script names.
void Variable_RegisterReflectionBuiltins()
{
    Builtin_RegisterRows(kVariableRows);
}
