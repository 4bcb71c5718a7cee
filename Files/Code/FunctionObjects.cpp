/*
 * Creates function objects, calls them, and keeps the elements of arrays and arguments objects.
 * JS_CallFunction picks the receiver and sends the call to a script, a native handler or a
 * compiled function, then reports whether an exception is pending. Elements live in a separate
 * store object held in one member of the array, and the get, define and put functions reach it
 * through ElementStore_Of and write through ElementStore_Set. Script runs depend on
 * g_CallServices, whose entries are tested for null before use. The id of "length" is cached in
 * g_LengthId until the global roots are released.
 */
#include "Files/Code/FunctionObjects.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

// Attribute bits of an element and of the "length" and "callee" members.
constexpr uint32_t kElementBits = kMemberConfigurable | kMemberWritable;
constexpr uint32_t kArgumentsMemberBits = kMemberConfigurable | kMemberWritable;
// Highest element index a store accepts; beyond it a write stores nothing.
constexpr int64_t kElementIndexLimit = INT32_MAX - 1;
// Argument pointers of a compiled call kept on the machine stack.
constexpr int32_t kInlineArgumentPointers = 16;
// The id of "length" before it is looked up.
constexpr int32_t kLengthIdUnknown = -2;

// Cached by Function_DeclaredLength and put back to unknown by LengthId_Reset when the global
// roots are released.
int32_t g_LengthId = kLengthIdUnknown;
FunctionCallServices g_CallServices = {};

// Drops the reference but leaves the old bits in place, so the caller must overwrite the value or
// let it go out of use.
void Value_Release(RValue* value)
{
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
}

// Compares the text of the class name, not the pointer, and answers false for a null object or a
// null name. Callers can therefore pass the result of Object_OfValue straight in.
bool Class_Is(const ZkObjectBase* object, const char* className)
{
    return object != nullptr && object->className != nullptr && std::strcmp(object->className, className) == 0;
}

CInstance* AsInstance(ZkObjectBase* object)
{
    // Structs stand in for instances as self and other; the handlers read
    // them through the object base.
    return reinterpret_cast<CInstance*>(object);
}

// The pointer is borrowed: no reference is added. It can be null even for an object value, so
// callers test it.
ZkObjectBase* Object_OfValue(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

int32_t Length_Clamp(double length)
{
    // The negated test also catches NaN, which fails every comparison. So NaN and -3 give 0, 2.9
    // gives 2, and values at or above the index limit give the limit, which keeps the cast to
    // int32_t in range.
    if (!(length > 0))
        return 0;
    return length >= double(kElementIndexLimit) ? int32_t(kElementIndexLimit) : int32_t(length);
}

// A new function object with the common fields of native functions.
CScriptRef* Function_Allocate()
{
    // The slots start unset and no handler, script or compiled function is set here. The caller
    // must add one, or JS_CallFunction does nothing with the object.
    auto* function = new CScriptRef(ZkObjectBase_NewObjectSlotCount(), kRValueUnset);
    ZkObjectBase* prototype = Method_SharedPrototype();
    function->prototype = prototype;
    GC_WriteBarrier(function, prototype);
    function->className = kClassNameFunction;
    function->flags |= kObjectFlagExtensible;
    return function;
}

void Function_SetDefaultCallbacks(CScriptRef* function)
{
    function->getMember = &JS_DefaultGet;
    function->deleteMember = &JS_DefaultDelete;
    function->defineMember = &JS_DefineOwnProperty;
}

// The function-object field holds a yes/no test.
void Construct_PlainObject(RValue* result, ZkObjectBase* /*function*/, ZkObjectBase* /*other*/, int32_t /*argc*/,
                           RValue* /*args*/)
{
    // Gives an empty object without looking at the function's prototype member.
    // JS_DefaultConstruct is the variant that links the prototype and runs the script.
    JS_NewPlainObject(result);
}

// The declared argument count of a function ("length"), or 0.
int32_t Function_DeclaredLength(ZkObjectBase* function)
{
    // Kept once known; a name not registered yet is looked up again next
    // time, so a first call before any "length" exists cannot disable the
    // padding for the rest of the run.
    if (g_LengthId < 0)
        g_LengthId = Variable_LookupMemberId(kFunctionLengthName);
    // The lookup passes false for creation, so asking for the length does not add a member to the
    // function.
    const RValue* cell = Object_MemberAt(function, g_LengthId, false);
    double length = 0;
    if (cell == nullptr || !RValue_NumberOf(cell, &length))
        return 0;
    return Length_Clamp(length);
}

void Locals_Free(ZkObjectBase* locals)
{
    // The locals must leave the root list of each generation before the memory goes, or the
    // collector would later follow a dangling root.
    for (int32_t i = 0; i < kGCGenerationCount; ++i)
        GCGeneration_RemoveRoot(GC_Generation(i), locals);
    GC_FreeObject(locals, false);
}

// Frees an engine block when the scope ends, exceptions included.
struct BlockGuard
{
    void* block;
    ~BlockGuard()
    {
        if (block != nullptr)
            ZK_FREE(block);
    }
};

// The profiler's node around a script run, closed on every exit.
class ProfilerNode
{
  public:
    explicit ProfilerNode(int32_t codeIndex)
    {
        const CodeServices& profiler = Code_Services();
        // The decision is stored, so the destructor pops exactly when this constructor pushed,
        // even if profiling is switched on or off during the run.
        m_open = profiler.profilerIsOn != nullptr && profiler.profilerPush != nullptr &&
                 profiler.profilerPop != nullptr && profiler.profilerIsOn();
        if (m_open)
            profiler.profilerPush(codeIndex);
    }
    ~ProfilerNode()
    {
        if (m_open)
            Code_Services().profilerPop();
    }
    // A copy would pop the same node twice.
    ProfilerNode(const ProfilerNode&) = delete;
    ProfilerNode& operator=(const ProfilerNode&) = delete;

  private:
    bool m_open;
};

void Script_Call(CScriptRef* function, ZkObjectBase* self, ZkObjectBase* other, RValue* result, int32_t argc,
                 RValue* args)
{
    CCode* code = function->script->GetCode();
    if (code == nullptr)
        return;
    // Without an interpreter the call prints a message naming the code and returns before locals
    // are made, leaving the result as the caller set it.
    if (g_CallServices.execute == nullptr)
    {
        g_pConsole->Output(kCodeNoInterpreterText, code->name != nullptr ? code->name : "");
        return;
    }
    ZkObjectBase* locals = g_CallServices.newLocals != nullptr ? g_CallServices.newLocals() : VM_NewLocals(0);
    // Chains the new locals to the scope captured in the function object.
    if (ZkObjectBase* scope = Object_OfValue(&function->scopeValue))
        locals->prev = scope;
    BlockGuard padded = {nullptr};
    const int32_t length = Function_DeclaredLength(function);
    // Missing arguments are padded with undefined. With a declared length of 3 and one argument
    // passed, the block holds args[0] and two undefined values, and argc becomes 3. If the
    // allocation fails, the call goes on with the original arguments.
    if (length > argc)
    {
        auto* values = static_cast<RValue*>(ZK_ALLOC_ZEROED(sizeof(RValue) * size_t(length)));
        if (values != nullptr)
        {
            // The guard frees the block as raw memory and releases no values, so the copied
            // arguments still belong to the caller.
            padded.block = values;
            for (int32_t i = 0; i < length; ++i)
                values[i] = i < argc ? args[i] : RValue_MakeUndefined();
            argc = length;
            args = values;
        }
    }
    // Stays unset when the code does not read its arguments; Locals_SetArguments ignores a value
    // that holds no object.
    RValue argumentsObject = RValue_MakeKind(kRValueUnset);
    if ((code->flags & kCodeFlagReadsArguments) != 0)
        JS_NewArgumentsObject(&argumentsObject, function, argc, args, false);
    {
        // The inner scope closes the profiler node before the locals are freed.
        ProfilerNode node(code->index);
        g_CallServices.execute(code, self, other, result, locals, argc, args, &argumentsObject);
    }
    // Locals are freed at once only when neither flag is set. Code that reads its arguments or
    // keeps its locals leaves them to outlive the call.
    if ((code->flags & (kCodeFlagReadsArguments | kCodeFlagKeepsLocals)) == 0)
        Locals_Free(locals);
}

void Compiled_Call(CScriptRef* function, ZkObjectBase* self, ZkObjectBase* other, RValue* result, int32_t argc,
                   RValue* args)
{
    RValue* inlinePointers[kInlineArgumentPointers];
    RValue** pointers = inlinePointers;
    BlockGuard allocated = {nullptr};
    // Up to 16 arguments use the stack array. A call with 17 allocates room for 17 pointers, and
    // if that fails the function is not called.
    if (argc > kInlineArgumentPointers)
    {
        pointers = static_cast<RValue**>(ZK_ALLOC(sizeof(RValue*) * size_t(argc)));
        if (pointers == nullptr)
            return;
        allocated.block = pointers;
    }
    // The pointers refer to the caller's own values, so what the compiled function writes through
    // them shows up in args.
    for (int32_t i = 0; i < argc; ++i)
        pointers[i] = &args[i];
    GCRootScope root(self);
    function->compiledFunction(AsInstance(self), AsInstance(other), result, argc, pointers);
}

void LengthId_Reset()
{
    g_LengthId = kLengthIdUnknown;
}

// Grows the store's value array to hold `capacity` elements, the new ones
// unset. False when memory ran out.
bool Store_Reserve(ZkObjectBase* store, int32_t capacity)
{
    const int32_t current = store->slots != nullptr ? store->slotCapacity : 0;
    if (capacity <= current)
        return true;
    // Reallocation can move the array, so element pointers taken earlier must be fetched again.
    // The store's fields change only after it succeeds, which leaves the old elements in place on
    // failure.
    auto* values = static_cast<RValue*>(ZK_REALLOC(store->slots, sizeof(RValue) * size_t(capacity)));
    if (values == nullptr)
        return false;
    // New slots must hold a valid kind before use, because later writes inspect the old content to
    // decide whether to release it.
    for (int32_t i = current; i < capacity; ++i)
        values[i] = RValue_MakeKind(kRValueUnset);
    store->slots = values;
    store->slotCapacity = capacity;
    if (current == 0)
        store->slotCount = 0;
    return true;
}

} // namespace

// ---- Function objects ------------------------------------------------------------------

ZkObjectBase* JS_NewNativeFunction(ScriptRefNativeHandler handler, int32_t length, bool constructible)
{
    CScriptRef* function = Function_Allocate();
    Function_SetDefaultCallbacks(function);
    function->nativeHandler = handler;
    function->hasInstance = &JS_DefaultHasInstance;
    if (constructible)
        function->construct = &Construct_PlainObject;
    // The attribute bits are 0, so "length" is neither configurable nor writable.
    function->SetMemberInt(kFunctionLengthName, length, 0);
    return function;
}

void JS_NewFunctionObject(RValue* out)
{
    CScriptRef* function = Function_Allocate();
    Function_SetDefaultCallbacks(function);
    *out = RValue_MakeKind(kRValueObject);
    out->ptr = function;
}

ZkObjectBase* JS_NewAccessorPair(ScriptRefNativeHandler getter, ScriptRefNativeHandler setter)
{
    ZkObjectBase* accessor = Accessor_New();
    // The pair must stay reachable while the two function objects are allocated and their members
    // are set.
    GCRootScope root(accessor);
    const ScriptRefNativeHandler handlers[kAccessorObjectMembers] = {getter, setter};
    const int32_t members[kAccessorObjectMembers] = {kAccessorGetterIndex, kAccessorSetterIndex};
    for (int32_t i = 0; i < kAccessorObjectMembers; ++i)
    {
        // These functions do not get the default get, delete and define callbacks that
        // JS_NewNativeFunction installs.
        CScriptRef* function = Function_Allocate();
        function->hasInstance = &JS_DefaultHasInstance;
        function->nativeHandler = handlers[i];
        function->SetMemberInt(kFunctionLengthName, 0, 0);
        RValue* cell = Object_MemberAt(accessor, members[i], true);
        if (cell == nullptr)
            continue;
        *cell = RValue_MakeKind(kRValueAccessor);
        cell->ptr = function;
        GC_WriteBarrier(accessor, function);
    }
    return accessor;
}

int32_t JS_DefaultHasInstance(ZkObjectBase* function, const RValue* value)
{
    ZkObjectBase* object = Object_OfValue(value);
    // A value that is not an object answers "no" before the function's prototype is examined, so
    // the bad-prototype status arises only for objects.
    if (object == nullptr)
        return kHasInstanceNo;
    const RValue* prototypeValue = Object_MemberAt(function, kFunctionPrototypeMember, false);
    ZkObjectBase* prototype = prototypeValue != nullptr ? Object_OfValue(prototypeValue) : nullptr;
    if (prototype == nullptr)
        return kHasInstanceBadPrototype;
    // The walk starts at the object's prototype, not at the object itself, so testing the
    // prototype object against its own function does not match by identity alone.
    for (ZkObjectBase* current = object->prototype; current != nullptr; current = current->prototype)
    {
        if (current == prototype)
            return kHasInstanceYes;
    }
    return kHasInstanceNo;
}

void JS_DefaultConstruct(RValue* result, ZkObjectBase* function, ZkObjectBase* other, int32_t argc, RValue* args)
{
    JS_NewPlainObject(result);
    ZkObjectBase* object = Object_OfValue(result);
    if (object == nullptr || function == nullptr || function->kind != kObjectKindScriptRef)
        return;
    const RValue* prototypeValue = Object_MemberAt(function, kFunctionPrototypeMember, false);
    ZkObjectBase* prototype = prototypeValue != nullptr ? Object_OfValue(prototypeValue) : nullptr;
    // When the function's prototype member holds no object, the new object ends up with a null
    // prototype.
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
    // The body runs only for script functions; for others the linked object is already the result.
    if (static_cast<CScriptRef*>(function)->script == nullptr)
        return;
    // The script runs with the new object as self. Its return value lands in the scratch value and
    // is released, so it does not replace the object in `result`.
    RValue scratch = RValue_MakeUndefined();
    JS_CallFunction(object, other, &scratch, function, argc, args);
    Value_Release(&scratch);
}

// ---- Calls ------------------------------------------------------------------------------

int32_t JS_CallFunction(ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* function, int32_t argc,
                        RValue* args)
{
    if (function == nullptr || function->kind != kObjectKindScriptRef)
        return kCallDone;
    auto* reference = static_cast<CScriptRef*>(function);
    ZkObjectBase* receiver = self;
    // A bound self takes precedence over the one the caller passes.
    if (ZkObjectBase* bound = Object_OfValue(&reference->boundSelf))
        receiver = bound;
    // The first field that is set wins: script, then native handler, then compiled function. With
    // none set, the result stays as it was.
    if (reference->script != nullptr)
    {
        Script_Call(reference, receiver, other, result, argc, args);
    }
    else if (reference->nativeHandler != nullptr)
    {
        GCRootScope root(receiver);
        reference->nativeHandler(*result, AsInstance(receiver), AsInstance(other), argc, args);
    }
    else if (reference->compiledFunction != nullptr)
    {
        Compiled_Call(reference, receiver, other, result, argc, args);
    }
    // A try block may have taken an exception during the call. The flag is how that reaches the
    // caller, which must stop on kCallThrown instead of using the result.
    return Exception_State().deliverPendingValue ? kCallThrown : kCallDone;
}

int32_t JS_CallIfFunction(ZkObjectBase* self, RValue* result, const RValue* value, int32_t argc, RValue* args)
{
    if (!RValue_IsFunctionObject(value))
        return kCallNotFunction;
    return JS_CallFunction(self, self, result, static_cast<ZkObjectBase*>(value->ptr), argc, args);
}

// ---- Arguments objects and element stores --------------------------------------------------

void JS_NewArgumentsObject(RValue* out, ZkObjectBase* function, int32_t argc, const RValue* args, bool noCallee)
{
    JS_NewPlainObject(out);
    ZkObjectBase* object = Object_OfValue(out);
    if (object == nullptr)
        return;
    // The object must stay reachable while its members and the element store are allocated.
    GCRootScope root(object);
    object->className = kClassNameArguments;
    object->flags |= kObjectFlagExtensible;
    object->getMember = &JS_ArgumentsGet;
    object->SetMemberInt(kFunctionLengthName, argc, kArgumentsMemberBits);
    int32_t declared = 0;
    if (function != nullptr)
    {
        RValue length;
        JS_GetMember(function, &length, kFunctionLengthName, 0);
        double number = 0;
        if (RValue_NumberOf(&length, &number))
            declared = Length_Clamp(number);
    }
    // The store covers the larger of the two counts. With 3 declared and 1 passed it has 3 slots:
    // slot 0 receives a copy, slots 1 and 2 stay undefined, and "length" is 1.
    ZkObjectBase* store = ElementStore_New(std::max(declared, argc));
    if (RValue* cell = Object_MemberAt(object, kElementStoreMember, true))
    {
        Value_Release(cell);
        *cell = RValue_MakeKind(kRValueObject);
        cell->ptr = store;
        GC_WriteBarrier(object, store);
    }
    if (store != nullptr && store->slots != nullptr)
    {
        GCRootScope storeRoot(store);
        for (int32_t i = argc - 1; i >= 0; --i)
        {
            RValue* element = &store->slots[i];
            Value_Release(element);
            // A fresh copy is made into the slot just released, and the attribute bits follow, so
            // they are not taken from the argument.
            RValue_CopyFresh(element, &args[i]);
            element->flags = kPropertyAllBits;
        }
    }
    if (!noCallee && function != nullptr)
    {
        RValue callee = RValue_MakeKind(kRValueObject);
        callee.ptr = function;
        callee.flags = kArgumentsMemberBits;
        JS_Define(object, kArgumentsCalleeName, &callee, false);
    }
}

void Locals_SetArguments(ZkObjectBase* locals, const RValue* argumentsObject)
{
    // A value without an object, such as the unset one Script_Call passes for code that does not
    // read its arguments, leaves the locals unchanged.
    ZkObjectBase* arguments = argumentsObject != nullptr ? Object_OfValue(argumentsObject) : nullptr;
    if (locals == nullptr || arguments == nullptr)
        return;
    RValue* cell = Object_MemberAt(locals, kLocalsArgumentsMember, true);
    if (cell == nullptr)
        return;
    Value_Release(cell);
    *cell = *argumentsObject;
    GC_WriteBarrier(locals, arguments);
}

// Decides between element and member access. A sign or a decimal point fails the test, so "-1" and
// "1.5" are treated as ordinary member names.
bool Name_IsIndex(const char* name)
{
    for (const char* c = name; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

int64_t Name_IndexValue(const char* name)
{
    // Digits only: the value saturates instead of wrapping.
    return std::strtoll(name, nullptr, 10);
}

ZkObjectBase* ElementStore_New(int32_t count)
{
    const int32_t size = std::max(count, 0);
    ZkObjectBase* store = ZkObjectBase_Alloc(size, kRValueUndefined, kObjectKindStruct, true);
    if (store == nullptr)
        return nullptr;
    if (store->slots == nullptr)
    {
        // Zero counts match the absent array; Store_Reserve allocates it on the first write.
        store->slotCount = 0;
        store->slotCapacity = 0;
        return store;
    }
    for (int32_t i = 0; i < size; ++i)
        store->slots[i] = RValue_MakeUndefined();
    return store;
}

ZkObjectBase* ElementStore_Of(ZkObjectBase* object)
{
    // The class test comes first because in an object of another class the same member position
    // can hold an ordinary value.
    if (!Class_Is(object, kClassNameArray) && !Class_Is(object, kClassNameArguments))
        return nullptr;
    const RValue* cell = Object_MemberAt(object, kElementStoreMember, false);
    return cell != nullptr ? Object_OfValue(cell) : nullptr;
}

// Returns 1 in each case, a refused index and failed memory included, so the return value does not
// tell whether the element was stored.
int32_t ElementStore_Set(ZkObjectBase* store, int32_t index, const RValue* value)
{
    if (store == nullptr || index < 0 || index > kElementIndexLimit)
        return 1;
    GCRootScope root(store);
    const int32_t capacity = store->slots != nullptr ? store->slotCapacity : 0;
    if (index >= capacity)
    {
        // Grows by half to keep repeated appends cheap, computed in 64 bits so it cannot overflow.
        // Capacity 10 and index 10 give 15; index 20 gives 21, because 15 would not reach it;
        // capacity 0 and index 0 give 1.
        int32_t grown = int32_t(std::min<int64_t>(int64_t(capacity) * 3 / 2, kElementIndexLimit));
        if (grown <= index)
            grown = index + 1;
        if (!Store_Reserve(store, grown))
            return 1;
    }
    if (index >= store->slotCount)
    {
        // Slots skipped by a write past the end become undefined. With a count of 2 and a write at
        // 5, slots 2 to 4 are filled and the count becomes 6.
        for (int32_t i = store->slotCount; i < index; ++i)
        {
            if (RValue_Kind(&store->slots[i]) == kRValueUnset)
                store->slots[i] = RValue_MakeUndefined();
        }
        store->slotCount = index + 1;
    }
    RValue* element = &store->slots[index];
    RValue_Assign(element, value);
    // Set after the assignment, so the element ends with the standard bits whatever the value
    // carried.
    element->flags = kElementBits;
    return 1;
}

namespace
{

// The element of an index below the store's count, or null.
RValue* Element_At(ZkObjectBase* object, const char* name)
{
    if (!Name_IsIndex(name))
        return nullptr;
    ZkObjectBase* store = ElementStore_Of(object);
    if (store == nullptr || store->slots == nullptr)
        return nullptr;
    const int64_t index = Name_IndexValue(name);
    // The comparison is made in 64 bits, so a saturated index is simply beyond the count.
    return index < store->slotCount ? &store->slots[index] : nullptr;
}

} // namespace

void JS_ArgumentsGet(ZkObjectBase* object, RValue* out, const char* name)
{
    // An index past the end falls through to the member lookup here, whereas JS_ArrayGet answers
    // undefined for it.
    if (const RValue* element = Element_At(object, name))
    {
        *out = *element;
        return;
    }
    *out = RValue_MakeKind(kRValueUnset);
    JS_LookupOwnMember(object, out, name);
}

int32_t JS_ArgumentsDefine(ZkObjectBase* object, const RValue* value, const char* name)
{
    if (Name_IsIndex(name))
    {
        ZkObjectBase* store = ElementStore_Of(object);
        const int64_t index = Name_IndexValue(name);
        if (store == nullptr || index > kElementIndexLimit)
            return kDefineRefused;
        ElementStore_Set(store, int32_t(index), value);
        // ElementStore_Set leaves the standard bits, so the requested ones are written over them.
        // The bounds are tested again because the store may have failed to grow.
        if (index < store->slotCount && store->slots != nullptr)
            store->slots[index].flags = value->flags;
        return kDefineDone;
    }
    RValue copy = *value;
    return JS_Define(object, name, &copy, false);
}

void JS_ArrayGet(ZkObjectBase* object, RValue* out, const char* name)
{
    if (Name_IsIndex(name))
    {
        // Indexes do not reach the member lookup: one outside the store reads as undefined.
        const RValue* element = Element_At(object, name);
        *out = element != nullptr ? *element : RValue_MakeUndefined();
        return;
    }
    *out = RValue_MakeKind(kRValueUnset);
    JS_LookupOwnMember(object, out, name);
}

int32_t JS_ArrayDefine(ZkObjectBase* object, const RValue* value, const char* name)
{
    if (Name_IsIndex(name))
    {
        const int64_t index = Name_IndexValue(name);
        if (index > kElementIndexLimit)
            return kDefineRefused;
        // A double holds each index up to the limit exactly, so the key survives the whole-number
        // test in JS_ArrayPut. The attribute bits of `value` are not kept, since the element gets
        // the standard ones.
        const RValue key = RValue_MakeReal(double(index));
        JS_ArrayPut(object, &key, value);
        return kDefineDone;
    }
    RValue copy = *value;
    return JS_Define(object, name, &copy, false);
}

void JS_ArrayPut(ZkObjectBase* object, const RValue* key, const RValue* value)
{
    if (!Class_Is(object, kClassNameArray))
        return;
    double number = 0;
    const uint32_t kind = RValue_Kind(key);
    // Only real, int32 and int64 keys are taken; text and bool keys store nothing.
    if ((kind != kRValueReal && kind != kRValueInt32 && kind != kRValueInt64) || !RValue_NumberOf(key, &number))
        return;
    if (!(number >= 0) || number != double(int64_t(number)) || number > double(kElementIndexLimit))
        return;
    ElementStore_Set(ElementStore_Of(object), int32_t(number), value);
}

// Returns 1 when `out` was filled and 0 when it was left alone. Arrays always give 1, with
// undefined for a missing element; other objects take only string keys and give 0 for a missing or
// unset member.
int32_t JS_GetByKey(const RValue* object, const RValue* key, RValue* out)
{
    if (object->kind != kRValueObject || object->ptr == nullptr)
        return 0;
    auto* target = static_cast<ZkObjectBase*>(object->ptr);
    if (Class_Is(target, kClassNameArray))
    {
        *out = RValue_MakeUndefined();
        if (RValue_Kind(key) == kRValueUndefined)
            return 1;
        // The unsigned cast folds negative keys into the upper bound test: -1 becomes 4294967295,
        // which is beyond any slot count.
        const uint32_t index = uint32_t(ZkGI32(key, 0));
        ZkObjectBase* store = ElementStore_Of(target);
        if (store == nullptr || store->slots == nullptr || index >= uint32_t(store->slotCount))
            return 1;
        RValue_CopyFresh(out, &store->slots[index]);
        return 1;
    }
    if (RValue_Kind(key) != kRValueString)
        return 0;
    const RValue* member = target->FindMemberByName(RValue_StringText(key));
    if (member == nullptr || RValue_Kind(member) == kRValueUnset)
        return 0;
    RValue_CopyFresh(out, member);
    return 1;
}

ZkObjectBase* Target_FirstInstance(CInstance* self, CInstance* other, int32_t target)
{
    if (g_CallServices.firstOfTarget == nullptr)
        return nullptr;
    return g_CallServices.firstOfTarget(self, other, target);
}

void JS_IsArrayObject(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int32_t argc, RValue* args)
{
    const bool isArray = argc > 0 && Class_Is(Object_OfValue(&args[0]), kClassNameArray);
    result = RValue_MakeBool(isArray);
}

void JS_ArrayLength(RValue* result, ZkObjectBase* object)
{
    // The length comes from the store's slot count, not from a "length" member. A value that is
    // not an array gives 0.
    ZkObjectBase* store = Class_Is(object, kClassNameArray) ? ElementStore_Of(object) : nullptr;
    const int32_t count = store != nullptr && store->slots != nullptr ? store->slotCount : 0;
    *result = RValue_MakeReal(double(count));
}

void JS_ArraySetLength(RValue& /*result*/, CInstance* self, CInstance* /*other*/, int32_t /*argc*/, RValue* args)
{
    auto* object = reinterpret_cast<ZkObjectBase*>(self);
    if (!Class_Is(object, kClassNameArray))
        return;
    ZkObjectBase* store = ElementStore_Of(object);
    if (store == nullptr)
        return;
    const uint32_t wanted = ZkGU32(args, 0);
    // Widened before the comparison, so a large unsigned value is refused instead of turning
    // negative in the cast below.
    if (int64_t(wanted) > kElementIndexLimit)
        return;
    const int32_t length = int32_t(wanted);
    if (length > store->slotCount || store->slots == nullptr)
    {
        const int32_t count = store->slots != nullptr ? store->slotCount : 0;
        if (!Store_Reserve(store, length))
            return;
        store->slotCount = count;
        for (int32_t i = count; i < length; ++i)
            store->slots[i] = RValue_MakeUndefined();
        return;
    }
    // Shrinking releases the cut elements before lowering the count. Going from 5 to 2 releases
    // slots 2, 3 and 4 and leaves them unset.
    for (int32_t i = length; i < store->slotCount; ++i)
    {
        Value_Release(&store->slots[i]);
        store->slots[i] = RValue_MakeKind(kRValueUnset);
    }
    store->slotCount = length;
    // Capacity drops with the count although the array is not reallocated here, so the next write
    // past the end goes through Store_Reserve.
    store->slotCapacity = length;
}

// ---- Services -----------------------------------------------------------------------------------

FunctionCallServices& FunctionObjects_CallServices()
{
    // The reference is writable, so callers install the interpreter's hooks by assigning to its
    // fields.
    return g_CallServices;
}

void FunctionObjects_InstallServices()
{
    static bool s_added = false;
    // The flag keeps the registration's result, so the callback is added once and a failed attempt
    // is repeated on the next call.
    if (!s_added)
        s_added = GC_AddGlobalRootsReleaseCallback(&LengthId_Reset);
}
