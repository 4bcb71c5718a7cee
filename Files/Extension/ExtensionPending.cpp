// Not built yet: extension packages.
#include <cstdlib>

#include "Files/Extension/Extension.h"

// Gives the extension interface definitions to link against but no behaviour: every function here
// ends the process through std::abort. No call returns, so no caller sees a result or gets to run
// its own failure path. The record classes' members and most of the Extension_ functions are also
// defined in the sibling sources. A program may hold one definition of each, so this source cannot
// be linked together with those.
CExtensionFunction::~CExtensionFunction()
{
    std::abort();
}
CExtensionFile::~CExtensionFile()
{
    std::abort();
}
CExtensionFunction* CExtensionFile::FindFunctionByName(const char*) const
{
    std::abort();
}
CExtensionFunction* CExtensionFile::FindFunctionById(int32_t) const
{
    std::abort();
}
void CExtensionFile::SetFunctionCount(int32_t)
{
    std::abort();
}
CExtensionPackage::CExtensionPackage()
{
    std::abort();
}
CExtensionPackage::~CExtensionPackage()
{
    std::abort();
}
CExtensionFunction* CExtensionPackage::FindFunctionByName(const char*) const
{
    std::abort();
}
CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t) const
{
    std::abort();
}
void CExtensionPackage::SetFileCount(int32_t)
{
    std::abort();
}
void Extension_Init()
{
    std::abort();
}
// std::abort is declared as not returning, which is why functions with a result need no return
// statement; the chunk is never read.
bool Extension_Load(const GameDataChunk&)
{
    std::abort();
}
bool Extension_Prepare()
{
    std::abort();
}
bool Extension_RunInitFunctions()
{
    std::abort();
}
bool Extension_RunFinalFunctions()
{
    std::abort();
}
int32_t Extension_PackageCount()
{
    std::abort();
}
CExtensionPackage* Extension_GetPackage(int32_t)
{
    std::abort();
}
int32_t Extension_FindFunction(const char*)
{
    std::abort();
}
int32_t Extension_GetArgCount(int32_t)
{
    std::abort();
}
const char* Extension_GetFunctionName(int32_t)
{
    std::abort();
}
bool Extension_CallFunction(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue*)
{
    std::abort();
}
void Extension_CallFunctionById(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue*)
{
    std::abort();
}
int32_t Extension_GetBindState(int32_t)
{
    std::abort();
}
int32_t Extension_GetExtra(int32_t)
{
    std::abort();
}
bool Extension_IsValidName(const char*)
{
    std::abort();
}
int32_t CodeErrorDialog_Run(const CodeErrorRequest&)
{
    std::abort();
}
