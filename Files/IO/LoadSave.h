// The two file areas and the file-handle layer.
//
// Scripts name files by relative names. Reading looks in the bundle area (the
// read-only game files under "assets/" in the working directory) and/or the
// save area (the per-user directory named after the game, see GetSavePrefix).
// Writing always goes to the save area, unless the sandbox is off or the name
// is on the file whitelist, in which case the name is used as given.
//
// With the sandbox on, a name whose ".." segments would climb out of the save
// area is refused, as is any name whose mapped path does not fit its buffer;
// every operation then fails the way it fails for a missing file.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

// Every mapped path is composed in a buffer of this many bytes.
constexpr size_t kLoadSavePathSize = 2048;
// The prefix of the bundle area.
constexpr const char* kBundlePrefix = "assets/";
// stdio buffer used while reading a whole file.
constexpr size_t kLoadSaveReadBufferSize = 32 * 1024;

// ---------------------------------------------------------------------------
// Start-up settings

// The game's name, which names the save directory. Set by the game-data loader
// from the game data's header before the save area is first used; null until
// then.
extern char* g_pGameName;
void LoadSave_SetGameName(const char* name); // copies; null clears

// The working-directory text ("assets/"), against which names are tested for
// a leading bundle prefix. Set at start-up before any name is mapped; null
// until then.
extern char* g_pWorkingDirectory;
void LoadSave_SetWorkingDirectory(const char* text); // copies; null clears

// Sandbox-off flag, from the game's option flags: save-area names that are
// not already prefixed are then used unchanged.
extern bool g_SandboxOff;
void LoadSave_SetSandboxOff(bool off);

// The save-area prefix "<HOME>/.config/<game name>/", created on first use and
// cached; "" while HOME or the game's name is missing (not cached then).
const char* GetSavePrefix();
// Forgets the cached prefix so the next GetSavePrefix builds it again (tests,
// and a change of the game's name).
void LoadSave_ResetSavePrefix();

// ---------------------------------------------------------------------------
// File whitelists

struct FileWhitelistEntry
{
    FileWhitelistEntry* next;
    char* path;
    bool isDirectory;
};

// Names on this list bypass the save-area mapping (save dialogs and native
// extensions add to it).
extern FileWhitelistEntry* g_pFileWhitelist;
// A second list of the same form kept by the open-file dialogs and native
// extensions for their own checks.
extern FileWhitelistEntry* g_pFileWhitelist2;

void LoadSave_WhitelistAdd(FileWhitelistEntry** list, const char* path, bool isDirectory);
// True when a file entry equals `name` or a directory entry begins it.
bool LoadSave_WhitelistMatch(FileWhitelistEntry* list, const char* name);
bool LoadSave_WhitelistDirectoryMatch(FileWhitelistEntry* list, const char* name);
// Frees every entry of a list and empties it.
void LoadSave_WhitelistFree(FileWhitelistEntry** list);

// ---------------------------------------------------------------------------
// Path mapping. Both write a NUL-terminated path into `out` (`size` bytes) and
// return false, leaving the empty text, when the name is refused or the path
// does not fit. A null name gives the empty text (and true).

bool LoadSave_MakeBundlePath(char* out, size_t size, const char* name);
bool LoadSave_MakeSavePath(char* out, size_t size, const char* name);

// ---------------------------------------------------------------------------
// Whole-file operations. Blocks come from the engine allocator, hold a
// terminating zero after the data, and are freed by the caller.

char* LoadSave_ReadFile(const char* path, int* outLength);
char* LoadSave_ReadBundleFile(const char* name, int* outLength);
char* LoadSave_ReadSaveFile(const char* name, int* outLength);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// 1 when written, 0 when the file could not be opened (or the name is refused).
int LoadSave_WriteSaveFile(const char* name, const void* data, int length);
bool LoadSave_DeleteSaveFile(const char* name);

// ---------------------------------------------------------------------------
// File handles: a whole file held in a growable buffer between fopen and
// fclose; nothing reaches the disk before fclose.

struct LoadSaveHandle
{
    IBuffer* pBuffer;
    bool textMode;
    char* pFileName; // name to write back to; null for read-only handles
    bool write;
};

// Modes: "r" read-only; "r+" / "rw" read and write back; "w" / "+" start
// empty; "a" read and append; "t" text (skips a UTF-8 byte-order mark).
LoadSaveHandle* LoadSave_fopen(const char* name, const char* mode);
void LoadSave_fclose(LoadSaveHandle* handle);
int LoadSave_ftell(LoadSaveHandle* handle);
int LoadSave_fseek(LoadSaveHandle* handle, int offset, int origin);
bool LoadSave_feof(LoadSaveHandle* handle);
bool LoadSave_feoln(LoadSaveHandle* handle);
// The byte at the position (0 to 255), or 255 at the end; the position
// advances by one either way.
int LoadSave_fgetc(LoadSaveHandle* handle);
// Skips white space, reads a number; returns the characters the number took.
int LoadSave_fgetreal(LoadSaveHandle* handle, double* outValue);
int LoadSave_fread(void* destination, int size, int count, LoadSaveHandle* handle);
int LoadSave_fwrite(const void* source, int size, int count, LoadSaveHandle* handle);
// Writes `text` with every bare line feed turned into CR LF; returns the bytes
// written.
int LoadSave_fputs(LoadSaveHandle* handle, const char* text);
