// Watches and breakpoint conditions: the compiled expressions the debugger
// sends. A block is read and checked whole (every count, length and fix-up
// offset against the request and the code), its fix-ups applied, its byte
// code verified against its own string table, and then run in a fresh
// interpreter state with runtime errors suppressed.
#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Object/Object.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr const char* kWatchStateName = "watch";
constexpr const char* kUnableToEvaluate = "Unable to evaluate";
constexpr const char* kExpressionRefusedText = "Debugger expression refused: %s\n";
// The word an exit becomes, stored just before the exit's offset.
constexpr uint32_t kExitWord = 0xC0070000u;
// Exits patch the word before them: an exit offset is at least one word.
constexpr uint32_t kMinExitOffset = 4;
// A variable reference's id sits in the word after its offset; only its low
// 27 bits change.
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;
// A condition breaks when its result, as a real, is above this.
constexpr double kConditionThreshold = 0.5;
// Smallest request bytes of each list item (a string is at least its u32).
constexpr uint32_t kNamedItemBytes = 8;
constexpr uint32_t kVariableRefBytes = 8;
constexpr uint32_t kFunctionRefBytes = 4;
constexpr uint32_t kStringBytes = 4;
constexpr uint32_t kExitBytes = 4;

struct Expression
{
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
};

// The code word at `offset`, when all four bytes lie inside the code.
bool WordFits(const Expression& expression, uint64_t offset)
{
    return offset + sizeof(uint32_t) <= expression.code.size();
}

uint32_t LoadWord(const Expression& expression, uint64_t offset)
{
    uint32_t word;
    std::memcpy(&word, expression.code.data() + offset, sizeof(word));
    return word;
}

void StoreWord(Expression* expression, uint64_t offset, uint32_t word)
{
    std::memcpy(expression->code.data() + offset, &word, sizeof(word));
}

bool ReadVariables(DebugRequest* request, Expression* expression)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kNamedItemBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name;
        uint32_t references = 0;
        if (!request->ReadString(&name) || !request->ReadU32(&references) ||
            !Debug_CountFits(request, references, kVariableRefBytes))
            return false;
        for (uint32_t r = 0; r < references; ++r)
        {
            uint32_t scopeKind = 0, offset = 0;
            request->ReadU32(&scopeKind);
            request->ReadU32(&offset);
            const uint64_t at = uint64_t(offset) + sizeof(uint32_t);
            if (!WordFits(*expression, at))
                return false;
            const uint32_t id = uint32_t(Variable_FindIdForScope(name.c_str(), int32_t(scopeKind)));
            StoreWord(expression, at, (LoadWord(*expression, at) & ~kVariableIdMask) | (id & kVariableIdMask));
        }
    }
    return true;
}

bool ReadFunctions(DebugRequest* request, Expression* expression, bool condition)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kNamedItemBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name;
        uint32_t references = 0;
        if (!request->ReadString(&name) || !request->ReadU32(&references) ||
            !Debug_CountFits(request, references, kFunctionRefBytes))
            return false;
        int32_t id = kFunctionIdNone;
        if (!Function_FindByName(name.c_str(), &id))
            id = kFunctionIdNone;
        for (uint32_t r = 0; r < references; ++r)
        {
            uint32_t offset = 0;
            request->ReadU32(&offset);
            const uint64_t at = uint64_t(offset) + (condition ? sizeof(uint32_t) : 0);
            if (!WordFits(*expression, at))
                return false;
            StoreWord(expression, at, uint32_t(id));
        }
    }
    return true;
}

bool ReadStrings(DebugRequest* request, Expression* expression)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kStringBytes))
        return false;
    expression->strings.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!request->ReadString(&expression->strings[i]))
            return false;
    }
    return true;
}

bool ReadExits(DebugRequest* request, Expression* expression)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kExitBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = 0;
        request->ReadU32(&offset);
        if (offset < kMinExitOffset || !WordFits(*expression, uint64_t(offset) - kMinExitOffset))
            return false;
        StoreWord(expression, uint64_t(offset) - kMinExitOffset, kExitWord);
    }
    return true;
}

// The whole block with its fix-ups applied; false (the request failed) when
// anything does not fit.
bool ReadExpression(DebugRequest* request, Expression* expression, bool condition)
{
    std::string name;
    uint32_t size = 0;
    const uint8_t* code = nullptr;
    if (!request->ReadString(&name) || !request->ReadU32(&size) || !request->ReadBytes(&code, size))
        return false;
    if (size == 0 || size % sizeof(uint32_t) != 0)
    {
        request->Fail();
        return false;
    }
    expression->code.assign(code, code + size);
    if (!ReadVariables(request, expression) || !ReadFunctions(request, expression, condition) ||
        !ReadStrings(request, expression) || !ReadExits(request, expression))
    {
        request->Fail();
        return false;
    }
    return true;
}

// The instance that runs an expression while no byte code is running:
// made once and kept as a collector root until the global roots are
// released at game end.
CInstance* s_scratchInstance = nullptr;

CInstance* ScratchInstance()
{
    static bool s_releaseRegistered = false;
    if (s_scratchInstance == nullptr)
    {
        s_scratchInstance = CInstance_New(0, Object_InternalIndex(), false, 0.0f, 0.0f);
        GC_AddRoot(s_scratchInstance);
        if (!s_releaseRegistered)
            s_releaseRegistered = GC_AddGlobalRootsReleaseCallback(Debug_ReleaseScratchInstance);
    }
    return s_scratchInstance;
}

// Installs an expression's string table for a scope, the previous one back
// afterwards.
class ExpressionStrings
{
  public:
    explicit ExpressionStrings(const Expression& expression) : m_previous(VM_ExpressionStrings())
    {
        for (const std::string& text : expression.strings)
            m_texts.push_back(text.c_str());
        m_table.count = int32_t(m_texts.size());
        m_table.texts = m_texts.data();
        VM_SetExpressionStrings(&m_table);
    }
    ~ExpressionStrings() { VM_SetExpressionStrings(m_previous); }
    ExpressionStrings(const ExpressionStrings&) = delete;
    ExpressionStrings& operator=(const ExpressionStrings&) = delete;

  private:
    const VMStringTable* m_previous;
    std::vector<const char*> m_texts;
    VMStringTable m_table = {0, nullptr};
};

// A code unit named "watch" over a copy of the expression's code, verified
// as every unit is before it runs; false when the verifier refuses it.
class ExpressionUnit
{
  public:
    explicit ExpressionUnit(const Expression& expression) : m_code(new CCode(kCodeIdNone))
    {
        const size_t size = expression.code.size();
        auto* bytes = new uint8_t[size];
        std::memcpy(bytes, expression.code.data(), size);
        m_buffer = new VMBuffer(int32_t(size), 0, 0, bytes);
        m_code->name = kWatchStateName;
        m_code->byteCode = m_buffer;
        int32_t bad = 0;
        m_sound = VM_VerifyBuffer(m_buffer, &bad);
        if (m_sound)
            m_code->interpreterState[kCodeStateVerifyWord] = kCodeVerifiedSound;
    }
    ~ExpressionUnit()
    {
        m_code->byteCode = nullptr;
        delete m_code;
        delete m_buffer;
    }
    ExpressionUnit(const ExpressionUnit&) = delete;
    ExpressionUnit& operator=(const ExpressionUnit&) = delete;

    bool Sound() const { return m_sound; }
    CCode* Code() const { return m_code; }

  private:
    CCode* m_code;
    VMBuffer* m_buffer = nullptr;
    bool m_sound = false;
};

// Runs the unit with errors suppressed and no step in progress; true when it
// ran without an error.
bool RunSuppressed(CCode* code, RValue* result)
{
    VMExecState* current = VM_CurrentState();
    CInstance* self = current != nullptr ? current->self : ScratchInstance();
    CInstance* other = current != nullptr ? current->other : self;
    ZkObjectBase* locals = current != nullptr ? current->locals : nullptr;
    const bool wasSuppressed = Error_IsSuppressed();
    const int32_t stepKind = Debugger_StepKind();
    Error_SetSuppressed(true);
    Error_SetRaised(false);
    Debugger_SetStepKind(kDebuggerStepNone);
    bool raised = false;
    try
    {
        VM_Execute(code, self, other, result, locals, 0, nullptr);
    }
    catch (const ZkVLSException&)
    {
        raised = true;
    }
    raised = raised || Error_IsRaised();
    Error_SetRaised(false);
    Error_SetSuppressed(wasSuppressed);
    Debugger_SetStepKind(stepKind);
    VM_SetCurrentState(current);
    return !raised;
}

enum class Evaluation
{
    Refused, // the verifier refused the code: nothing ran
    Failed,  // a runtime error: the result is "Unable to evaluate"
    Done,
};

Evaluation EvaluateCode(const Expression& expression, RValue* result)
{
    *result = RValue_MakeKind(kRValueUnset);
    ExpressionStrings strings(expression);
    ExpressionUnit unit(expression);
    if (!unit.Sound())
        return Evaluation::Refused;
    if (RunSuppressed(unit.Code(), result))
        return Evaluation::Done;
    if (RValue_IsRefKind(RValue_Kind(result)))
        RValue_DropRef(result);
    RValue_InitString(result, kUnableToEvaluate);
    return Evaluation::Failed;
}

bool ResultBreaks(const RValue* result)
{
    switch (RValue_Kind(result))
    {
    case kRValueReal:
    case kRValueBool:
        return result->val > kConditionThreshold;
    case kRValueInt32:
        return double(result->v32) > kConditionThreshold;
    case kRValueInt64:
        return double(result->v64) > kConditionThreshold;
    default:
        return false;
    }
}

} // namespace

void Debug_ReleaseScratchInstance()
{
    if (s_scratchInstance == nullptr)
        return;
    GC_RemoveRoot(s_scratchInstance);
    s_scratchInstance = nullptr;
}

void Debug_ReadWatches(IBuffer* reply, DebugRequest* request)
{
    uint32_t count = 0;
    if (!request->ReadU32(&count) || !Debug_CountFits(request, count, kNamedItemBytes))
        return;
    DebugWire_U32(reply, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t tag = 0;
        Expression expression;
        if (!request->ReadU32(&tag) || !ReadExpression(request, &expression, false))
            return;
        HeldValue result;
        if (EvaluateCode(expression, &result.value) == Evaluation::Refused)
        {
            g_pConsole->Output(kExpressionRefusedText, "its byte code failed verification");
            request->Fail();
            return;
        }
        DebugWire_U32(reply, tag);
        Debug_WriteValue(reply, &result.value);
    }
}

bool Debugger_EvaluateCondition(const uint8_t* condition, uint32_t length)
{
    DebugRequest request(condition, length > uint32_t(INT32_MAX) ? 0 : int(length));
    Expression expression;
    if (!ReadExpression(&request, &expression, true))
    {
        // A condition that cannot be read breaks, as one that raises does.
        g_pConsole->Output(kExpressionRefusedText, "a count, length or offset does not fit the condition");
        return true;
    }
    HeldValue result;
    switch (EvaluateCode(expression, &result.value))
    {
    case Evaluation::Refused:
        g_pConsole->Output(kExpressionRefusedText, "its byte code failed verification");
        return true;
    case Evaluation::Failed:
        return true;
    case Evaluation::Done:
        break;
    }
    return ResultBreaks(&result.value);
}
