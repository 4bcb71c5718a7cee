// Method values: binding a script (or wrapping a built-in) to a self value,
// and reading a method's self and function index back.
#include "Files/Function/Function_MathInternal.h"
#include "Files/Function/Function_Type.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"

namespace
{

// A with-target that binds nothing instead of failing.
constexpr int32_t kMethodTargetUnbound = -16;
// A function index of -1 names nothing.
constexpr int32_t kMethodFunctionNone = -1;
// Low bits of a function index compared with the built-in count.
constexpr uint32_t kFunctionIndexLowMask = 0xFFFFFFu;
// A function index with this bit set names nothing.
constexpr uint32_t kFunctionIndexForeignBit = 0x1000000u;

constexpr const char* kMethodClassName = "method";
constexpr const char* kNoInstanceMessage = "Unable to find instance for id %d";
constexpr const char* kMethodToStringName = "toString";
// "toString" of the shared method object: configurable and writable.
constexpr uint32_t kMethodToStringBits = kMemberConfigurable | kMemberWritable;

// The shared method object made here when the script table has not made its
// own yet (before any game data is prepared).
ZkObjectBase* g_pFallbackMethodObject = nullptr;

void FallbackMethodObject_Forget()
{
    g_pFallbackMethodObject = nullptr;
}

ZkObjectBase* SharedMethodObject()
{
    if (ZkObjectBase* shared = Method_SharedPrototype(); shared != nullptr)
        return shared;
    if (g_pFallbackMethodObject == nullptr)
    {
        static bool s_forgetAdded = false;
        if (!s_forgetAdded)
            s_forgetAdded = GC_AddGlobalRootsReleaseCallback(&FallbackMethodObject_Forget);
        // A permanent root of class "[[Method]]"; its "toString" names the method.
        g_pFallbackMethodObject = Method_NewPrototype();
        if (g_pFallbackMethodObject == nullptr)
            return nullptr;
        ZkObjectBase* toString = JS_NewNativeFunction(&Method_ToString, 0, false);
        if (toString != nullptr)
            g_pFallbackMethodObject->SetMemberObject(kMethodToStringName, toString, kMethodToStringBits);
    }
    return g_pFallbackMethodObject;
}

ZkObjectBase* ObjectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

CScriptRef* FunctionOf(const RValue* value)
{
    return JS_IsCallable(value) ? static_cast<CScriptRef*>(ObjectOf(value)) : nullptr;
}

// The first live instance (or the global object) a with-target names.
ZkObjectBase* ResolveTarget(int32_t target, CInstance* self, CInstance* other, bool* found)
{
    *found = true;
    if (target == kMethodTargetUnbound)
        return nullptr;
    if (target == kTargetGlobal && g_pGlobalObject != nullptr)
        return g_pGlobalObject;
    CWithIterator walk;
    walk.Init(target, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        walk.Next();
        if ((instance->instanceFlags & kInstanceFlagDestroyed) == 0)
            return instance;
    }
    *found = false;
    return nullptr;
}

// The script's prototype object: its own, else its code unit's, else a new
// one named after the script and kept in both.
ZkObjectBase* ScriptPrototype(CScript* script)
{
    CCode* code = script->GetCode();
    if (script->staticStruct != nullptr)
        return script->staticStruct;
    if (code != nullptr && code->staticStruct != nullptr)
        return code->staticStruct;
    ZkObjectBase* prototype = Method_NewPrototype();
    if (prototype == nullptr)
        return nullptr;
    prototype->className = script->name;
    script->staticStruct = prototype;
    if (code != nullptr)
        code->staticStruct = prototype;
    return prototype;
}

// `out` (fresh) becomes a method value calling `script`, bound to `boundSelf`
// (or unbound when null).
void NewScriptMethod(RValue* out, CScript* script, ZkObjectBase* boundSelf)
{
    RValue_NewScriptRef(out);
    auto* ref = static_cast<CScriptRef*>(static_cast<ZkObjectBase*>(out->ptr));
    GCRootScope keep(ref);
    ref->className = kMethodClassName;
    ZkObjectBase* prototype = ScriptPrototype(script);
    if (ZkObjectBase* shared = SharedMethodObject(); shared != nullptr)
    {
        ref->prototype = shared;
        GC_WriteBarrier(ref, shared);
    }
    ref->constructPrototype = prototype;
    if (prototype != nullptr)
        GC_WriteBarrier(ref, prototype);
    if ((static_cast<uint32_t>(script->codeId) & kScriptCodeIdConstructibleBit) != 0)
        ref->flags |= kFunctionFlagConstructible;
    if (boundSelf != nullptr)
    {
        ref->boundSelf = RValue_MakeKind(kRValueObject);
        ref->boundSelf.ptr = boundSelf;
        GC_WriteBarrier(ref, boundSelf);
    }
    if (script->GetCode() != nullptr)
        ref->script = script;
    else if (script->compiledEntry != nullptr)
        ref->compiledFunction = CompiledFunction_AsScript(script->compiledEntry->function);
}

// `out` (fresh) becomes the method for function index `f` bound to
// `boundSelf`; a built-in index gives its native function unbound. Stays
// undefined when the index names nothing.
void MethodFromIndex(RValue* out, int32_t f, ZkObjectBase* boundSelf)
{
    if (f == kMethodFunctionNone)
        return;
    const uint32_t bits = static_cast<uint32_t>(f);
    BuiltinHandler handler = nullptr;
    int32_t argumentCount = 0;
    if (static_cast<int32_t>(bits & kFunctionIndexLowMask) < Builtin_Count() &&
        Builtin_Get(static_cast<int32_t>(bits & kFunctionIndexLowMask), nullptr, &handler, &argumentCount))
    {
        ZkObjectBase* native = JS_NewNativeFunction(handler, argumentCount, false);
        if (native != nullptr)
        {
            *out = RValue_MakeKind(kRValueObject);
            out->ptr = native;
        }
        return;
    }
    if ((bits & kFunctionIndexForeignBit) != 0)
        return;
    CScript* script = f >= kFunctionIdScriptBase ? Script_Get(f - kFunctionIdScriptBase) : Script_FindByCodeIndex(f);
    if (script != nullptr)
        NewScriptMethod(out, script, boundSelf);
}

// The script a function object calls, or null.
CScript* ScriptOfFunction(const CScriptRef* function)
{
    if (function->script != nullptr)
        return function->script;
    if (function->compiledFunction != nullptr)
        return Script_FindByFunction(CompiledFunction_FromScript(function->compiledFunction));
    return nullptr;
}

} // namespace

void Method_MakeFromIndex(RValue* out, const RValue* self, int32_t index)
{
    *out = RValue_MakeUndefined();
    MethodFromIndex(out, index, ObjectOf(self));
}

int32_t Method_GetIndex(ZkObjectBase* function)
{
    if (function == nullptr || function->kind != kObjectKindScriptRef)
        return kFunctionIdNone;
    auto* ref = static_cast<CScriptRef*>(function);
    if (ref->script != nullptr || ref->compiledFunction != nullptr)
    {
        const CompiledFunction compiled = CompiledFunction_FromScript(ref->compiledFunction);
        for (int32_t i = Script_Count() - 1; i >= 0; --i)
        {
            const CScript* script = Script_Get(i);
            if (script == nullptr)
                continue;
            const bool match = script->GetCode() != nullptr
                                   ? script == ref->script
                                   : (script->compiledEntry != nullptr && ref->compiledFunction != nullptr &&
                                      script->compiledEntry->function == compiled);
            if (match)
                return kFunctionIdScriptBase + i;
        }
        return kFunctionIdNone;
    }
    for (int32_t id = Builtin_Count() - 1; id >= 0; --id)
    {
        BuiltinHandler handler = nullptr;
        if (ref->nativeHandler != nullptr && Builtin_Get(id, nullptr, &handler, nullptr) &&
            handler == ref->nativeHandler)
            return id;
    }
    return kFunctionIdNone;
}

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const RValue* target = &in.values[0];
    ZkObjectBase* boundSelf = nullptr;
    if (RValue_Kind(target) == kRValueObject)
        boundSelf = ObjectOf(target);
    else if (RValue_Kind(target) != kRValueUndefined)
    {
        const int32_t id = ZkGI32(in, 0);
        bool found = false;
        boundSelf = ResolveTarget(id, self, other, &found);
        if (!found)
        {
            RaiseRuntimeError(kNoInstanceMessage, id);
            return;
        }
    }
    const RValue* function = &in.values[1];
    if (RValue_Kind(function) != kRValueObject)
    {
        const int32_t f = ZkGI32(in, 1);
        MethodFromIndex(&result, f, boundSelf);
        return;
    }
    const CScriptRef* ref = FunctionOf(function);
    CScript* script = ref != nullptr ? ScriptOfFunction(ref) : nullptr;
    if (script != nullptr)
        NewScriptMethod(&result, script, boundSelf);
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const CScriptRef* ref = FunctionOf(&in.values[0]);
    if (ref == nullptr)
        return;
    ZkObjectBase* bound = ObjectOf(&ref->boundSelf);
    if (bound == nullptr)
        return;
    if (bound->kind == kObjectKindInstance)
    {
        result = RValue_MakeReal(double(static_cast<CInstance*>(bound)->id));
        return;
    }
    RValue_CopyFresh(&result, &ref->boundSelf);
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    if (!JS_IsCallable(&in.values[0]))
        return;
    result = RValue_MakeReal(double(Method_GetIndex(ObjectOf(&in.values[0]))));
}
