// The platform routines behind the OS and display queries: OS version,
// language and region, machine id and its per-game hash, the GL driver's
// strings, display density, the window-to-GUI mapping and the pause event.
#include "Files/Function/Function_OS.h"

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Checksum.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace
{

char s_Language[kLanguageTextSize] = {'e', 'n', '\0'};
bool s_Paused = false;
bool s_OsVersionRead = false;
double s_OsVersion = 0.0;
OsQueryServices s_Services{};

// HMAC over SHA-1: block size and the pads.
constexpr size_t kHmacBlockSize = 64;
constexpr uint8_t kHmacInnerPad = 0x36;
constexpr uint8_t kHmacOuterPad = 0x5C;
// Separates this use of the game's key from any other.
constexpr char kDeviceIdKeyLabel[] = "device-id";
constexpr int kBitsPerByte = 8;
constexpr int kBytesPerWord = 4;

// The "C" locale as an object of its own, for number reading that must not
// follow the process locale.
locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

void Digest_FromState(const SHA1Context& context, uint8_t digest[kSHA1DigestSize])
{
    for (int word = 0; word < kSHA1StateWords; ++word)
    {
        for (int b = 0; b < kBytesPerWord; ++b)
        {
            const int shift = (kBytesPerWord - 1 - b) * kBitsPerByte;
            digest[word * kBytesPerWord + b] = static_cast<uint8_t>(context.state[word] >> shift);
        }
    }
}

void Sha1(const void* first, size_t firstLength, const void* second, size_t secondLength,
          uint8_t digest[kSHA1DigestSize])
{
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, first, firstLength);
    SHA1_Update(&context, second, secondLength);
    SHA1_Final(&context);
    Digest_FromState(context, digest);
}

void HmacSha1(const uint8_t* key, size_t keyLength, const void* message, size_t messageLength,
              uint8_t digest[kSHA1DigestSize])
{
    uint8_t block[kHmacBlockSize] = {};
    if (keyLength > kHmacBlockSize)
        Sha1(key, keyLength, nullptr, 0, block);
    else if (keyLength > 0)
        memcpy(block, key, keyLength);
    uint8_t pad[kHmacBlockSize];
    for (size_t i = 0; i < kHmacBlockSize; ++i)
        pad[i] = block[i] ^ kHmacInnerPad;
    uint8_t inner[kSHA1DigestSize];
    Sha1(pad, sizeof(pad), message, messageLength, inner);
    for (size_t i = 0; i < kHmacBlockSize; ++i)
        pad[i] = block[i] ^ kHmacOuterPad;
    Sha1(pad, sizeof(pad), inner, sizeof(inner), digest);
}

// A growing byte string in the engine allocator (the key of the device-id
// hash); an append that cannot grow it is dropped.
struct KeyBuilder
{
    uint8_t* bytes;
    size_t length;
    size_t capacity;

    void Append(const void* data, size_t size)
    {
        if (length + size > capacity)
        {
            const size_t grown = (length + size) * 2;
            uint8_t* next = static_cast<uint8_t*>(ZK_REALLOC(bytes, grown));
            if (next == nullptr)
                return;
            bytes = next;
            capacity = grown;
        }
        memcpy(bytes + length, data, size);
        length += size;
    }
};

// The game's identity as key bytes: a label, the project name, the game id
// and the unique id of the game data.
void GameKey_Build(KeyBuilder* key)
{
    const GameHeaderInfo& header = GameHeader_Get();
    key->Append(kDeviceIdKeyLabel, sizeof(kDeviceIdKeyLabel));
    const char* project = GameHeader_ProjectName();
    key->Append(project, strlen(project) + 1);
    const int32_t gameId = header.gameId;
    key->Append(&gameId, sizeof(gameId));
    key->Append(header.uniqueId, sizeof(header.uniqueId));
}

char* Text_Copy(const char* text, size_t length)
{
    char* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// A copy of at most kOsInfoTextMax characters of the text ("" for none).
void Map_AddCutText(int32_t map, const char* key, const char* text)
{
    const char* source = text != nullptr ? text : "";
    char* cut = Text_Copy(source, strnlen(source, kOsInfoTextMax));
    if (cut == nullptr)
        return;
    DsMap_AddString(map, key, cut);
    ZK_FREE(cut);
}

const char* GLString(GLenum name)
{
    return s_Services.glString != nullptr ? s_Services.glString(name) : nullptr;
}

// Reads the machine id from `path`: at most kMachineIdMaxBytes from the
// start. Null when the file cannot be opened.
char* MachineId_Read(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    char buffer[kMachineIdMaxBytes];
    const size_t length = fread(buffer, 1, sizeof(buffer), file);
    fclose(file);
    return Text_Copy(buffer, strnlen(buffer, length));
}

} // namespace

OsQueryServices& Os_QueryServices()
{
    return s_Services;
}

int32_t GetOsType()
{
    return kOsTypeLinux;
}

// ---- OS version --------------------------------------------------------------------------

double Platform_ParseOsVersion(const char* text)
{
    const char* p = text;
    while (*p != '\0' && *p > '9')
        ++p;
    return strtod_l(p, nullptr, CLocale());
}

double Platform_GetOsVersion()
{
    FILE* pipe = popen(kOsVersionCommand, "r");
    if (pipe == nullptr)
        return -1.0;
    char line[kOsVersionLineSize] = {};
    bool any = false;
    while (fgets(line, sizeof(line), pipe) != nullptr)
        any = true;
    pclose(pipe);
    return any ? Platform_ParseOsVersion(line) : 0.0;
}

double Platform_GetOsVersionCached()
{
    if (!s_OsVersionRead)
    {
        s_OsVersion = Platform_GetOsVersion();
        s_OsVersionRead = true;
    }
    return s_OsVersion;
}

// ---- Language and region ----------------------------------------------------------------------

const char* Platform_GetLanguage()
{
    // The locale the environment names, resolved as the C library would,
    // without making it the process locale: number text and parsing in
    // every thread stay as they are.
    locale_t environment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (environment == static_cast<locale_t>(0))
        return s_Language;
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_MESSAGES), environment);
    if (name != nullptr && name[0] != '\0')
    {
        const size_t length = strnlen(name, kLanguageTextSize - 1);
        memcpy(s_Language, name, length);
        s_Language[length] = '\0';
    }
    freelocale(environment);
    return s_Language;
}

const char* Platform_GetRegion()
{
    return kDefaultRegion;
}

// ---- Device id ---------------------------------------------------------------------------------

char* Platform_GetDeviceId()
{
    char* id = MachineId_Read(kMachineIdPath);
    if (id == nullptr)
        id = MachineId_Read(kMachineIdFallbackPath);
    if (id == nullptr)
        id = Text_Copy(kDeviceIdUnsupported, strlen(kDeviceIdUnsupported));
    return id;
}

void Platform_HashDeviceId(const char* machineId, const void* key, size_t keyLength,
                           char out[kDeviceIdHashHexLength + 1])
{
    uint8_t digest[kSHA1DigestSize];
    HmacSha1(static_cast<const uint8_t*>(key), keyLength, machineId, strlen(machineId), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < kSHA1DigestSize; ++i)
    {
        out[i * 2] = kHex[digest[i] >> 4];
        out[i * 2 + 1] = kHex[digest[i] & 0xF];
    }
    out[kDeviceIdHashHexLength] = '\0';
}

void Platform_DeviceIdForGame(const char* machineId, char out[kDeviceIdHashHexLength + 1])
{
    KeyBuilder key{nullptr, 0, 0};
    GameKey_Build(&key);
    Platform_HashDeviceId(machineId, key.bytes, key.length, out);
    ZK_FREE(key.bytes);
}

// ---- GL information -------------------------------------------------------------------------

int32_t Platform_GetGLInfo()
{
    DsMutexScope lock;
    const int32_t map = DsMap_Create();
    if (map < 0)
        return map;
    Map_AddCutText(map, "gl_vendor_string", GLString(GL_VENDOR));
    Map_AddCutText(map, "gl_renderer_string", GLString(GL_RENDERER));
    Map_AddCutText(map, "gl_version_string", GLString(GL_VERSION));
    return map;
}

int32_t Platform_OsInfoMap()
{
    const int32_t map = Platform_GetGLInfo();
    if (map < 0 || DsMap_Get(map) == nullptr)
        return map;
    char* machineId = Platform_GetDeviceId();
    if (machineId != nullptr && strcmp(machineId, kDeviceIdUnsupported) != 0)
    {
        char udid[kDeviceIdHashHexLength + 1];
        Platform_DeviceIdForGame(machineId, udid);
        DsMap_AddString(map, "udid", udid);
    }
    ZK_FREE(machineId);
    DsMap_AddReal(map, "is64bit", sizeof(void*) == sizeof(uint64_t) ? 1.0 : 0.0);
    return map;
}

// ---- Display --------------------------------------------------------------------------------

float GetDisplayDpiX()
{
    return g_display.DisplayDpiX > 0.0f ? g_display.DisplayDpiX : kDefaultDisplayDpi;
}

float GetDisplayDpiY()
{
    return g_display.DisplayDpiY > 0.0f ? g_display.DisplayDpiY : kDefaultDisplayDpi;
}

int32_t Platform_GetClientWidth()
{
    return Window_GetWidth();
}

int32_t Platform_GetClientHeight()
{
    return Window_GetHeight();
}

void TransformToGui(float* guiX, float* guiY, float windowX, float windowY)
{
    // Row vectors: x' = x m[0] + y m[4] + m[12], y' = x m[1] + y m[5] + m[13].
    const float* m = g_GUITransform.windowToGUI.m;
    *guiX = windowX * m[0] + windowY * m[4] + m[12];
    *guiY = windowX * m[1] + windowY * m[5] + m[13];
}

// ---- Pause events ---------------------------------------------------------------------------

void Platform_PollPauseEvent()
{
    if (PauseEventPending)
    {
        g_pConsole->Output("%s", kPauseRegisteredText);
        s_Paused = true;
        PauseEventPending = false;
    }
    else if (s_Paused)
    {
        g_pConsole->Output("%s", kPauseUnregisteredText);
        s_Paused = false;
    }
}

void Platform_SetPauseEvent(bool registered)
{
    if (registered)
    {
        PauseEventPending = true;
        return;
    }
    PauseEventPending = false;
    s_Paused = false;
}

bool Platform_IsPaused()
{
    return s_Paused;
}
