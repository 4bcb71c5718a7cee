// Finding and reading the game-data file (RunnerLoadGame), its options file
// and debug companion, and releasing all of it at shutdown (GameData_Free).
//
// The image is always an engine block of our own, even when the compiled game
// carries the data: loaders patch the image in place, and the carried data
// may live in read-only memory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Support/IniFile.h"
#include "Linux/VorluneM.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr size_t kMessageSize = 1024;

struct GameDataFileState
{
    char* gameName; // the name given (or the program's path for carried data)
    char* path;     // where the data was read from
    CompiledCodeLink* link;
    uint8_t* image;   // the block g_GameDataImage was given
    IniFile* options; // the options file, kept for the extension options
};
GameDataFileState s_File = {nullptr, nullptr, nullptr, nullptr, nullptr};

char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? strlen(text) : 0;
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    if (length != 0)
        memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// `path` with its last component (after the last '/', else the last '\\')
// replaced by `name`; null when the path has no separator.
char* ReplaceLastComponent(const char* path, const char* name)
{
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        slash = strrchr(path, '\\');
    if (slash == nullptr)
        return nullptr;
    const size_t keep = size_t(slash - path) + 1;
    const size_t nameLength = strlen(name);
    auto* result = static_cast<char*>(ZK_ALLOC(keep + nameLength + 1));
    memcpy(result, path, keep);
    memcpy(result + keep, name, nameLength + 1);
    return result;
}

// `name` with its extension (from the last '.') replaced by `extension`.
char* ReplaceExtension(const char* name, const char* extension)
{
    const char* dot = strrchr(name, '.');
    const size_t keep = dot != nullptr ? size_t(dot - name) : strlen(name);
    const size_t extensionLength = strlen(extension);
    auto* result = static_cast<char*>(ZK_ALLOC(keep + extensionLength + 1));
    memcpy(result, name, keep);
    memcpy(result + keep, extension, extensionLength + 1);
    return result;
}

void ReadOptionsFile(const char* path)
{
    char* iniPath = ReplaceLastComponent(path, kOptionsIniName);
    if (iniPath == nullptr)
        return;
    g_pStartupConsole->Output("Checking if INIFile exists at %s\n", iniPath);
    if (LoadSave_SaveFileExists(iniPath) || LoadSave_BundleFileExists(iniPath))
    {
        g_pStartupConsole->Output("INIFile %s Exists, loading....\n", iniPath);
        auto* ini = new IniFile();
        ini->Open(iniPath, true);
        IO_ReadClickOnTap(ini);
        GameData_ReadOptionsIni(ini);
        Misc_SetOptionsIni(ini);
        delete s_File.options;
        s_File.options = ini;
    }
    ZK_FREE(iniPath);
}

// The link record the compiled game fills, or null when the program holds no
// compiled game code.
CompiledCodeLink* MakeLinkRecord()
{
    const CompiledCodeLinkSource source = CompiledCode_LinkSource();
    if (source == nullptr)
        return nullptr;
    auto* link = static_cast<CompiledCodeLink*>(ZK_ALLOC_ZEROED(sizeof(CompiledCodeLink)));
    source(link);
    CompiledCode_Install(link);
    return link;
}

bool CarriesData(const CompiledCodeLink* link)
{
    return link != nullptr && link->embeddedData != nullptr && link->embeddedDataSize > 0;
}

// Reads the data the locate step chose: the carried data (copied), the
// bundle file or the save-area file.
uint8_t* ReadData(bool fromBundle, int* outSize)
{
    *outSize = 0;
    if (CarriesData(s_File.link))
    {
        const int size = s_File.link->embeddedDataSize;
        auto* copy = static_cast<uint8_t*>(ZK_ALLOC(size_t(size)));
        memcpy(copy, s_File.link->embeddedData, size_t(size));
        *outSize = size;
        return copy;
    }
    char* data = fromBundle ? LoadSave_ReadBundleFile(s_File.gameName, outSize)
                            : LoadSave_ReadSaveFile(s_File.gameName, outSize);
    return reinterpret_cast<uint8_t*>(data);
}

bool IsFormWord(const uint8_t* image, int size)
{
    if (size < 4)
        return false;
    const uint32_t word =
        uint32_t(image[0]) | (uint32_t(image[1]) << 8) | (uint32_t(image[2]) << 16) | (uint32_t(image[3]) << 24);
    return word == kGameDataFormTag || word == kGameDataFormTagSwapped;
}

// Why the data file at `path` cannot be read; null for a regular file that
// may be read. Checked before opening: opening a pipe would wait for a writer.
const char* UnreadableReason(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a directory";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (access(path, R_OK) != 0)
        return strerror(errno);
    return nullptr;
}

// The start-up's message for data that could not be read, with the reason on
// a line of its own.
void ReportUnreadable(const char* reason)
{
    g_pConsole->Output("FAILED to load File %s\n", s_File.path);
    char message[kMessageSize];
    snprintf(message, sizeof(message), "Unable to find game!!: %s\n%s", s_File.gameName, reason);
    ShowMessage(message);
}

// Chooses where the data comes from; false when there is nothing to look for.
bool LocateData(const char* givenName, bool* outFromBundle)
{
    *outFromBundle = false;
    if (CarriesData(s_File.link))
    {
        s_File.gameName = CopyText(GetExecutablePath());
        s_File.path = CopyText(s_File.gameName);
        return true;
    }
    if (givenName == nullptr || givenName[0] == '\0')
        givenName = Platform_DefaultGamePath();
    if (givenName == nullptr || givenName[0] == '\0')
        return false;
    s_File.gameName = CopyText(givenName);
    char path[kLoadSavePathSize];
    if (LoadSave_BundleFileExists(givenName))
    {
        LoadSave_MakeBundlePath(path, sizeof(path), givenName);
        *outFromBundle = true;
    }
    else
    {
        LoadSave_MakeSavePath(path, sizeof(path), givenName);
        g_pStartupConsole->Output("not in bundle\n");
    }
    s_File.path = CopyText(path);
    return true;
}

} // namespace

bool RunnerLoadGame()
{
    GameData_Free();
    const char* givenName = g_run.Settings.pGameFile;
    g_pStartupConsole->Output("RunnerLoadGame: %s\n", givenName != nullptr ? givenName : "");
    s_File.link = MakeLinkRecord();

    bool fromBundle = false;
    if (!LocateData(givenName, &fromBundle))
    {
        GameData_Free();
        return false;
    }
    g_pStartupConsole->Output("RunnerLoadGame() - %s\n", s_File.path);
    if (g_pWorkingDirectory == nullptr)
        LoadSave_SetWorkingDirectory(kBundlePrefix);

    ReadOptionsFile(s_File.path);
    char* debugName = ReplaceExtension(s_File.gameName, kDebugCompanionExtension);
    GameData_LoadDebugCompanion(debugName);
    ZK_FREE(debugName);

    g_pStartupConsole->Output("Reading File %s\n", s_File.path);
    const char* reason = CarriesData(s_File.link) ? nullptr : UnreadableReason(s_File.path);
    int size = 0;
    uint8_t* image = reason == nullptr ? ReadData(fromBundle, &size) : nullptr;
    if (image == nullptr)
    {
        ReportUnreadable(reason != nullptr ? reason : "could not be read");
        GameData_Free();
        return false;
    }
    g_pStartupConsole->Output("Loaded File %s(%d)\n", s_File.path, size);
    s_File.image = image;
    g_GameDataImage.base = image;
    g_GameDataImage.size = static_cast<uint32_t>(size);
    if (IsFormWord(image, size))
    {
        g_pStartupConsole->Output("IFF wad found\n");
        Platform_GameDataLoaded(image, size);
    }
    if (g_pGameName == nullptr)
        LoadSave_SetGameName(s_File.gameName);
    return true;
}

const char* GameData_FileName()
{
    return s_File.path;
}

void GameData_Free()
{
    if (g_GameDataImage.base != nullptr)
    {
        if (GameData_TableServices().releasePaths != nullptr)
            GameData_TableServices().releasePaths();
        if (GameData_TableServices().releaseTimelines != nullptr)
            GameData_TableServices().releaseTimelines();
    }
    GameData_FreeTextures();
    GameData_FreeDebugCompanion();
    // The code records point into the image.
    GameDataCode_Free();
    // Only the block read here is freed; the image may have been pointed at
    // memory of someone else's meanwhile.
    ZK_FREE(s_File.image);
    s_File.image = nullptr;
    g_GameDataImage.base = nullptr;
    g_GameDataImage.size = 0;
    if (s_File.link != nullptr)
    {
        if (CompiledCode_Link() == s_File.link)
            CompiledCode_Install(nullptr);
        ZK_FREE(s_File.link);
        s_File.link = nullptr;
    }
    ZK_FREE(s_File.gameName);
    s_File.gameName = nullptr;
    ZK_FREE(s_File.path);
    s_File.path = nullptr;
    Misc_SetOptionsIni(nullptr);
    delete s_File.options;
    s_File.options = nullptr;
}
