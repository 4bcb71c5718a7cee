// Not built yet: native function calls.
#include <cstdlib>

#include "Files/Extension/External.h"

// Gives the native-call functions bodies that end the process through std::abort with their
// parameters unread, so no caller gets back a null handle, a zero count or a false answer that it
// could mistake for a real result.
void* Extension_LoadLibrary(const char*, char*)
{
    std::abort();
}
void* Extension_LoadLibraryWithVariants(const char*, char*)
{
    std::abort();
}
int32_t External_Define(const char*, const char*, int32_t, int32_t, const int32_t*, int32_t)
{
    std::abort();
}
void External_Call(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue*)
{
    std::abort();
}
void External_Free(const char*)
{
    std::abort();
}
void External_FreeAll()
{
    std::abort();
}
ExternalFunction* External_GetFunction(int32_t)
{
    std::abort();
}
int32_t External_Count()
{
    std::abort();
}
void External_SetPlainCallsDisabled(bool)
{
    std::abort();
}
bool External_PlainCallsDisabled()
{
    std::abort();
}
void External_Reset()
{
    std::abort();
}
