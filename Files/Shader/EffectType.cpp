/*
 * Turns an effect description, given as JSON text or as a bare name, into an EffectType record,
 * and frees such records. EffectType_ParseJSON converts the text to a script value and takes the
 * struct out of it; FillFromStruct, ReadParams and FillParam then copy its members level by level.
 * EffectType_FromName skips all that and judges by the name's prefix. The texts and arrays put
 * into a record are copies, so the parsed value can go once filling ends. Reading and freeing
 * parameter values both depend on EffectParam_ValueCount giving the same answer.
 */
#include "Files/Shader/EffectType.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Json.h"
#include "Platform/MemoryManager.h"

#include <json-c/json.h>

#include <cstring>

namespace
{
constexpr const char* kFilterShaderSuffix = "_shader";
constexpr const char* kKindFilterText = "filter";
constexpr const char* kKindScriptText = "effect";
// Matched from the first character of a name, so "_effect_rain" and "effect_rain" count as scripts
// while "my_effect_rain" does not.
constexpr const char* kScriptPrefixes[] = {"effect_", "_effect_"};
constexpr const char* kMalformedParameter = "Malformed parameter in filter/effect %s\n";
constexpr char kOptionSeparator = '|';
// Most values one parameter's defaults, minimums or maximums hold: a
// description asking for more (elements x array size from the data) gets none
// rather than a huge allocation.
constexpr int32_t kMaxParamValues = 65536;

// One row serves two lookups: text to type when a description is read, and type to element size
// when an array is allocated. A new type needs a row here and a case in StoreValue, or its arrays
// stay zero-filled.
struct ParamTypeRow
{
    const char* text;
    int32_t type;
    int32_t elementSize; // bytes of one default value
};
constexpr ParamTypeRow kParamTypes[] = {
    {"float", kEffectParamFloat, sizeof(float)},
    {"int", kEffectParamInt, sizeof(int32_t)},
    {"bool", kEffectParamBool, sizeof(uint8_t)},
    {"sampler", kEffectParamSampler, sizeof(char*)},
};

// Pairs an option word with the flag it sets through a pointer to member, so ReadOptions needs no
// branch per option.
struct OptionRow
{
    const char* word;
    uint8_t EffectParam::*flag;
};
constexpr OptionRow kSamplerOptions[] = {
    {"repeat", &EffectParam::repeat},
    {"filter", &EffectParam::filter},
};

// The member `name` of a struct value, or null when absent or unset.
const RValue* Member(ZkObjectBase* object, const char* name)
{
    RValue* member = object->FindMemberByName(name);
    // An unset member counts as absent, so callers need to test only for null. An undefined member
    // still comes back as a value.
    if (member == nullptr || RValue_Kind(member) == kRValueUnset)
        return nullptr;
    return member;
}

// The returned pointer is borrowed from the value, which must stay alive while the struct is read.
ZkObjectBase* StructOf(const RValue* value)
{
    if (value == nullptr || RValue_Kind(value) != kRValueObject || value->ptr == nullptr)
        return nullptr;
    return static_cast<ZkObjectBase*>(value->ptr);
}

// The value's text as an own copy (null for an absent value).
char* TextOf(const RValue* value)
{
    if (value == nullptr)
        return nullptr;
    if (RValue_Kind(value) == kRValueString)
        return MemoryManager_CopyText(RValue_StringText(value));
    // The buffer starts out null and RValue_ToText supplies it; the caller owns the result and
    // releases it with ZK_FREE.
    int position = 0;
    int capacity = 0;
    char* text = nullptr;
    RValue_ToText(&position, &text, &capacity, value);
    return text;
}

int32_t IntOf(const RValue* value)
{
    // A missing number reads as 0, which FillParam relies on: no "arraysize" means not an array,
    // and no "elements" gives a value count of 0 and so no defaults.
    return value != nullptr ? RValue_ToInt32(value) : 0;
}

bool TextEquals(const RValue* value, const char* text)
{
    return value != nullptr && RValue_Kind(value) == kRValueString && std::strcmp(RValue_StringText(value), text) == 0;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const ParamTypeRow* ParamTypeOf(int32_t type)
{
    for (const ParamTypeRow& row : kParamTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

int32_t ParamTypeFromValue(const RValue* value)
{
    // The match is exact and case-sensitive: "Float" falls through to kEffectParamUnknown, and
    // such a parameter gets no values.
    for (const ParamTypeRow& row : kParamTypes)
        if (TextEquals(value, row.text))
            return row.type;
    return kEffectParamUnknown;
}

// Writes entry `i` of a value array in the type's element form.
void StoreValue(void* values, int32_t type, int32_t i, const RValue* value)
{
    // The caller keeps `i` below the allocated count. The sampler case stores a text that the
    // array then owns, which is why FreeValues walks those arrays.
    switch (type)
    {
    case kEffectParamFloat:
        static_cast<float*>(values)[i] = static_cast<float>(RValue_ToReal(value));
        break;
    case kEffectParamInt:
        static_cast<int32_t*>(values)[i] = RValue_ToInt32(value);
        break;
    case kEffectParamBool:
        static_cast<uint8_t*>(values)[i] = RValue_ToBool(value) ? 1 : 0;
        break;
    case kEffectParamSampler:
        static_cast<char**>(values)[i] = TextOf(value);
        break;
    default:
        break;
    }
}

// The first present member of `names`.
const RValue* FirstMember(ZkObjectBase* object, const char* first, const char* second)
{
    const RValue* value = Member(object, first);
    return value != nullptr ? value : (second != nullptr ? Member(object, second) : nullptr);
}

// A zero-filled array of the parameter's value count holding the JSON
// array's first entries, or the one value under the single-value rule; null
// when the value is absent or gives nothing.
void* ReadValues(const EffectParam& param, const RValue* value, bool singleAllowed)
{
    const ParamTypeRow* row = ParamTypeOf(param.type);
    const int32_t count = EffectParam_ValueCount(param);
    // The limit is tested before allocating: elements 4 with array size 20000 asks for 80000
    // values and gets null.
    if (value == nullptr || row == nullptr || count <= 0 || count > kMaxParamValues)
        return nullptr;
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // Array size 1 is not the single case, so such a parameter needs [0.5] where a plain one also
    // takes 0.5.
    const bool single = param.elements == 1 && param.arraySize == 0;
    if (array == nullptr && !(single && singleAllowed))
        return nullptr;
    void* values = ZK_ALLOC_ZEROED(static_cast<size_t>(count) * static_cast<size_t>(row->elementSize));
    if (array == nullptr)
    {
        StoreValue(values, param.type, 0, value);
        return values;
    }
    const int32_t length = Array_Length(array);
    // Both bounds matter. With elements 4, the array [1, 0.5] gives 1, 0.5, 0, 0, and a six-entry
    // array loses its last two. Sampler entries that are not supplied stay null pointers.
    for (int32_t i = 0; i < count && i < length; ++i)
        StoreValue(values, param.type, i, Array_ElementAt(array, i));
    return values;
}

void ReadOptions(EffectParam* param, const RValue* value)
{
    char* text = TextOf(value);
    if (text == nullptr)
        return;
    // Splits the copy in place: "repeat|filter" is cut at the bar, "repeat" is matched, then the
    // walk resumes at "filter". Words are compared whole and untrimmed, so "repeat | filter" sets
    // neither flag; unknown words are ignored.
    for (char* word = text; word != nullptr;)
    {
        char* separator = std::strchr(word, kOptionSeparator);
        if (separator != nullptr)
            *separator = '\0';
        for (const OptionRow& option : kSamplerOptions)
            if (std::strcmp(word, option.word) == 0)
                param->*option.flag = 1;
        word = separator != nullptr ? separator + 1 : nullptr;
    }
    ZK_FREE(text);
}

void FillParam(EffectParam* param, ZkObjectBase* object)
{
    param->name = TextOf(Member(object, "name"));
    param->displayName = TextOf(Member(object, "displayname"));
    // Type, elements and array size must be set before the first ReadValues call, which takes the
    // value count and element size from them.
    param->type = ParamTypeFromValue(Member(object, "type"));
    param->elements = IntOf(Member(object, "elements"));
    param->arraySize = IntOf(Member(object, "arraysize"));
    // Both spellings are accepted; this decides which wins when a description has both. A single
    // value prefers "default", anything larger prefers "defaults".
    const bool single = param->elements == 1 && param->arraySize == 0;
    const RValue* defaults =
        single ? FirstMember(object, "default", "defaults") : FirstMember(object, "defaults", "default");
    param->defaults = ReadValues(*param, defaults, true);
    if (param->type == kEffectParamFloat || param->type == kEffectParamInt)
    {
        param->minimums = ReadValues(*param, Member(object, "min"), true);
        param->maximums = ReadValues(*param, Member(object, "max"), true);
    }
    if (param->type == kEffectParamSampler)
        ReadOptions(param, Member(object, "options"));
}

void ReadParams(EffectType* type, const RValue* value)
{
    RefDynamicArrayOfRValue* array = value != nullptr ? RValue_GetArray(value) : nullptr;
    if (array == nullptr)
        return;
    const int32_t length = Array_Length(array);
    if (length <= 0)
        return;
    // Sized for the whole list. Malformed entries take no slot: if the second of three is not a
    // struct, slots 0 and 1 are filled, paramCount is 2 and the last slot stays zero.
    type->params = static_cast<EffectParam*>(ZK_ALLOC_ZEROED(sizeof(EffectParam) * static_cast<size_t>(length)));
    for (int32_t i = 0; i < length; ++i)
    {
        ZkObjectBase* object = StructOf(Array_ElementAt(array, i));
        if (object == nullptr)
        {
            g_pConsole->Output(kMalformedParameter, type->name != nullptr ? type->name : "");
            continue;
        }
        FillParam(&type->params[type->paramCount], object);
        ++type->paramCount;
    }
}

void FillFromStruct(EffectType* type, ZkObjectBase* object)
{
    // The name is read first because the implementation name and the malformed-parameter message
    // are both made from it.
    type->name = TextOf(Member(object, "name"));
    type->displayName = TextOf(Member(object, "displayname"));
    const char* name = type->name != nullptr ? type->name : "";
    const RValue* kind = Member(object, "type");
    if (TextEquals(kind, kKindScriptText))
    {
        type->kind = kEffectKindScript;
        type->implementationName = MemoryManager_CopyText(name);
    }
    else
    {
        // A missing or unknown "type" stays kind 0, which creates nothing.
        type->kind = TextEquals(kind, kKindFilterText) ? kEffectKindFilter : kEffectKindNone;
        // Joined for kind none as well, though NewImplementation does not use it then. A name
        // "_filter_fog" gives "_filter_fog_shader".
        type->implementationName = EffectText_Join(name, kFilterShaderSuffix);
    }
    ReadParams(type, Member(object, "parameters"));
}

void FreeValues(const EffectParam& param, void* values)
{
    if (values == nullptr)
        return;
    // Sampler arrays own their texts, so these go before the array. The count is worked out again
    // from the parameter, so elements and array size must not change after loading.
    if (param.type == kEffectParamSampler)
    {
        const int32_t count = EffectParam_ValueCount(param);
        for (int32_t i = 0; i < count; ++i)
            ZK_FREE(static_cast<char**>(values)[i]);
    }
    ZK_FREE(values);
}
} // namespace

// Null counts as an empty text, and the result is a new, terminated text even when both are empty.
// The caller releases it with ZK_FREE.
char* EffectText_Join(const char* first, const char* second)
{
    const size_t a = first != nullptr ? std::strlen(first) : 0;
    const size_t b = second != nullptr ? std::strlen(second) : 0;
    char* joined = static_cast<char*>(ZK_ALLOC(a + b + 1));
    if (a > 0)
        std::memcpy(joined, first, a);
    if (b > 0)
        std::memcpy(joined + a, second, b);
    joined[a + b] = '\0';
    return joined;
}

int32_t EffectParam_ValueCount(const EffectParam& param)
{
    // Multiplied in 64 bits because the data chooses both factors: 100000 x 50000 is 5000000000,
    // which is then capped at INT32_MAX instead of wrapping.
    const int64_t count = param.arraySize == 0 ? static_cast<int64_t>(param.elements)
                                               : static_cast<int64_t>(param.elements) * param.arraySize;
    if (count < 0)
        return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

void EffectType_ParseJSON(EffectType* type, const char* json)
{
    json_tokener_error error = json_tokener_success;
    json_object* node = json_tokener_parse_verbose(json != nullptr ? json : "", &error);
    // A null node alone is no failure, since json-c returns null for the valid text "null". Only
    // the error code tells the two apart.
    if (node == nullptr && error != json_tokener_success)
    {
        RaiseRuntimeError("%s", kJsonParseError);
        return;
    }
    HeldValue held;
    try
    {
        Json_ToValue(&held.value, node);
    }
    catch (...)
    {
        // The node is counted by json-c, not by the script value, so it has to be released here
        // before the exception goes on.
        json_object_put(node);
        throw;
    }
    json_object_put(node);
    // The struct belongs to `held`, which therefore has to outlive the filling below.
    ZkObjectBase* object = StructOf(&held.value);
    if (object != nullptr)
        FillFromStruct(type, object);
}

EffectType* EffectType_FromName(const char* name)
{
    // `name` must not be null, as the prefix test reads it directly. Zeroed memory leaves the type
    // without parameters.
    EffectType* type = static_cast<EffectType*>(ZK_ALLOC_ZEROED(sizeof(EffectType)));
    type->name = MemoryManager_CopyText(name);
    type->displayName = MemoryManager_CopyText(name);
    bool script = false;
    for (const char* prefix : kScriptPrefixes)
        script = script || StartsWith(name, prefix);
    type->kind = script ? kEffectKindScript : kEffectKindFilter;
    type->implementationName = script ? MemoryManager_CopyText(name) : EffectText_Join(name, kFilterShaderSuffix);
    return type;
}

void EffectType_Free(EffectType* type)
{
    if (type == nullptr)
        return;
    for (int32_t i = 0; i < type->paramCount; ++i)
    {
        EffectParam& param = type->params[i];
        ZK_FREE(param.name);
        ZK_FREE(param.displayName);
        FreeValues(param, param.defaults);
        // Minimums and maximums exist only for float and int, so they hold no texts and need no
        // walk like the one FreeValues makes for defaults.
        ZK_FREE(param.minimums);
        ZK_FREE(param.maximums);
    }
    ZK_FREE(type->params);
    ZK_FREE(type->name);
    ZK_FREE(type->displayName);
    ZK_FREE(type->implementationName);
    ZK_FREE(type);
}
