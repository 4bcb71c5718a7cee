// Extension packages: native libraries a game ships, described by its
// extension chunk ("EXTN"). At prepare time every function is bound through
// External_Define and each library's initialisation entry receives the runner
// interface; init and final functions run at game start and end. Extension
// function ids are 500000 + the function's id.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;
struct GameDataChunk;

constexpr int kExtensionArgTypeCount = 16;
constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeNumber = 2;
constexpr int32_t kExtensionUnknownArgCount = -100;
// Function ids above this are refused: they size the per-id arrays.
constexpr int32_t kExtensionMaxFunctionId = 65535;
// A package of this name is loaded but never bound.
constexpr const char* kExtensionReservedPackage = "ZekkoGames";

class CExtensionPackage;

class CExtensionFunction
{
  public:
    virtual ~CExtensionFunction();
    char* name = nullptr;
    char* externalName = nullptr;
    int32_t kind = 0;
    int32_t id = -1;
    int32_t argCount = -1;
    int32_t argTypes[kExtensionArgTypeCount] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t returnType = kExtensionTypeNumber;
    char* extraText = nullptr;
    CExtensionPackage* package = nullptr;
};

class CExtensionFile
{
  public:
    virtual ~CExtensionFile();
    CExtensionFunction* FindFunctionByName(const char* name) const;
    CExtensionFunction* FindFunctionById(int32_t id) const;
    void SetFunctionCount(int32_t count);
    char* fileName = nullptr;
    int32_t kind = 0;
    char* initFunction = nullptr;
    char* finalFunction = nullptr;
    int32_t functionCapacity = 0;
    CExtensionFunction** functions = nullptr;
    int32_t functionCount = 0;
};

class CExtensionPackage
{
  public:
    CExtensionPackage(); // named "temp%d" until its record is read
    virtual ~CExtensionPackage();
    CExtensionFunction* FindFunctionByName(const char* name) const;
    CExtensionFunction* FindFunctionById(int32_t id) const;
    // Deletes the files beyond the new count, makes empty ones for new entries.
    void SetFileCount(int32_t count);
    char* secondText = nullptr;
    char* name = nullptr;
    char* thirdText = nullptr;
    int32_t fileCapacity = 0;
    CExtensionFile** files = nullptr;
    int32_t fileCount = 0;
};

// Empties the extension table.
void Extension_Init();
// Builds the packages from the chunk through the checked reader; false with a
// console line for a chunk that does not read.
bool Extension_Load(const GameDataChunk& chunk);
// Binds the native functions and calls each library's initialisation entry.
bool Extension_Prepare();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t index);

int32_t Extension_FindFunction(const char* name);
int32_t Extension_GetArgCount(int32_t id);
const char* Extension_GetFunctionName(int32_t id);
// True when the id was bound and called.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Extension function id - 500000.
void Extension_CallFunctionById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                                RValue* result);
int32_t Extension_GetBindState(int32_t id);
int32_t Extension_GetExtra(int32_t id);
bool Extension_IsValidName(const char* text);

// The code-error dialog run for the runtime-error display: 1 without the
// ignore flag, else the dialog's answer.
struct CodeErrorRequest
{
    const char* text;
    bool ignoreAllowed;
};
int32_t CodeErrorDialog_Run(const CodeErrorRequest& request);
// The runtime-error path's form of CodeErrorDialog_Run.
struct CodeErrorDialogRequest;
int CodeErrorDialog_RunForErrors(const CodeErrorDialogRequest* request);
