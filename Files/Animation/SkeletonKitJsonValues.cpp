// Typed access to the members of json-c objects for the skeleton reader.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Animation/SkeletonKitJsonInternal.h"

// Reads members of json-c objects as checked values and reports errors by their place in the
// document. The getters look a member up through SkelJson_Member: an absent one gives the fallback
// or null, while one of the wrong type ends in SkelJson_Fail, which throws a SkelJsonFailure and
// so does not return. The place is a text such as bones[3].name, started by SkelJson_ReadList for
// each list element and extended by SkelJson_Key. Strings, arrays and objects come back as
// pointers into the JSON tree, so they last no longer than the tree does.
void SkelJson_Fail(const SkelString& where, const char* format, ...)
{
    char reason[kSkelErrorTextMax];
    va_list args;
    va_start(args, format);
    // Cuts a longer message off at the buffer's size, always with a terminating zero.
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    SkelJsonFailure failure;
    failure.text = where;
    failure.text += ": ";
    failure.text += reason;
    throw failure;
}

SkelString SkelJson_Key(const SkelString& where, const char* key)
{
    SkelString path = where;
    // At the root the place is empty and gets no dot: "" and "bones" give "bones", while
    // "bones[3]" and "name" give "bones[3].name".
    if (!path.empty())
        path += '.';
    path += key;
    return path;
}

SkelString SkelJson_Index(const SkelString& where, size_t index)
{
    char text[32];
    snprintf(text, sizeof text, "[%zu]", index);
    return where + text;
}

json_object* SkelJson_Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    // The lookup also succeeds for a member that holds JSON null, and then leaves value null. An
    // object that is itself null or not a JSON object has no members here, so callers may pass a
    // list element unchecked.
    if (object == nullptr || !json_object_is_type(object, json_type_object) ||
        !json_object_object_get_ex(object, key, &value))
        return nullptr;
    return value; // a JSON null reads as absent
}

float SkelJson_AsFloat(json_object* value, const SkelString& where)
{
    // Strings are refused even if they spell a number, as json-c would otherwise convert them
    // silently. A null value has neither type and fails here too.
    if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
        SkelJson_Fail(where, "not a number");
    const double number = json_object_get_double(value);
    // The limit lies just under the largest float (about 3.4e38), so the cast below can't overflow
    // to infinity.
    if (!std::isfinite(number) || std::fabs(number) > 3.0e38)
        SkelJson_Fail(where, "number out of range");
    return static_cast<float>(number);
}

float SkelJson_Float(json_object* object, const char* key, float fallback, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    return value != nullptr ? SkelJson_AsFloat(value, SkelJson_Key(where, key)) : fallback;
}

int32_t SkelJson_Int(json_object* object, const char* key, int32_t fallback, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    if (value == nullptr)
        return fallback;
    const float number = SkelJson_AsFloat(value, SkelJson_Key(where, key));
    // Whole numbers written as 2.0 pass, 2.5 does not. The upper bound is exclusive because
    // 2147483648 is one more than an int32_t holds; the cast below would be undefined for it.
    if (number != std::floor(number) || number < -2147483648.0f || number >= 2147483648.0f)
        SkelJson_Fail(SkelJson_Key(where, key), "not a 32-bit integer");
    return static_cast<int32_t>(number);
}

bool SkelJson_Bool(json_object* object, const char* key, bool fallback, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    if (value == nullptr)
        return fallback;
    // The numbers 0 and 1 and the strings "true" and "false" are refused, not converted.
    if (!json_object_is_type(value, json_type_boolean))
        SkelJson_Fail(SkelJson_Key(where, key), "not true or false");
    return json_object_get_boolean(value) != 0;
}

// Returns null for an absent member, so the caller must tell that from an empty string. The text
// belongs to the JSON value and is not to be freed.
const char* SkelJson_String(json_object* object, const char* key, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    if (value == nullptr)
        return nullptr;
    if (!json_object_is_type(value, json_type_string))
        SkelJson_Fail(SkelJson_Key(where, key), "not a string");
    return json_object_get_string(value);
}

const char* SkelJson_RequiredString(json_object* object, const char* key, const SkelString& where)
{
    const char* text = SkelJson_String(object, key, where);
    // SkelJson_String has already thrown for a wrong type, so null here means absent or JSON null.
    if (text == nullptr)
        SkelJson_Fail(SkelJson_Key(where, key), "missing");
    return text;
}

json_object* SkelJson_Array(json_object* object, const char* key, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    // Absence is no error: the caller gets null and decides what a missing list means.
    if (value != nullptr && !json_object_is_type(value, json_type_array))
        SkelJson_Fail(SkelJson_Key(where, key), "not an array");
    return value;
}

json_object* SkelJson_Object(json_object* object, const char* key, const SkelString& where)
{
    json_object* value = SkelJson_Member(object, key);
    if (value != nullptr && !json_object_is_type(value, json_type_object))
        SkelJson_Fail(SkelJson_Key(where, key), "not an object");
    return value;
}

namespace
{

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Negative, so that it can't be mistaken for a digit's value of 0 to 15.
    return -1;
}

} // namespace

SkelColor SkelJson_Color(const char* text, bool withAlpha, const SkelString& where)
{
    const size_t digits = withAlpha ? 8 : 6;
    // The exact length also keeps the pair indexing below within the text, which must not be null.
    if (strlen(text) != digits)
        SkelJson_Fail(where, "\"%s\" is not a colour of %zu hex digits", text, digits);
    // Without alpha the loop fills three channels and the fourth stays 1, opaque.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < digits / 2; i++)
    {
        const int32_t high = HexDigit(text[2 * i]);
        const int32_t low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            SkelJson_Fail(where, "\"%s\" is not a hex colour", text);
        // Two digits make one byte, scaled to 0..1: "80" is 8 * 16 + 0 = 128, which gives about
        // 0.502, and "ff" gives exactly 1.
        channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return SkelColor{channels[0], channels[1], channels[2], channels[3]};
}

// Calls read for the elements in document order, with places such as "bones[0]". An absent list
// counts as empty. A throw from read ends the loop, and what earlier calls added to data stays
// there.
void SkelJson_ReadList(SkelSkeletonData* data, json_object* root, const char* key,
                       void (*read)(SkelSkeletonData*, json_object*, const SkelString&))
{
    json_object* list = SkelJson_Array(root, key, "");
    const size_t count = list != nullptr ? json_object_array_length(list) : 0;
    for (size_t i = 0; i < count; i++)
        read(data, json_object_array_get_idx(list, i), SkelJson_Index(key, i));
}
