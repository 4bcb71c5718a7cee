// The byte-code interpreter: the instruction encoding, the buffers that hold
// byte code, the interpreter state and call frames, and the instruction
// handlers of every family. Byte code comes from the game data; it is
// verified once after loading (VM_VerifyBuffer) and only then runs.
//
// The interpreter stack grows downward and holds each value in a slot of its
// type's size (4, 8 or 16 bytes), so a slot is only 4-byte aligned. Never form
// an RValue*, double* or int64_t* into the stack: read and write slots through
// VMStack_Load*/VMStack_Store* (memcpy), work on aligned temporaries, and hand
// aligned blocks to code outside the interpreter. Script arguments are the
// exception: a run and a script call place them 16-byte aligned, so
// `VMExecState::arguments` is an RValue pointer.
//
// Everything here runs on the main thread only.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"

#include <cstdint>
#include <cstring>

class CCode;
class CInstance;
struct SharedString;
class ZkObjectBase;
struct CScript;
struct TryRecord;
struct VMExecState;

// ---- Instruction word ----------------------------------------------------------------

// Bits 24-31 the opcode byte, whose low five bits select the handler; bit 30
// (the byte's 0x40) an operand follows; bit 29 (0x20) a branch form whose
// bits 0-22 are a signed word offset; bits 16-19 the first type, 20-23 the
// second; bits 0-15 a signed field, whose bits 8-11 are the operator mode.
constexpr uint32_t kVMOpcodeShift = 24;
constexpr uint32_t kVMHandlerMask = 0x1Fu;
constexpr uint32_t kVMOperandBit = 1u << 30;
constexpr uint32_t kVMBranchBit = 1u << 29;
constexpr uint32_t kVMOneTypeBit = 1u << 31;
constexpr uint32_t kVMBranchOffsetMask = 0x7FFFFFu;
constexpr uint32_t kVMBranchSignBit = 0x400000u;
constexpr uint32_t kVMFirstTypeShift = 16;
constexpr uint32_t kVMSecondTypeShift = 20;
constexpr uint32_t kVMTypeMask = 0xFu;
constexpr uint32_t kVMModeShift = 8;
constexpr uint32_t kVMModeMask = 0xFu;

enum VMOpcode : uint8_t
{
    kVMOpPopv = 0x05,
    kVMOpConv = 0x07,
    kVMOpMul = 0x08,
    kVMOpDiv = 0x09,
    kVMOpRem = 0x0A,
    kVMOpMod = 0x0B,
    kVMOpAdd = 0x0C,
    kVMOpSub = 0x0D,
    kVMOpAnd = 0x0E,
    kVMOpOr = 0x0F,
    kVMOpXor = 0x10,
    kVMOpNeg = 0x11,
    kVMOpNot = 0x12,
    kVMOpShl = 0x13,
    kVMOpShr = 0x14,
    kVMOpSet = 0x15,
    kVMOpPop = 0x45,
    kVMOpPushv = 0x80,
    kVMOpPushI = 0x84,
    kVMOpDup = 0x86,
    kVMOpCallv = 0x99,
    kVMOpRet = 0x9C,
    kVMOpExit = 0x9D,
    kVMOpPopz = 0x9E,
    kVMOpB = 0xB6,
    kVMOpBt = 0xB7,
    kVMOpBf = 0xB8,
    kVMOpPushEnv = 0xBA,
    kVMOpPopEnv = 0xBB,
    kVMOpPush = 0xC0,
    kVMOpPushL = 0xC1,
    kVMOpPushG = 0xC2,
    kVMOpPushB = 0xC3,
    kVMOpCall = 0xD9,
    kVMOpSpecial = 0xFF,
};

// Sub-codes of the 0xFF family (the signed 16-bit field).
enum VMSpecialCode : int32_t
{
    kVMSpecialBreak = 0,
    kVMSpecialChkIndex = -1,
    kVMSpecialPushAF = -2,
    kVMSpecialPopAF = -3,
    kVMSpecialPushAC = -4,
    kVMSpecialSetOwner = -5,
    kVMSpecialIsStaticOk = -6,
    kVMSpecialSetStatic = -7,
    kVMSpecialSaveARef = -8,
    kVMSpecialRestoreARef = -9,
    kVMSpecialIsNullish = -10,
};
// The breakpoint word a debugger writes over an instruction.
constexpr uint32_t kVMBreakWord = 0xFFFF0000u;

enum VMType : uint32_t
{
    kVMTypeDouble = 0,
    kVMTypeFloat = 1,
    kVMTypeInt = 2,
    kVMTypeLong = 3,
    kVMTypeBool = 4,
    kVMTypeVariable = 5,
    kVMTypeString = 6,
    kVMTypeDynString = 7,
    kVMTypeNone = 8,
    kVMTypeUndefined = 9,
    kVMTypeImmediate = 15,
};

// Operand bytes by type code, and stack slot bytes (0: no slot).
extern const int32_t VM_OperandSizes[16];
extern const int32_t VM_StackSlotSizes[16];

// `VMVarRef`, the operand of a variable instruction.
constexpr uint32_t kVMVarIdMask = 0x07FFFFFFu;
constexpr uint32_t kVMVarArrayVariantBit = 1u << 28;
constexpr uint32_t kVMVarScopeInWordBit = 1u << 29;
constexpr uint32_t kVMVarScopeAddBit = 1u << 30;
constexpr uint32_t kVMVarNoIndexBit = 1u << 31;
constexpr int32_t kVMVarScopeAdd = 100000;

// A variable instruction's reference, with its array index and instance code
// taken from the word or the stack.
struct VMVarRefAccess
{
    int32_t id;
    int32_t index; // kArrayWholeValueIndex: none
    int32_t scope; // the instance code
    bool arrayVariant;
};
// Decodes `ref` and pops, in this order, the array index (unless bit 31 is
// set and bit 28 clear) and the instance code (unless bit 29 takes it from
// the word's 16-bit field); bit 30 adds 100000. Returns the new stack pointer.
inline uint8_t* VM_PopVarRef(uint32_t word, uint32_t ref, uint8_t* sp, VMVarRefAccess* out)
{
    out->id = static_cast<int32_t>(ref & kVMVarIdMask);
    out->arrayVariant = (ref & kVMVarArrayVariantBit) != 0;
    out->index = kArrayWholeValueIndex;
    if ((ref & kVMVarNoIndexBit) == 0 || out->arrayVariant)
    {
        std::memcpy(&out->index, sp, sizeof(int32_t));
        sp += sizeof(int32_t);
    }
    if (ref & kVMVarScopeInWordBit)
        out->scope = static_cast<int16_t>(word & 0xFFFFu);
    else
    {
        std::memcpy(&out->scope, sp, sizeof(int32_t));
        sp += sizeof(int32_t);
    }
    if (ref & kVMVarScopeAddBit)
        out->scope += kVMVarScopeAdd;
    return sp;
}

// Function ids of "call" (see Calls.h for the shared constants).
constexpr int32_t kVMExtensionIdBase = 500000;
constexpr int32_t kVMScriptIdBase = 100000;

inline uint32_t VM_OpcodeByte(uint32_t word)
{
    return word >> kVMOpcodeShift;
}
inline uint32_t VM_HandlerIndex(uint32_t word)
{
    return (word >> kVMOpcodeShift) & kVMHandlerMask;
}
inline uint32_t VM_FirstType(uint32_t word)
{
    return (word >> kVMFirstTypeShift) & kVMTypeMask;
}
inline uint32_t VM_SecondType(uint32_t word)
{
    return (word >> kVMSecondTypeShift) & kVMTypeMask;
}
inline int32_t VM_Field16(uint32_t word)
{
    return static_cast<int16_t>(word & 0xFFFFu);
}
inline uint32_t VM_Mode(uint32_t word)
{
    return (word >> kVMModeShift) & kVMModeMask;
}
inline bool VM_HasOperand(uint32_t word)
{
    return (word & kVMOperandBit) != 0;
}
// Bytes of the instruction that begins with `word`.
inline int32_t VM_InstructionLength(uint32_t word)
{
    return 4 + (VM_HasOperand(word) ? VM_OperandSizes[VM_FirstType(word)] : 0);
}
// The byte offset a branch word adds to its own position.
inline int32_t VM_BranchByteOffset(uint32_t word)
{
    uint32_t offset = word & kVMBranchOffsetMask;
    if (offset & kVMBranchSignBit)
        offset |= ~kVMBranchOffsetMask;
    return static_cast<int32_t>(offset) * 4;
}
inline uint32_t VM_ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

// ---- Stack slots -----------------------------------------------------------------------

template <typename T> inline T VMStack_Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template <typename T> inline void VMStack_Store(uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}
inline RValue VMStack_LoadValue(const uint8_t* at)
{
    return VMStack_Load<RValue>(at);
}
inline void VMStack_StoreValue(uint8_t* at, const RValue& value)
{
    VMStack_Store<RValue>(at, value);
}

// ---- String slots ------------------------------------------------------------------------

// A type 6 slot holds a 32-bit handle of a string reference, never an
// address. While the handle is on the stack the handle table owns the
// reference; taking the handle moves the reference out, so each reference is
// released once whatever the slot's bytes say. Handle 0 is the null string
// reference; an unknown or stale handle reads as null.
constexpr uint32_t kVMNullStringSlot = 0;
// Takes over one reference of `record` (null gives kVMNullStringSlot).
uint32_t VM_StringSlot_Put(SharedString* record);
// Moves the reference out of the table; null for 0, unknown or stale.
SharedString* VM_StringSlot_Take(uint32_t handle);
// The record behind a live handle, left in the table.
SharedString* VM_StringSlot_Peek(uint32_t handle);
// A new handle holding one more reference of the same record.
uint32_t VM_StringSlot_Copy(uint32_t handle);
// Takes and releases.
void VM_StringSlot_Release(uint32_t handle);
// Handles in use.
int32_t VM_StringSlot_LiveCount();

// ---- String table ----------------------------------------------------------------------

// The string table of a debugger expression being evaluated; null otherwise.
// While one is installed, string pushes, the verifier and the listing read it
// in place of the game's table, so an expression's indexes name its own
// strings.
struct VMStringTable
{
    int32_t count;
    const char* const* texts; // count NUL-terminated texts
};
void VM_SetExpressionStrings(const VMStringTable* table);
const VMStringTable* VM_ExpressionStrings();
// The table in force: its count, and the text of an entry (null outside it).
int32_t VM_StringCount();
const char* VM_StringText(int32_t index);

// ---- Buffers ---------------------------------------------------------------------------

using VMOpHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state);

// Byte code of one code unit (or a block shared by a script and the
// functions declared in it), or a debug position table of {code position,
// source offset} pairs.
struct VMBuffer
{
    VMBuffer();
    // Over `length` bytes at `code`; code outside the game-data image is
    // owned (delete[]).
    VMBuffer(int32_t length, int32_t locals, int32_t args, uint8_t* code);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Pre-decodes the buffer once (handler array and position map), sharing
    // them with every buffer over the same block.
    void Prepare();
    // Frees the arrays when this buffer built them.
    void FreePrepared();

    int32_t length;
    int32_t locals;
    int32_t args;
    uint8_t* code;
    VMOpHandler* handlers;
    int32_t* positions;
};

// A growable buffer that appends words; `length` is its capacity.
struct VMWriteBuffer : VMBuffer
{
    explicit VMWriteBuffer(int32_t capacity);
    ~VMWriteBuffer() override = default;

    void Reserve(int32_t bytes);
    void Write4(uint32_t word);
    void Write8(uint64_t value);
    void WriteWords(int32_t count, ...);
    void WriteDouble(double value);
    void WriteInt64(int64_t value);
    void WriteInt(int32_t value);
    void WriteInt(uint32_t value);
    void WriteFloat(float value);
    // Bytes written so far.
    int32_t Size() const { return static_cast<int32_t>(cursor - code); }

    uint8_t* cursor;
};

// A {code position, source offset} pair of a debug position table.
struct VMSourcePair
{
    int32_t codePosition;
    int32_t sourceOffset;
};
// The last pair whose code position is not above `position`, or null.
const VMSourcePair* VM_FindSourcePosition(const VMBuffer* table, int32_t position);

// The process-wide map of prepared blocks.
void VM_PreparedCodeMap_Insert(const uint8_t* key, VMBuffer* buffer);
// Drops every slot (the game data is unloaded); frees the slot array.
void VM_PreparedCodeMap_Free();
int32_t VM_PreparedCodeMap_Capacity();
int32_t VM_PreparedCodeMap_Count();

// Checks a buffer before anything runs it. On failure returns false and
// sets `*badPosition` to the byte offset of the first bad instruction.
bool VM_VerifyBuffer(const VMBuffer* buffer, int32_t* badPosition);
// Verifies the record's byte code on first use (or takes the verdict the
// load-time pass gave its code entry) and remembers the answer in its
// interpreter-state words; a malformed unit raises kVMMalformedText (unit
// name, byte offset), and the error leaves through the script exception even
// while errors are suppressed, so such a unit never runs. Every run and
// script call checks its code here.
void VM_CheckCode(CCode* code);
// The load-time pass, once the game data is loaded and patched and before any
// code runs or a breakpoint is planted: verifies the byte code of every code
// entry, keeps each verdict for the records made later and logs each
// malformed unit. Returns the number of malformed units.
int32_t VM_VerifyLoadedCode();
// Forgets the load-time verdicts (the game data is unloaded).
void VM_ForgetVerifiedCode();
// Whether the record's byte code is sound, taking its verdict as
// VM_CheckCode does (once, kept in the record) but reporting nothing.
bool VM_IsCodeSound(CCode* code);
// Interpreter-state words of a code record.
constexpr int kCodeStateVerifyWord = 0;      // 0 not yet verified, 1 sound, 2 malformed
constexpr int kCodeStateBadPositionWord = 1; // the first bad offset of a malformed unit
constexpr uint32_t kCodeVerifiedSound = 1;
// Raised when a unit fails verification.
constexpr const char* kVMMalformedText = "Malformed byte code in %s at %d";

// ---- Interpreter state and frames --------------------------------------------------------

constexpr int32_t kVMStackInitialSize = 16384;
constexpr int32_t kVMStackTopGap = 16;
constexpr int32_t kVMStackGrowStep = 16384;
// A push that would come within this many bytes of the block's start grows
// the stack first.
constexpr int32_t kVMStackMargin = 1024;
// The stack of one run never grows past this; "Stack overflow" instead.
constexpr int32_t kVMStackMaxSize = 2 * 1024 * 1024;
// Nested runs (byte code calling a built-in that runs byte code) past this
// are "Stack overflow" too: each uses the machine stack.
constexpr int32_t kVMMaxNestedRuns = 128;
constexpr const char* kVMStackOverflowText = "Stack overflow";
constexpr int32_t kVMNoPreviousFrame = -1;

struct VMExecState
{
    VMExecState* next;
    VMExecState* previous;
    uint8_t* stackBlock;
    int32_t localsShared;
    ZkObjectBase* locals;
    CInstance* self;
    CInstance* other;
    CCode* code;
    RValue* arguments; // the script arguments on the stack (16-byte aligned)
    int32_t argumentCount;
    uint8_t* codeWords;
    struct VMCallFrame* currentFrame;
    VMBuffer* buffer;
    int32_t frameExtra;
    const char* codeName;
    VMBuffer* debugInfo;
    const char* sourceText;
    int32_t stackSize;
    int32_t position;
    int32_t handlerIndex;
    int32_t depth;
    int32_t end;
    int32_t currentInstruction;
    VMOpHandler* handlers;
    int32_t* positionMap;
    int32_t traceCalls; // nonzero: script calls are logged ("-trace", read once a run)
};

// Eighteen fields written just below a byte-code callee's arguments; only the
// pointer fields are wider than 32 bits.
struct VMCallFrame
{
    uint32_t marker;
    int32_t position;
    int32_t frameExtra;
    int32_t argumentCount;
    int32_t previousFrame; // bytes from the stack block's end, or kVMNoPreviousFrame
    int32_t localsShared;
    int32_t argumentOffset; // bytes from the stack block's end
    CInstance* self;
    CInstance* other;
    CCode* code;
    VMBuffer* buffer; // null in a run's first frame
    VMBuffer* debugInfo;
    const char* sourceText;
    const char* codeName;
    TryRecord* tryList;
    ZkObjectBase* locals;
    int32_t unused;
    ZkObjectBase* selfPrototype;
};

// The most arguments a run lays out in its first stack block, below the top
// gap, above its first frame and the push margin; a run given more is "Stack
// overflow".
constexpr int32_t kVMRunMaxArguments =
    (kVMStackInitialSize - kVMStackTopGap - static_cast<int32_t>(sizeof(VMCallFrame)) - kVMStackMargin) /
    static_cast<int32_t>(sizeof(RValue));

// Process-wide interpreter values.
VMExecState* VM_CurrentState();
void VM_SetCurrentState(VMExecState* state);
int32_t VM_CurrentArgumentCount();
RValue* VM_CurrentArguments();
void VM_SetCurrentArguments(RValue* args, int32_t argc);

// Runs a code unit's byte code; `result` (or null) receives the value left on
// top of the stack. A runtime error leaves through the script exception.
void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZkObjectBase* locals, int32_t argc,
                RValue* args);
// Forces the debug loop (as when a debugger server exists), for tests.
void VM_SetDebugLoopForced(bool forced);
// Whether runs started now take the debug loop, the only loop that decodes
// each word as it runs it (a planted break word means nothing to the
// prepared handlers of the plain loop).
bool VM_DebugLoopActive();

// Stack room: returns `sp`, moved when the stack had to grow to take `bytes`
// more; "Stack overflow" past kVMStackMaxSize.
uint8_t* VM_GrowStack(VMExecState* state, uint8_t* sp, int32_t bytes);
inline uint8_t* VM_EnsureStack(VMExecState* state, uint8_t* sp, int32_t bytes)
{
    if (sp - bytes < state->stackBlock + kVMStackMargin)
        return VM_GrowStack(state, sp, bytes);
    return sp;
}

uint8_t* VM_PushCallFrame(CScript* script, int32_t argc, uint8_t* sp, VMExecState* state, ZkObjectBase* locals);
uint8_t* VM_PopCallFrame(VMExecState* state);
bool VM_HasActiveHandler();

// A script call through CallServices::pushCallFrame: arguments that lie in
// the state's stack (from `sp` up) are taken over in place; others (a value
// call's bound or padded arguments) are copied, with their own references,
// below the call site that the "call" handler names first: `sp` the lowest
// live byte, `top` the stack as it was before the call's operands were
// pushed (the callee's return value lands just below it). The handler still
// owns and releases its own argument slots in that case. A frame was pushed
// when the state's depth rose; the stack pointer then continues at
// VM_LastCallStackPointer() (the frame).
void VM_SetCallSite(uint8_t* sp, uint8_t* top);
uint8_t* VM_LastCallStackPointer();

// ---- Handlers ------------------------------------------------------------------------

// The 32 handlers indexed by bits 24-28 of the word.
extern const VMOpHandler VM_HandlerTable[32];

// Handlers often leave a parameter unused.
#define ZK_VM_HANDLER(name)                                                                                            \
    uint8_t* name([[maybe_unused]] uint32_t word, [[maybe_unused]] uint8_t* sp,                                        \
                  [[maybe_unused]] const uint8_t* operand, [[maybe_unused]] VMExecState* state)

// Frames, branches and calls.
ZK_VM_HANDLER(VM_OpRet);
ZK_VM_HANDLER(VM_OpExit);
ZK_VM_HANDLER(VM_OpCall);            // 0xD9 and 0x99
ZK_VM_HANDLER(VM_OpCallBuiltinFast); // prepared: built-in by constant id
ZK_VM_HANDLER(VM_OpCallScriptFast);  // prepared: script by constant id
// Data.
ZK_VM_HANDLER(VM_OpPush); // push and pushv
ZK_VM_HANDLER(VM_OpPushLocal);
ZK_VM_HANDLER(VM_OpPushGlobal);
ZK_VM_HANDLER(VM_OpPushBuiltin);
ZK_VM_HANDLER(VM_OpPushImmediate);
ZK_VM_HANDLER(VM_OpPop); // pop and popv
ZK_VM_HANDLER(VM_OpDup);
ZK_VM_HANDLER(VM_OpPopToLocal);     // prepared: pop.v.v into a local
ZK_VM_HANDLER(VM_OpWidenIntToReal); // prepared: conv.i.v
// Branches, with-blocks, popz and the 0xFF family.
ZK_VM_HANDLER(VM_OpBranch);
ZK_VM_HANDLER(VM_OpBranchTrue);
ZK_VM_HANDLER(VM_OpBranchFalse);
ZK_VM_HANDLER(VM_OpPushEnv);
ZK_VM_HANDLER(VM_OpPopEnv);
ZK_VM_HANDLER(VM_OpPopzOrSpecial);
// Operators, comparison and conversion.
ZK_VM_HANDLER(DoConv);
ZK_VM_HANDLER(DoMul);
ZK_VM_HANDLER(DoDiv);
ZK_VM_HANDLER(DoRem);
ZK_VM_HANDLER(DoMod);
ZK_VM_HANDLER(DoAdd);
ZK_VM_HANDLER(DoSub);
ZK_VM_HANDLER(DoAnd);
ZK_VM_HANDLER(DoOr);
ZK_VM_HANDLER(DoXor);
ZK_VM_HANDLER(DoNeg);
ZK_VM_HANDLER(DoNot);
ZK_VM_HANDLER(DoShl);
ZK_VM_HANDLER(DoShr);
ZK_VM_HANDLER(DoSet);

// Reads the stack slot of `type` at `at` as a value (fresh `out`) and returns
// the address just past the slot: reals from types 0 to 3, a bool from 4, the
// raw value from 5, a string holding the slot's reference from 6, undefined
// (no slot) from 9; other types take no slot and leave `out` unset. The value
// takes over the slot's reference (a string handle is taken out of its table).
const uint8_t* VM_ReadTypedSlot(uint32_t type, const uint8_t* at, RValue* out);

// The interpreter's read of a numeric target (the variable accesses'
// readTarget): Variable_GetFromTarget, reporting a failure.
bool VM_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out);

// With-blocks over three or more instances keep their list outside the
// stack; a run that ends, normally or through an error, frees the lists its
// blocks still hold.
void VM_FreeWithLists(VMExecState* state);
// Lists not yet freed (for tests and leak checks).
int32_t VM_WithListCount();

// Jumps: the state's position becomes `target` and the next handler index the
// instruction that starts there.
void VM_JumpTo(VMExecState* state, int32_t target);

// ---- Disassembler -----------------------------------------------------------------------

// The listing flag: off at start, and no option or built-in sets it. While it
// is on, VM_Execute lists a unit's whole buffer before running it.
extern uint8_t g_VMListing;

// The mnemonic of an opcode byte ("unknown" outside the table; for 0xFF the
// sub-code's, or "break"), and the suffix of a type code.
const char* VM_OpcodeName(uint32_t opcodeByte, uint32_t word);
const char* VM_TypeSuffix(uint32_t type);

// Lists every instruction of the buffer through the console, one line each.
void VM_DisassembleBuffer(const VMBuffer* buffer);
// The listing line of the instruction at `position`, into `out` (cut at
// `size`); returns the instruction's length.
int32_t VM_DisassembleInstruction(const VMBuffer* buffer, int32_t position, char* out, int32_t size);

// ---- Services of the game data and the runner ------------------------------------------

// Filled by Wire_VMServices (Files/Run/Wiring.h); a null hook means the
// service is not there.
struct VMServices
{
    // Whether a byte lies inside the loaded game data (the image or the debug
    // companion, whose line tables the code records' buffers cover); a
    // buffer never frees such bytes.
    bool (*inImage)(const void* pointer);
    // The game data's string table: count, and entry text (null when none).
    int32_t (*stringCount)();
    const char* (*stringText)(int32_t index, uint32_t* length);
    // "-trace" given.
    bool (*traceEnabled)();
    // A remote-debugger server exists (the debug loop runs).
    bool (*debuggerServerExists)();
    // Debugger: whether the step in progress breaks before the state's
    // current instruction (a break ends the step), and whether a pause was
    // requested (the request is cleared). Null: no step, no pause.
    bool (*debuggerStepBreaks)(VMExecState* state);
    bool (*debuggerTakePause)();
    // Debugger: the code's own word at `at`, where a breakpoint's break word
    // may stand in for it. Null: the word as it stands.
    uint32_t (*debuggerCodeWord)(const uint8_t* at);
};
VMServices& VM_Services();

// The code's own instruction word at `at`, as preparation and verification
// read it: never a debugger's break word (a planted breakpoint must not
// change how a buffer decodes).
inline uint32_t VM_CodeWord(const uint8_t* at)
{
    const VMServices& services = VM_Services();
    return services.debuggerCodeWord != nullptr ? services.debuggerCodeWord(at) : VM_ReadWord(at);
}
