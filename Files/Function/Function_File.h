// Script functions over files: numbered text and binary handles, names in
// the two file areas, file searches, file-name splitting, the command line
// and the environment. Every name goes through the file areas, so the save
// area's refusal of names that climb out of it holds for all of them.
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// Slots of each handle table; slot 0 is never handed out.
constexpr int32_t kFileSlotCount = 32;
constexpr int32_t kFileFirstSlot = 1;

#define ZK_FILE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Binary handles.
ZK_FILE_HANDLER(F_FileBinOpen);
ZK_FILE_HANDLER(F_FileBinRewrite);
ZK_FILE_HANDLER(F_FileBinClose);
ZK_FILE_HANDLER(F_FileBinPosition);
ZK_FILE_HANDLER(F_FileBinSize);
ZK_FILE_HANDLER(F_FileBinSeek);
ZK_FILE_HANDLER(F_FileBinReadByte);
ZK_FILE_HANDLER(F_FileBinWriteByte);
// Text handles.
ZK_FILE_HANDLER(F_FileTextOpenFromString);
ZK_FILE_HANDLER(F_FileTextOpenRead);
ZK_FILE_HANDLER(F_FileTextOpenWrite);
ZK_FILE_HANDLER(F_FileTextOpenAppend);
ZK_FILE_HANDLER(F_FileTextClose);
ZK_FILE_HANDLER(F_FileTextReadString);
ZK_FILE_HANDLER(F_FileTextReadReal);
ZK_FILE_HANDLER(F_FileTextReadln);
ZK_FILE_HANDLER(F_FileTextEof);
ZK_FILE_HANDLER(F_FileTextEoln);
ZK_FILE_HANDLER(F_FileTextWriteString);
ZK_FILE_HANDLER(F_FileTextWriteReal);
ZK_FILE_HANDLER(F_FileTextWriteln);
// Names, directories and searches.
ZK_FILE_HANDLER(F_FileExists);
ZK_FILE_HANDLER(F_FileDelete);
ZK_FILE_HANDLER(F_FileRename);
ZK_FILE_HANDLER(F_FileCopy);
ZK_FILE_HANDLER(F_DirectoryExists);
ZK_FILE_HANDLER(F_DirectoryCreate);
ZK_FILE_HANDLER(F_DirectoryDestroy);
ZK_FILE_HANDLER(F_FileFindFirst);
ZK_FILE_HANDLER(F_FileFindNext);
ZK_FILE_HANDLER(F_FileFindClose);
ZK_FILE_HANDLER(F_FileAttributes);
ZK_FILE_HANDLER(F_FilenameName);
ZK_FILE_HANDLER(F_FilenamePath);
ZK_FILE_HANDLER(F_FilenameDir);
ZK_FILE_HANDLER(F_FilenameDrive);
ZK_FILE_HANDLER(F_FilenameExt);
ZK_FILE_HANDLER(F_FilenameChangeExt);
ZK_FILE_HANDLER(F_ParameterCount);
ZK_FILE_HANDLER(F_ParameterString);
ZK_FILE_HANDLER(F_EnvironmentGetVariable);
ZK_FILE_HANDLER(F_LoadCsv);

#undef ZK_FILE_HANDLER

// Empties both handle tables, then registers the whole file family (these
// handles, the INI, HTTP, JSON and zip functions and load_csv) in its fixed
// order. Runs once at start-up after the "File.." progress line.
void File_RegisterBuiltins();

// Releases every binary handle through the handle layer (handles open for
// writing are not written back) and forgets their paths. The shutdown's
// open-files release.
void File_CloseBinaryFilesAtShutdown();

// Releases every text handle the same way (tests, and a game restart).
void File_CloseTextFiles();

// interface settled
