// The mapping list: newest first, filled from texts and files, searched by
// GUID. Every record in the list carries the database flag, so no pad ever
// deletes one; the list is never emptied while the program runs.
#include "Files/IO/GamepadMapping.h"

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace
{

// Keeps the mapping records in one singly linked list that starts at s_head. A file is read whole,
// cut into lines, and each line is parsed and pushed at the head, so a search meets the newest
// record for a GUID first. The add functions return how many records went in, and a search hands
// out a pointer into the list, not a copy. Freeing the list leaves such pointers dangling, so it
// must come after their last use.
GamepadMapping* s_head = nullptr;

constexpr char kCommentMark = '#';
constexpr const char* kUnparsableFormat = "Unable to parse mapping string - %s\n";
// Two hexadecimal digits a byte and the terminator.
constexpr int kGuidTextSize = kGamepadGuidBytes * 2 + 1;

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

void Push(GamepadMapping* mapping)
{
    mapping->database = true;
    mapping->next = s_head;
    s_head = mapping;
}

} // namespace

int GamepadMappings_AddLine(const char* line)
{
    // The mark counts only as the first character; a line with a space before it goes to the
    // parser.
    if (line == nullptr || line[0] == kCommentMark)
        return 0;
    GamepadMapping* mapping = GamepadMapping_Parse(line);
    if (mapping == nullptr)
    {
        g_pConsole->Output(kUnparsableFormat, line);
        return 0;
    }
    Push(mapping);
    return 1;
}

int GamepadMappings_AddFromText(const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return 0;
    int added = 0;
    int position = 0;
    while (position < length)
    {
        while (position < length && IsLineBreak(text[position]))
            ++position;
        const int start = position;
        while (position < length && !IsLineBreak(text[position]))
            ++position;
        if (position > start)
        {
            // The text needs no terminator of its own, since length bounds it; the copy adds the
            // one the parser's argument lacks. In "a\r\nb" the CR ends "a" and the next round
            // skips the LF, so two lines come out.
            const std::string line(text + start, size_t(position - start));
            added += GamepadMappings_AddLine(line.c_str());
        }
    }
    return added;
}

int GamepadMappings_AddFromFile(const char* fileName)
{
    if (fileName == nullptr)
        return 0;
    int length = 0;
    char* text = nullptr;
    // A save file hides a bundled file of the same name, even when reading it gives null.
    if (LoadSave_SaveFileExists(fileName))
        text = LoadSave_ReadSaveFile(fileName, &length);
    else if (LoadSave_BundleFileExists(fileName))
        text = LoadSave_ReadBundleFile(fileName, &length);
    if (text == nullptr)
        return 0;
    const int added = GamepadMappings_AddFromText(text, length);
    ZK_FREE(text);
    return added;
}

GamepadMapping* GamepadMappings_Find(const uint8_t guid[kGamepadGuidBytes])
{
    if (guid == nullptr)
        return nullptr;
    char text[kGuidTextSize];
    for (int i = 0; i < kGamepadGuidBytes; ++i)
        snprintf(text + 2 * i, 3, "%02x", guid[i]);
    for (GamepadMapping* mapping = s_head; mapping != nullptr; mapping = mapping->next)
    {
        // Records for other platforms stay in the list but never match here.
        if (mapping->platform == kGamepadPlatformLinux && mapping->guid != nullptr &&
            strcasecmp(mapping->guid, text) == 0)
            return mapping;
    }
    return nullptr;
}

GamepadMapping* GamepadMappings_Head()
{
    return s_head;
}

void GamepadMappings_FreeAll()
{
    while (s_head != nullptr)
    {
        // The link has to be read before the record that holds it is deleted.
        GamepadMapping* next = s_head->next;
        GamepadMapping_Delete(s_head);
        s_head = next;
    }
}
