// What the variable instructions share: scope lookups (locals, arguments,
// targets of values), the slot-owner scope and the reads and writes by
// instance code that "push" and "pop" make.
#pragma once

#include "Files/Code/FunctionObjects.h"
#include "Files/Code/VM.h"

#include <cstdint>

// Instance codes of a variable reference.
enum VMInstanceCode : int32_t
{
    kVMScopeSelf = -1,
    kVMScopeOther = -2,
    kVMScopeAll = -3,
    kVMScopeNoone = -4,
    kVMScopeGlobal = -5,
    kVMScopeBuiltin = -6,
    kVMScopeLocal = -7,
    kVMScopeLocalOrSelf = -8,
    kVMScopeStackTarget = -9,
    kVMScopeStackTargetKey = -10,
    kVMScopeChain = -11,
    kVMScopeLocalsChain = -12,
    kVMScopeEnclosingArgument = -13,
    kVMScopeNothing = -14,
    kVMScopeArgument = -15,
    kVMScopeStatic = -16,
};

// -13 ids: bits 0-7 the argument, bits 8-15 the depth.
constexpr int32_t kVMArgumentScopeMask = 0xFF;
constexpr int32_t kVMArgumentScopeDepthShift = 8;
// The member of an enclosing locals object that holds the call record (the
// call's "Arguments" object), and that record's member holding the arguments
// (an array, or the element store of the "Arguments" object).
constexpr int32_t kVMArgumentScopeRecordMember = kLocalsArgumentsMember;
constexpr int32_t kVMArgumentScopeArrayMember = kElementStoreMember;
// The static-struct member that "isstaticok" and "setstatic" use.
constexpr int32_t kVMStaticInitialisedMember = 99999;

constexpr const char* kVMArgumentScopeText = "Unable to find any instance for argument scope '%d / %d'";
constexpr const char* kVMCannotResolveText = "Variable %s.%s(%d, %d) cannot be resolved.";

// While set, variables of undefined or unset targets read as undefined and
// writes to them are dropped ("VMBadRefsIgnore").
bool VMVar_IgnoreBadRefs();

// Makes `object` the current slot owner for the scope's lifetime.
class VMSlotOwnerScope
{
  public:
    explicit VMSlotOwnerScope(ZkObjectBase* object);
    ~VMSlotOwnerScope();
    VMSlotOwnerScope(const VMSlotOwnerScope&) = delete;
    VMSlotOwnerScope& operator=(const VMSlotOwnerScope&) = delete;

  private:
    ZkObjectBase* m_saved;
};

// The variable's name for reports (never null).
const char* VMVar_Name(int32_t id);
// An object index's name for reports ("(null)" when it has none).
const char* VMVar_ObjectName(int32_t objectIndex);

// The cell of `id` in a locals object: its slot array counts user ids from
// 0 (kUserVariableIdBase is slot 0; smaller ids are slot numbers), else its
// member map (a new cell only when `create`). Null when there is none.
RValue* VMVar_LocalsCell(ZkObjectBase* locals, int32_t id, bool create);

// The first set cell of `id` (a user id) along the chain of locals objects,
// from the current one through each one's parent link, with the object that
// holds it; null when no object of the chain has it set.
RValue* VMVar_LocalsChainCell(VMExecState* state, int32_t id, ZkObjectBase** holder);

// The script-argument number a -15 id names ("argument" takes the array
// index as the number, and the index becomes none); -1 for an id of the
// instance built-ins.
int32_t VMVar_ArgumentNumber(int32_t id, int32_t* index);

// Where a -13 reference lives: `slot` read or written at `index` (whole or
// an element), `owner` the object holding it.
struct VMArgumentCell
{
    RValue* slot; // null: the argument does not exist
    ZkObjectBase* owner;
    int32_t index;
};
// Resolves a -13 reference; false (with `*depth` and `*argument` filled for
// the report) when the scope chain does not reach the depth or the record
// there is neither an object holding an arguments array nor an "Arguments"
// object.
bool VMVar_FindScopedArgument(VMExecState* state, int32_t id, int32_t index, VMArgumentCell* cell, int32_t* depth,
                              int32_t* argument);

// The running code unit's static struct (made on first use), or null.
ZkObjectBase* VMVar_StaticStruct(VMExecState* state);

// The first instance a number designates (self and other from the state),
// or null.
CInstance* VMVar_FirstInstanceOf(VMExecState* state, int32_t target);

// The object a target value designates: an object value itself, a number
// the first instance it names (-1 self, -2 other); null otherwise.
ZkObjectBase* VMVar_ResolveTarget(VMExecState* state, const RValue* target);

// A read by instance code into `out` (fresh, unset). `target` and `key` are
// the values popped for -9 and -10 (else null). False when the read failed
// (no-instance flag or index error record may say why).
bool VMVar_Read(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, const RValue* key, RValue* out);
// A write by instance code; false when it failed without a report of its own.
// An array `target` of -10 is written in place.
bool VMVar_Write(VMExecState* state, const VMVarRefAccess& ref, RValue* target, const RValue* key, RValue* value);

// The delete form of "pop" (second type 8): deletes the variable the
// reference names and pushes the answer as a bool value.
uint8_t* VM_PopDelete(VMExecState* state, uint8_t* sp, const VMVarRefAccess* ref, const RValue* target,
                      const RValue* key);
// Reports a write that failed: the index error when its record is set, else
// a read-only variable.
void VMVar_ReportFailedWrite(VMExecState* state, const VMVarRefAccess& ref);

// VM_GetFromTarget on a given state (the running self shows target -1).
bool VMVar_GetFromTarget(VMExecState* state, int32_t target, int32_t id, int32_t index, RValue* out);

// The variable accesses' view of the interpreter (VariableInterpreterServices):
// the running code's static struct, the running self and the object a
// target value designates, each from the current state (null without one).
ZkObjectBase* VM_RunningCodeStatics();
CInstance* VM_RunningSelf();
ZkObjectBase* VM_ResolveTarget(const RValue* target);
