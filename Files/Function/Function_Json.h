// JSON text and script values: json_encode / json_decode between a ds_map
// (with nested marked maps and lists) and JSON text, json_stringify /
// json_parse between any script value and JSON text, and the two map
// services the secure map save and load use.
//
// Parsing and the node tree are json-c's; the text of reals, the 64-bit
// integer form "@i64@<hex>$i64$", the strings standing for infinities and
// NaN, and every conversion between nodes and values are this module's.
// Number text never depends on the process locale.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
struct json_object;

// The 64-bit integer text form: prefix, lowercase hexadecimal of the two's
// complement bits, suffix. Read back only from texts longer than this.
constexpr const char* kJsonInt64Prefix = "@i64@";
constexpr const char* kJsonInt64Suffix = "$i64$";
constexpr int kJsonInt64MinTextLength = 11;

// Texts written for reals JSON cannot hold (each a JSON string).
constexpr const char* kJsonInfinityText = "\"infinity\"";
constexpr const char* kJsonMinusInfinityText = "\"-infinity\"";
constexpr const char* kJsonNanText = "\"nan\"";

// The member json_decode puts anything that is not an object into.
constexpr const char* kJsonDefaultMember = "default";
// Class name of the structs json_parse makes.
constexpr const char* kJsonStructClassName = "___struct___";

constexpr const char* kJsonStringifyNoArgument = "json_stringify expects a parameter";
constexpr const char* kJsonParseNotString = "json_parse : expects a string argument";
constexpr const char* kJsonParseError = "JSON parse error";

// Int64 values in this range are written as JSON integers (both ends of the
// 32-bit range are not).
constexpr int64_t kJsonInt64IntegerMin = -2147483647;
constexpr int64_t kJsonInt64IntegerMax = 2147483646;

// ---- Number text --------------------------------------------------------------

// Room Json_FormatReal needs ("-" + 32 digits + "." + "e+308" + ".0" + NUL).
constexpr int kJsonRealTextSize = 48;
// The text of a JSON real: "%.32g", ".0" appended when it holds no '.';
// infinities and NaN give the quoted strings above. Returns the length.
int Json_FormatReal(double value, char* out, int size);

// ---- Conversions (the caller owns every node returned: json_object_put) ----

// A node for any script value; null stands for JSON null. Marked values
// name nested maps (bit 31) and lists (bit 30); cycles become null.
json_object* Json_FromValue(const RValue* value);
// An object with one member per entry of the map, in iteration order.
json_object* Json_FromDsMap(int32_t mapIndex);
// The JSON text of a node (json-c's layout with this module's reals) as a
// new engine-allocated text; "null" for a null node.
char* Json_ToText(json_object* node);

// Fills `mapIndex` from an object's members (nested objects and arrays
// become new marked maps and lists).
void Json_ToDsMap(json_object* object, int32_t mapIndex);
// A new map filled from an object's members and then registered (nested
// maps and lists are registered before it); returns its index.
int32_t Json_NewDsMap(json_object* object);
// Fills `listIndex` from an array, or from the member `member` of an object
// when `member` is not null.
void Json_ToDsList(json_object* node, const char* member, int32_t listIndex);
// `result` (fresh or released by the caller) becomes the value of a node:
// objects become structs, arrays become arrays.
void Json_ToValue(RValue* result, json_object* node);
void Json_ToStruct(RValue* result, json_object* object);
void Json_ToArray(RValue* result, json_object* array);
// Booleans, numbers, strings (the 64-bit form gives an int64) and null (a
// pointer value holding null).
void Json_ScalarToValue(RValue* result, json_object* node);

// ---- Services of the secure map save and load ----------------------------------

// When `mapIndex` names a map, any text in *text is freed (engine allocator)
// and replaced by a new copy of the map's JSON text; otherwise nothing
// changes.
void Json_EncodeDsMap(int32_t mapIndex, char** text);
// Parses the text unchanged; -1 when it is not JSON. A `mapIndex` below 0
// makes, fills and registers a new map and returns its index; otherwise the
// existing map is filled and -1 is returned.
int32_t Json_DecodeIntoDsMap(const char* text, int32_t mapIndex);

// ---- Built-ins -------------------------------------------------------------------

#define ZK_JSON_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_JSON_HANDLER(F_JsonEncode);
ZK_JSON_HANDLER(F_JsonDecode);
ZK_JSON_HANDLER(F_JsonStringify);
ZK_JSON_HANDLER(F_JsonParse);
#undef ZK_JSON_HANDLER

// interface settled
