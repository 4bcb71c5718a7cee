/*
 * Routes calls from compiled game code and from byte code to built-ins, scripts, extension
 * functions and function values. A number is first turned into a method value where a callee
 * object is needed; the object's filled-in body then decides how it is run. Built-ins and native
 * handlers finish before their entry point returns, while a script only gets a frame pushed, so
 * its code runs later in the interpreter. The scope classes undo shared state such as the owner
 * token and trace record when a call ends or throws. Links to the rest of the program go through
 * one table of optional hooks.
 */
#include "Files/Code/Calls.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Support/Random.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Zero-initialised, so a hook that was not installed is null, and each use here tests for that
// first. Without the method maker, the extension call or the frame push a runtime error is raised;
// the other hooks are skipped or replaced by a default.
CallServices g_CallServices{};

constexpr const char* kNotAMethodMessage = "argument is not a method, unable to call";
constexpr const char* kInvalidFunctionIndexFormat = "attempting to call invalid function with script index %d";
constexpr int kDecimalBase = 10;

bool IsNumberKind(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool;
}

// A temporary argument array: on the machine stack for short lists, else in
// the engine allocator; freed on every exit.
class ArgumentBuffer
{
  public:
    // The choice is made once and holds for the object's life. The elements are not filled here:
    // the user must write each slot before it is read, and must release whatever references it
    // puts in, since the destructor gives back only the block.
    explicit ArgumentBuffer(int32_t count)
        : m_data(count <= kCallInlineArgumentCount
                     ? m_inline
                     : static_cast<RValue*>(ZK_ALLOC(sizeof(RValue) * static_cast<size_t>(count))))
    {
    }
    ~ArgumentBuffer()
    {
        if (m_data != m_inline)
            ZK_FREE(m_data);
    }
    // A copy would carry the other buffer's m_data, which points either into that object's
    // m_inline or to a heap block that both destructors would then free.
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

    RValue* Data() { return m_data; }

  private:
    RValue m_inline[kCallInlineArgumentCount];
    RValue* m_data;
};

// Counted copies of the arguments that are released on every exit.
class CountedArguments
{
  public:
    // Gathers values reached through separate pointers into one contiguous list. Each slot is raw
    // memory, hence the copy for a fresh destination, which does not release what was there.
    CountedArguments(int32_t count, RValue** args) : m_buffer(count), m_count(0)
    {
        for (; m_count < count; ++m_count)
            RValue_CopyFresh(&m_buffer.Data()[m_count], args[m_count]);
    }
    ~CountedArguments()
    {
        for (int32_t i = 0; i < m_count; ++i)
            RValue_DropRef(&m_buffer.Data()[i]);
    }
    CountedArguments(const CountedArguments&) = delete;
    CountedArguments& operator=(const CountedArguments&) = delete;

    RValue* Data() { return m_buffer.Data(); }

  private:
    ArgumentBuffer m_buffer;
    int32_t m_count;
};

// The owner token of the running code, restored on every exit.
class OwnerTokenScope
{
  public:
    // Only saves the token; the code called inside the scope is free to change it. Coming back
    // with a different token would make later array writes test copy-on-write against the wrong
    // owner.
    OwnerTokenScope() : m_saved(g_ArrayOwnerToken) {}
    ~OwnerTokenScope() { g_ArrayOwnerToken = m_saved; }
    OwnerTokenScope(const OwnerTokenScope&) = delete;
    OwnerTokenScope& operator=(const OwnerTokenScope&) = delete;

  private:
    int64_t m_saved;
};

// A stack-trace record naming the built-in for the call's length, when the
// program carries a compiled call stack.
class BuiltinTraceScope
{
  public:
    // A null name or a program without a compiled call stack leaves m_head null, and the
    // destructor then pops nothing, so push and pop stay paired.
    explicit BuiltinTraceScope(const char* name)
        : m_head(name != nullptr ? StackTrace_GetHeadAddress() : nullptr), m_frame{}
    {
        if (m_head != nullptr)
            StackTrace_Push(m_head, &m_frame, name, kStackTraceNoLine);
    }
    ~BuiltinTraceScope()
    {
        if (m_head != nullptr)
            StackTrace_Pop(m_head, &m_frame);
    }
    // StackTrace_Push is given the address of m_frame, so the record must stay where it was built
    // until the pop.
    BuiltinTraceScope(const BuiltinTraceScope&) = delete;
    BuiltinTraceScope& operator=(const BuiltinTraceScope&) = delete;

  private:
    StackTraceFrame** m_head;
    StackTraceFrame m_frame;
};

bool ProfilerOn()
{
    return g_CallServices.profilerEnabled != nullptr && g_CallServices.profilerEnabled();
}

// The profiler's node of a built-in call, closed on every exit: a built-in
// that throws must not leave it open under its caller's node.
class BuiltinProfileScope
{
  public:
    // The decision to profile is taken before the call and kept in m_open. If the profiler is
    // switched on or off while the built-in runs, enter and leave still match.
    BuiltinProfileScope(bool profiled, int32_t id)
        : m_id(id), m_open(profiled && g_CallServices.profilerEnter != nullptr)
    {
        if (m_open)
            g_CallServices.profilerEnter(id);
    }
    ~BuiltinProfileScope()
    {
        if (m_open && g_CallServices.profilerLeave != nullptr)
            g_CallServices.profilerLeave(m_id);
    }
    BuiltinProfileScope(const BuiltinProfileScope&) = delete;
    BuiltinProfileScope& operator=(const BuiltinProfileScope&) = delete;

  private:
    int32_t m_id;
    bool m_open;
};

// Releases a byte-code argument after a built-in call: the fast path owns
// kinds 1 to 4 (an owned pointee is deleted), the general path 1, 2 and 6.
void ReleaseStackArgument(RValue* value, bool fastPath)
{
    const uint32_t kind = RValue_Kind(value);
    // The two paths differ at both ends: an object is left alone on the fast path, and a kind 3 or
    // 4 value is left alone on the general path.
    const bool owned = fastPath ? (kind >= kRValueString && kind <= kRValueVec3)
                                : (kind == kRValueString || kind == kRValueArray || kind == kRValueObject);
    if (owned)
        RValue_DropRef(value);
}

// The function object a callee value names, or null when it is none.
ZkObjectBase* FunctionObjectOf(const RValue* value)
{
    // The pointer returned is borrowed from the value; no reference is added, so a caller that
    // goes on to run code roots the object itself.
    if (RValue_Kind(value) != kRValueObject || value->ptr == nullptr)
        return nullptr;
    auto* object = static_cast<ZkObjectBase*>(value->ptr);
    return object->kind == kObjectKindScriptRef ? object : nullptr;
}

constexpr const char* kInvalidTargetMessage = "Invalid callv target";
constexpr const char* kInvalidTargetNoBodyMessage = "Invalid callv target #1";
constexpr const char* kInvalidTargetKindMessage = "Invalid callv target #2";
constexpr const char* kNoInstanceFormat = "Unable to get object for index %d\n";
constexpr int32_t kNoMemberId = -1;
constexpr const char* kNonExistentScriptMessage = "call to non-existent script\n";

// The member id of "length", looked up once it exists and then kept.
int32_t LengthMemberId()
{
    static int32_t id = kNoMemberId;
    // The sentinel also stands for a failed lookup, so a miss is not cached and the next call
    // tries again.
    if (id == kNoMemberId)
        id = Variable_LookupMemberId(kFunctionLengthName);
    return id;
}

// The function's declared argument count, 0 when it has none.
int32_t DeclaredLength(ZkObjectBase* function)
{
    const int32_t id = LengthMemberId();
    const RValue* length = id != kNoMemberId ? function->FindMember(id) : nullptr;
    if (length == nullptr)
        return 0;
    const uint32_t kind = RValue_Kind(length);
    // A member that is present but not numeric counts as no declared length, so no padding follows
    // from it.
    return IsNumberKind(kind) ? RValue_ToInt32(length) : 0;
}

// The arguments a function value is called with: its bound arguments
// (counted copies, released with the list), the call's own ones (lent) and
// undefined up to `minimum`.
class CallArguments
{
  public:
    CallArguments(ZkObjectBase* function, bool withBound, int32_t argc, RValue* args, int32_t minimum)
        : m_bound(0), m_count(0), m_buffer(nullptr)
    {
        const RefDynamicArrayOfRValue* bound = withBound ? BoundArray(function) : nullptr;
        m_bound = bound != nullptr ? bound->length : 0;
        // With 2 bound arguments, argc 1 and minimum 5, given is 3 and m_count is 5: slots 0 and 1
        // take the bound values, slot 2 takes args[0], and slots 3 and 4 are undefined. A negative
        // argc counts as 0.
        const int32_t given = m_bound + (argc > 0 ? argc : 0);
        m_count = given > minimum ? given : minimum;
        // The size is known only after the bound array has been read, so the buffer cannot be a
        // direct member built in the initialiser list.
        m_buffer = new ArgumentBuffer(m_count);
        RValue* out = m_buffer->Data();
        for (int32_t i = 0; i < m_bound; ++i)
            RValue_CopyFresh(&out[i], &bound->elements[i]);
        // A bitwise copy adds no reference. The caller still owns these values and must keep them
        // alive while the list is in use.
        for (int32_t i = m_bound; i < given; ++i)
            std::memcpy(&out[i], &args[i - m_bound], sizeof(RValue));
        for (int32_t i = given; i < m_count; ++i)
            out[i] = RValue_MakeUndefined();
    }
    ~CallArguments()
    {
        // Stops at m_bound: releasing the lent values as well would drop references that belong to
        // the caller.
        for (int32_t i = 0; i < m_bound; ++i)
            RValue_DropRef(&m_buffer->Data()[i]);
        delete m_buffer;
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    int32_t Count() const { return m_count; }
    RValue* Data() { return m_buffer->Data(); }

  private:
    static const RefDynamicArrayOfRValue* BoundArray(ZkObjectBase* function)
    {
        const RValue* member = function->FindMemberByName(kBoundArgsMemberName);
        if (member == nullptr || RValue_Kind(member) != kRValueArray || member->ptr == nullptr)
            return nullptr;
        return static_cast<const RefDynamicArrayOfRValue*>(member->ptr);
    }

    int32_t m_bound;
    int32_t m_count;
    ArgumentBuffer* m_buffer;
};

// A value call whose code reads its "Arguments" object gets it in its locals,
// made from what the callee receives: bound arguments and padding included.
// Without locals the code has nowhere to read it from.
void Locals_GiveArgumentsObject(ZkObjectBase* locals, ZkObjectBase* function, int32_t argc, const RValue* args)
{
    if (locals == nullptr)
        return;
    RValue arguments = RValue_MakeUndefined();
    JS_NewArgumentsObject(&arguments, function, argc, args, false);
    Locals_SetArguments(locals, &arguments);
}

// The self of a value call; `found` is false for a number that names no
// instance or struct.
CInstance* ChooseSelf(const CScriptRef* function, const RValue* selfValue, CInstance* stateSelf, CInstance* stateOther,
                      bool* found)
{
    *found = true;
    // A bound self wins over everything the call site supplies, even over a selfValue that names
    // another instance.
    if (RValue_Kind(&function->boundSelf) == kRValueObject)
        return static_cast<CInstance*>(function->boundSelf.ptr);
    const uint32_t kind = RValue_Kind(selfValue);
    if (kind == kRValueObject || kind == kRValuePtr)
        return static_cast<CInstance*>(selfValue->ptr);
    if (IsNumberKind(kind))
    {
        // A number may stand for several instances; the first one is taken. When there is none,
        // self is null and found is false, and the native branch of VM_CallFunctionValue turns
        // that into an error.
        ZkObjectBase* first = Target_FirstInstance(stateSelf, stateOther, RValue_ToInt32(selfValue));
        *found = first != nullptr;
        return reinterpret_cast<CInstance*>(first);
    }
    // Any other kind, undefined for example, means that the call keeps the self of the calling
    // state.
    return stateSelf;
}

bool IgnoreBadReferences()
{
    return g_CallServices.ignoreBadReferences != nullptr && g_CallServices.ignoreBadReferences();
}

ZkObjectBase** StaticStructFieldOf(int32_t id)
{
    // Returns the address of the field rather than its value, so the caller can create the struct
    // in place. For an id of kFunctionIdScriptBase + 7, script 7 is tried first, then the code
    // list is walked for a record whose index is 7.
    if (CScript* script = Script_Get(id - kFunctionIdScriptBase); script != nullptr)
        return &script->staticStruct;
    for (CCode* code = Code_ListHead(); code != nullptr; code = code->next)
    {
        if (code->index + kFunctionIdScriptBase == id)
            return &code->staticStruct;
    }
    return nullptr;
}
} // namespace

// Hands out the table itself, not a copy, so hooks are installed by writing through this
// reference.
CallServices& Call_Services()
{
    return g_CallServices;
}

// ---- Function indices ---------------------------------------------------------------------

bool Function_IsValidIndex(int32_t index)
{
    // Built-ins fill the range from 0 up to Builtin_Count(), with the count itself excluded.
    // Script ids start at their own base and also need an existing script behind them.
    if (index >= 0 && index < Builtin_Count())
        return true;
    return index >= kFunctionIdScriptBase && Script_Get(index - kFunctionIdScriptBase) != nullptr;
}

// Overwrites out without releasing it, so out must be fresh. On either error it stays undefined,
// which the callers here then reject as not being a function object.
void Method_FromFunctionIndex(RValue* out, const RValue* self, int32_t index)
{
    *out = RValue_MakeUndefined();
    if (!Function_IsValidIndex(index))
    {
        RaiseRuntimeError(kInvalidFunctionIndexFormat, index);
        return;
    }
    if (g_CallServices.makeMethod == nullptr)
    {
        RaiseRuntimeError("%s", kCallMethodMakerMissing);
        return;
    }
    g_CallServices.makeMethod(out, self, index);
}

// ---- Entry points of compiled game code ----------------------------------------------------

void Code_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index, RValue** args)
{
    // A negative count is treated as no arguments, which also keeps the buffer size and the loops
    // valid.
    const int32_t count = argc > 0 ? argc : 0;
    ArgumentBuffer copies(count);
    // Raw copies: the callee borrows the caller's references.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&copies.Data()[i], args[i], sizeof(RValue));
    RValue_DropRef(result);
    *result = RValue_MakeUndefined();
    BuiltinRecord* entry = nullptr;
    // An unknown index is not an error here: the call is skipped and the result stays undefined.
    if (Builtin_Get(index, &entry, nullptr, nullptr))
        Builtin_Call(entry, *result, self, other, count, copies.Data());
}

void Code_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                     RValue** args)
{
    const uint32_t kind = RValue_Kind(callee);
    RValue made = RValue_MakeUndefined();
    ZkObjectBase* function = nullptr;
    // A number goes through a temporary method value without a self, while an object is used
    // directly. Any other kind leaves function null and ends in the error below, before result has
    // been touched.
    if (IsNumberKind(kind))
    {
        const RValue noSelf = RValue_MakeUndefined();
        Method_FromFunctionIndex(&made, &noSelf, RValue_ToInt32(callee));
        function = FunctionObjectOf(&made);
    }
    else if (kind == kRValueObject)
    {
        function = FunctionObjectOf(callee);
    }
    if (function == nullptr)
    {
        RValue_DropRef(&made);
        RaiseRuntimeError("%s", kNotAMethodMessage);
        return;
    }
    // A method value made here is held only by this call.
    GCRootScope keep(function);
    RValue_DropRef(result);
    *result = RValue_MakeUndefined();
    auto* ref = static_cast<CScriptRef*>(function);
    const int32_t count = argc > 0 ? argc : 0;
    // Compiled functions take the array of argument pointers as it is, so nothing is copied for
    // them. The bound self must be applied here because they are called directly instead of
    // through JS_CallFunction.
    if (ref->compiledFunction != nullptr)
    {
        CInstance* callSelf = self;
        if (RValue_Kind(&ref->boundSelf) == kRValueObject)
            callSelf = static_cast<CInstance*>(ref->boundSelf.ptr);
        ref->compiledFunction(callSelf, other, result, count, args);
        return;
    }
    // JS_CallFunction wants the values side by side, not pointers to them. The copies hold their
    // own references, so an argument stays alive even if the callee overwrites the variable it
    // came from.
    CountedArguments copies(count, args);
    JS_CallFunction(reinterpret_cast<ZkObjectBase*>(self), reinterpret_cast<ZkObjectBase*>(other), result, function,
                    count, copies.Data());
}

// ---- Built-in call from byte code --------------------------------------------------------------

RValue* VM_CallBuiltinOnStack(VMExecState* state, int32_t id, int32_t argc, RValue* args, CInstance* self,
                              CInstance* other, bool fastPath)
{
    RValue result = RValue_MakeUndefined();
    BuiltinRecord* entry = nullptr;
    const bool known = Builtin_Get(id, &entry, nullptr, nullptr);
    // Asked once before the call, and only for a known id. An unknown id runs nothing, but its
    // arguments are still released and undefined is still stored as its result.
    const bool profiled = known && ProfilerOn();
    {
        // Outermost: the compiled call stack and the owner token come back
        // however the call ends.
        OwnerTokenScope owner;
        BuiltinTraceScope trace(known ? entry->name : nullptr);
        if (known)
        {
            BuiltinProfileScope profile(profiled, id);
            {
                // The call's null root and the current built-in (restored by
                // Builtin_Call) are undone on every exit as well: a throw that
                // left them behind would shift the root stack under the next
                // collection.
                GCRootScope root(nullptr);
                Builtin_Call(entry, result, self, other, argc, args);
            }
            if (g_CallServices.makeStateCurrent != nullptr)
                g_CallServices.makeStateCurrent(state);
            Scratch_Reset();
        }
    }
    // With an exception value waiting for delivery no result is stored. The arguments are left in
    // place unreleased, and returning args tells the caller that the stack has not moved.
    if (Exception_State().deliverPendingValue)
    {
        RValue_DropRef(&result);
        return args;
    }
    for (int32_t i = 0; i < argc; ++i)
        ReleaseStackArgument(&args[i], fastPath);
    // The result takes the slot of the last argument. With argc 3 it goes to args[2], which
    // becomes the new stack position; with argc 0 there is no slot to reuse, so it goes one value
    // below args. The arguments must be released before this, because the plain assignment
    // overwrites the slot without a release.
    RValue* slot = argc > 0 ? &args[argc - 1] : args - 1;
    *slot = result;
    return slot;
}

// ---- "call" with an id ---------------------------------------------------------------------------

CScript* VM_TakeCallScript(int32_t id, uint8_t** args, int32_t* argc)
{
    // The script id may itself be the first argument. It is then taken off the list: with 3
    // arguments, args moves on by one value and argc becomes 2. Both stay changed even when no
    // script is found, so callers must go on with the updated values.
    if (id == kFunctionIdScriptFromArgument && *argc > 0)
    {
        RValue first;
        std::memcpy(&first, *args, sizeof(RValue));
        id = ZkGI32(&first, 0);
        RValue_DropRef(&first);
        *args += sizeof(RValue);
        *argc -= 1;
    }
    // Applied after the substitution, so an id read from an argument is checked too. The special
    // id with no arguments to read from also ends here and gives null.
    if (id < kFunctionIdBuiltinLimit || id >= kFunctionIdScriptFromArgument)
        return nullptr;
    return Script_Get(id - kFunctionIdScriptBase);
}

RValue* VM_CallById(VMExecState* state, int32_t id, int32_t argc, RValue* args, CInstance* self, CInstance* other)
{
    // The ranges are tested from both ends: built-ins lie below the limit, extension functions
    // from their base upwards, and what is left between is treated as a script.
    if (id < kFunctionIdBuiltinLimit)
        return VM_CallBuiltinOnStack(state, id, argc, args, self, other, false);
    if (id >= kFunctionIdExtensionBase)
    {
        if (g_CallServices.extensionCall == nullptr)
        {
            RaiseRuntimeError("%s", kCallNoExtensions);
            return args;
        }
        RValue result = RValue_MakeUndefined();
        g_CallServices.extensionCall(self, other, id - kFunctionIdExtensionBase, argc, args, &result);
        // Every argument is released whatever its kind, unlike after a built-in, where
        // ReleaseStackArgument picks the kinds.
        for (int32_t i = 0; i < argc; ++i)
            RValue_DropRef(&args[i]);
        RValue* slot = argc > 0 ? &args[argc - 1] : args - 1;
        *slot = result;
        return slot;
    }
    auto* at = reinterpret_cast<uint8_t*>(args);
    CScript* script = VM_TakeCallScript(id, &at, &argc);
    args = reinterpret_cast<RValue*>(at);
    if (script == nullptr)
    {
        VM_ReportError(state, "%s", kNonExistentScriptMessage);
        return args;
    }
    if (g_CallServices.pushCallFrame == nullptr)
    {
        RaiseRuntimeError("%s", kCallNoInterpreter);
        return args;
    }
    // Only sets up the frame, so there is no result to store yet. The pointer returned is the
    // argument start, already past a script id that was taken from the list.
    g_CallServices.pushCallFrame(state, script, argc, args, nullptr);
    return args;
}

// ---- "call" with a function value -------------------------------------------------------------

int32_t VM_CallFunctionValue(VMExecState* state, const RValue* callee, const RValue* selfValue, CInstance* stateSelf,
                             CInstance* stateOther, int32_t argc, RValue* args, RValue* result)
{
    // The return value tells the caller what to do next: a pushed frame has still to run and
    // leaves result untouched, a finished native call has written result, and a skipped call has
    // done neither.
    const uint32_t kind = RValue_Kind(callee);
    RValue made = RValue_MakeUndefined();
    if (IsNumberKind(kind))
    {
        const RValue noSelf = RValue_MakeUndefined();
        Method_FromFunctionIndex(&made, &noSelf, RValue_ToInt32(callee));
        // From here on a number and an object take the same path. If no method could be made, made
        // is undefined and fails the kind test below.
        callee = &made;
    }
    else if (kind == kRValueUnset)
    {
        JS_ThrowReferenceError(kInvalidTargetMessage);
        return kValueCallSkipped;
    }
    ZkObjectBase* object = RValue_Kind(callee) == kRValueObject ? static_cast<ZkObjectBase*>(callee->ptr) : nullptr;
    if (object == nullptr || object->kind != kObjectKindScriptRef)
    {
        RValue_DropRef(&made);
        // When bad references are to be ignored the call is skipped silently; the return value is
        // the same as after the reported error.
        if (IgnoreBadReferences())
            return kValueCallSkipped;
        JS_ReportError(kInvalidTargetKindMessage);
        return kValueCallSkipped;
    }
    // A method value made here is held only by this call.
    GCRootScope keep(object);
    auto* function = static_cast<CScriptRef*>(object);
    // Bound arguments are looked up only for a function that also has a bound self; without one
    // its bound-argument member is not consulted.
    const bool bound = RValue_Kind(&function->boundSelf) == kRValueObject;
    bool found = true;
    CInstance* self = ChooseSelf(function, selfValue, stateSelf, stateOther, &found);
    // The script body is tested before the native handler, so a function that has both runs its
    // script.
    if (function->script != nullptr)
    {
        if (g_CallServices.pushCallFrame == nullptr)
        {
            RaiseRuntimeError("%s", kCallNoInterpreter);
            return kValueCallSkipped;
        }
        const CCode* code = function->script->code;
        const uint32_t flags = code != nullptr ? code->flags : 0;
        ZkObjectBase* locals = nullptr;
        // Code flagged as needing no locals gets null, and the later steps that touch locals test
        // for that.
        if ((flags & kCallCodeFlagNoLocals) == 0)
        {
            locals = VM_NewLocals(g_CallServices.localSlotCount != nullptr ? g_CallServices.localSlotCount() : 0);
            if (ZkObjectBase* scope = RValue_Kind(&function->scopeValue) == kRValueObject
                                          ? static_cast<ZkObjectBase*>(function->scopeValue.ptr)
                                          : nullptr)
            {
                // The scope held by the function becomes the prototype of the fresh locals, which
                // ties the two objects together for this call. The barrier follows the store, as
                // for the other object links set in RValue_NewMethod.
                locals->prototype = scope;
                GC_WriteBarrier(locals, scope);
            }
        }
        // Until the frame is pushed nothing else here refers to the new locals, and building the
        // arguments object allocates, so a collection in between could otherwise free them.
        GCRootScope keepLocals(locals);
        // The declared length is the minimum: a function declaring 3 arguments and called with 1
        // receives two more undefined values. The list is destroyed when this block returns, so
        // the pushed frame cannot keep pointing into it.
        CallArguments call(function, bound, argc, args, DeclaredLength(function));
        if ((flags & kCodeFlagReadsArguments) != 0)
            Locals_GiveArgumentsObject(locals, function, call.Count(), call.Data());
        g_CallServices.pushCallFrame(state, function->script, call.Count(), call.Data(), locals);
        if (locals != nullptr && (flags & kCallCodeFlagKeepsLocals) == 0 && g_CallServices.setLocalsShared != nullptr)
            g_CallServices.setLocalsShared(state, false);
        // Must come after the push, because it is given only the state and not a frame.
        if (g_CallServices.setSelf != nullptr)
            g_CallServices.setSelf(state, self);
        return kValueCallFramePushed;
    }
    if (function->nativeHandler != nullptr)
    {
        // Tested only on the native path, since the handler runs at once with this self and the
        // number can still be named in the message.
        if (!found)
        {
            RaiseRuntimeError(kNoInstanceFormat, RValue_ToInt32(selfValue));
            return kValueCallSkipped;
        }
        // A minimum of 0 means no padding: a native handler sees the real number of arguments,
        // bound ones included.
        CallArguments call(function, bound, argc, args, 0);
        GCRootScope root(nullptr);
        function->nativeHandler(*result, self, stateOther, call.Count(), call.Data());
        return kValueCallNativeDone;
    }
    JS_ReportError(kInvalidTargetNoBodyMessage);
    return kValueCallSkipped;
}

// ---- Method values and structs ------------------------------------------------------------------

void RValue_NewMethod(RValue* out, ScriptRefCompiledFunction function, ZkObjectBase* boundSelf)
{
    // Builds a function object whose body is compiled code. The self, when given, is stored in it
    // and later overrides the caller's self in Code_CallMethod.
    JS_NewFunctionObject(out);
    auto* ref = static_cast<CScriptRef*>(static_cast<ZkObjectBase*>(out->ptr));
    if (boundSelf != nullptr)
    {
        ref->boundSelf = RValue_MakeKind(kRValueObject);
        ref->boundSelf.ptr = boundSelf;
        GC_WriteBarrier(ref, boundSelf);
    }
    ref->compiledFunction = function;
    CScript* script = Script_FindByFunction(CompiledFunction_FromScript(function));
    // Compiled code without a script record is still callable, as its function pointer is already
    // set; it just gets no constructible flag and no shared prototype.
    if (script == nullptr)
        return;
    if ((static_cast<uint32_t>(script->codeId) & kScriptCodeIdConstructibleBit) != 0)
        ref->flags |= kFunctionFlagConstructible;
    // Created by the first method made for this script and kept on the script, so later methods of
    // the same script share one prototype.
    if (script->staticStruct == nullptr)
    {
        script->staticStruct = Method_NewPrototype();
        script->staticStruct->className = script->name;
    }
    ref->prototype = script->staticStruct;
    GC_WriteBarrier(ref, script->staticStruct);
}

void RValue_NewScriptRef(RValue* out)
{
    // Sets no body, self or prototype, unlike RValue_NewMethod; the caller has to fill in a body
    // before the object can be called.
    JS_NewFunctionObject(out);
}

void RValue_NewStruct(RValue* out)
{
    ZkObjectBase* object =
        ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
    // The object is initialised before out refers to it. The old content of out is not released,
    // so out must be fresh.
    Object_InitPlainStruct(object);
    *out = RValue_MakeKind(kRValueObject);
    out->ptr = object;
}

ZkObjectBase* Script_GetMethodObject(int32_t id)
{
    if (id < kFunctionIdBuiltinLimit)
        return nullptr;
    ZkObjectBase** field = StaticStructFieldOf(id);
    if (field == nullptr)
        return nullptr;
    // Built on first request and stored through the field, so asking again for the same id gives
    // the same object. Built-ins and unknown ids have no such field and give null.
    if (*field == nullptr)
        *field = Method_NewPrototype();
    return *field;
}

ZkObjectBase* VM_NewLocals(int32_t slotCount)
{
    ZkObjectBase* locals = ZkObjectBase_Alloc(slotCount, kRValueUnset, kObjectKindStruct, true);
    locals->className = kLocalsClassName;
    return locals;
}

// ---- Small operations of the call path ----------------------------------------------------------

void RValue_SetStringRef(RValue* value, SharedString* record)
{
    RValue_DropRef(value);
    // The value becomes one more holder of the record, so the count goes up. A null record is
    // allowed and gives a string value with a null pointer.
    if (record != nullptr)
        record->m_RefCount.fetch_add(1);
    // Clears the full 64 bits first, so that no old bits remain beside a pointer that is narrower
    // than that.
    value->v64 = 0;
    value->pString = record;
    value->kind = kRValueString;
}

int32_t String_BoundedLength(const char* buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0)
        return 0;
    // The search never goes past length, so the buffer need not end in a zero. The bytes 'a', 'b',
    // 0, 'd' with length 4 give 2; without a zero the answer is length itself.
    const void* zero = std::memchr(buffer, 0, static_cast<size_t>(length));
    return zero == nullptr ? length : static_cast<int32_t>(static_cast<const char*>(zero) - buffer);
}

void VM_FreeMemory(void* block)
{
    ZK_FREE(block);
}

void TextBuilder_AppendInt(TextBuilder* builder, int32_t value)
{
    char digits[kIntToStringBufferSize];
    IntToString(value, digits, kDecimalBase);
    const int length = static_cast<int>(std::strlen(digits));
    // The extra 1 is for the closing zero, which is copied with the digits but not counted in
    // length, so the next append overwrites it.
    const int needed = builder->length + length + 1;
    if (needed > builder->capacity)
    {
        int capacity = builder->capacity * 3 / 2;
        // Growing by half may still be too little. With capacity 10, length 8 and value 1234,
        // needed is 13: one and a half times the old capacity gives 15, but the capacity chosen is
        // 19, half again as much as needed.
        if (capacity < needed * 3 / 2)
            capacity = needed * 3 / 2;
        void* block = Code_MemRealloc(builder->text, static_cast<size_t>(capacity));
        // A failed reallocation drops this number and leaves the builder's text, length and
        // capacity as they were.
        if (block == nullptr)
            return;
        builder->text = static_cast<char*>(block);
        builder->capacity = capacity;
    }
    std::memcpy(builder->text + builder->length, digits, static_cast<size_t>(length) + 1);
    builder->length += length;
}

void Runner_ConsolePrint(const char* format, ...)
{
    char text[kConsolePrintBufferSize];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut to fit and still ends in a zero.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text is passed as an argument and not as the format, so a percent sign in it is
    // printed and not interpreted a second time.
    g_pConsole->Output("%s", text);
}
