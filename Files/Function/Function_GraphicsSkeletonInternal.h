// What the skeleton built-ins share: finding `self`'s skeleton state and a
// sprite's skeleton resource, reading names, and shaping results.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class CSkeletonAnimation;
class CSkeletonResource;

// `self`'s skeleton state (made on first use for a skeleton sprite), or null
// without `self` or for a sprite that is not a skeleton sprite.
CSkeletonAnimation* SkeletonBuiltin_StateOf(CInstance* self);
// The valid skeleton resource of sprite `index`, or null when the index names
// no sprite, the sprite is not a skeleton sprite or its resource is not valid.
CSkeletonResource* SkeletonBuiltin_ResourceOf(int32_t index);
// An animation name argument: the empty text means the first animation (null).
const char* SkeletonBuiltin_AnimationName(const RValue* args, int index);
// Whether `handle` names a ds_list; raises "Data structure with index does
// not exist." when it does not.
bool SkeletonBuiltin_CheckList(int32_t handle);

// The result becomes the real, the text (null as ""), or a new array of reals.
void SkeletonBuiltin_SetReal(RValue& result, double value);
void SkeletonBuiltin_SetText(RValue& result, const char* text);
void SkeletonBuiltin_SetRealArray(RValue& result, const double* values, int32_t count);
