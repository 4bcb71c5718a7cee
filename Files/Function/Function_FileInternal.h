// Helpers shared by the file family's source files.
#pragma once

#include "Files/Code/RValue.h"

#include <cstddef>
#include <cstdint>

// Result setters: the result is released first.
void FileResult_SetReal(RValue& result, double x);
void FileResult_SetText(RValue& result, const char* text);
// Sets the text, then frees it with ZK_FREE.
void FileResult_TakeText(RValue& result, char* text);

// The text of an argument, or null when the argument is undefined (not
// given): the functions that define their own answer for a missing name or
// text test for null instead of raising the reader's type error.
const char* FileArg_OptionalText(const RValue* args, int index);

// The path a name is read from: the save-area path when the save area has
// the file, else the bundle-area path when the bundle area has it. False
// (and the empty text) when neither has it or the name is refused.
bool File_ResolveReadPath(const char* name, char* out, size_t size);

// Creates the directories up to the last "\" or "/" of a path.
void File_MakeParentDirectories(const char* path);
