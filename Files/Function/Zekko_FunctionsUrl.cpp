// URL opening: url_open and its forms check the text, turn the name of one of
// the game's files into a file URL, and hand the result to the desktop's
// opener (Platform_OpenURL).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Zekko_FunctionsInternal.h"
#include "Files/IO/LoadSave.h"
#include "Linux/UrlOpen.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

// A drive-letter name: one character, then the colon.
constexpr ptrdiff_t kDriveColonPosition = 1;
constexpr size_t kFilePrefixLength = 6; // "file:/"
constexpr const char* kFileUrlScheme = "file://";
// Percent-encoding: '%' and two hex digits per byte.
constexpr size_t kPercentEncodedSize = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Characters a file URL's path carries unencoded.
bool UrlPathKeeps(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// "file://" and the absolute path of `path`, percent-encoded, in the engine
// allocator; null when the path cannot be resolved. The area paths are
// relative (bundle) or carry doubled separators (save), so the path is
// resolved first: the URL must name exactly the file that was found.
char* FileUrl_FromPath(const char* path)
{
    char absolute[PATH_MAX];
    if (realpath(path, absolute) == nullptr)
        return nullptr;
    const size_t schemeLength = strlen(kFileUrlScheme);
    const size_t length = strlen(absolute);
    char* url = static_cast<char*>(ZK_ALLOC(schemeLength + length * kPercentEncodedSize + 1));
    if (url == nullptr)
        return nullptr;
    memcpy(url, kFileUrlScheme, schemeLength);
    char* out = url + schemeLength;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(absolute[i]);
        if (UrlPathKeeps(c))
        {
            *out++ = static_cast<char>(c);
            continue;
        }
        *out++ = '%';
        *out++ = kHexDigits[c >> 4];
        *out++ = kHexDigits[c & 0xF];
    }
    *out = '\0';
    return url;
}

// A name of one of the game's files: the saved copy first, then the bundled
// one.
void OpenGameFile(RValue& result, const char* name)
{
    char path[kLoadSavePathSize];
    if (LoadSave_SaveFileExists(name))
        LoadSave_MakeSavePath(path, sizeof(path), name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_MakeBundlePath(path, sizeof(path), name);
    else
    {
        RaiseRuntimeError("%s", kUrlMissingProtocolError);
        return;
    }
    char* url = FileUrl_FromPath(path);
    if (url == nullptr)
    {
        RaiseRuntimeError("%s", kUrlMissingProtocolError);
        return;
    }
    result = RValue_MakeReal(Platform_OpenURL(url));
    ZK_FREE(url);
}

} // namespace

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (argc != 1)
    {
        RaiseRuntimeError("%s", kIllegalArgumentCount);
        return;
    }
    if (RValue_Kind(&args[0]) != kRValueString)
    {
        RaiseRuntimeError("%s", kIllegalArgumentType);
        return;
    }
    const char* text = RValue_StringText(&args[0]);
    const char* colon = strchr(text, ':');
    if (colon == nullptr || colon - text == kDriveColonPosition)
    {
        OpenGameFile(result, text);
        return;
    }
    if (strncasecmp(text, kUrlFilePrefix, kFilePrefixLength) == 0)
    {
        RaiseRuntimeError("%s", kUrlFileProtocolError);
        return;
    }
    result = RValue_MakeReal(Platform_OpenURL(text));
}

void F_UrlOpenExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_UrlOpen(result, self, other, argc > 1 ? 1 : argc, args);
}

void F_UrlOpenFull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_UrlOpen(result, self, other, argc > 1 ? 1 : argc, args);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, kUrlDomain);
}
