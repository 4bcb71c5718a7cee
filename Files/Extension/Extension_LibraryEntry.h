// One call into a native library: load it, find one entry point and call it
// with one text argument. The options file uses it for the library it names
// for pre-graphics initialisation.
//
// Only libraries of the game's bundle (the "assets/" area beside the
// executable) are ever opened: the options file may come from the writable
// save area, so a name that is absolute or climbs with ".." is refused, and
// the save area is never searched.
#pragma once

#include <cstdint>

constexpr int32_t kLibraryEntryCalled = 0;
constexpr int32_t kLibraryEntryMissing = -1;

// The runner signature's mangled form of an entry point name.
constexpr const char* kRunnerSignatureFormat = "_Z%zu%sR6RValueP9CInstanceS2_iPS_";

// Name variants tried, in order, when the plain name does not load; each is
// applied to the name without its extension.
constexpr const char* kLibraryNameVariants[] = {
    "%s.so",
    "lib%s.so",
    "%s_linux.so",
    "lib%s_linux.so",
    "%s_arm.so",
    "lib%s_arm.so",
    "lib%s_linux_arm.so",
    "%s_armeabi-v7a.so",
    "lib%s_armeabi-v7a.so",
    "lib%s_linux_armeabi-v7a.so",
    "%s_arm64.so",
    "lib%s_arm64.so",
    "lib%s_linux_arm64.so",
    "%s_arm64-v8a.so",
    "lib%s_arm64-v8a.so",
    "lib%s_linux_arm64-v8a.so",
};

// True when `path` names a file inside the bundle: relative, and without "..".
bool Extension_IsBundleLibraryName(const char* path);

// Loads the bundle library `path` (or one of its name variants), finds
// `name` by its plain name or else its runner-signature name, and calls it
// with `argument` (a plain entry gets the text, a runner-signature entry a
// one-value argument list holding it). kLibraryEntryCalled, or
// kLibraryEntryMissing when the name is refused or the library or entry point
// is missing. The library stays loaded.
int32_t Extension_CallLibraryEntry(const char* path, const char* name, const char* argument);
