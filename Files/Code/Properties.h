// The property model of the script language: own and inherited lookup along
// the prototype chain through the three class callbacks, accessor properties
// (getter and setter), the put and define rules with their attribute checks,
// deletion, and the conversion between a property and a descriptor object.
//
// A property is a member value; its flags word holds the attribute bits
// (kMemberEnumerable, kMemberConfigurable, kMemberWritable). A member whose
// kind is unset does not exist. Main thread only.
#pragma once

#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

// All three attribute bits: a property made by a plain assignment.
constexpr uint32_t kPropertyAllBits = kMemberEnumerable | kMemberConfigurable | kMemberWritable;
// The bits an attribute change keeps from the current property.
constexpr uint32_t kPropertyKeptBits = kMemberEnumerable | kMemberConfigurable;

// Results of the define operations (JS_DefineOwnProperty, JS_Define).
constexpr int32_t kDefineRefused = 0;
constexpr int32_t kDefineDone = 1;
constexpr int32_t kDefineRefusedThrow = 2;

// Results of JS_PutProperty (the define result, or a setter call's status).
constexpr int32_t kPutRefused = 0;

// Results of JS_ToPropertyDescriptor.
constexpr int32_t kDescriptorDone = 0;
constexpr int32_t kDescriptorInvalid = 1;

// Accessor objects (object kind 2): member 0 the getter, member 1 the
// setter, each a function object held with value kind kRValueAccessor.
constexpr int32_t kAccessorGetterIndex = 0;
constexpr int32_t kAccessorSetterIndex = 1;
constexpr int32_t kAccessorObjectMembers = 2;

// Class names the property rules treat specially.
constexpr const char* kClassNameObject = "Object";
constexpr const char* kClassNameArray = "Array";
constexpr const char* kClassNameArguments = "Arguments";

// Runtime-error texts of the property rules.
constexpr const char* kPutRefusedMessage = "NoMessage";
constexpr const char* kBothAccessorsMessage = "these are both accessors i guess??";
constexpr const char* kStrictDeleteMessage = "Trying to delete a non-configurable variable in a strict mode script.";

// The prototype of plain objects. Nothing in this runner fills it, so plain
// objects have a null prototype; it is cleared when the collector releases
// the global roots.
extern ZkObjectBase* g_pObjectPrototype;

// `out` (fresh: its old content is not released) becomes an object value
// holding a new plain object: class "Object", the object prototype, the three
// default class callbacks, extensible.
void JS_NewPlainObject(RValue* out);
// Makes an existing struct a plain object as JS_NewPlainObject does.
void Object_InitPlainObject(ZkObjectBase* object);

// The first non-null class callback of each slot from `object` up its
// prototype chain, or null.
ObjectGetCallback Object_FindGetCallback(const ZkObjectBase* object);
ObjectDeleteCallback Object_FindDeleteCallback(const ZkObjectBase* object);
ObjectDefineCallback Object_FindDefineCallback(const ZkObjectBase* object);

// The member of variable id `id` (slot array entry, else member-map cell,
// made when `create`), or null.
RValue* Object_MemberAt(ZkObjectBase* object, int32_t id, bool create);

// ---- Reading ----------------------------------------------------------------------

// Default get: `out` becomes unset; with a member map, JS_LookupOwnMember.
void JS_DefaultGet(ZkObjectBase* object, RValue* out, const char* name);
// The own member of that name (the name's id is registered when new) copied
// into `out` as 16 bytes, no reference added; `out` is untouched when absent.
void JS_LookupOwnMember(ZkObjectBase* object, RValue* out, const char* name);
// The first get callback of the chain, called with `object`; none leaves
// `out` unset.
void JS_GetOwnProperty(ZkObjectBase* object, RValue* out, const char* name);
// The first set result of the walk up the chain (each object asked through
// the first get callback found from it upward); none leaves `out` unset.
// `flags` is accepted for the interpreter's callers and not read.
void JS_GetMember(ZkObjectBase* object, RValue* out, const char* name, int32_t flags);
bool JS_HasProperty(ZkObjectBase* object, const char* name);
// JS_GetMember, with an accessor property replaced by its getter's result
// (undefined without a getter). `out` is fresh; a getter's result is counted.
void JS_GetProperty(ZkObjectBase* object, RValue* out, const char* name);

// Calls an accessor property's getter with `self` as self and other; `out`
// (fresh) receives the result, undefined without a getter. Any other
// property value is left alone. Returns the call status (0 or 2).
int32_t JS_CallGetter(ZkObjectBase* self, RValue* out, const RValue* property);
// Calls the setter with the one argument `value`; without a setter the
// property value's kind becomes undefined and nothing is called. Returns the
// call status (0 or 2).
int32_t JS_CallSetter(ZkObjectBase* self, const RValue* value, RValue* property);

// ---- Writing ----------------------------------------------------------------------

bool JS_CanPut(ZkObjectBase* object, const char* name);
// The put rule: kPutRefused, a define result, or a setter call's status.
int32_t JS_PutProperty(ZkObjectBase* object, const RValue* value, const char* name, bool throwOnFail);
// The define rule; `value` is the descriptor: its payload and kind the new
// value (or an accessor object), its flags the new attribute bits. Also the
// default define callback.
int32_t JS_DefineOwnProperty(ZkObjectBase* object, const char* name, RValue* value, bool throwOnFail);
// The first define callback of the chain, else JS_DefineOwnProperty.
int32_t JS_Define(ZkObjectBase* object, const char* name, RValue* value, bool throwOnFail);
// JS_Define with the name taken from a string value (its text).
int32_t JS_DefineByValue(ZkObjectBase* object, const RValue* name, RValue* value, bool throwOnFail);

// Default delete: `out` (fresh) becomes a bool.
void JS_DefaultDelete(ZkObjectBase* object, RValue* out, const char* name, bool strict);

// ---- Property values ----------------------------------------------------------------

bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_IsAccessorProperty(const RValue* value);
bool JS_IsDataProperty(const RValue* value);
bool JS_IsAbsent(const RValue* value);

// A new accessor object (object kind 2, two members unset).
ZkObjectBase* Accessor_New();
// The accessor object of an accessor property, else null.
ZkObjectBase* Accessor_Of(const RValue* property);

// `out` (fresh) becomes a property value from a descriptor object: the
// "value" and the attribute bits, or an accessor object made from "get" and
// "set". kDescriptorInvalid for anything but an object value or an invalid
// descriptor.
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptor);
// `out` (fresh) becomes a new descriptor object for the property value, or
// undefined for an absent one.
void JS_FromPropertyDescriptor(RValue* out, const RValue* property);

// What the object model (ObjectModelServices) reaches here: a new struct for
// a class prototype, the member `name` along the prototype chain (no
// reference added; false when absent), a call of a function value with
// `self` and no arguments, and a native function object made from a handler
// of the form (result, self) (null once the adapter table is full).
ZkObjectBase* Model_NewStruct();
bool Model_GetChainMember(ZkObjectBase* object, const char* name, RValue* out);
void Model_CallFunction(const RValue* function, ZkObjectBase* self);
ZkObjectBase* Model_NewNativeFunction(void (*handler)(RValue* result, ZkObjectBase* self), int32_t argumentCount);

// Adds the global-roots release of the object prototype. The runner calls it
// at start-up.
void Properties_InstallServices();

// interface settled
