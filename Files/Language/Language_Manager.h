// The languages of the LANG chunk: a table of text keys and, per language, a
// name, a region and one translated text per key. Every text points into the
// game-data image (null where the data gives offset 0); only the tables of
// pointers are allocated here.
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

constexpr uint32_t kLanguageCountOffset = 4;
constexpr uint32_t kLanguageKeyCountOffset = 8;
constexpr uint32_t kLanguageKeysOffset = 12;
// A language record: name offset, region offset, then one offset per key.
constexpr uint32_t kLanguageRecordHead = 8;
// The current language when the table is empty.
constexpr int32_t kLanguageNone = -1;

struct LanguageEntry
{
    const char* name;
    const char* region;
    const char** strings; // one per key
};

// Language_Load is declared with the other chunk loaders in GameData.h. With
// fewer than one language or one key the tables are empty and the current
// language is -1; otherwise it is 0.

int32_t Language_Count();
int32_t Language_KeyCount();
int32_t Language_Current();
// Null outside the tables.
const char* Language_KeyName(int32_t key);
const LanguageEntry* Language_Get(int32_t language);
const char* Language_String(int32_t language, int32_t key);

// Frees the tables; the current language becomes -1.
void Language_Free();

// interface settled
