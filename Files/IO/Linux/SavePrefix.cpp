// The save-area prefix of this platform: a directory named after the game
// under ".config" in the user's home directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

char* g_pGameName = nullptr;

namespace
{

constexpr const char* kSavePrefixFormat = "%s/.config/%s//";
// Room for the format's own characters and the terminator.
constexpr size_t kSavePrefixExtra = 35;

char* s_pSavePrefix = nullptr;

} // namespace

const char* GetSavePrefix()
{
    if (s_pSavePrefix != nullptr)
        return s_pSavePrefix;
    // Without a home directory or a game name there is no save area yet;
    // nothing is cached, so a later call tries again.
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0' || g_pGameName == nullptr || g_pGameName[0] == '\0')
        return "";

    const size_t size = strlen(home) + strlen(g_pGameName) + kSavePrefixExtra;
    auto* prefix = static_cast<char*>(ZK_ALLOC(size));
    snprintf(prefix, size, kSavePrefixFormat, home, g_pGameName);
    // Creating the directories trims the doubled trailing separator to one.
    Support_CreateDirectories(prefix);
    g_pConsole->Output("SavePrePend %s \n", prefix);
    s_pSavePrefix = prefix;
    return s_pSavePrefix;
}

void LoadSave_ResetSavePrefix()
{
    ZK_FREE(s_pSavePrefix);
    s_pSavePrefix = nullptr;
}
