/*
 * Implements the built-ins that compiled code calls for literals, scope values, construction, type
 * tests and try blocks, and the public throw and unwind operations behind them. Special_TryHook
 * puts a record on the current frame's list; a throw stores its value in g_Exception, and
 * JS_Unwind searches outward through the interpreter states for a frame with a usable record. The
 * interpreter is reached only through the function pointers in g_TryServices, which must be filled
 * in before try blocks can work. When nothing takes the value, it leaves as a C++ exception or a
 * runtime error.
 */
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Instance.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The one exception slot shared by throwing, unwinding and the finish handlers. The initialisers
// follow the member order of ExceptionState, as does the reset in Exception_ResetState.
ExceptionState g_Exception = {RValue_MakeKind(kRValueUndefined), false, nullptr, nullptr, nullptr, 0, false};
InterpreterTryServices g_TryServices{};
// Unset until a handler is first registered; clearing it later stores undefined. FunctionOf gives
// null for both, so either way there is no handler.
RValue g_UnhandledHandler = RValue_MakeKind(kRValueUnset);

constexpr const char* kNoConstructorMessage = "Trying to find a constructor which does not exist";
constexpr const char* kNotAFunctionConstructMessage = "Trying to construct something that isn't a function";
constexpr const char* kNotConstructibleMessage = "target function for 'new' must be a constructor";
constexpr const char* kNotAnObjectConstructMessage = "Trying to construct something which isn't an object";
constexpr const char* kNoConstructOperationMessage = "Trying to construct something that does not have a constructor";
constexpr const char* kInstanceofNoValueMessage = "lhs of instanceof does not exist";
constexpr const char* kInstanceofNoFunctionMessage = "rhs of instanceof does not exist";
constexpr const char* kInstanceofNotObjectMessage = "Trying to look for instances of something which isn't an object";
constexpr const char* kInstanceofNotFunctionMessage =
    "Trying to find instances of something which isn't a function (2)";
constexpr const char* kInstanceofNoHasInstanceMessage =
    "Trying to find instances of something which isn't a function (1)";
constexpr const char* kInstanceofBadLeftMessage = "Left-hand side of instanceof is not an object";
constexpr const char* kInvalidFunctionIndexFormat = "attempting to call invalid function with script index %d";
constexpr const char* kNotCallableMessage = "argument needs to be callable";
constexpr const char* kUnknownKindFormat = "unhandled type for JS_IsCallable %d";
constexpr const char* kNoHandlerFormat = "Unable to find a handler for exception %s\n";
constexpr const char* kNoHandlerWithStackFormat = "Unable to find a handler for exception %s\n%s\n";

// Members of an exception struct and of error objects.
constexpr const char* kMemberMessage = "message";
constexpr const char* kMemberLongMessage = "longMessage";
constexpr const char* kMemberScript = "script";
constexpr const char* kMemberLine = "line";
constexpr const char* kMemberStacktrace = "stacktrace";
constexpr const char* kMemberCallstack = "callstack";
constexpr const char* kMemberName = "name";
// A thrown struct that gives no text names its class instead.
constexpr const char* kNoTextExceptionFormat = "[object %s]";
constexpr const char* kDefaultClassName = "Object";
// Where a thrown error object's name and message join.
constexpr const char* kErrorTextFormat = "%s: %s";

// The highest kind code values can carry (the unset marker aside).
constexpr uint32_t kHighestKnownKind = kRValueIterator;
// Text buffers: the text of a value handed to the console or to an error.
constexpr int kValueTextInitialCapacity = 64;

// One row of the registration table.
// ---- Helpers ---------------------------------------------------------------------

// Self and other may point at any collected object (structs included).
ZkObjectBase* AsObject(CInstance* instance)
{
    return reinterpret_cast<ZkObjectBase*>(instance);
}

CInstance* AsSelf(ZkObjectBase* object)
{
    return reinterpret_cast<CInstance*>(object);
}

void SetObjectResult(RValue& result, void* object)
{
    result.ptr = object;
    result.kind = kRValueObject;
}

// Gives handlers a readable value for an argument that was not passed. The fallback is one shared
// static, hence the const result; only the upper bound is checked, so the index must not be
// negative.
const RValue* ArgOrUnset(int argc, RValue* args, int index)
{
    static const RValue unset = RValue_MakeKind(kRValueUnset);
    return index < argc ? &args[index] : &unset;
}

// Null can mean either another kind of value or an object value holding a null pointer. Callers
// that must tell these apart check the kind first.
ZkObjectBase* ObjectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

CScriptRef* FunctionOf(const RValue* value)
{
    ZkObjectBase* object = ObjectOf(value);
    if (object == nullptr || object->kind != kObjectKindScriptRef)
        return nullptr;
    return static_cast<CScriptRef*>(object);
}

// The value's text in an engine block that is freed on every exit.
class ValueText
{
  public:
    // The conversion gets the addresses of the position, block and capacity, so it can replace the
    // block with a larger one. The destructor then frees whichever block is current. If the first
    // allocation fails, the text reads as empty.
    explicit ValueText(const RValue* value)
        : m_position(0), m_capacity(kValueTextInitialCapacity),
          m_text(static_cast<char*>(ZK_ALLOC(static_cast<size_t>(kValueTextInitialCapacity))))
    {
        if (m_text == nullptr)
            return;
        m_text[0] = '\0';
        RValue_ToText(&m_position, &m_text, &m_capacity, value);
    }
    ~ValueText() { ZK_FREE(m_text); }
    // A copy would free the same block twice.
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;

    const char* Get() const { return m_text != nullptr ? m_text : ""; }

  private:
    int m_position;
    int m_capacity;
    char* m_text;
};

// A corrupted interpreter stack: nothing sensible can run any more.
[[noreturn]] void StopOnCorruptStack()
{
    std::abort();
}

// Run before a frame's try list is used for hooking, unhooking or unwinding, because a wrong
// marker means that list pointer cannot be relied on either.
void CheckFrameMarker(const VMCallFrame* frame)
{
    if (g_TryServices.frameMarker(frame) != kVMCallFrameMarker)
        StopOnCorruptStack();
}

// Gives null both when the service is not installed and when no interpreter state is running. The
// hook handlers then do nothing, and JS_Unwind goes straight to the unhandled path.
VMExecState* CurrentState()
{
    return g_TryServices.currentState != nullptr ? g_TryServices.currentState() : nullptr;
}

uint8_t* StackBytes(RValue* at)
{
    return reinterpret_cast<uint8_t*>(at);
}

// Turns a byte offset saved in a try record back into a stack address, using the base as it is at
// the time of the unwind.
RValue* StackValueAt(uint8_t* base, int32_t offset)
{
    return reinterpret_cast<RValue*>(base + offset);
}

// ---- The unwinder ------------------------------------------------------------------

// Step through one interpreter state: true when its newest usable try
// record took the pending exception.
bool TakeAtState(VMExecState* state)
{
    VMCallFrame* frame = g_TryServices.currentFrame(state);
    if (frame == nullptr)
        return false;
    CheckFrameMarker(frame);
    // Stops at the first frame that has a record, or at the frame the state started with, which is
    // never popped here.
    while (g_TryServices.enteredFrameCount(state) > 0 && *g_TryServices.frameTryList(frame) == nullptr)
    {
        g_TryServices.popCallFrame(state);
        frame = g_TryServices.currentFrame(state);
        if (frame == nullptr)
            return false;
        CheckFrameMarker(frame);
    }
    const TryRecord* record = *g_TryServices.frameTryList(frame);
    if (record == nullptr)
        return false;
    // Catch wins over finally: with catch at 120 and finally at 200 execution resumes at 120, and
    // without a catch at 200. With neither, this state does not take the exception.
    const int32_t target = record->catchPosition != kTryNoPosition ? record->catchPosition : record->finallyPosition;
    if (target == kTryNoPosition)
        return false;
    g_TryServices.resumeAt(state, target);
    uint8_t* base = g_TryServices.stackBase(state);
    // Everything needed to resume is collected here: the state, the stack top and the arguments as
    // they were when the try block was entered.
    g_Exception.catchingState = state;
    g_Exception.resumeStack = StackValueAt(base, record->stackOffset);
    g_Exception.resumeArguments = StackValueAt(base, record->argumentOffset);
    g_Exception.resumeArgumentCount = record->argumentCount;
    g_Exception.deliverPendingValue = true;
    return true;
}

// The class name is the only test. Exception_ToStruct sets it, so a caught runtime error that is
// thrown again is recognised and turned back into a ZkVLSException.
bool IsExceptionStruct(const ZkObjectBase* object)
{
    return object != nullptr && object->className != nullptr &&
           std::strcmp(object->className, kExceptionClassName) == 0;
}

// The text of a thrown struct that has no "toString" or "valueOf": an error
// object's name and message, else its class. Such a value must still reach
// the unhandled-exception path; dropping it would let the code after the
// throw run on as if nothing had happened.
void NoTextExceptionText(ZkObjectBase* object, char* out, size_t size)
{
    bool hasName = false;
    bool hasMessage = false;
    RValue* name = Object_TryGetMember(object, kMemberName, &hasName);
    RValue* message = Object_TryGetMember(object, kMemberMessage, &hasMessage);
    if (hasName && hasMessage)
    {
        ValueText nameText(name);
        ValueText messageText(message);
        std::snprintf(out, size, kErrorTextFormat, nameText.Get(), messageText.Get());
    }
    else if (hasMessage || hasName)
    {
        ValueText text(hasMessage ? message : name);
        std::snprintf(out, size, "%s", text.Get());
    }
    else
    {
        std::snprintf(out, size, kNoTextExceptionFormat,
                      object->className != nullptr ? object->className : kDefaultClassName);
    }
}

// No interpreter state has a handler: a runtime error's exception leaves as
// itself, every other value as a runtime error naming its text.
void ReportUnhandledPending()
{
    ZkObjectBase* object = ObjectOf(&g_Exception.pendingException);
    if (IsExceptionStruct(object))
    {
        ZkVLSException exception;
        Exception_FromStruct(object, &exception);
        throw exception;
    }
    char text[kRuntimeErrorMessageSize];
    RValue converted = RValue_MakeUndefined();
    // The text is chosen in order: the string conversion if it succeeds, then the object's name,
    // message or class, then the plain value text for non-objects. The result is cut to the size
    // of the buffer.
    const int status = JS_ToString(&converted, &g_Exception.pendingException);
    if (status == 0 && RValue_Kind(&converted) == kRValueString)
        std::snprintf(text, sizeof(text), "%s", RValue_StringText(&converted));
    else if (object != nullptr)
        NoTextExceptionText(object, text, sizeof(text));
    else
    {
        ValueText fallback(&g_Exception.pendingException);
        std::snprintf(text, sizeof(text), "%s", fallback.Get());
    }
    // The text already sits in the local buffer, so the reference is dropped here, before the
    // raise can leave the function.
    RValue_DropRef(&converted);

    bool hasCallstack = false;
    RValue* callstack = object != nullptr ? Object_TryGetMember(object, kMemberCallstack, &hasCallstack) : nullptr;
    if (hasCallstack)
    {
        // The text block is freed while the error unwinds.
        ValueText stackText(callstack);
        RaiseRuntimeError(kNoHandlerWithStackFormat, text, stackText.Get());
        return;
    }
    RaiseRuntimeError(kNoHandlerFormat, text);
}

// ---- Literals and scope values --------------------------------------------------------

void Special_NewVLSArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = Array_New();
    array->sharingCount += 1;
    result.v64 = 0;
    result.ptr = array;
    result.flags = 0;
    result.kind = kRValueArray;
    const int64_t savedOwner = g_ArrayOwnerToken;
    // The owner token is cleared while the elements are stored. Its old value comes back through a
    // destructor, so an error raised by a store cannot leave the token cleared for later array
    // writes.
    g_ArrayOwnerToken = 0;
    struct OwnerRestore
    {
        int64_t saved;
        ~OwnerRestore() { g_ArrayOwnerToken = saved; }
    } restore{savedOwner};
    // Keeps self rooted for the collector while the elements are stored.
    GCRootScope root(AsObject(self));
    // From the last index down: the array is sized once.
    for (int i = argc - 1; i >= 0; --i)
        Array_SetValue(&result, &args[i], nullptr, i);
}

void Special_This(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetObjectResult(result, self);
}

void Special_Other(RValue& result, CInstance*, CInstance* other, int, RValue*)
{
    SetObjectResult(result, other);
}

void Special_Global(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, g_pGlobalObject);
}

void Special_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, g_pScopeChainHead);
}

void Special_Null(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.v64 = 0;
    result.kind = kRValueNull;
}

void Special_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Gives an object value with a null pointer, unlike Special_Null, whose result has the null
    // kind.
    SetObjectResult(result, nullptr);
}

void Special_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? ZkGI32(args, 0) : 0;
    result.v64 = 0;
    SetObjectResult(result, Target_FirstInstance(self, other, target));
}

// Arguments come as name and value pairs. The loop needs both halves, so with five arguments two
// members are made and the fifth argument is ignored.
void Special_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    JS_NewPlainObject(&result);
    ZkObjectBase* object = ObjectOf(&result);
    // The new object is rooted because adding names and members can allocate before anything else
    // refers to it.
    GCRootScope root(object);
    for (int i = 0; i + 1 < argc; i += 2)
    {
        const int32_t id = Variable_FindOrAddId(object, ZkGS(args, i));
        RValue* cell = object->FindOrAddMember(id);
        if (cell == nullptr)
            continue;
        // A name given twice finds the same cell again, so the earlier value is released and the
        // later one wins.
        RValue_DropRef(cell);
        RValue_CopyFresh(cell, &args[i + 1]);
        cell->flags |= kLiteralMemberPropertyBits;
    }
}

// Stores one half of an accessor. An unset function is stored as a null pointer, but the cell
// still gets the accessor kind, so a missing getter or setter can be told from an ordinary member.
void SetAccessorPart(ZkObjectBase* accessor, int32_t member, const RValue* function)
{
    RValue* cell = accessor->FindOrAddMember(member);
    if (cell == nullptr)
        return;
    void* pointer = RValue_Kind(function) == kRValueUnset ? nullptr : function->ptr;
    cell->v64 = 0;
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = kRValueAccessor;
    // Tells the collector about the new link from the accessor to the function; a null half has no
    // link to report.
    if (pointer != nullptr)
        GC_WriteBarrier(accessor, static_cast<ZkObjectBase*>(pointer));
}

void Special_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ZkObjectBase* accessor = ZkObjectBase_Alloc(kAccessorMemberCount, kRValueUnset, kObjectKindAccessor, false);
    SetObjectResult(result, accessor);
    // The setter comes first in the arguments and the getter second, so the indexes are crossed
    // here on purpose.
    SetAccessorPart(accessor, kAccessorGetterMember, ArgOrUnset(argc, args, 1));
    SetAccessorPart(accessor, kAccessorSetterMember, ArgOrUnset(argc, args, 0));
}

// ---- new, instanceof, delete, typeof ---------------------------------------------------

// The constructor a script id names: the global member under the script's
// short name, made (and stored there) on first use.
const RValue* ScriptConstructor(int32_t id)
{
    CScript* script = Script_Get(id - kFunctionIdScriptBase);
    if (script == nullptr || g_pGlobalObject == nullptr)
        return nullptr;
    const char* fullName = script->name != nullptr ? script->name : "";
    // A name shorter than the prefix gives an empty short name, so the pointer never moves past
    // the end of the text.
    const char* shortName =
        std::strlen(fullName) >= static_cast<size_t>(kScriptNamePrefixLength) ? fullName + kScriptNamePrefixLength : "";
    const int32_t memberId = Variable_FindMemberId(g_pGlobalObject, shortName);
    RValue* member = memberId >= 0 ? g_pGlobalObject->FindMember(memberId) : nullptr;
    if (member != nullptr && RValue_Kind(member) != kRValueUnset)
        return member;
    RValue nullSelf = RValue_MakeKind(kRValueObject);
    RValue made = RValue_MakeUndefined();
    Method_FromFunctionIndex(&made, &nullSelf, id);
    g_pGlobalObject->SetMemberValue(shortName, &made, 0);
    // The global member is the one that lasts; the local reference is dropped and the stored cell
    // is looked up again to be returned.
    RValue_DropRef(&made);
    return g_pGlobalObject->FindMemberByName(shortName);
}

// Creates an object and runs a constructor on it. The first argument names the constructor, as a
// function object or a script id, and the rest are passed on. The result stays the created object,
// whatever the constructor returns.
void Special_NewVLSObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    JS_NewPlainObject(&result);
    ZkObjectBase* created = ObjectOf(&result);
    const RValue* constructor = &args[0];
    if (argc < 1 || RValue_Kind(&args[0]) == kRValueUnset)
    {
        JS_ThrowReferenceError(kNoConstructorMessage);
        return;
    }
    // A number is accepted only when it names an existing script. Any other value stays as it is
    // and fails the function check below.
    if (RValue_Kind(&args[0]) != kRValueObject)
    {
        const int32_t id = ZkGI32(args, 0);
        if (id >= kFunctionIdScriptBase && Script_Get(id - kFunctionIdScriptBase) != nullptr)
        {
            constructor = ScriptConstructor(id);
            if (constructor == nullptr)
                constructor = &args[0];
        }
    }
    CScriptRef* function = FunctionOf(constructor);
    if (function == nullptr)
    {
        RaiseRuntimeError("%s", kNotAFunctionConstructMessage);
        return;
    }
    // The prototype is linked before the constructor runs, so its code can already reach inherited
    // members.
    created->prototype = function->constructPrototype;
    if (function->constructPrototype != nullptr)
        GC_WriteBarrier(created, function->constructPrototype);
    // The constructor runs script code that may trigger a collection, so the object stays rooted
    // until this function ends.
    GCRootScope root(created);
    function->boundSelf.ptr = created;
    if (function->script != nullptr)
        created->className = function->script->name;
    if ((function->flags & kFunctionFlagConstructible) == 0)
    {
        RaiseRuntimeError("%s", kNotConstructibleMessage);
        return;
    }
    const int32_t count = argc - 1;
    // The call takes an array of pointers to values. With three arguments, count is 2 and the
    // pointers refer to args[1] and args[2]; with none left, one slot is still requested to avoid
    // an empty allocation.
    RValue** pointers = static_cast<RValue**>(ZK_ALLOC(sizeof(RValue*) * static_cast<size_t>(count > 0 ? count : 1)));
    struct PointerFree
    {
        RValue** block;
        // Frees the pointer block on every exit, including an error thrown from inside the
        // constructor.
        ~PointerFree() { ZK_FREE(block); }
    } freeOnExit{pointers};
    for (int32_t i = 0; i < count; ++i)
        pointers[i] = &args[i + 1];
    RValue scratch = RValue_MakeUndefined();
    Code_CallMethod(AsSelf(created), self, &scratch, count, constructor, pointers);
    RValue_DropRef(&scratch);
}

// Construction through the function's own construct operation. Unlike Special_NewVLSObject, it
// accepts no script ids and creates no object itself; that is left to the operation, which writes
// the result.
void Special_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    const RValue* value = ArgOrUnset(argc, args, 0);
    if (RValue_Kind(value) == kRValueUnset)
    {
        JS_ThrowReferenceError(kNoConstructorMessage);
        return;
    }
    if (RValue_Kind(value) != kRValueObject)
    {
        RaiseRuntimeError("%s", kNotAnObjectConstructMessage);
        return;
    }
    CScriptRef* function = FunctionOf(value);
    if (function == nullptr)
    {
        RaiseRuntimeError("%s", kNotAFunctionConstructMessage);
        return;
    }
    if (function->construct == nullptr)
    {
        RaiseRuntimeError("%s", kNoConstructOperationMessage);
        return;
    }
    GCRootScope root(function);
    // An empty argument list has already been turned away as unset, so argc is at least 1 here and
    // the remaining count cannot be negative.
    function->construct(&result, function, other, argc - 1, args + 1);
}

// The function is argument 0 and the tested value argument 1, the reverse of the order in source
// text. Missing operands raise reference errors, and unsuitable functions raise runtime errors.
void Special_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* function = ArgOrUnset(argc, args, 0);
    const RValue* value = ArgOrUnset(argc, args, 1);
    if (RValue_Kind(value) == kRValueUnset)
    {
        JS_ThrowReferenceError(kInstanceofNoValueMessage);
        return;
    }
    if (RValue_Kind(function) == kRValueUnset)
    {
        JS_ThrowReferenceError(kInstanceofNoFunctionMessage);
        return;
    }
    // Set before the remaining checks, so each later early return leaves a defined answer.
    result = RValue_MakeBool(false);
    if (RValue_Kind(function) != kRValueObject)
    {
        RaiseRuntimeError("%s", kInstanceofNotObjectMessage);
        return;
    }
    ZkObjectBase* object = ObjectOf(function);
    // An object value with a null pointer answers false without an error.
    if (object == nullptr)
        return;
    if (object->kind != kObjectKindScriptRef)
    {
        RaiseRuntimeError("%s", kInstanceofNotFunctionMessage);
        return;
    }
    auto* ref = static_cast<CScriptRef*>(object);
    if (ref->hasInstance == nullptr)
    {
        RaiseRuntimeError("%s", kInstanceofNoHasInstanceMessage);
        return;
    }
    const int32_t answer = ref->hasInstance(object, value);
    if (answer == kHasInstanceBadPrototype)
    {
        RaiseRuntimeError("%s", kInstanceofBadLeftMessage);
        return;
    }
    result = RValue_MakeBool(answer == kHasInstanceYes);
}

void Special_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    RValue_DropRef(&args[0]);
    // Clearing the argument after the release keeps a later release of the argument list from
    // dropping the same reference twice.
    args[0] = RValue_MakeUndefined();
}

void Special_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_InitString(&result, JS_TypeOf(ArgOrUnset(argc, args, 0)));
}

// ---- Statics ---------------------------------------------------------------------------

void Special_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || self == nullptr)
        return;
    const int32_t id = ZkGI32(args, 0);
    // Accepts a function id or a plain script index; ids at or above the script base are reduced
    // to an index first.
    CScript* script = Script_Get(id >= kFunctionIdScriptBase ? id - kFunctionIdScriptBase : id);
    if (script == nullptr || script->code == nullptr)
        return;
    ZkObjectBase* statics = script->code->staticStruct;
    ZkObjectBase* prototype = AsObject(self)->prototype;
    if (statics == nullptr || prototype == nullptr || prototype->FindMember(kStaticsInitialisedId) != nullptr)
        return;
    if (statics->members == nullptr)
        return;
    GCRootScope root(prototype);
    for (auto& entry : *statics->members)
    {
        // The marker itself is not copied, so this copy alone does not mark the prototype as
        // initialised.
        if (entry.key == kStaticsInitialisedId || entry.value == nullptr)
            continue;
        RValue* cell = prototype->FindOrAddMember(entry.key);
        if (cell != nullptr)
            RValue_Assign(cell, entry.value);
    }
}

// ---- Exceptions and try blocks ---------------------------------------------------------

void Special_TryHook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    VMExecState* state = CurrentState();
    if (state == nullptr)
        return;
    VMCallFrame* frame = g_TryServices.currentFrame(state);
    if (frame == nullptr)
        return;
    CheckFrameMarker(frame);
    auto* record = static_cast<TryRecord*>(ZK_ALLOC_ZEROED(sizeof(TryRecord)));
    if (record == nullptr)
        return;
    // Stack positions are kept as byte offsets from the base instead of pointers, and the unwinder
    // adds them to the base it reads at that time.
    uint8_t* base = g_TryServices.stackBase(state);
    record->self = self;
    record->other = other;
    // The stack top before the hook's two arguments were pushed.
    record->stackOffset = static_cast<int32_t>(StackBytes(args + 2) - base);
    record->catchPosition = argc > 0 ? ZkGI32(args, 0) : kTryNoPosition;
    record->finallyPosition = argc > 1 ? ZkGI32(args, 1) : kTryNoPosition;
    record->argumentCount = g_TryServices.argumentCount(state);
    record->argumentOffset = static_cast<int32_t>(StackBytes(g_TryServices.argumentPointer(state)) - base);
    TryRecord** list = g_TryServices.frameTryList(frame);
    // New records go to the front, so the innermost try block of a frame is found first and
    // unhooked first.
    record->next = *list;
    *list = record;
}

// Removes the newest record of the current frame and restores the self and other saved when the
// try block began. Without a record it does nothing.
void Special_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMExecState* state = CurrentState();
    if (state == nullptr)
        return;
    VMCallFrame* frame = g_TryServices.currentFrame(state);
    if (frame == nullptr)
        return;
    TryRecord** list = g_TryServices.frameTryList(frame);
    TryRecord* record = *list;
    if (record == nullptr)
        return;
    CheckFrameMarker(frame);
    g_TryServices.setSelfOther(state, record->self, record->other);
    *list = record->next;
    ZK_FREE(record);
}

// A throw without an argument throws undefined.
void Special_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue undefined = RValue_MakeUndefined();
    JS_ThrowValue(argc > 0 ? &args[0] : &undefined);
}

// Marks the exception as handled, so a following Special_FinishFinally does not throw it on. The
// value itself stays in the slot until the next throw or reset releases it.
void Special_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_Exception.exceptionPending = false;
    g_Exception.catchingState = nullptr;
}

// Runs at the end of a finally block. If the exception was not handled, the search for a handler
// starts again from here; otherwise execution just carries on.
void Special_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!g_Exception.exceptionPending)
        return;
    JS_Unwind();
    RValue_Assign(&result, &g_Exception.pendingException);
}

void Special_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ValueText text(ArgOrUnset(argc, args, 0));
    // The text goes in as an argument and not as the format, so percent signs in it are printed as
    // they are.
    g_pConsole->Output("%s", text.Get());
}

void Special_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    char message[kRuntimeErrorMessageSize];
    {
        ValueText text(ArgOrUnset(argc, args, 0));
        std::snprintf(message, sizeof(message), "%s", text.Get());
    }
    RaiseRuntimeError("%s", message);
}

// ---- The unhandled-exception handler ------------------------------------------------------

bool IsNumberLike(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool;
}

// Registers the handler for unhandled exceptions and returns the previous one. It takes a function
// object or a valid function index, while undefined or no value of use has its own branch: only
// undefined clears the handler.
void Special_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* argument = ArgOrUnset(argc, args, 0);
    const uint32_t kind = RValue_Kind(argument);
    RValue handler = RValue_MakeUndefined();
    if (IsNumberLike(kind))
    {
        const int32_t id = RValue_ToInt32(argument);
        // The index is checked before a function object is made, and the old handler is still in
        // place if the check fails.
        if (!Function_IsValidIndex(id))
        {
            RaiseRuntimeError(kInvalidFunctionIndexFormat, id);
            return;
        }
        const RValue undefined = RValue_MakeUndefined();
        Method_FromFunctionIndex(&handler, &undefined, id);
    }
    else if (kind == kRValueUndefined)
    {
        // Clears the handler.
    }
    else if (FunctionOf(argument) != nullptr)
    {
        RValue_CopyFresh(&handler, argument);
    }
    else
    {
        if (kind > kHighestKnownKind)
            RaiseRuntimeError(kUnknownKindFormat, static_cast<int>(kind));
        RaiseRuntimeError("%s", kNotCallableMessage);
        return;
    }
    // The old root goes before the new one is added, so registering the same function again still
    // leaves it rooted.
    if (ZkObjectBase* old = ObjectOf(&g_UnhandledHandler); old != nullptr)
        GC_RemoveRoot(old);
    if (ZkObjectBase* added = ObjectOf(&handler); added != nullptr)
        GC_AddRoot(added);
    // The result takes the old handler before the slot releases it. The slot then takes over the
    // local value's reference, so the local is not dropped.
    RValue_Assign(&result, &g_UnhandledHandler);
    RValue_DropRef(&g_UnhandledHandler);
    g_UnhandledHandler = handler;
}

// Returns false when no function is registered, leaving the exception to the caller. Otherwise the
// handler gets the exception as a struct, runs with the global object as both self and other, and
// its return value goes to result.
bool CallUnhandledHandler(const ZkVLSException& exception, RValue* result)
{
    CScriptRef* function = FunctionOf(&g_UnhandledHandler);
    if (function == nullptr)
        return false;
    RValue argument = RValue_MakeUndefined();
    Exception_ToStruct(exception, &argument);
    // The struct is reachable only from this local value, so it is rooted for the length of the
    // call.
    GCRootScope root(ObjectOf(&argument));
    JS_CallFunction(g_pGlobalObject, g_pGlobalObject, result, function, 1, &argument);
    return true;
}

// The specials in their fixed order; the order fixes their ids.
const BuiltinRow kSpecialRows[] = {
    {"@@NewVLSObject@@", Special_NewVLSObject, 0},
    {"@@NewVLSArray@@", Special_NewVLSArray, 0},
    {"@@This@@", Special_This, 0},
    {"@@Global@@", Special_Global, 0},
    {"@@try_hook@@", Special_TryHook, 2},
    {"@@try_unhook@@", Special_TryUnhook, 0},
    {"@@throw@@", Special_Throw, 1},
    {"@@finish_catch@@", Special_FinishCatch, 0},
    {"@@finish_finally@@", Special_FinishFinally, 0},
    {"$PRINT", Special_Print, 1},
    {"$FAIL", Special_Fail, 1},
    {"$ERROR", Special_Fail, 1},
    {"ERROR", Special_Fail, 1},
    {"testFailed", Special_Fail, 1},
    {"@@typeof@@", Special_Typeof, 1},
    {"@@new@@", Special_New, 1},
    {"@@delete@@", Special_Delete, 1},
    {"exception_unhandled_handler", Special_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", Special_Instanceof, 2},
    {"@@Null@@", Special_Null, 0},
    {"@@NullObject@@", Special_NullObject, 0},
    {"@@Other@@", Special_Other, 0},
    {"@@GetInstance@@", Special_GetInstance, 1},
    {"@@GlobalScope@@", Special_GlobalScope, 0},
    {"@@NewObject@@", Special_NewObject, 0},
    {"@@NewProperty@@", Special_NewProperty, 0},
    {"@@CopyStatic@@", Special_CopyStatic, 1},
};

// "@@typeof@@" by kind; kinds beyond the table are "[[unknown]]".
constexpr const char* kTypeofUnknown = "[[unknown]]";
// Indexed directly by value kind, so the rows must stay in kind order. Function objects and unset
// values are handled in JS_TypeOf before the table is read.
constexpr const char* kTypeofByKind[] = {
    "number",       // 0 real
    "string",       // 1 string
    kTypeofUnknown, // 2 array
    kTypeofUnknown, // 3 pointer
    kTypeofUnknown, // 4 vec3
    "undefined",    // 5 undefined
    "object",       // 6 object (a function object reads "function")
    "number",       // 7 int32
    kTypeofUnknown, // 8 vec4
    kTypeofUnknown, // 9 matrix
    "number",       // 10 int64
    kTypeofUnknown, // 11 accessor
    "object",       // 12 null
    "boolean",      // 13 bool
};
// The table has 14 rows, so kind 13 is the last one looked up and kind 14 already gives the
// unknown text.
constexpr uint32_t kTypeofKindCount = sizeof(kTypeofByKind) / sizeof(kTypeofByKind[0]);
} // namespace

// ---- Public operations ------------------------------------------------------------------------

ExceptionState& Exception_State()
{
    return g_Exception;
}

void Exception_ResetState()
{
    // The assignment below overwrites the slot without releasing it, so the reference has to be
    // dropped first.
    RValue_DropRef(&g_Exception.pendingException);
    g_Exception = {RValue_MakeUndefined(), false, nullptr, nullptr, nullptr, 0, false};
}

InterpreterTryServices& Interpreter_TryServices()
{
    return g_TryServices;
}

const RValue* Exception_UnhandledHandler()
{
    return &g_UnhandledHandler;
}

// Gives a static text that the caller must not free. An object value with a null pointer is not a
// function and reads as "object".
const char* JS_TypeOf(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == kRValueUnset)
        return "undefined";
    if (kind == kRValueObject && FunctionOf(value) != nullptr)
        return "function";
    return kind < kTypeofKindCount ? kTypeofByKind[kind] : kTypeofUnknown;
}

// Puts the value in the pending slot, replacing any earlier one, and starts the search for a
// handler. It returns when a state took the exception, so callers must stop their own work after
// it.
void JS_ThrowValue(const RValue* value)
{
    // The value may live in the pending slot itself: copy before releasing.
    RValue copy = RValue_MakeUndefined();
    RValue_CopyFresh(&copy, value);
    RValue_DropRef(&g_Exception.pendingException);
    g_Exception.pendingException = copy;
    g_Exception.exceptionPending = true;
    JS_Unwind();
}

// Searches from the current state outward. When a handler is found, the frames popped on the way
// stay popped and the snapshot is thrown away; the exception stays pending until
// Special_FinishCatch clears it.
void JS_Unwind()
{
    VMExecState* current = CurrentState();
    void* saved = current != nullptr && g_TryServices.saveState != nullptr ? g_TryServices.saveState(current) : nullptr;
    for (VMExecState* state = current; state != nullptr; state = g_TryServices.previousState(state))
    {
        if (TakeAtState(state))
        {
            if (saved != nullptr && g_TryServices.freeSavedState != nullptr)
                g_TryServices.freeSavedState(saved);
            return;
        }
    }
    // The failed search may have popped frames, so the current state is put back before the
    // report, which may still convert the value to text.
    if (saved != nullptr)
        g_TryServices.restoreState(current, saved);
    // No state will resume, so a delivery request left from an earlier catch must not remain set.
    g_Exception.deliverPendingValue = false;
    ReportUnhandledPending();
}

// Builds the struct form that script code sees. Exception_FromStruct reads the same five members
// back, so a change to one list belongs in both.
void Exception_ToStruct(const ZkVLSException& exception, RValue* out)
{
    JS_NewPlainObject(out);
    ZkObjectBase* object = ObjectOf(out);
    object->className = kExceptionClassName;
    // Each member stored may allocate, and nothing else refers to the new object yet.
    GCRootScope root(object);
    object->SetMemberValue(kMemberMessage, &exception.message, kLiteralMemberPropertyBits);
    object->SetMemberValue(kMemberLongMessage, &exception.longMessage, kLiteralMemberPropertyBits);
    object->SetMemberValue(kMemberScript, &exception.script, kLiteralMemberPropertyBits);
    object->SetMemberValue(kMemberLine, &exception.line, kLiteralMemberPropertyBits);
    object->SetMemberValue(kMemberStacktrace, &exception.stacktrace, kLiteralMemberPropertyBits);
}

// A member that is missing from the struct leaves the matching field of out as it was, so out must
// be initialised by the caller.
void Exception_FromStruct(ZkObjectBase* object, ZkVLSException* out)
{
    struct FieldRow
    {
        const char* name;
        // A pointer to member lets one loop fill all the fields, whichever one a row names.
        RValue ZkVLSException::*field;
    };
    static const FieldRow kFields[] = {
        {kMemberMessage, &ZkVLSException::message},       {kMemberLongMessage, &ZkVLSException::longMessage},
        {kMemberScript, &ZkVLSException::script},         {kMemberLine, &ZkVLSException::line},
        {kMemberStacktrace, &ZkVLSException::stacktrace},
    };
    for (const FieldRow& row : kFields)
    {
        bool found = false;
        RValue* member = Object_TryGetMember(object, row.name, &found);
        if (found && member != nullptr)
            RValue_Assign(&(out->*row.field), member);
    }
}

void Special_RegisterBuiltins()
{
    // Ids follow the row order, so moving or inserting a row changes the ids of those after it.
    Builtin_RegisterRows(kSpecialRows);
}

bool Special_CallUnhandledHandler(const ZkVLSException& exception, RValue* result)
{
    return CallUnhandledHandler(exception, result);
}
