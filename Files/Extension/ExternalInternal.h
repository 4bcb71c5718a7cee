// Shared by the native-call files: the loader asks the list for a library
// it already holds, and both the list and the options file's library entry
// look symbols up the same way.
#pragma once

// The handle of the last record loaded from `libraryPath` that still holds
// one; null when none does.
void* External_FindLoadedLibrary(const char* libraryPath);

// `name` looked up under its runner-signature mangled name; null when absent.
void* External_FindRunnerSignature(void* library, const char* name);

// The bundle path of a library name in `out` (kExternalLibraryPathSize
// bytes); false, leaving the empty text, when the file layer refuses the name
// or the path does not fit.
bool External_BundlePathOf(const char* name, char* out);

struct ExternalFunction;
// A function whose symbol name contains "RegisterCallbacks" gets the runner's
// entry points for posting asynchronous events from any thread.
void External_HandCallbacks(const ExternalFunction* record);
