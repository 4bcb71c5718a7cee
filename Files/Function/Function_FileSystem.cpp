// File functions that work on names: existence, deleting, renaming, copying,
// directories, the command line and the environment.
#include "Files/Function/Function_File.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_FileInternal.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/CommandLine.h"
#include "Files/Support/Csv.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr size_t kCopyBlockSize = 4096;
constexpr const char* kNoSource = "Unable to open source file %s\n";
constexpr const char* kNoDestination = "Unable to open destination file %s\n";
constexpr const char* kCsvNeedsName = "load_csv - parameter should be a filename";

constexpr int kArgName = 0;
constexpr int kArgSecondName = 1;

// False for a missing path and for a directory; symbolic links are followed, so the target
// decides.
bool IsRegularFile(const char* path)
{
    struct stat info
    {
    };
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Streams `source` into `destination` (made empty first); false when the
// destination cannot be opened.
bool CopyStream(FILE* source, const char* destination)
{
    FILE* out = fopen(destination, "wb");
    if (out == nullptr)
        return false;
    char block[kCopyBlockSize];
    size_t got = 0;
    // The last block is usually short: 10000 bytes arrive as 4096, 4096 and 1808, and then a count
    // of 0 ends the loop. Writing the count that was read, not the block size, keeps stale bytes
    // out of the copy.
    while ((got = fread(block, 1, sizeof(block), source)) > 0)
    {
        if (fwrite(block, 1, got, out) != got)
            break;
    }
    fclose(out);
    return true;
}

bool WriteWhole(const char* destination, const char* bytes, int length)
{
    FILE* out = fopen(destination, "wb");
    if (out == nullptr)
        return false;
    // With a length of 0 the opening alone has already made the empty file.
    if (length > 0)
        fwrite(bytes, 1, size_t(length), out);
    fclose(out);
    return true;
}

} // namespace

void F_FileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    const bool found = LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name);
    FileResult_SetReal(result, found ? 1.0 : 0.0);
}

// Works on the save area only. A name that just the bundle has gives 0, and after a saved file is
// deleted F_FileExists can still answer 1 because of a bundled file with the same name.
void F_FileDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    FileResult_SetReal(result, 0);
    char path[kLoadSavePathSize];
    if (LoadSave_SaveFileExists(name) && LoadSave_MakeSavePath(path, sizeof(path), name) && remove(path) == 0)
        FileResult_SetReal(result, 1);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* oldName = ZkGS(a, kArgName);
    const char* newName = ZkGS(a, kArgSecondName);
    if (!LoadSave_SaveFileExists(oldName))
        return;
    char oldPath[kLoadSavePathSize];
    char newPath[kLoadSavePathSize];
    // Both paths are made in the save area, so a bundled file cannot be renamed. The chain stops
    // at the first failure, so rename runs only with two complete paths. On POSIX it replaces a
    // file that already has the new name.
    const bool ok = LoadSave_MakeSavePath(oldPath, sizeof(oldPath), oldName) &&
                    LoadSave_MakeSavePath(newPath, sizeof(newPath), newName) && rename(oldPath, newPath) == 0;
    FileResult_SetReal(result, ok ? 1.0 : 0.0);
}

// Copies from either area into the save area and gives 0 on success and -1 on failure. The source
// is first tried as an ordinary file on disk, and if that cannot be opened its bytes are asked for
// through the bundle reader.
void F_FileCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* sourceName = ZkGS(a, kArgName);
    const char* destinationName = ZkGS(a, kArgSecondName);
    FileResult_SetReal(result, -1);

    char source[kLoadSavePathSize];
    // The return value is not needed: a name found in neither area leaves the path empty, which
    // the tests below check.
    File_ResolveReadPath(sourceName, source, sizeof(source));
    char destination[kLoadSavePathSize];
    if (!LoadSave_MakeSavePath(destination, sizeof(destination), destinationName) || destination[0] == '\0')
    {
        g_pConsole->Output(kNoDestination, destinationName);
        return;
    }
    File_MakeParentDirectories(destination);
    // Opening the destination for writing would empty the source first.
    if (source[0] != '\0' && strcmp(source, destination) == 0)
    {
        FileResult_SetReal(result, 0);
        return;
    }

    // The regular-file test matters because opening a directory for reading can succeed on Linux,
    // and the copy would then produce an empty file.
    FILE* in = source[0] != '\0' && IsRegularFile(source) ? fopen(source, "rb") : nullptr;
    if (in != nullptr)
    {
        const bool copied = CopyStream(in, destination);
        fclose(in);
        if (!copied)
        {
            g_pConsole->Output(kNoDestination, destination);
            return;
        }
        FileResult_SetReal(result, 0);
        return;
    }
    int length = 0;
    char* bytes = LoadSave_ReadBundleFile(sourceName, &length);
    if (bytes == nullptr)
    {
        g_pConsole->Output(kNoSource, sourceName);
        return;
    }
    const bool written = WriteWhole(destination, bytes, length);
    // Freed before the outcome is tested, so the failing and the successful path both release the
    // bytes.
    ZK_FREE(bytes);
    if (!written)
    {
        g_pConsole->Output(kNoDestination, destination);
        return;
    }
    FileResult_SetReal(result, 0);
}

// The save area is asked first and the bundle only when that fails, which is why one path buffer
// can serve both.
void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    char path[kLoadSavePathSize];
    bool found = LoadSave_MakeSavePath(path, sizeof(path), name) && Support_DirectoryExists(path);
    if (!found)
        found = LoadSave_MakeBundlePath(path, sizeof(path), name) && Support_DirectoryExists(path);
    FileResult_SetReal(result, found ? 1.0 : 0.0);
}

// Creates in the save area only. Any answer other than 1 from the support call is reported to the
// script as 0.
void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    char path[kLoadSavePathSize];
    const bool made = LoadSave_MakeSavePath(path, sizeof(path), name) && Support_CreateDirectories(path) == 1;
    FileResult_SetReal(result, made ? 1.0 : 0.0);
}

// Directories are never removed on this platform.
void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    char path[kLoadSavePathSize];
    LoadSave_MakeSavePath(path, sizeof(path), name);
    Support_RemoveDirectory(path);
}

// Reads none of its arguments and answers 0 for any file.
void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FileResult_SetReal(result, 0);
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FileResult_SetReal(result, CommandLine_TokenCount());
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const int32_t index = ZkGI32(a, kArgName);
    FileResult_SetText(result, CommandLine_Token(index));
}

// The support call hands over a text that the result setter frees after copying it into the
// result; a null one would become the empty text.
void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    FileResult_TakeText(result, Support_GetEnv(name));
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    // Set before the type test, so a wrong argument leaves the no-grid value in the result besides
    // raising the error.
    FileResult_SetReal(result, kCsvNoGrid);
    // The kind is tested directly instead of through ZkGS, so that an argument that is not a text
    // raises this function's own message.
    if (RValue_Kind(&a.values[kArgName]) != kRValueString)
    {
        RaiseRuntimeError("%s", kCsvNeedsName);
        return;
    }
    FileResult_SetReal(result, CSV_LoadGrid(RValue_StringText(&a.values[kArgName])));
}
