// The extension table shared by the package loader, the binder and the
// look-ups: the packages in chunk order, and four arrays indexed by function
// id, sized at prepare time to the largest id + 1.
#pragma once

#include <cstdint>

#include "Files/Extension/Extension.h"

constexpr int32_t kExtensionNotBound = -1;
constexpr int32_t kExtensionBound = 0;

struct ExtensionTable
{
    CExtensionPackage** packages; // entries may be null (offset 0 in the chunk)
    int32_t packageCount;
    int32_t idCount;           // largest bound id + 1; 0 before prepare
    int32_t* nativeIndex;      // External_Define's result per id
    int32_t* bindState;        // kExtensionNotBound or kExtensionBound
    CExtensionFunction** byId; // the function record per id (null: none)
    int32_t* extra;            // one word per id that stays zero
};

ExtensionTable& Extension_Table();

// Frees every package and the per-id arrays.
void ExtensionTable_Clear();
// Frees the per-id arrays only.
void ExtensionTable_FreeIds();
// Makes `count` per-id entries, not bound; false when memory runs out.
bool ExtensionTable_SizeIds(int32_t count);
// Replaces the packages with `count` empty (null) entries.
bool ExtensionTable_SizePackages(int32_t count);

// True for the package that is loaded but never bound.
bool Extension_IsReservedPackage(const CExtensionPackage* package);
// True when a file's extension begins with "vls": script files, not libraries.
bool Extension_IsScriptFile(const char* fileName);
