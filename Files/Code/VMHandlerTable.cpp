// The table of the 32 instruction handlers, indexed by bits 24-28 of the
// instruction word. A byte outside the opcode table runs the handler of its
// low five bits.
#include "Files/Code/VM.h"

const VMOpHandler VM_HandlerTable[32] = {
    VM_OpPush,          // 0 push, pushv
    VM_OpPushLocal,     // 1 push.l
    VM_OpPushGlobal,    // 2 push.g
    VM_OpPushBuiltin,   // 3 push.b
    VM_OpPushImmediate, // 4 push.i
    VM_OpPop,           // 5 pop, popv
    VM_OpDup,           // 6
    DoConv,             // 7
    DoMul,              // 8
    DoDiv,              // 9
    DoRem,              // 10
    DoMod,              // 11
    DoAdd,              // 12
    DoSub,              // 13
    DoAnd,              // 14
    DoOr,               // 15
    DoXor,              // 16
    DoNeg,              // 17
    DoNot,              // 18
    DoShl,              // 19
    DoShr,              // 20
    DoSet,              // 21
    VM_OpBranch,        // 22 b
    VM_OpBranchTrue,    // 23 bt
    VM_OpBranchFalse,   // 24 bf
    VM_OpCall,          // 25 call
    VM_OpPushEnv,       // 26
    VM_OpPopEnv,        // 27
    VM_OpRet,           // 28
    VM_OpExit,          // 29
    VM_OpPopzOrSpecial, // 30 popz
    VM_OpPopzOrSpecial, // 31 the 0xFF family
};
