// Calls into native shared libraries.
//
// External_Define loads a library of the game's bundle, finds a function by
// its plain name (or by the runner signature's mangled name) and records how
// to call it; External_Call converts script values to native arguments, calls
// through libffi and converts the result back; External_Free unloads a
// library. The script built-ins external_define/call/free, the extension
// packages and calls of function ids from 500000 up all come through here.
// Only libraries inside the bundle are ever loaded (see
// Extension_LibraryEntry.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

constexpr int kExternalMaxArgs = 16;
// Size of the path buffer Extension_LoadLibrary writes.
constexpr size_t kExternalLibraryPathSize = 1024;
// Call shapes with texts: at most this many arguments.
constexpr int kExternalMaxMixedArgs = 4;

enum ExternalCallKind : int32_t
{
    kExternalCallPlain0 = 0,
    kExternalCallPlain1 = 1,
    kExternalCallRunner = 2, // (result, self, other, argc, args)
};

enum ExternalArgKind : int32_t
{
    kExternalArgNumber = 0,
    kExternalArgText = 1,
};

struct ExternalFunction
{
    char* libraryPath = nullptr; // owned: the bundle path it was loaded from
    char* symbolName = nullptr;  // owned
    void* library = nullptr;     // dynamic-loader handle, null after External_Free
    void* function = nullptr;
    int32_t callKind = kExternalCallPlain0;
    int32_t argCount = 0;
    int32_t argKinds[kExternalMaxArgs] = {};
    int32_t resultKind = kExternalArgNumber; // non-zero: text
};

// The bundle library `path` (refused: absolute names, "..", anything outside
// the bundle; the line "Refusing to load native library %s: ..." is printed).
// Writes the path loaded into `outPath` (kExternalLibraryPathSize bytes). A
// library already in the list is reused. Null on failure, after "error
// trying to load %s - %s".
void* Extension_LoadLibrary(const char* path, char* outPath);
// Loads `path` or, cut at its last '.', each of the 16 name variants.
void* Extension_LoadLibraryWithVariants(const char* path, char* outPath);

// The function's index (0 or more), or -1. argKinds has argCount entries.
int32_t External_Define(const char* libraryPath, const char* symbolName, int32_t callKind, int32_t argCount,
                        const int32_t* argKinds, int32_t resultKind);
// The result starts as the real 0; a call that does not match its definition
// does nothing else.
void External_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// Every record of the library, named as it was defined or by the bundle path
// it was loaded from, loses its handle; the library is closed once. A later
// define of one of its functions loads it again and makes that function
// callable once more.
void External_Free(const char* libraryPath);
// External_Free of every library still loaded.
void External_FreeAll();
// The record of an index, or null.
ExternalFunction* External_GetFunction(int32_t index);
int32_t External_Count();

// The "-ext" switch: no plain native function is called.
void External_SetPlainCallsDisabled(bool disabled);
bool External_PlainCallsDisabled();

// Frees every library and drops every record (tests and the end of a run).
void External_Reset();
