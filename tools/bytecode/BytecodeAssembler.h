// The byte-code assembler: text in the listing's mnemonics and suffixes to
// byte code, written through a VMWriteBuffer.
//
// One instruction or directive per line; ';' starts a comment.
//   @loop:                      a label
//   push.i 5                    "push" of an int32 constant (type 2 operand)
//   push.i @catch               the byte position of a label as that constant
//   push.i.i -1                 "push.i": the 16-bit field, no operand
//   push.d 1.5  push.l 7  push.f 2  push.b true  push.s "text"  push.ds 3
//   push.v self.x               a variable; pop.v.v self.x, pop.i.v global.n
//   push.l.v local.i   push.g.v global.score   push.b.v builtin.room
//   pushv.v self   popv.v.v other   dup.v 0   popz.v   ret.v   exit.i
//   add.i.d   add.s.i 1 (mode)   set.d.d lt   conv.i.v
//   b @loop   bt @end   bf -2   pushenv @end   pushenv @end struct   popenv @top
//   call.i show_debug_message 1   call.i 100002 1   call.v 2 (0x99)
//   chkindex  pushaf  popaf  pushac  setowner  isstaticok  setstatic
//   savearef  restorearef  isnullish  break -12 (any sub-code)
//   .word 0x8402ffff            a raw word
//   .line 3  .locals 2  .args 1  .flags 4
//
// Variable references: scope.name, scope.name[] (array index from the
// stack), scope.name[*] (the array-access variant). Scopes: self, other,
// all, noone, global, builtin, local, auto, [stack], [stackkey], chain,
// localchain, outer, unset, argument, static, [pop] (the instance code is
// popped), or a number (an object index, an instance id of 100000 and up,
// or any instance code). "#n" in place of a name is the literal id n.
#pragma once

#include "tools/bytecode/BytecodeUnit.h"

#include <cstdint>
#include <functional>
#include <string>

// Resolves a name to an id; a negative answer leaves the use for the
// game-data loader to patch (the operand holds the chain word).
struct BytecodeResolver
{
    std::function<int32_t(const std::string&)> variable;
    std::function<int32_t(const std::string&)> function;
    std::function<int32_t(const std::string&)> string;
};

// Assembles `text`; on failure returns false with "line N: reason" in
// `*error`. Without a resolver every name stays a use: variable ids 0,
// function ids 0, string operands the index into `unit->strings`.
bool Bytecode_Assemble(const std::string& text, BytecodeUnit* unit, std::string* error,
                       const BytecodeResolver* resolver = nullptr);

// Lists the unit's code through the disassembler to the console.
void Bytecode_List(const BytecodeUnit& unit);
