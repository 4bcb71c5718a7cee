// The file family's registration: the handle tables are emptied, then every
// row is registered in the family's fixed order (ids follow it).
#include "Files/Function/Function_File.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Http.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Function_Zip.h"

namespace
{

// Handles, names, the command line and the environment.
#define ZK_FILE_HANDLE_BUILTINS(X)                                                                                     \
    X(file_bin_open, F_FileBinOpen, 2)                                                                                 \
    X(file_bin_rewrite, F_FileBinRewrite, 1)                                                                           \
    X(file_bin_close, F_FileBinClose, 1)                                                                               \
    X(file_bin_position, F_FileBinPosition, 1)                                                                         \
    X(file_bin_size, F_FileBinSize, 1)                                                                                 \
    X(file_bin_seek, F_FileBinSeek, 2)                                                                                 \
    X(file_bin_read_byte, F_FileBinReadByte, 1)                                                                        \
    X(file_bin_write_byte, F_FileBinWriteByte, 2)                                                                      \
    X(file_text_open_from_string, F_FileTextOpenFromString, 1)                                                         \
    X(file_text_open_read, F_FileTextOpenRead, 1)                                                                      \
    X(file_text_open_write, F_FileTextOpenWrite, 1)                                                                    \
    X(file_text_open_append, F_FileTextOpenAppend, 1)                                                                  \
    X(file_text_close, F_FileTextClose, 1)                                                                             \
    X(file_text_read_string, F_FileTextReadString, 1)                                                                  \
    X(file_text_read_real, F_FileTextReadReal, 1)                                                                      \
    X(file_text_readln, F_FileTextReadln, 1)                                                                           \
    X(file_text_eof, F_FileTextEof, 1)                                                                                 \
    X(file_text_eoln, F_FileTextEoln, 1)                                                                               \
    X(file_text_write_string, F_FileTextWriteString, 2)                                                                \
    X(file_text_write_real, F_FileTextWriteReal, 2)                                                                    \
    X(file_text_writeln, F_FileTextWriteln, 1)                                                                         \
    X(file_exists, F_FileExists, 1)                                                                                    \
    X(file_delete, F_FileDelete, 1)                                                                                    \
    X(file_rename, F_FileRename, 2)                                                                                    \
    X(file_copy, F_FileCopy, 2)                                                                                        \
    X(directory_exists, F_DirectoryExists, 1)                                                                          \
    X(directory_create, F_DirectoryCreate, 1)                                                                          \
    X(directory_destroy, F_DirectoryDestroy, 1)                                                                        \
    X(file_find_first, F_FileFindFirst, 2)                                                                             \
    X(file_find_next, F_FileFindNext, 0)                                                                               \
    X(file_find_close, F_FileFindClose, 0)                                                                             \
    X(file_attributes, F_FileAttributes, 2)                                                                            \
    X(filename_name, F_FilenameName, 1)                                                                                \
    X(filename_path, F_FilenamePath, 1)                                                                                \
    X(filename_dir, F_FilenameDir, 1)                                                                                  \
    X(filename_drive, F_FilenameDrive, 1)                                                                              \
    X(filename_ext, F_FilenameExt, 1)                                                                                  \
    X(filename_change_ext, F_FilenameChangeExt, 2)                                                                     \
    X(parameter_count, F_ParameterCount, 0)                                                                            \
    X(parameter_string, F_ParameterString, 1)                                                                          \
    X(environment_get_variable, F_EnvironmentGetVariable, 1)

// These rows are apart from the handle rows because the INI and HTTP rows stand between the two in
// kFileRows. Ids follow the position in that array, so moving a row, or adding one here, shifts
// the ids of the rows behind it, including those of the tail list.
#define ZK_FILE_JSON_BUILTINS(X)                                                                                       \
    X(json_encode, F_JsonEncode, 1)                                                                                    \
    X(json_decode, F_JsonDecode, 1)                                                                                    \
    X(json_stringify, F_JsonStringify, 1)                                                                              \
    X(json_parse, F_JsonParse, 1)

// The last rows of the family. A row added at the end of this list leaves the ids of the family's
// other rows as they are, while one added to an earlier list moves these. F_LoadCsv is declared
// with the file handlers but has its place here, after the zip row.
#define ZK_FILE_TAIL_BUILTINS(X)                                                                                       \
    X(zip_unzip, F_ZipUnzip, 2)                                                                                        \
    X(load_csv, F_LoadCsv, 1)

// Turns one list entry into an initializer: X(json_parse, F_JsonParse, 1) becomes {"json_parse",
// F_JsonParse, 1}, with the comma included. That trailing comma is what lets the lists follow each
// other in kFileRows without separators. The script name is made from the bare token, so it needs
// no quotes in the lists. The count should agree with the handler's BuiltinArgs size:
// file_bin_seek has 2 in its row and F_FileBinSeek reads through BuiltinArgs<2>. Change both
// together.
#define ZK_FILE_ROW(name, handler, count) {#name, handler, count},

// The family's fixed order.
const BuiltinRow kFileRows[] = {ZK_FILE_HANDLE_BUILTINS(ZK_FILE_ROW) ZK_INI_BUILTINS(ZK_FILE_ROW) ZK_HTTP_BUILTINS(
    ZK_FILE_ROW) ZK_FILE_JSON_BUILTINS(ZK_FILE_ROW) ZK_FILE_TAIL_BUILTINS(ZK_FILE_ROW)};

#undef ZK_FILE_ROW

} // namespace

// Both handle tables are emptied before the rows are registered, so scripts start with no slot in
// use. On a first run there is nothing open and the two calls only reset slots. If handles were
// open, their numbers would stop working here, because the slots behind them are cleared.
void File_RegisterBuiltins()
{
    // Text handles have their own table, so this call does not touch the binary slots.
    File_CloseTextFiles();
    // The shutdown routine serves here as a plain reset: it goes over the whole binary table and
    // turns off writing back before each close, so a handle still open would lose its unwritten
    // changes.
    File_CloseBinaryFilesAtShutdown();
    // The whole array goes over in one call, which keeps the family's rows together and in order.
    // A handler missing from the lists above is not registered by this function, even if it is
    // declared in the header.
    Builtin_RegisterRows(kFileRows);
}
