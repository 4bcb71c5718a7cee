// Small platform services over paths, directories, the environment and text.
// Every returned text is a new block from the engine allocator that the
// caller frees with ZK_FREE. Main thread only.
#pragma once

#include <cstdint>

// Mode of every directory Support_CreateDirectories makes.
constexpr unsigned kSupportDirectoryMode = 0775;

// Set when the game data is of the newer format (header version above 1).
// The game-data loader sets it from the header version; it stays clear until
// then.
extern bool g_fNewerGameData;

// A copy of the environment variable's value, or null when it is not set.
char* Support_GetEnv(const char* name);

// The text up to the last "/" or "\" (with that separator when
// `keepSeparator` is set); the empty text when there is none, or when the
// separator is the first character and the flag is clear. A null path is
// taken as the empty text.
char* Support_GetDirectory(const char* path, bool keepSeparator);
// The text after the last "/" or "\" (the whole path when there is none).
char* Support_GetFileName(const char* path);
// The text from the last "." on, dot included; the empty text when none.
char* Support_GetExtension(const char* name);
// A copy of the path (null for null).
char* Support_CopyPath(const char* path);

bool Support_DirectoryExists(const char* path);
// Creates the directory and every missing parent. Returns 1 when the
// directory exists afterwards, 0 on failure (a null or empty path fails).
// A trailing "/" or "\" of a path of two or more characters is removed from
// the caller's text.
int Support_CreateDirectories(char* path);
// Directories are never removed on this platform; this does nothing.
void Support_RemoveDirectory(const char* path);
// Whether the file exists in the save area or in the bundle area.
bool Support_FileExists(const char* name);
// The temporary-directory setting, which this platform never sets: null.
char* Support_GetTempDirectory();

// For older game data (g_fNewerGameData clear), rewrites the text in place:
// every "#" becomes a line feed, and "\#" becomes a literal "#". Newer data
// is left alone. Returns the number of characters of the resulting text.
int String_ConvertLegacyNewlines(char* text);

// Splits `text` (the first `length` bytes) into lines in place: every "\r"
// and "\n" becomes a terminator and a run of line breaks ends one line.
// Returns a new zero-filled array of `maxLines` pointers to the line starts;
// a final line break adds an empty last line. Null when `maxLines` is below 1.
char** Support_SplitLines(char* text, int maxLines, int64_t length);

// The smallest power of two at or above n; 0 for 0, and 0 when n is above
// 2^31 (no 32-bit power of two is that large).
uint32_t NextPowerOfTwo(uint32_t n);

// False: this platform is little-endian.
bool Platform_IsBigEndian();

// Creates the directory part of a file path: the text before its last "\"
// or, when there is none, its last "/". Returns the result of
// Support_CreateDirectories, or 1 when the path has no directory part to
// create (no separator, or only a leading one).
int Path_GetDirectory(const char* path);
