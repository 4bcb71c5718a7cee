/*
 * Implements property lookup, assignment, definition and deletion for script objects, plus
 * accessor calls and descriptor conversion. Reads go through Chain_Find, which asks each object on
 * the prototype chain through a get callback and yields a borrowed bit copy; JS_GetProperty then
 * turns that into a counted value or a getter result. Writes start in JS_PutProperty, which checks
 * JS_CanPut and then calls a setter or passes a descriptor through JS_Define to the class callback
 * or JS_DefineOwnProperty. The kind decides whether a property exists and the flags word decides
 * what may change, so both must be set together.
 */
#include "Files/Code/Properties.h"

#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <cstring>
#include <utility>

ZkObjectBase* g_pObjectPrototype = nullptr;

// Storage is either a slot array or a member map, and the slot array wins. The returned pointer
// refers to the live cell, so writing through it changes the object.
RValue* Object_MemberAt(ZkObjectBase* object, int32_t id, bool create)
{
    // Name lookups can yield a negative id, and callers pass it on unchecked.
    if (id < 0)
        return nullptr;
    // With a slot array the map is not consulted and create has no effect: with slotCount 2, ids 0
    // and 1 give cells and id 2 gives null.
    if (object->slots != nullptr)
        return id < object->slotCount ? &object->slots[id] : nullptr;
    if (create)
        return object->FindOrAddMember(id);
    if (object->members == nullptr)
        return nullptr;
    MemberMap::Entry* entry = object->members->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

namespace
{

RValue* Member_Cell(ZkObjectBase* object, int32_t id, bool create)
{
    return Object_MemberAt(object, id, create);
}

// An empty struct with the game's struct slot count, no prototype,
// extensible.
ZkObjectBase* Struct_New()
{
    return ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
}

// Drops the reference but leaves the kind and, for an array, the pointer in place. A caller that
// keeps the cell must overwrite it straight after, or a second release would lower the array's
// count again.
void Value_Release(RValue* value)
{
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
}

// An undefined value counts as set here; JS_IsAbsent is the test that treats undefined and unset
// alike.
bool Value_IsSet(const RValue* value)
{
    return RValue_Kind(value) != kRValueUnset;
}

bool Class_Is(const ZkObjectBase* object, const char* className)
{
    return object->className != nullptr && std::strcmp(object->className, className) == 0;
}

// An accessor member holds a function (kind 11, or an object value).
ZkObjectBase* Accessor_Function(ZkObjectBase* accessor, int32_t index)
{
    RValue* cell = Member_Cell(accessor, index, false);
    if (cell == nullptr)
        return nullptr;
    const uint32_t kind = RValue_Kind(cell);
    if ((kind != kRValueAccessor && kind != kRValueObject) || cell->ptr == nullptr)
        return nullptr;
    return static_cast<ZkObjectBase*>(cell->ptr);
}

// Anything but a non-null object value is stored as undefined, which JS_CanPut later reads as
// having no setter.
void Accessor_Store(ZkObjectBase* accessor, int32_t index, const RValue* function)
{
    RValue* cell = Member_Cell(accessor, index, true);
    if (cell == nullptr)
        return;
    // The old content must go before the cell is overwritten, since the assignments below copy
    // bits and release nothing.
    Value_Release(cell);
    if (RValue_Kind(function) == kRValueObject && function->ptr != nullptr)
    {
        *cell = RValue_MakeKind(kRValueAccessor);
        cell->ptr = function->ptr;
        // The collector has to learn of the new reference from the accessor to the function,
        // because the pointer is written directly and not through RValue_Assign.
        GC_WriteBarrier(accessor, static_cast<ZkObjectBase*>(function->ptr));
        return;
    }
    *cell = RValue_MakeUndefined();
}

// Calls one part of an accessor. A function object without a body may name
// a native routine as a pointer in its "[[Call_Cpp_Builtin]]" member.
int32_t Accessor_Call(ZkObjectBase* self, ZkObjectBase* function, RValue* out, int32_t argc, RValue* args)
{
    if (function->kind == kObjectKindScriptRef)
    {
        auto* reference = static_cast<CScriptRef*>(function);
        // Only a script reference with none of the three bodies takes this path; one that has any
        // of them is called normally below.
        if (reference->script == nullptr && reference->nativeHandler == nullptr &&
            reference->compiledFunction == nullptr)
        {
            RValue routine = RValue_MakeKind(kRValueUnset);
            JS_LookupOwnMember(function, &routine, kCallCppBuiltinName);
            // Without a usable pointer nothing runs and out keeps what the caller put there, so
            // callers should set it to undefined first. The routine receives self and out, but not
            // the arguments.
            if (RValue_Kind(&routine) == kRValuePtr && routine.ptr != nullptr)
                reinterpret_cast<CallCppBuiltin>(routine.ptr)(self, nullptr, out);
            return kCallDone;
        }
    }
    return JS_CallFunction(self, self, out, function, argc, args);
}

// The walk of JS_GetMember, stopping at the first set result.
void Chain_Find(ZkObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(kRValueUnset);
    // Each object is asked in turn, even one without its own callback, which borrows the nearest
    // one above it. The result carries no reference of its own, so callers must copy it before
    // keeping it and must not release it.
    for (ZkObjectBase* current = object; current != nullptr; current = current->prototype)
    {
        ObjectGetCallback get = Object_FindGetCallback(current);
        // If no callback exists from this object upward, no later step of the walk could find one
        // either.
        if (get == nullptr)
            return;
        RValue found = RValue_MakeKind(kRValueUnset);
        get(current, &found, name);
        // A member holding undefined ends the walk too, so it hides a property of the same name
        // further up the chain.
        if (Value_IsSet(&found))
        {
            *out = found;
            return;
        }
    }
}

// Both results mean that nothing was stored; the second one passes the wish to throw on to the
// caller, as no error is raised here.
int32_t Define_Refuse(bool throwOnFail)
{
    return throwOnFail ? kDefineRefusedThrow : kDefineRefused;
}

// Step 7 of the define rule: the member receives a copy of the descriptor
// with the new flags.
int32_t Define_Store(ZkObjectBase* object, const char* name, const RValue* descriptor, uint32_t newFlags)
{
    const int32_t id = Variable_LookupMemberId(name);
    RValue* cell = id >= 0 ? Member_Cell(object, id, true) : nullptr;
    // Without a cell, because the name has no id or the slot array does not reach it, the object's
    // own setter takes over the store.
    if (cell == nullptr)
    {
        object->SetMemberValue(name, descriptor, newFlags);
        return kDefineDone;
    }
    RValue_Assign(cell, descriptor);
    // RValue_Assign copies the descriptor's flags as well, so the computed flags have to be
    // written after it.
    cell->flags = newFlags;
    return kDefineDone;
}

RValue Bool_Value(bool value, uint32_t flags)
{
    RValue result = RValue_MakeBool(value);
    result.flags = flags;
    return result;
}

} // namespace

// ---- Plain objects and callbacks ----------------------------------------------------------

void Object_InitPlainObject(ZkObjectBase* object)
{
    // The prototype may be null, and the chain then ends at this object.
    object->prototype = g_pObjectPrototype;
    GC_WriteBarrier(object, g_pObjectPrototype);
    object->className = kClassNameObject;
    // With all three callbacks on the object itself, the callback searches stop here and a
    // prototype's callbacks are not used for it.
    object->getMember = &JS_DefaultGet;
    object->deleteMember = &JS_DefaultDelete;
    object->defineMember = &JS_DefineOwnProperty;
    object->flags |= kObjectFlagExtensible;
}

void JS_NewPlainObject(RValue* out)
{
    ZkObjectBase* object = Struct_New();
    Object_InitPlainObject(object);
    *out = RValue_MakeKind(kRValueObject);
    out->ptr = object;
}

ObjectGetCallback Object_FindGetCallback(const ZkObjectBase* object)
{
    for (; object != nullptr; object = object->prototype)
    {
        if (object->getMember != nullptr)
            return object->getMember;
    }
    return nullptr;
}

ObjectDeleteCallback Object_FindDeleteCallback(const ZkObjectBase* object)
{
    for (; object != nullptr; object = object->prototype)
    {
        if (object->deleteMember != nullptr)
            return object->deleteMember;
    }
    return nullptr;
}

ObjectDefineCallback Object_FindDefineCallback(const ZkObjectBase* object)
{
    for (; object != nullptr; object = object->prototype)
    {
        if (object->defineMember != nullptr)
            return object->defineMember;
    }
    return nullptr;
}

// ---- Reading ----------------------------------------------------------------------------

void JS_DefaultGet(ZkObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(kRValueUnset);
    // Members held only in a slot array are not found by name through this callback.
    if (object->members != nullptr)
        JS_LookupOwnMember(object, out, name);
}

void JS_LookupOwnMember(ZkObjectBase* object, RValue* out, const char* name)
{
    const int32_t id = Variable_LookupOrAddId(name);
    if (id < 0 || object->members == nullptr)
        return;
    if (const MemberMap::Entry* entry = object->members->Find(id))
        *out = *entry->value;
}

// Asks one callback about this object and does not walk the chain. The callback may come from a
// prototype, but it is still handed the original object.
void JS_GetOwnProperty(ZkObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(kRValueUnset);
    if (ObjectGetCallback get = Object_FindGetCallback(object))
        get(object, out, name);
}

void JS_GetMember(ZkObjectBase* object, RValue* out, const char* name, int32_t /*flags*/)
{
    Chain_Find(object, out, name);
}

// Existence depends on the kind and not the value, so a property set to undefined gives true.
bool JS_HasProperty(ZkObjectBase* object, const char* name)
{
    RValue found;
    Chain_Find(object, &found, name);
    return Value_IsSet(&found);
}

void JS_GetProperty(ZkObjectBase* object, RValue* out, const char* name)
{
    RValue found;
    Chain_Find(object, &found, name);
    if (!JS_IsAccessorProperty(&found))
    {
        // The found value is borrowed, and the fresh copy adds the reference that out will own. If
        // nothing was found, out becomes unset.
        RValue_CopyFresh(out, &found);
        return;
    }
    *out = RValue_MakeUndefined();
    // The getter runs with the object the read began on, even when the accessor was found on a
    // prototype.
    JS_CallGetter(object, out, &found);
}

int32_t JS_CallGetter(ZkObjectBase* self, RValue* out, const RValue* property)
{
    ZkObjectBase* accessor = Accessor_Of(property);
    if (accessor == nullptr)
        return kCallDone;
    ZkObjectBase* getter = Accessor_Function(accessor, kAccessorGetterIndex);
    if (getter == nullptr)
    {
        *out = RValue_MakeUndefined();
        return kCallDone;
    }
    return Accessor_Call(self, getter, out, 0, nullptr);
}

int32_t JS_CallSetter(ZkObjectBase* self, const RValue* value, RValue* property)
{
    ZkObjectBase* accessor = Accessor_Of(property);
    if (accessor == nullptr)
        return kCallDone;
    ZkObjectBase* setter = Accessor_Function(accessor, kAccessorSetterIndex);
    if (setter == nullptr)
    {
        // This changes the caller's property value, which in JS_PutProperty is a local copy, so
        // the accessor stays in place on the object.
        property->kind = kRValueUndefined;
        return kCallDone;
    }
    RValue argument;
    // The argument holds its own reference during the call, so a setter that replaces the source
    // value cannot take the argument away. Both it and the unused result are released afterwards.
    RValue_CopyFresh(&argument, value);
    argument.flags = kPropertyAllBits;
    RValue scratch = RValue_MakeUndefined();
    const int32_t status = Accessor_Call(self, setter, &scratch, 1, &argument);
    Value_Release(&scratch);
    Value_Release(&argument);
    return status;
}

// ---- Writing ------------------------------------------------------------------------------

bool JS_CanPut(ZkObjectBase* object, const char* name)
{
    // Own properties are judged by their setter or writable bit; the extensible flag decides where
    // no such property settles the question.
    const bool extensible = (object->flags & kObjectFlagExtensible) != 0;
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    // An own property holding undefined skips this block, so its writable bit is not looked at and
    // the steps below decide.
    if (Value_IsSet(&own) && RValue_Kind(&own) != kRValueUndefined)
    {
        if (ZkObjectBase* accessor = Accessor_Of(&own))
        {
            RValue* setter = Member_Cell(accessor, kAccessorSetterIndex, false);
            return setter != nullptr && !JS_IsAbsent(setter);
        }
        return (own.flags & kMemberWritable) != 0;
    }
    if (object->prototype == nullptr)
        return extensible;
    for (ZkObjectBase* current = object; current != nullptr; current = current->prototype)
    {
        ObjectGetCallback get = Object_FindGetCallback(current);
        if (get == nullptr)
            break;
        RValue found = RValue_MakeKind(kRValueUnset);
        get(current, &found, name);
        if (!Value_IsSet(&found))
            continue;
        // An inherited accessor does not settle the matter by its setter here; JS_PutProperty
        // finds it again and calls JS_CallSetter.
        if (RValue_Kind(&found) == kRValueUndefined || JS_IsAccessorProperty(&found))
            return extensible;
        // A read-only data property on a prototype blocks the assignment even though the new
        // property would be created on the object itself.
        return (found.flags & kMemberWritable) != 0;
    }
    return extensible;
}

int32_t JS_PutProperty(ZkObjectBase* object, const RValue* value, const char* name, bool throwOnFail)
{
    if (!JS_CanPut(object, name))
    {
        if (throwOnFail)
            RaiseRuntimeError("%s", kPutRefusedMessage);
        return kPutRefused;
    }
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    // This bit copy adds no reference; it only carries value and flags to the define step, where
    // RValue_Assign takes the counted copy.
    RValue descriptor = *value;
    if (JS_IsDataProperty(&own))
    {
        // Assignment changes the value and not the attributes: a property that is writable but not
        // enumerable stays so.
        descriptor.flags = own.flags;
        // Array and Arguments objects go to their own define functions, past the class define
        // callback, and throwOnFail is not passed on to them.
        if (Class_Is(object, kClassNameArray))
            return JS_ArrayDefine(object, &descriptor, name);
        if (Class_Is(object, kClassNameArguments))
            return JS_ArgumentsDefine(object, &descriptor, name);
        return JS_Define(object, name, &descriptor, throwOnFail);
    }
    RValue found;
    Chain_Find(object, &found, name);
    // An accessor, own or inherited, gets the value through its setter and no member is created.
    // The return value is then a call status and not a define result.
    if (JS_IsAccessorProperty(&found))
        return JS_CallSetter(object, value, &found);
    // An inherited data property also arrives here, and the define creates an own property that
    // hides it.
    descriptor.flags = kPropertyAllBits;
    return JS_Define(object, name, &descriptor, throwOnFail);
}

// The checks run from cheapest to strictest: new property, nothing to change, attribute limits,
// switch between data and accessor, and last the value itself. Nothing is written before all
// checks that apply have passed.
int32_t JS_DefineOwnProperty(ZkObjectBase* object, const char* name, RValue* value, bool throwOnFail)
{
    // RValue_CopyRef reports new references against GCRoot_Top(), so the object has to be rooted
    // while its cells are assigned.
    GCRootScope root(object);
    RValue current;
    JS_GetOwnProperty(object, &current, name);
    // Undefined counts as absent, so redefining a property that holds undefined needs an
    // extensible object and ignores its old attribute bits.
    if (JS_IsAbsent(&current))
    {
        if ((object->flags & kObjectFlagExtensible) == 0)
            return Define_Refuse(throwOnFail);
        RValue* cell = Member_Cell(object, Variable_LookupOrAddId(name), true);
        if (cell == nullptr)
            return kDefineDone;
        RValue_Assign(cell, value);
        cell->flags = value->flags;
        return kDefineDone;
    }
    // An unset value would erase the member if it were stored, so such a descriptor leaves the
    // property as it is.
    if (!Value_IsSet(value))
        return kDefineDone;
    // Kinds that JS_SameValue has no case for, such as arrays, compare as different, so an
    // identical redefinition of them goes on through the rules below.
    if (JS_SameValue(&current, value) && current.flags == value->flags)
        return kDefineDone;
    const bool configurable = (current.flags & kMemberConfigurable) != 0;
    if (!configurable)
    {
        // A property that is not configurable cannot become configurable again, which would
        // otherwise undo every limit below.
        if ((value->flags & kMemberConfigurable) != 0)
            return Define_Refuse(throwOnFail);
        if ((value->flags & kMemberEnumerable) != 0 && (current.flags & kMemberEnumerable) == 0)
            return Define_Refuse(throwOnFail);
    }
    const bool currentAccessor = JS_IsAccessorProperty(&current);
    const bool newAccessor = JS_IsAccessorProperty(value);
    if (currentAccessor != newAccessor)
    {
        if (!configurable)
            return Define_Refuse(throwOnFail);
        // The mask lets the enumerable and configurable bits through only where the current
        // property has them. With a current property that is configurable but not enumerable and a
        // new value asking for all three bits, the result is configurable and writable.
        return Define_Store(object, name, value, value->flags & (current.flags | ~kPropertyKeptBits));
    }
    if (currentAccessor)
    {
        RaiseRuntimeError("%s", kBothAccessorsMessage);
        return Define_Store(object, name, value, value->flags);
    }
    const bool writable = (current.flags & kMemberWritable) != 0;
    if (configurable || writable)
        return Define_Store(object, name, value, value->flags);
    // Here the property is neither configurable nor writable, so a store may only repeat the same
    // value without asking for writable. For example, 5 may be stored again over 5 with fewer
    // bits, while 6 is refused.
    if ((value->flags & kMemberWritable) == 0 && JS_SameValue(&current, value))
        return Define_Store(object, name, value, value->flags);
    return Define_Refuse(throwOnFail);
}

int32_t JS_Define(ZkObjectBase* object, const char* name, RValue* value, bool throwOnFail)
{
    if (ObjectDefineCallback define = Object_FindDefineCallback(object))
        return define(object, name, value, throwOnFail);
    return JS_DefineOwnProperty(object, name, value, throwOnFail);
}

int32_t JS_DefineByValue(ZkObjectBase* object, const RValue* name, RValue* value, bool throwOnFail)
{
    // Only a string names a property here; anything else defines nothing.
    if (RValue_Kind(name) != kRValueString)
        return Define_Refuse(throwOnFail);
    return JS_Define(object, RValue_StringText(name), value, throwOnFail);
}

// The result starts as true, so deleting a property that does not exist counts as success.
void JS_DefaultDelete(ZkObjectBase* object, RValue* out, const char* name, bool strict)
{
    *out = RValue_MakeBool(true);
    if (name[0] != '\0' && Name_IsIndex(name) &&
        (Class_Is(object, kClassNameArray) || Class_Is(object, kClassNameArguments)))
    {
        ZkObjectBase* store = ElementStore_Of(object);
        const int64_t index = Name_IndexValue(name);
        // With slotCount 3, index 2 can be deleted, while index 3 gives false.
        if (store == nullptr || index >= store->slotCount || store->slots == nullptr)
        {
            *out = RValue_MakeBool(false);
            return;
        }
        RValue* element = &store->slots[index];
        Value_Release(element);
        // The element is emptied in place: the count stays the same, later elements keep their
        // indexes and the flags are untouched. Clearing the payload leaves no pointer to the
        // released value.
        element->v64 = 0;
        element->kind = kRValueUndefined;
        return;
    }
    RValue* cell = Member_Cell(object, Variable_LookupMemberId(name), false);
    if (cell == nullptr || !Value_IsSet(cell))
        return;
    if ((cell->flags & kMemberConfigurable) == 0)
    {
        if (strict)
            RaiseRuntimeError("%s", kStrictDeleteMessage);
        *out = RValue_MakeBool(false);
        return;
    }
    // The cell stays in the object and only becomes unset. Lookups then pass on to the prototype,
    // and a later define can fill the same cell again.
    Value_Release(cell);
    *cell = RValue_MakeKind(kRValueUnset);
}

// ---- Property values ----------------------------------------------------------------------

bool JS_SameValue(const RValue* a, const RValue* b)
{
    const uint32_t kind = RValue_Kind(a);
    if (kind != RValue_Kind(b))
        return false;
    // Values of different kinds are unequal even when the numbers match, so int32 1 and real 1.0
    // differ. Objects compare by identity, strings by text.
    switch (kind)
    {
    case kRValueReal:
        return a->val == b->val;
    case kRValueInt32:
        return a->v32 == b->v32;
    case kRValueInt64:
        return a->v64 == b->v64;
    case kRValueString:
        return std::strcmp(RValue_StringText(a), RValue_StringText(b)) == 0;
    case kRValueUndefined:
    case kRValueNull:
        return true;
    case kRValueObject:
        return a->ptr == b->ptr;
    default:
        return false;
    }
}

ZkObjectBase* Accessor_Of(const RValue* property)
{
    if (RValue_Kind(property) != kRValueObject || property->ptr == nullptr)
        return nullptr;
    auto* object = static_cast<ZkObjectBase*>(property->ptr);
    // The object's own kind marks an accessor; the property value itself looks like any other
    // object value.
    return object->kind == kObjectKindAccessor ? object : nullptr;
}

bool JS_IsAccessorProperty(const RValue* value)
{
    return Accessor_Of(value) != nullptr;
}

bool JS_IsDataProperty(const RValue* value)
{
    return Value_IsSet(value) && !JS_IsAccessorProperty(value);
}

bool JS_IsAbsent(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    return kind == kRValueUndefined || kind == kRValueUnset;
}

ZkObjectBase* Accessor_New()
{
    return ZkObjectBase_Alloc(kAccessorObjectMembers, kRValueUnset, kObjectKindAccessor, true);
}

// ---- Descriptors ----------------------------------------------------------------------------

int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptor)
{
    if (RValue_Kind(descriptor) != kRValueObject || descriptor->ptr == nullptr)
        return kDescriptorInvalid;
    auto* object = static_cast<ZkObjectBase*>(descriptor->ptr);
    *out = RValue_MakeUndefined();
    struct Field
    {
        const char* name;
        uint32_t bit;
        bool present;
        RValue value;
    };
    // The entries must stay in the order of the enum below, which indexes them. A bit of 0 marks a
    // field that carries no attribute.
    Field fields[] = {
        {"value", 0, false, {}},
        {"enumerable", kMemberEnumerable, false, {}},
        {"configurable", kMemberConfigurable, false, {}},
        {"writable", kMemberWritable, false, {}},
        {"get", 0, false, {}},
        {"set", 0, false, {}},
    };
    enum
    {
        kValue,
        kEnumerable,
        kConfigurable,
        kWritable,
        kGet,
        kSet
    };
    uint32_t bits = 0;
    for (Field& field : fields)
    {
        // Fields may be inherited by the descriptor object. A missing attribute leaves its bit
        // clear, so a descriptor with only value 5 and writable true gives the number 5 with just
        // the writable bit.
        field.present = JS_HasProperty(object, field.name);
        if (!field.present)
            continue;
        Chain_Find(object, &field.value, field.name);
        if (field.bit != 0 && JS_ToBoolean(&field.value))
            bits |= field.bit;
    }
    if (fields[kValue].present)
    {
        *out = fields[kValue].value;
    }
    // A getter or setter must be a function or undefined and cannot be combined with value or
    // writable. The value may already be in out when this fails, so callers must check the result
    // before using it.
    for (int part : {int(kGet), int(kSet)})
    {
        if (!fields[part].present)
            continue;
        const RValue* function = &fields[part].value;
        if (RValue_Kind(function) != kRValueUndefined && !RValue_IsFunctionObject(function))
            return kDescriptorInvalid;
        if (fields[kWritable].present || fields[kValue].present)
            return kDescriptorInvalid;
    }
    if (fields[kGet].present || fields[kSet].present)
    {
        // One part is enough to make an accessor; the other keeps its unset cell, which the
        // callers treat as missing.
        ZkObjectBase* accessor = Accessor_New();
        if (fields[kGet].present)
            Accessor_Store(accessor, kAccessorGetterIndex, &fields[kGet].value);
        if (fields[kSet].present)
            Accessor_Store(accessor, kAccessorSetterIndex, &fields[kSet].value);
        *out = RValue_MakeKind(kRValueObject);
        out->ptr = accessor;
    }
    // Written last because the assignments to out above replace its flags, and a copied value
    // brings the bits of the descriptor's own member.
    out->flags = bits;
    return kDescriptorDone;
}

void JS_FromPropertyDescriptor(RValue* out, const RValue* property)
{
    if (JS_IsAbsent(property))
    {
        *out = RValue_MakeUndefined();
        return;
    }
    JS_NewPlainObject(out);
    auto* object = static_cast<ZkObjectBase*>(out->ptr);
    // The new object is known only through out so far, and the defines below may allocate.
    GCRootScope root(object);
    if (ZkObjectBase* accessor = Accessor_Of(property))
    {
        const int32_t parts[] = {kAccessorGetterIndex, kAccessorSetterIndex};
        const char* names[] = {"get", "set"};
        for (int i = 0; i < 2; ++i)
        {
            RValue function = RValue_MakeUndefined();
            // Functions are held in an accessor under the accessor kind and must be turned back
            // into object values for scripts. A missing part is written as undefined, so both
            // names appear in the result.
            if (ZkObjectBase* target = Accessor_Function(accessor, parts[i]))
            {
                function = RValue_MakeKind(kRValueObject);
                function.ptr = target;
            }
            function.flags = kPropertyAllBits;
            JS_Define(object, names[i], &function, false);
        }
    }
    else
    {
        RValue value = *property;
        // The copy's flags describe the member called value in the new object, so the attributes
        // reported below are read from the original property.
        value.flags = kPropertyAllBits;
        JS_Define(object, "value", &value, false);
        RValue writable = Bool_Value((property->flags & kMemberWritable) != 0, kPropertyAllBits);
        JS_Define(object, "writable", &writable, false);
    }
    RValue enumerable = Bool_Value((property->flags & kMemberEnumerable) != 0, kPropertyAllBits);
    JS_Define(object, "enumerable", &enumerable, false);
    RValue configurable = Bool_Value((property->flags & kMemberConfigurable) != 0, kPropertyAllBits);
    JS_Define(object, "configurable", &configurable, false);
}

// ---- Services ----------------------------------------------------------------------------------

ZkObjectBase* Model_NewStruct()
{
    return Struct_New();
}

bool Model_GetChainMember(ZkObjectBase* object, const char* name, RValue* out)
{
    Chain_Find(object, out, name);
    return Value_IsSet(out);
}

void Model_CallFunction(const RValue* function, ZkObjectBase* self)
{
    RValue result = RValue_MakeUndefined();
    JS_CallIfFunction(self, &result, function, 0, nullptr);
    // The result is not used, but it may hold a string or array reference that has to be given
    // back.
    Value_Release(&result);
}

namespace
{

// Native functions of the form (result, self) become function objects
// through a fixed table of adapters, one built-in handler per table row.
using SelfHandler = void (*)(RValue* result, ZkObjectBase* self);
constexpr int kSelfHandlerAdapters = 8;
SelfHandler g_SelfHandlers[kSelfHandlerAdapters] = {};

// The native signature has no room for extra data, so the table row is built into the function as
// its template argument, giving each row its own address.
template <int N> void SelfHandler_Adapter(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (g_SelfHandlers[N] != nullptr)
        g_SelfHandlers[N](&result, reinterpret_cast<ZkObjectBase*>(self));
}

template <int... N> constexpr ScriptRefNativeHandler Adapter_At(int index, std::integer_sequence<int, N...>)
{
    // Expands to one adapter per row, so the index must be from 0 to kSelfHandlerAdapters - 1.
    constexpr ScriptRefNativeHandler table[] = {&SelfHandler_Adapter<N>...};
    return table[index];
}

} // namespace

ZkObjectBase* Model_NewNativeFunction(SelfHandler handler, int32_t argumentCount)
{
    for (int i = 0; i < kSelfHandlerAdapters; ++i)
    {
        // Rows fill from the front and are not freed, so the first empty row shows that the
        // handler is not yet in the table. Reusing a row for the same handler means that only the
        // ninth different handler gets null.
        if (g_SelfHandlers[i] == nullptr)
            g_SelfHandlers[i] = handler;
        if (g_SelfHandlers[i] == handler)
            return JS_NewNativeFunction(Adapter_At(i, std::make_integer_sequence<int, kSelfHandlerAdapters>()),
                                        argumentCount, false);
    }
    return nullptr;
}

namespace
{
// Plain objects made after this get a null prototype; existing ones keep the pointer they were
// given.
void Properties_ReleaseRoots()
{
    g_pObjectPrototype = nullptr;
}
} // namespace

void Properties_InstallServices()
{
    static bool s_rootsReleaseAdded = false;
    // The flag takes the result of the registration, so repeated calls add the callback once, and
    // a false result lets a later call try again.
    if (!s_rootsReleaseAdded)
        s_rootsReleaseAdded = GC_AddGlobalRootsReleaseCallback(&Properties_ReleaseRoots);
}
