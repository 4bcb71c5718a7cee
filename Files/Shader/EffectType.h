// Effect types: the description of one kind of layer effect, read from the
// game data's effect descriptions or made on demand from a name. A filter
// type is drawn by a FilterHost through the shader "<name>_shader"; a script
// effect type is a struct built by the constructor script of its name.
//
// Every text and array of a type is its own copy in the engine allocator;
// the effect-type map owns the types and frees them with EffectType_Free.
#pragma once

#include <cstdint>

enum EffectKind : int32_t
{
    kEffectKindNone = 0,   // creates nothing
    kEffectKindFilter = 1, // a FilterHost over a shader of the game
    kEffectKindScript = 2, // a struct made by a constructor script
};

enum EffectParamType : int32_t
{
    kEffectParamUnknown = 0,
    kEffectParamFloat = 1,
    kEffectParamInt = 2,
    kEffectParamBool = 3,
    kEffectParamSampler = 4,
};

struct EffectParam
{
    char* name;
    char* displayName;
    int32_t type;      // EffectParamType
    int32_t elements;  // values of one entry
    int32_t arraySize; // entries; 0: not an array
    // Value-count values of the type's element form, or null: 32-bit floats
    // (float), 32-bit integers (int), one byte each (bool), owned sprite-name
    // texts (sampler: an array of char*).
    void* defaults;
    void* minimums; // float and int only, else null
    void* maximums; // float and int only, else null
    uint8_t repeat; // samplers: repeat addressing instead of clamping
    uint8_t filter; // samplers: linear filtering instead of point
};

struct EffectType
{
    char* name;
    char* displayName;
    // A filter's shader name (the type's name followed by "_shader"), or a
    // script effect's constructor script name.
    char* implementationName;
    int32_t kind; // EffectKind
    int32_t paramCount;
    EffectParam* params;
};

// The number of values of a parameter: elements x array size, or elements
// when the array size is 0 (never negative).
int32_t EffectParam_ValueCount(const EffectParam& param);

// Frees every text and array of the type and the type itself. Null is ignored.
void EffectType_Free(EffectType* type);

// Fills `type` (all fields zero) from a JSON description. Text that does not
// parse raises "JSON parse error" (runtime error) and leaves the type empty;
// a description that is not an object leaves it empty too.
void EffectType_ParseJSON(EffectType* type, const char* json);

// A type made from its name alone: name and display name the name; a name
// starting with "effect_" or "_effect_" is a script effect (implementation
// the name), any other a filter (implementation "<name>_shader").
EffectType* EffectType_FromName(const char* name);

char* EffectText_Join(const char* first, const char* second);

// interface settled
