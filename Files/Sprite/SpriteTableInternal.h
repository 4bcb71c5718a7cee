// What the SPRT loader and the run-time loaders ask of the sprite table.
#pragma once

#include <cstdint>

class CSprite;

// Empties the table (as Sprite_Init) and gives it `count` empty slots;
// false when memory runs out.
bool Sprite_ResizeForLoad(int32_t count);
// Stores a loaded sprite in slot `index` with a copy of its record's name
// (null: ""), and maps the name to the slot.
void Sprite_SetLoaded(int32_t index, CSprite* sprite, const char* recordName);

// Appends a slot holding a new sprite under its generated name, which is not
// yet in the name map; -1 when memory runs out.
int32_t Sprite_AddUnnamed();
// Gives the last slot back: its sprite, its name and the name's map entry.
void Sprite_RemoveLast();
// The slot's sprite takes its index and the slot's name (a generated one
// when the slot has none), and the name maps to the slot.
void Sprite_EnterName(int32_t index);
// The sprite of slot `index`, an empty slot first getting a new one; null
// outside the table.
CSprite* Sprite_FillSlot(int32_t index);
