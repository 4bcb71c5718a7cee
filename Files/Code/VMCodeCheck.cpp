// The code check: every byte-code run and script call asks here whether its
// code record may run. The verdict is taken once per record and kept in its
// interpreter-state words. The load-time pass verifies every code entry
// before any code runs (and so before a debugger can plant a break word into
// the data); records made later take their entry's verdict from it.
#include "Files/Code/VM.h"

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RuntimeError.h"

#include <cstdio>
#include <vector>

namespace
{

constexpr uint32_t kStateUnverified = 0;
constexpr uint32_t kStateSound = kCodeVerifiedSound;
constexpr uint32_t kStateMalformed = 2;

struct Verdict
{
    uint32_t state;
    int32_t badPosition;
};

// The load-time pass's verdicts, by code entry index.
std::vector<Verdict> s_EntryVerdicts;

const char* UnitName(const CCode* code)
{
    return code->name != nullptr ? code->name : "";
}

// Whether `start` is the start of an instruction of a sound buffer, or its
// end.
bool StartLands(const VMBuffer* buffer, int32_t start)
{
    if (start < 0 || start > buffer->length)
        return false;
    int32_t at = 0;
    while (at < start)
        at += VM_InstructionLength(VM_CodeWord(buffer->code + at));
    return at == start;
}

// The buffer, and the record's own entry position inside it.
Verdict VerifyRecord(const CCode* code)
{
    int32_t bad = 0;
    if (!VM_VerifyBuffer(code->byteCode, &bad))
        return {kStateMalformed, bad};
    if (!StartLands(code->byteCode, code->scriptFlagOrStart))
        return {kStateMalformed, code->scriptFlagOrStart};
    return {kStateSound, 0};
}

Verdict VerdictOf(const CCode* code)
{
    if (code->index >= 0 && static_cast<size_t>(code->index) < s_EntryVerdicts.size() &&
        s_EntryVerdicts[static_cast<size_t>(code->index)].state != kStateUnverified)
        return s_EntryVerdicts[static_cast<size_t>(code->index)];
    return VerifyRecord(code);
}

void FormatMalformed(char* text, size_t size, const CCode* code, int32_t position)
{
    std::snprintf(text, size, kVMMalformedText, UnitName(code), position);
}

// Takes the record's verdict once and keeps it in its state words.
void SettleVerdict(CCode* code)
{
    uint32_t* words = code->interpreterState;
    if (words[kCodeStateVerifyWord] != kStateUnverified)
        return;
    const Verdict verdict = VerdictOf(code);
    words[kCodeStateVerifyWord] = verdict.state;
    words[kCodeStateBadPositionWord] = static_cast<uint32_t>(verdict.badPosition);
}

} // namespace

void VM_CheckCode(CCode* code)
{
    if (code == nullptr || code->byteCode == nullptr)
        return;
    SettleVerdict(code);
    const uint32_t* words = code->interpreterState;
    if (words[kCodeStateVerifyWord] == kStateSound)
        return;
    // Not RaiseRuntimeError: while errors are suppressed it would return, and
    // the caller would run the unit.
    char text[kRuntimeErrorMessageSize];
    FormatMalformed(text, sizeof(text), code, static_cast<int32_t>(words[kCodeStateBadPositionWord]));
    Error_SetRaised(true);
    BuildErrorReport(text);
}

bool VM_IsCodeSound(CCode* code)
{
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->code == nullptr)
        return false;
    SettleVerdict(code);
    return code->interpreterState[kCodeStateVerifyWord] == kStateSound;
}

int32_t VM_VerifyLoadedCode()
{
    VM_ForgetVerifiedCode();
    if (!CodeData_HasChunk() || CompiledCode_IsInstalled())
        return 0;
    const int32_t count = CodeData_EntryCount();
    s_EntryVerdicts.assign(static_cast<size_t>(count), Verdict{kStateUnverified, 0});
    int32_t malformed = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        const CCode probe(index);
        if (probe.byteCode == nullptr)
            continue;
        const Verdict verdict = VerifyRecord(&probe);
        s_EntryVerdicts[static_cast<size_t>(index)] = verdict;
        if (verdict.state == kStateSound)
            continue;
        ++malformed;
        char text[kRuntimeErrorMessageSize];
        FormatMalformed(text, sizeof(text), &probe, verdict.badPosition);
        g_pConsole->Output("%s\n", text);
    }
    return malformed;
}

void VM_ForgetVerifiedCode()
{
    s_EntryVerdicts.clear();
    s_EntryVerdicts.shrink_to_fit();
}
