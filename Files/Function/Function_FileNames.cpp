// File-name splitting and file searches by pattern over both file areas.
#include "Files/Function/Function_File.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_FileInternal.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

#include <glob.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kNullPathName = "null string passed to filename_path";
constexpr const char* kNullDirName = "null string passed to filename_dir";
constexpr const char* kDefaultCharset = "UTF-8";
constexpr const char* kLocaleVariable = "LANG";
// Bytes a name may take once converted: every byte of a single-byte charset
// may become up to this many UTF-8 bytes.
constexpr size_t kUtf8BytesPerByte = 4;

constexpr int kArgName = 0;
constexpr int kArgExtension = 1;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// ---- File searches ------------------------------------------------------------

struct FileSearch
{
    bool active;
    char** names;
    int32_t count;
    int32_t capacity;
    // Position of the name handed out last; it equals count once the names have run out.
    int32_t index;
};

// There is one search at a time for the whole program. The array and each text in it belong to it
// until Search_Free.
FileSearch g_Search;

// Works on an empty search too, as count is 0 then. The reset also clears the active flag, so
// F_FileFindNext gives the empty text until another search finds something.
void Search_Free()
{
    for (int32_t i = 0; i < g_Search.count; ++i)
        ZK_FREE(g_Search.names[i]);
    ZK_FREE(g_Search.names);
    g_Search = FileSearch{};
}

bool Search_Has(const char* name)
{
    for (int32_t i = 0; i < g_Search.count; ++i)
        if (strcmp(g_Search.names[i], name) == 0)
            return true;
    return false;
}

// Takes over the text, which Search_Free releases later.
void Search_Add(char* name)
{
    if (g_Search.count == g_Search.capacity)
    {
        // The array starts at 16 entries and then doubles: adding the 17th name makes room for 32.
        g_Search.capacity = g_Search.capacity == 0 ? 16 : g_Search.capacity * 2;
        g_Search.names = static_cast<char**>(ZK_REALLOC(g_Search.names, sizeof(char*) * size_t(g_Search.capacity)));
    }
    g_Search.names[g_Search.count++] = name;
}

// The character set file names are in: the part of "LANG" after its '.'.
const char* NameCharset()
{
    // A value of "en_US.UTF-8" gives "UTF-8". Without the variable, without a dot or with nothing
    // after the dot, the default is used. The pointer may lead into the environment's own text, so
    // callers must not free it.
    const char* lang = getenv(kLocaleVariable);
    const char* dot = lang != nullptr ? strchr(lang, '.') : nullptr;
    return dot != nullptr && dot[1] != '\0' ? dot + 1 : kDefaultCharset;
}

// A UTF-8 copy of a name in the file names' character set; the name as it is
// when it cannot be converted.
char* ToUtf8(iconv_t converter, const char* name)
{
    const size_t length = strlen(name);
    // iconv_open reports failure as -1, and the search passes that value on instead of giving up.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return MemoryManager_CopyText(name);
    // A 10-byte name gets 41 bytes. The last one is held back from iconv through outLeft, so the
    // terminator always fits.
    const size_t capacity = length * kUtf8BytesPerByte + 1;
    auto* out = static_cast<char*>(ZK_ALLOC_ZEROED(capacity));
    char* in = const_cast<char*>(name);
    size_t inLeft = length;
    char* cursor = out;
    size_t outLeft = capacity - 1;
    // Puts the converter back in its initial state, since one converter serves all names of a
    // search and a failed name may have left it in the middle of a sequence.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &cursor, &outLeft) == size_t(-1))
    {
        ZK_FREE(out);
        return MemoryManager_CopyText(name);
    }
    *cursor = '\0';
    return out;
}

// True when the part of a match after the area's prefix climbs above the
// area: a pattern segment such as ".*" also matches "..".
bool LeavesArea(const char* path, size_t prefixLength)
{
    // Counts how far below the area the path stands. For "a/../../b" it goes 1, 0, -1 and the
    // match is refused; for "a/../b" it goes 1, 0, 1 and the match stays. Empty segments and "."
    // do not count.
    int depth = 0;
    const char* segment = path + prefixLength;
    for (const char* p = segment;; ++p)
    {
        if (*p != '/' && *p != '\0')
            continue;
        const size_t length = size_t(p - segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.')
        {
            if (--depth < 0)
                return true;
        }
        else if (length != 0 && !(length == 1 && segment[0] == '.'))
        {
            ++depth;
        }
        if (*p == '\0')
            return false;
        segment = p + 1;
    }
}

// Length of the area prefix `path` begins with; 0 when it begins with none
// (a name used as given, which the areas do not confine).
size_t AreaPrefixLength(const char* path, const char* prefix)
{
    const size_t length = strlen(prefix);
    return length > 0 && strncmp(path, prefix, length) == 0 ? length : 0;
}

// Adds the names the pattern matches, each once, in glob's sorted order.
void Search_Expand(const char* pattern, const char* prefix, iconv_t converter)
{
    if (pattern[0] == '\0')
        return;
    const size_t prefixLength = AreaPrefixLength(pattern, prefix);
    // Zeroed so that globfree has nothing to release when glob fails or matches nothing.
    glob_t matches{};
    if (glob(pattern, 0, nullptr, &matches) == 0)
    {
        for (size_t i = 0; i < matches.gl_pathc; ++i)
        {
            const char* path = matches.gl_pathv[i];
            if (prefixLength > 0 && LeavesArea(path, prefixLength))
                continue;
            const char* slash = strrchr(path, '/');
            char* name = ToUtf8(converter, slash != nullptr ? slash + 1 : path);
            // A rejected copy is freed here and an accepted one passes to the search, so each copy
            // has exactly one owner. Comparing after the conversion means duplicates are judged by
            // the text scripts will see.
            if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || Search_Has(name))
                ZK_FREE(name);
            else
                Search_Add(name);
        }
    }
    globfree(&matches);
}

// The directory part of the path a name is read from, or null when neither
// area has the name.
char* ResolvedDirectory(const char* name, bool keepSeparator)
{
    char path[kLoadSavePathSize];
    if (!File_ResolveReadPath(name, path, sizeof(path)))
        return nullptr;
    return Support_GetDirectory(path, keepSeparator);
}

} // namespace

// Collects all matches at once, so files created later do not show up in F_FileFindNext. Save-area
// names come first, followed by bundle names not listed yet: "b" and "c" in the save area with "a"
// and "b" in the bundle give b, c, a.
void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* pattern = ZkGS(a, kArgName);
    Search_Free();
    FileResult_SetText(result, "");

    char savePattern[kLoadSavePathSize];
    char bundlePattern[kLoadSavePathSize];
    LoadSave_MakeSavePath(savePattern, sizeof(savePattern), pattern);
    LoadSave_MakeBundlePath(bundlePattern, sizeof(bundlePattern), pattern);
    iconv_t converter = iconv_open(kDefaultCharset, NameCharset());
    Search_Expand(savePattern, GetSavePrefix(), converter);
    Search_Expand(bundlePattern, kBundlePrefix, converter);
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);

    if (g_Search.count > 0)
    {
        g_Search.active = true;
        FileResult_SetText(result, g_Search.names[0]);
    }
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FileResult_SetText(result, "");
    if (!g_Search.active)
        return;
    // F_FileFindFirst already gave name 0, so the index moves before the read. With three names it
    // goes 1, 2, 3; at 3 the result stays empty, and the test keeps further calls from moving it
    // on.
    if (g_Search.index < g_Search.count)
        ++g_Search.index;
    if (g_Search.index < g_Search.count)
        FileResult_SetText(result, g_Search.names[g_Search.index]);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Search_Free();
}

void F_FilenameName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = FileArg_OptionalText(a, kArgName);
    FileResult_TakeText(result, Support_GetFileName(name != nullptr ? name : ""));
}

// Takes the directory from the text of the name. A name without one falls back to the directory of
// the file it resolves to, and a result that is not empty ends in a separator.
void F_FilenamePath(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = FileArg_OptionalText(a, kArgName);
    if (name == nullptr)
    {
        RaiseRuntimeError("%s", kNullPathName);
        return;
    }
    char* directory = Support_GetDirectory(name, true);
    if (name[0] != '\0' && directory[0] == '\0')
    {
        ZK_FREE(directory);
        directory = ResolvedDirectory(name, true);
    }
    if (directory == nullptr || directory[0] == '\0')
    {
        ZK_FREE(directory);
        FileResult_SetText(result, "");
        return;
    }
    const size_t length = strlen(directory);
    if (!IsSeparator(directory[length - 1]))
    {
        // The length leaves out the terminator, so the slash and a new terminator need two more
        // bytes: "sub" grows to 5.
        directory = static_cast<char*>(ZK_REALLOC(directory, length + 2));
        directory[length] = '/';
        directory[length + 1] = '\0';
    }
    FileResult_TakeText(result, directory);
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = FileArg_OptionalText(a, kArgName);
    if (name == nullptr)
    {
        RaiseRuntimeError("%s", kNullDirName);
        return;
    }
    char* directory = Support_GetDirectory(name, false);
    if (directory[0] == '\0')
    {
        ZK_FREE(directory);
        directory = ResolvedDirectory(name, false);
    }
    if (directory == nullptr)
    {
        FileResult_SetText(result, "");
        return;
    }
    const size_t length = strlen(directory);
    // Requiring more than one character leaves a lone "/" intact and keeps the index valid for an
    // empty text.
    if (length > 1 && IsSeparator(directory[length - 1]))
        directory[length - 1] = '\0';
    FileResult_TakeText(result, directory);
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    FileResult_SetText(result, ZkGS(a, kArgName));
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    FileResult_TakeText(result, Support_GetExtension(ZkGS(a, kArgName)));
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* name = FileArg_OptionalText(a, kArgName);
    const char* extension = ZkGS(a, kArgExtension);
    if (name == nullptr)
    {
        FileResult_SetText(result, "");
        return;
    }
    // The name is cut at its last dot and the extension appended: "a.txt" with ".bak" has a stem
    // of 1 and a length of 5, giving "a.bak". A dot is added only when neither side brings one, so
    // "save" with "dat" takes 4 + 1 + 3 = 8 characters.
    const char* dot = strrchr(name, '.');
    const size_t stem = dot != nullptr ? size_t(dot - name) : strlen(name);
    const bool addDot = dot == nullptr && extension[0] != '\0' && extension[0] != '.';
    const size_t length = stem + (addDot ? 1 : 0) + strlen(extension);
    auto* text = static_cast<char*>(ZK_ALLOC(length + 1));
    snprintf(text, length + 1, "%.*s%s%s", int(stem), name, addDot ? "." : "", extension);
    FileResult_TakeText(result, text);
}
