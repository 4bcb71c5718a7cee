/*
 * Resolves an entry point in two steps, and the symbol form found decides the call: a plain symbol
 * gets the raw text, a runner-signature one gets script values built and released here. The
 * library handle is not closed afterwards, so whatever the entry set up stays in place.
 */
#include "Files/Extension/Extension_LibraryEntry.h"

#include <dlfcn.h>

#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Extension/External.h"
#include "Files/Extension/ExternalInternal.h"

class CInstance;

namespace
{

using PlainEntry = void (*)(const char* argument);
using RunnerEntry = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void CallRunnerEntry(void* symbol, const char* argument)
{
    // Starts as a valid value, so dropping it below is correct even when the entry writes no
    // result.
    RValue result = RValue_MakeReal(0.0);
    RValue args[1] = {RValue_MakeUndefined()};
    RValue_InitString(&args[0], argument);
    reinterpret_cast<RunnerEntry>(symbol)(result, nullptr, nullptr, 1, args);
    RValue_DropRef(&args[0]);
    RValue_DropRef(&result);
}

} // namespace

int32_t Extension_CallLibraryEntry(const char* path, const char* name, const char* argument)
{
    if (name == nullptr || path == nullptr)
        return kLibraryEntryMissing;
    // The same loader as the defines: bundle only, with the name variants.
    // The library is not recorded in the list of defined functions.
    char loaded[kExternalLibraryPathSize];
    void* handle = Extension_LoadLibraryWithVariants(path, loaded);
    if (handle == nullptr)
        return kLibraryEntryMissing;
    // The entry receives a valid pointer even when the caller gave no argument.
    const char* text = argument != nullptr ? argument : "";
    if (void* symbol = dlsym(handle, name))
    {
        // dlsym carries no type, so the plain name alone selects this signature; the library must
        // export it as taking one C string.
        reinterpret_cast<PlainEntry>(symbol)(text);
        return kLibraryEntryCalled;
    }
    void* symbol = External_FindRunnerSignature(handle, name);
    if (symbol == nullptr)
        return kLibraryEntryMissing;
    CallRunnerEntry(symbol, text);
    return kLibraryEntryCalled;
}
