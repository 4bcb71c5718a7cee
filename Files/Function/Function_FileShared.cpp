/*
 * Carries results back to scripts and finds the real path behind a script's file name. Text
 * results treat null as empty, and the setter that takes ownership frees its text only after
 * setting it. The lookup tries the save area first, so a saved file hides a bundled one of the
 * same name.
 */
#include "Files/Function/Function_FileInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

#include <cstring>

void FileResult_SetReal(RValue& result, double x)
{
    const RValue real = RValue_MakeReal(x);
    RValue_Assign(&result, &real);
}

void FileResult_SetText(RValue& result, const char* text)
{
    RValue_SetString(&result, text != nullptr ? text : "");
}

void FileResult_TakeText(RValue& result, char* text)
{
    FileResult_SetText(result, text);
    ZK_FREE(text);
}

const char* FileArg_OptionalText(const RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == kRValueUndefined)
        return nullptr;
    return ZkGS(args, index);
}

bool File_ResolveReadPath(const char* name, char* out, size_t size)
{
    // Emptied first, so a name that neither area has leaves an empty text.
    if (size > 0)
        out[0] = '\0';
    if (LoadSave_SaveFileExists(name))
        return LoadSave_MakeSavePath(out, size, name);
    if (LoadSave_BundleFileExists(name))
        return LoadSave_MakeBundlePath(out, size, name);
    return false;
}

void File_MakeParentDirectories(const char* path)
{
    Path_GetDirectory(path);
}
