/*
 * Keeps one process-wide list of the calls made to fake built-ins and methods, so that a test can
 * run game code and then inspect what it called. The engine's handlers are plain function pointers
 * without a context argument, so a pool of template instantiations gives each slot its own
 * function, and the slot's index leads back to its name and answer. A call goes from the pool
 * function through the matching record function into Append, which adds the surrounding context
 * and stores it. The fixture base binds the link before a test and resets the shared state after
 * it.
 */
#include "tests/game/UnitRecorder.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{

// Stand-ins of each kind one fixture may register at the most.
constexpr size_t kRecordingSlots = 32;

struct Slot
{
    std::string name;
    RValue result = RValue_MakeUndefined();
    double (*answer)() = nullptr; // when set, the result is its number
};

struct RecorderState
{
    std::vector<RecordedCall> calls;
    uintptr_t pointerBase = 0;
    RecordWatch watch = nullptr;
    std::array<Slot, kRecordingSlots> builtins;
    // Slots below the count are claimed and those from it on are free. The count only grows until
    // UnbindGameLink replaces the whole state.
    size_t builtinCount = 0;
    std::array<Slot, kRecordingSlots> methods;
    size_t methodCount = 0;
};

RecorderState s_Recorder;

int32_t IdOf(const CInstance* instance)
{
    return instance != nullptr ? instance->id : -1;
}

// Completes a record whose name and arguments are already filled in, then stores it. The reference
// returned points into the vector, so a later recorded call or a Clear can invalidate it.
RecordedCall& Append(RecordedCall call, CInstance* self, CInstance* other, RecordedFrom from)
{
    // Without a frame the unit stays empty and the line stays -1.
    if (const StackTraceFrame* head = StackTrace_Head())
    {
        call.unit = head->functionName;
        call.line = head->line;
    }
    call.self = IdOf(self);
    call.other = IdOf(other);
    // The watch chooses an instance anew for each call and may return null, which leaves the three
    // values at 0. They are copied now because the instance can change before the test looks at
    // the record.
    if (s_Recorder.watch != nullptr)
        if (const CInstance* watched = s_Recorder.watch(self, other, from))
        {
            call.watchedScaleX = watched->imageXScale;
            call.watchedScaleY = watched->imageYScale;
            call.watchedAngle = watched->imageAngle;
        }
    s_Recorder.calls.push_back(std::move(call));
    return s_Recorder.calls.back();
}

// Every value adds one entry to args, so args[i] belongs to argument i, while texts and arrays
// grow only for their own kinds and have their own indices. The arguments 5 and "ab" give args 5
// and 2, and texts[0] is "ab" although it was argument 1.
void AddArgument(RecordedCall& call, const RValue& value)
{
    call.args.push_back(UnitRecorder_NumberOf(value));
    if (RValue_Kind(&value) == kRValueString)
        call.texts.push_back(RValue_StringText(&value));
    if (RefDynamicArrayOfRValue* array = RValue_GetArray(&value))
    {
        // Elements go through RValue_ToReal and not UnitRecorder_NumberOf, so they don't get the
        // length or offset treatment of a top-level argument.
        std::vector<double> elements;
        for (int32_t e = 0; e < Array_Length(array); ++e)
            elements.push_back(RValue_ToReal(Array_ElementAt(array, e)));
        call.arrays.push_back(std::move(elements));
    }
}

// The slot's name, or the first free slot given it; nullptr when all are taken.
Slot* Claim(std::array<Slot, kRecordingSlots>& slots, size_t& count, const char* name)
{
    // The search comes before the capacity check, so a name already known still gets its slot when
    // all are taken.
    for (size_t k = 0; k < count; ++k)
        if (slots[k].name == name)
            return &slots[k];
    if (count == slots.size())
        return nullptr;
    slots[count].name = name;
    return &slots[count++];
}

// N fixes the slot at compile time, but the slot's contents are read at each call. Registering a
// name again therefore changes what an already registered handler answers.
template <size_t N> void RecordingBuiltin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const Slot& slot = s_Recorder.builtins[N];
    UnitRecorder_Record(slot.name.c_str(), self, other, argc, args);
    // The call is already in the list when the answer function runs. An answer function takes
    // precedence over the stored result.
    result = slot.answer != nullptr ? RValue_MakeReal(slot.answer()) : slot.result;
}

// Methods have no configurable answer: the result is set to undefined, and the caller's own result
// pointer is handed back.
template <size_t N>
RValue* RecordingMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
{
    UnitRecorder_RecordMethod(s_Recorder.methods[N].name.c_str(), self, other, argc, args);
    *result = RValue_MakeUndefined();
    return result;
}

// Expands the indices into one function address per slot, so that entry k is RecordingBuiltin<k>
// and works on slot k.
template <size_t... N> constexpr auto BuiltinPool(std::index_sequence<N...>)
{
    return std::array<BuiltinHandler, sizeof...(N)>{&RecordingBuiltin<N>...};
}

template <size_t... N> constexpr auto MethodPool(std::index_sequence<N...>)
{
    return std::array<ScriptRefCompiledFunction, sizeof...(N)>{&RecordingMethod<N>...};
}

// The pools and the slot arrays are sized by the same constant, so the index of a claimed slot is
// in range here too.
constexpr auto kBuiltinPool = BuiltinPool(std::make_index_sequence<kRecordingSlots>());
constexpr auto kMethodPool = MethodPool(std::make_index_sequence<kRecordingSlots>());

} // namespace

// ---- The record -------------------------------------------------------------------------------

double UnitRecorder_NumberOf(const RValue& value)
{
    const uint32_t kind = RValue_Kind(&value);
    // The subtraction is unsigned and happens before the conversion: with base 0x20000, pointer
    // 0x20007 records as 7. The pointer must not lie below the base, or the difference wraps to a
    // huge number.
    if (kind == kRValuePtr)
        return double(reinterpret_cast<uintptr_t>(value.ptr) - s_Recorder.pointerBase);
    if (kind == kRValueString)
        return double(std::strlen(RValue_StringText(&value)));
    if (kind == kRValueArray)
        return double(Array_Length(RValue_GetArray(&value)));
    return RValue_ToReal(&value);
}

RecordedCall& UnitRecorder_Record(const char* name, CInstance* self, CInstance* other, int argc, const RValue* args)
{
    RecordedCall call;
    call.name = name;
    call.argc = argc;
    for (int i = 0; i < argc; ++i)
        AddArgument(call, args[i]);
    // The origin is passed to the watch function only; the record doesn't keep it.
    return Append(std::move(call), self, other, RecordedFrom::kBuiltin);
}

RecordedCall& UnitRecorder_RecordMethod(const char* name, CInstance* self, CInstance* other, int argc,
                                        RValue* const* args)
{
    RecordedCall call;
    call.name = name;
    call.argc = argc;
    for (int i = 0; i < argc; ++i)
        AddArgument(call, *args[i]);
    return Append(std::move(call), self, other, RecordedFrom::kMethod);
}

// Affects calls recorded from now on; stored entries keep the numbers they were given.
void UnitRecorder_SetPointerBase(uintptr_t base)
{
    s_Recorder.pointerBase = base;
}

void UnitRecorder_SetWatch(RecordWatch watch)
{
    s_Recorder.watch = watch;
}

// ---- Stand-ins --------------------------------------------------------------------------------

static ::testing::AssertionResult RegisterRecording(const char* name, RValue result, double (*answer)())
{
    Slot* slot = Claim(s_Recorder.builtins, s_Recorder.builtinCount, name);
    if (slot == nullptr)
        return ::testing::AssertionFailure() << "no recording slot left for " << name;
    // Both fields are overwritten on each registration, so a name that had an answer function
    // loses it when registered again with a plain result.
    slot->result = result;
    slot->answer = answer;
    // The slot's distance from the start of the array is its index, which picks the handler
    // instantiated for that slot.
    if (Builtin_Register(name, kBuiltinPool[size_t(slot - s_Recorder.builtins.data())], kBuiltinAnyArgCount, 0) < 0)
        return ::testing::AssertionFailure() << "cannot register " << name;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UnitRecorder_RegisterRecordings(std::initializer_list<const char*> names, RValue result)
{
    // Stops at the first failure; the names before it stay registered.
    for (const char* name : names)
        if (::testing::AssertionResult registered = RegisterRecording(name, result, nullptr); !registered)
            return registered;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UnitRecorder_RegisterAnswering(std::span<const AnsweringRow> rows)
{
    for (const AnsweringRow& row : rows)
        if (::testing::AssertionResult registered = RegisterRecording(row.name, RValue_MakeUndefined(), row.answer);
            !registered)
            return registered;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UnitRecorder_RegisterBuiltins(std::span<const StandInRow> rows)
{
    // These handlers take no slot and are registered as they are, so a call is recorded only if
    // the handler does so itself.
    for (const StandInRow& row : rows)
        if (Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0) < 0)
            return ::testing::AssertionFailure() << "cannot register " << row.name;
    return ::testing::AssertionSuccess();
}

// The pointer depends only on the slot, so equal names give equal pointers. Running out of slots
// is a non-fatal test failure, and the null returned then makes UnitRecorder_BindMethod leave the
// variable alone.
ScriptRefCompiledFunction UnitRecorder_RecordingMethod(const char* name)
{
    Slot* slot = Claim(s_Recorder.methods, s_Recorder.methodCount, name);
    if (slot == nullptr)
    {
        ADD_FAILURE() << "no recording slot left for " << name;
        return nullptr;
    }
    return kMethodPool[size_t(slot - s_Recorder.methods.data())];
}

void UnitRecorder_BindMethod(CInstance* owner, const NameRef& variable, ScriptRefCompiledFunction function)
{
    if (function == nullptr)
        return;
    HeldValue method;
    RValue_NewMethod(&method.value, function, owner);
    GameCode_SetInstanceVariable(owner, variable, method.value);
}

void UnitRecorder_BindRecordingMethods(CInstance* owner, std::span<const RecordingMethodRow> rows)
{
    for (const RecordingMethodRow& row : rows)
        UnitRecorder_BindMethod(owner, *row.variable, UnitRecorder_RecordingMethod(row.name));
}

void UnitRecorder_AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    const int32_t index = BuiltinVariable_Find(name);
    if (index < 0)
        BuiltinVariable_Add(name, getter, setter);
    else
        BuiltinVariable_SetAccessors(index, getter, setter);
}

// ---- Fixture base -----------------------------------------------------------------------------

std::vector<RecordedCall>& UnitRecorderTest::Calls()
{
    return s_Recorder.calls;
}

void UnitRecorderTest::Clear()
{
    s_Recorder.calls.clear();
}

std::vector<std::string> UnitRecorderTest::CallNames()
{
    std::vector<std::string> names;
    for (const RecordedCall& call : s_Recorder.calls)
        names.push_back(call.name);
    return names;
}

// Returns copies, which stay valid after Clear or further calls, unlike references into Calls().
std::vector<RecordedCall> UnitRecorderTest::CallsNamed(const std::string& name)
{
    std::vector<RecordedCall> named;
    for (const RecordedCall& call : s_Recorder.calls)
        if (call.name == name)
            named.push_back(call);
    return named;
}

std::vector<std::string> UnitRecorderTest::FirstTexts(const std::string& name)
{
    std::vector<std::string> texts;
    for (const RecordedCall& call : s_Recorder.calls)
        if (call.name == name)
            texts.push_back(call.texts.empty() ? "<not a string>" : call.texts[0]);
    return texts;
}

::testing::AssertionResult UnitRecorderTest::BindGameLink(bool (*betweenWalks)())
{
    Wire_VariableNameServices();
    Variable_InitTables(0, 0);
    GameRefs_Reset();
    if (GameCode_FillLinkRecordWithUnits(&m_link, nullptr, 0) == nullptr)
        return ::testing::AssertionFailure() << "the link record cannot be filled";
    // A failure from here on returns with the link still installed, so UnbindGameLink is needed
    // even after an unsuccessful bind.
    CompiledCode_Install(&m_link);
    if (!CompiledCode_BindBeforeWalk())
        return ::testing::AssertionFailure() << "binding before the walk failed";
    if (betweenWalks != nullptr && !betweenWalks())
        return ::testing::AssertionFailure() << "reading the game data failed";
    if (!CompiledCode_BindAfterWalk())
        return ::testing::AssertionFailure() << "binding after the walk failed";
    return ::testing::AssertionSuccess();
}

void UnitRecorderTest::UnbindGameLink(void (*afterUninstall)())
{
    GC_ReleaseGlobalRoots();
    GC_ThreadStop();
    CompiledCode_Install(nullptr);
    // At this point the variable tables, the built-in registrations and the record still exist, so
    // the callback can use them.
    if (afterUninstall != nullptr)
        afterUninstall();
    Variable_FreeTables();
    Builtin_FreeAll();
    BuiltinVariable_FreeAll();
    GameRefs_Reset();
    // Slot numbering restarts at 0, so a recording function kept from an earlier test would record
    // under whatever name claims its slot next.
    s_Recorder = RecorderState();
}
