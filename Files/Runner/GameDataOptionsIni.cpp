// The options file beside the game data ("options.ini"): the platform keys
// (window caption, pre-graphics libraries), the display orientation, and the
// "Debug" and "Trace" switches of section [Linux].
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Extension/Extension_LibraryEntry.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Support/IniFile.h"
#include "Platform/MemoryManager.h"

// Applies a parsed options file to the runner's state. GameData_ReadOptionsIni runs the platform
// keys first, then the orientation, then the two switches, while Options_ReadPlatform can be
// called alone for the first step. The caption ends up in g_run.Settings, the switches in
// g_RunnerOptions, and the orientation in s_Orientation, which DisplayOrientation_Set and
// DisplayOrientation_Get share. Both entry points ignore a null file. The handler pointer here may
// stay null, so it is tested before the call.
void (*g_pInstallPhysicsErrorHandler)() = nullptr;

namespace
{

DisplayOrientation s_Orientation = {0, 0, 0, 0};

constexpr const char* kDisplayNameKey = "DisplayName";
constexpr const char* kPreGraphicsFileKey = "PreGraphicsInitFile";
constexpr const char* kPreGraphicsArgKey = "PreGraphicsInitArg";
constexpr const char* kDebugKey = "Debug";
constexpr const char* kTraceKey = "Trace";

// The orientation keys, each with the field it sets.
struct OrientationKey
{
    const char* key;
    // A pointer to member, so one loop can set whichever field belongs to the key.
    int32_t DisplayOrientation::*field;
};
constexpr OrientationKey kOrientationKeys[] = {
    {"OrientLandscape", &DisplayOrientation::landscape},
    {"OrientLandscapeFlipped", &DisplayOrientation::landscapeFlipped},
    {"OrientPortrait", &DisplayOrientation::portrait},
    {"OrientPortraitFlipped", &DisplayOrientation::portraitFlipped},
};

// The first key of that name in one section (sections of the same name are
// kept apart, so each library entry gets its own section's argument).
const IniKey* KeyIn(const IniSection* section, const char* name)
{
    for (const IniKey* key = section->pKeys; key != nullptr; key = key->pNext)
        if (key->pName != nullptr && strcmp(key->pName, name) == 0)
            return key;
    return nullptr;
}

// "True" 1, "False" 0, otherwise a number: non-zero is 1.
int32_t SwitchValue(const char* text)
{
    if (strcmp(text, "True") == 0)
        return 1;
    if (strcmp(text, "False") == 0)
        return 0;
    // Text that does not start with a number converts to 0 and so means off; "0.5" gives 1.
    return strtod(text, nullptr) != 0.0 ? 1 : 0;
}

void ReadDisplayName(IniFile* ini)
{
    const IniKey* key = ini->FindKey(kOptionsIniSection, kDisplayNameKey);
    if (key == nullptr || key->pValue == nullptr)
        return;
    const size_t length = strlen(key->pValue);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, key->pValue, length + 1);
    // The settings own this block, so the previous caption is released before the pointer is
    // replaced. A copy is kept because the IniFile can be deleted while the settings live on.
    ZK_FREE(g_run.Settings.pIniDisplayName);
    g_run.Settings.pIniDisplayName = copy;
    g_pConsole->Output("INI DisplayName=%s\n", copy);
}

// The sections are listed newest first; the libraries run in file order.
void CallPreGraphicsLibraries(IniFile* ini)
{
    int32_t count = 0;
    for (IniSection* section = ini->m_pSections; section != nullptr; section = section->pNext)
        ++count;
    if (count == 0)
        return;
    auto** inFileOrder = static_cast<IniSection**>(ZK_ALLOC(sizeof(IniSection*) * size_t(count)));
    // Filled from the back: with three sections the newest lands in slot 2 and the oldest in slot
    // 0.
    int32_t index = count;
    for (IniSection* section = ini->m_pSections; section != nullptr; section = section->pNext)
        inFileOrder[--index] = section;
    for (int32_t i = 0; i < count; ++i)
    {
        const IniKey* file = KeyIn(inFileOrder[i], kPreGraphicsFileKey);
        // Sections of any name are considered; one without a library file is skipped.
        if (file == nullptr || file->pValue == nullptr)
            continue;
        const IniKey* argument = KeyIn(inFileOrder[i], kPreGraphicsArgKey);
        const char* text = argument != nullptr && argument->pValue != nullptr ? argument->pValue : "";
        Extension_CallLibraryEntry(file->pValue, kPreGraphicsEntryName, text);
    }
    // Only the pointer array is released; the sections still belong to the IniFile.
    ZK_FREE(inFileOrder);
}

void ReadOrientation(IniFile* ini)
{
    for (const OrientationKey& entry : kOrientationKeys)
    {
        const IniKey* key = ini->FindKey(kOptionsIniSection, entry.key);
        // A missing key leaves its field as it was, including a value set earlier through
        // DisplayOrientation_Set.
        if (key != nullptr && key->pValue != nullptr)
            s_Orientation.*entry.field = SwitchValue(key->pValue);
    }
    DisplayOrientation_Set(s_Orientation);
}

} // namespace

void DisplayOrientation_Set(const DisplayOrientation& orientation)
{
    s_Orientation = orientation;
}

DisplayOrientation DisplayOrientation_Get()
{
    return s_Orientation;
}

void Options_ReadPlatform(IniFile* ini)
{
    if (ini == nullptr)
        return;
    ReadDisplayName(ini);
    CallPreGraphicsLibraries(ini);
}

void GameData_ReadOptionsIni(IniFile* ini)
{
    if (ini == nullptr)
        return;
    Options_ReadPlatform(ini);
    ReadOrientation(ini);
    // A missing key reads as 0, and 0 leaves the overlay flags alone. A non-zero value replaces
    // the whole flag word.
    if (ini->ReadInt(kOptionsIniSection, kDebugKey, 0) != 0)
    {
        g_RunnerOptions.debugOverlayFlags = kDebugOverlayFps;
        if (g_pInstallPhysicsErrorHandler != nullptr)
            g_pInstallPhysicsErrorHandler();
    }
    // The key is looked up first to tell absent from 0: "Trace=0" turns tracing off, while no key
    // keeps the current setting.
    if (ini->FindKey(kOptionsIniSection, kTraceKey) != nullptr)
        g_RunnerOptions.trace = ini->ReadInt(kOptionsIniSection, kTraceKey, 0) != 0;
}
