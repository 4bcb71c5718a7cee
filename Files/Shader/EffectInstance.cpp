/*
 * Connects scripts with the parameters of a layer effect. The values live as members of the
 * implementation object, while the effect type says which names exist, in what order and with
 * which defaults. Typed engine data enters through SetParam, which converts it to script values;
 * script values enter through SetParamValue, which accepts only names the type knows. Reads go
 * through FindParam, and GetParams builds a separate struct from it. Once the collector has
 * cleared the implementation pointer, the parameter calls that need it do nothing or return null
 * or 0.
 */
#include "Files/Shader/EffectInstance.h"

#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Files/Shader/EffectType.h"
#include "Files/Sprite/Sprite.h"

#include <climits>
#include <cstring>

namespace
{
constexpr int32_t kFirstInstanceId = 1;
constexpr int32_t kWrappedInstanceId = 0;
constexpr int32_t kNoStepFrame = -1;
constexpr int32_t kNoSprite = -1;
constexpr const char* kToStringMember = "toString";

int32_t s_NextInstanceId = kFirstInstanceId;

// Element `i` of a value array in the type's element form as a script value;
// undefined for an unknown type.
RValue ElementValue(int32_t type, const void* values, int32_t i)
{
    // The caller's pointer is read according to the type, so a type that does not match the real
    // element form would read the wrong memory.
    switch (type)
    {
    case kEffectParamFloat:
        return RValue_MakeReal(static_cast<const float*>(values)[i]);
    case kEffectParamInt:
        return RValue_MakeInt32(static_cast<const int32_t*>(values)[i]);
    case kEffectParamBool:
        // Any nonzero byte becomes 1.
        return RValue_MakeInt32(static_cast<const uint8_t*>(values)[i] != 0 ? 1 : 0);
    case kEffectParamSampler:
    {
        // A sampler is stored as a sprite index, looked up when the value is set. A null name
        // gives -1.
        const char* name = static_cast<const char* const*>(values)[i];
        return RValue_MakeInt32(name != nullptr ? Sprite_Lookup(name) : kNoSprite);
    }
    default:
        return RValue_MakeUndefined();
    }
}

bool KnownType(int32_t type)
{
    return type >= kEffectParamFloat && type <= kEffectParamSampler;
}

// A fresh array value of `count` elements of the values.
RValue MakeArrayValue(int32_t type, int32_t count, const void* values)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue element = ElementValue(type, values, i);
        Array_PushValue(array, &element);
    }
    RValue value = RValue_MakeKind(kRValueArray);
    value.ptr = array;
    return value;
}

// The own member cell, or null when absent or never written.
RValue* OwnMember(ZkObjectBase* object, const char* name)
{
    if (object == nullptr || name == nullptr)
        return nullptr;
    RValue* cell = object->FindMemberByName(name);
    // A cell can exist without ever having been written; it counts as absent, so callers never see
    // the unset kind.
    if (cell == nullptr || RValue_Kind(cell) == kRValueUnset)
        return nullptr;
    return cell;
}

// The prototype of one parameter struct: class "[[EffectParameterObject]]",
// extensible, with the default struct "toString".
ZkObjectBase* NewParamsPrototype()
{
    RValue made = RValue_MakeUndefined();
    RValue_NewStruct(&made);
    ZkObjectBase* prototype = static_cast<ZkObjectBase*>(made.ptr);
    prototype->className = kEffectParamsPrototypeClass;
    prototype->flags |= kObjectFlagExtensible;
    const ObjectModelServices* services = ObjectMembers_ModelServices();
    if (services != nullptr && services->newNativeFunction != nullptr)
    {
        // Making the function may allocate, so the prototype is rooted until the function is
        // attached to it.
        GCRootScope root(prototype);
        ZkObjectBase* toString = services->newNativeFunction(&Struct_DefaultToString, 0);
        if (toString != nullptr)
            prototype->SetMemberObject(kToStringMember, toString, 0);
    }
    // The caller's object keeps it alive from here on.
    RValue_DropRef(&made);
    return prototype;
}
} // namespace

int32_t EffectInstance_NextId()
{
    // Returns the current value and then advances: after INT32_MAX the next ids are 0, 1 and so
    // on. Ids can therefore repeat after a wrap.
    const int32_t id = s_NextInstanceId;
    s_NextInstanceId = id == INT32_MAX ? kWrappedInstanceId : id + 1;
    return id;
}

void EffectInstance_SetNextId(int32_t next)
{
    s_NextInstanceId = next;
}

EffectInstance* EffectInstance_FromValue(const RValue* value)
{
    // The checks run in this order because the pointer is only an object for the object kind, and
    // the cast to EffectInstance is only valid once the object's own kind matches.
    if (value == nullptr || RValue_Kind(value) != kRValueObject || value->ptr == nullptr)
        return nullptr;
    ZkObjectBase* object = static_cast<ZkObjectBase*>(value->ptr);
    return object->kind == kObjectKindEffectInstance ? static_cast<EffectInstance*>(object) : nullptr;
}

EffectInstance::EffectInstance(ZkObjectBase* implementation_, EffectType* type_)
    : ZkObjectBase(0, kRValueUnset), implementation(implementation_), type(type_), instanceId(0),
      lastStepFrame(kNoStepFrame)
{
    // EffectInstance_FromValue recognises instances by this kind.
    kind = kObjectKindEffectInstance;
    ZkObjectBase_Register(this);
    if (implementation != nullptr)
        GC_WriteBarrier(this, implementation);
    instanceId = EffectInstance_NextId();
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base returns false the marking stops here and the implementation is not visited
    // from this object.
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // The implementation is a plain field and not a script member, so the base does not know of it
    // and it has to be marked here.
    if (implementation != nullptr)
        implementation->Mark(bitmap, bitCount);
    return true;
}

void EffectInstance::Release(bool keepSmallMap)
{
    // The references are cleared first, then the members go, then the object deletes itself.
    // Nothing may use the instance after this call.
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void EffectInstance::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ZkObjectBase::ReleaseMembersInto(collector, keepSmallMap);
    delete this;
}

void EffectInstance::ClearWeakRefs()
{
    // Only the pointer is dropped; the implementation is a collected object and is not freed from
    // here.
    implementation = nullptr;
    ZkObjectBase::ClearWeakRefs();
}

const EffectParam* EffectInstance::FindTypeParam(const char* name) const
{
    if (type == nullptr || name == nullptr)
        return nullptr;
    // Compares whole names, case included, and passes over parameters without a name.
    for (int32_t i = 0; i < type->paramCount; ++i)
        if (type->params[i].name != nullptr && std::strcmp(type->params[i].name, name) == 0)
            return &type->params[i];
    return nullptr;
}

void EffectInstance::SetParam(const char* name, int32_t paramType, int32_t count, const void* values)
{
    if (implementation == nullptr || name == nullptr || values == nullptr)
        return;
    // Unlike GetParamForWrite, this does not ask whether the type has the parameter, so it can add
    // a member under any name.
    RValue* cell = implementation->GetOrAddMemberByName(name);
    if (cell == nullptr)
        return;
    // The old value is dropped before the type is checked, so an unknown type leaves the member
    // undefined instead of keeping its old value.
    RValue_DropRef(cell);
    *cell = RValue_MakeUndefined();
    if (!KnownType(paramType))
        return;
    // Four floats become an array of four reals, while one float is stored as a plain real.
    if (count > 1)
    {
        RValue array = MakeArrayValue(paramType, count, values);
        *cell = array;
        // The implementation now refers to a newly made array, and the collector has to be told of
        // that link.
        GC_WriteBarrier(implementation, static_cast<ZkObjectBase*>(array.ptr));
        return;
    }
    *cell = ElementValue(paramType, values, 0);
}

void EffectInstance::ApplyDefaults()
{
    if (type == nullptr)
        return;
    for (int32_t i = 0; i < type->paramCount; ++i)
    {
        const EffectParam& param = type->params[i];
        // A parameter without defaults gets no member here, and GetParams later reports it as
        // undefined.
        if (param.defaults != nullptr)
            SetParam(param.name, param.type, EffectParam_ValueCount(param), param.defaults);
    }
}

RValue* EffectInstance::FindParam(const char* name)
{
    return OwnMember(implementation, name);
}

RValue* EffectInstance::GetParamForWrite(const char* name)
{
    // The type check keeps scripts from creating members that are not parameters of the effect.
    if (implementation == nullptr || FindTypeParam(name) == nullptr)
        return nullptr;
    return implementation->GetOrAddMemberByName(name);
}

int32_t EffectInstance::SetParamValue(const char* name, const RValue* value)
{
    RValue* cell = GetParamForWrite(name);
    if (cell == nullptr || value == nullptr)
        return 0;
    // Keeps the implementation, and with it the cell, alive while the value is assigned.
    GCRootScope root(implementation);
    RValue_Assign(cell, value);
    return 1;
}

int32_t EffectInstance::SetParams(const RValue* structValue)
{
    if (implementation == nullptr || type == nullptr)
        return 0;
    // A value that is not a struct changes nothing but still counts as done.
    if (structValue == nullptr || RValue_Kind(structValue) != kRValueObject || structValue->ptr == nullptr)
        return 1;
    ZkObjectBase* source = static_cast<ZkObjectBase*>(structValue->ptr);
    for (int32_t i = 0; i < type->paramCount; ++i)
    {
        // The loop follows the type's parameters, so extra members of the struct are ignored and
        // missing ones keep their current value.
        const RValue* member = OwnMember(source, type->params[i].name);
        if (member != nullptr)
            SetParamValue(type->params[i].name, member);
    }
    return 1;
}

ZkObjectBase* EffectInstance::GetParams()
{
    if (implementation == nullptr || type == nullptr)
        return nullptr;
    RValue made = RValue_MakeUndefined();
    RValue_NewStruct(&made);
    ZkObjectBase* params = static_cast<ZkObjectBase*>(made.ptr);
    // The struct is not yet reachable from a script, so it is rooted while the prototype and the
    // members are made.
    GCRootScope root(params);
    params->className = kEffectParamsClass;
    params->prototype = NewParamsPrototype();
    GC_WriteBarrier(params, params->prototype);
    for (int32_t i = 0; i < type->paramCount; ++i)
    {
        const char* name = type->params[i].name;
        if (name == nullptr)
            continue;
        const RValue* value = FindParam(name);
        const RValue undefined = RValue_MakeUndefined();
        // Every named parameter appears in the struct, with undefined standing in for one that was
        // never set.
        params->SetMemberValue(name, value != nullptr ? value : &undefined, 0);
    }
    // The caller's value takes over the one reference.
    made.kind = kRValueUndefined;
    return params;
}

void EffectInstance::GetParamNames(RValue* out)
{
    RefDynamicArrayOfRValue* array = Array_New();
    // Without a type the result is an empty array, not undefined.
    const int32_t count = type != nullptr ? type->paramCount : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        RValue name = RValue_MakeUndefined();
        // A missing name becomes an empty string, so array positions still match the type's
        // parameter positions; GetParams skips such a parameter instead.
        RValue_InitString(&name, type->params[i].name != nullptr ? type->params[i].name : "");
        Array_PushValue(array, &name);
        RValue_DropRef(&name);
    }
    RValue value = RValue_MakeKind(kRValueArray);
    value.ptr = array;
    // The old content is released first, so the caller must pass an initialised value.
    RValue_DropRef(out);
    *out = value;
}
