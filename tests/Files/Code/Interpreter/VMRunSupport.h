// Running hand-written byte code: a code unit (and optionally a script)
// over the bytes a VMWriteBuffer holds, run through VM_Execute with errors
// caught as text. Units are marked as verified sound, as the load-time pass
// marks a unit that passed; a malformed-code test clears the mark.
#pragma once

#include "Files/Code/CodeRecord.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace vmtest
{

// A code record over a copy of the writer's bytes, with `arguments` declared
// arguments, code flags `flags` and start position `start`.
class CodeUnit
{
  public:
    explicit CodeUnit(const VMWriteBuffer& writer, const char* name = "gml_Script_unit", int32_t arguments = 0,
                      uint32_t flags = 0, int32_t start = 0)
        : code(new CCode(0))
    {
        const int32_t size = writer.Size();
        auto* bytes = new uint8_t[size_t(size > 0 ? size : 1)];
        std::memcpy(bytes, writer.code, size_t(size));
        code->byteCode = new VMBuffer(size, 0, arguments, bytes);
        code->name = name;
        code->arguments = arguments;
        code->flags = flags;
        code->scriptFlagOrStart = start;
        code->interpreterState[kCodeStateVerifyWord] = kCodeVerifiedSound;
    }
    // A unit that shares another unit's bytes (a function inside a script).
    CodeUnit(const CodeUnit& owner, const char* name, int32_t arguments, uint32_t flags, int32_t start)
        : code(new CCode(0))
    {
        const VMBuffer* block = owner.code->byteCode;
        code->byteCode = new VMBuffer(block->length, 0, arguments, nullptr);
        code->byteCode->code = block->code;
        m_sharesBytes = true;
        code->name = name;
        code->arguments = arguments;
        code->flags = flags;
        code->scriptFlagOrStart = start;
        code->interpreterState[kCodeStateVerifyWord] = kCodeVerifiedSound;
    }
    ~CodeUnit()
    {
        if (m_sharesBytes)
            code->byteCode->code = nullptr;
        delete code->byteCode;
        code->byteCode = nullptr;
        delete code;
    }
    CodeUnit(const CodeUnit&) = delete;
    CodeUnit& operator=(const CodeUnit&) = delete;

    CCode* code;

  private:
    bool m_sharesBytes = false;
};

// A script record naming a unit (the unit stays owned by the test).
class ScriptOf
{
  public:
    explicit ScriptOf(CodeUnit& unit, const char* name = "unit")
    {
        script.code = unit.code;
        const size_t length = std::strlen(name) + 1;
        script.name = static_cast<char*>(ZK_ALLOC(length));
        std::memcpy(script.name, name, length);
    }
    ~ScriptOf() { script.code = nullptr; }
    ScriptOf(const ScriptOf&) = delete;
    ScriptOf& operator=(const ScriptOf&) = delete;

    CScript script;
};

// The outcome of one run.
struct RunOutcome
{
    bool raised = false;
    std::string message; // the runtime error's message when raised
    RValue result = RValue_MakeUndefined();
};

// Runs the unit; a runtime error is caught and its message kept.
inline RunOutcome RunUnit(CodeUnit& unit, int32_t argc = 0, RValue* args = nullptr, ZkObjectBase* locals = nullptr,
                          CInstance* self = nullptr)
{
    RunOutcome outcome;
    try
    {
        VM_Execute(unit.code, self, self, &outcome.result, locals, argc, args);
    }
    catch (const ZkVLSException& exception)
    {
        outcome.raised = true;
        outcome.message = exception.Message();
    }
    return outcome;
}

// Runs `work(debugLoop)` once with the plain loop and once with the debug
// loop forced: both must give the same results.
template <typename Work> void InBothLoops(Work&& work)
{
    for (bool debugLoop : {false, true})
    {
        VM_SetDebugLoopForced(debugLoop);
        work(debugLoop);
    }
    VM_SetDebugLoopForced(false);
}

} // namespace vmtest
