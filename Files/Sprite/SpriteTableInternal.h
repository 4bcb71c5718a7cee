// What the SPRT loader asks of the sprite table.
#pragma once

#include <cstdint>

class CSprite;

// Empties the table (as Sprite_Init) and gives it `count` empty slots;
// false when memory runs out.
bool Sprite_ResizeForLoad(int32_t count);
// Stores a loaded sprite in slot `index` with a copy of its record's name
// (null: ""), and maps the name to the slot.
void Sprite_SetLoaded(int32_t index, CSprite* sprite, const char* recordName);
