/*
 * Loads the language tables of a game-data chunk into one file-wide structure and answers lookups
 * by language and key index. Language_Load drops the previous tables first, checks that the key
 * names and all records fit the chunk, then fills one array of text pointers per language. A
 * failed load leaves the tables empty. The lookups compare their indexes with the stored counts
 * and return null outside them.
 */
#include "Files/Language/Language_Manager.h"

#include "Platform/MemoryManager.h"

namespace
{

struct LanguageTables
{
    int32_t languageCount;
    int32_t keyCount;
    int32_t current;
    const char** keyNames;
    LanguageEntry* languages;
};

LanguageTables s_Tables = {0, 0, kLanguageNone, nullptr, nullptr};

// Two reads: the field at the offset holds another offset, and that one leads to the text.
const char* ReadText(GameDataReader* reader, uint32_t offset)
{
    return GameDataReader_String(reader, GameDataReader_U32(reader, offset));
}

void ReadLanguage(GameDataReader* reader, uint32_t record, LanguageEntry* entry, int32_t keyCount)
{
    entry->name = ReadText(reader, record);
    entry->region = ReadText(reader, record + 4);
    entry->strings = static_cast<const char**>(ZK_ALLOC_ZEROED(static_cast<size_t>(keyCount) * sizeof(char*)));
    // Key 2 of a record is read at record + 8 + 2 * 4 = record + 16, behind the name and region
    // offsets.
    for (int32_t key = 0; key < keyCount; ++key)
        entry->strings[key] = ReadText(reader, record + kLanguageRecordHead + static_cast<uint32_t>(key) * 4);
}

} // namespace

void Language_Free()
{
    // The string arrays go first, since their pointers live in the languages array. The reset at
    // the end makes a second call find no languages to walk.
    for (int32_t i = 0; i < s_Tables.languageCount; ++i)
        ZK_FREE(s_Tables.languages[i].strings);
    ZK_FREE(s_Tables.languages);
    ZK_FREE(s_Tables.keyNames);
    s_Tables = {0, 0, kLanguageNone, nullptr, nullptr};
}

bool Language_Load(const GameDataChunk& chunk)
{
    Language_Free();
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const int32_t languages = GameDataReader_I32(&reader, kLanguageCountOffset);
    const int32_t keys = GameDataReader_I32(&reader, kLanguageKeyCountOffset);
    if (reader.failed)
        return false;
    if (languages < 1 || keys < 1)
        return true;

    // Both tables lie inside the chunk before anything is allocated for them.
    const uint64_t recordSize = kLanguageRecordHead + 4ull * static_cast<uint32_t>(keys);
    if (!GameDataReader_CheckCount(&reader, kLanguageKeysOffset, static_cast<uint32_t>(keys), 4))
        return false;
    // The check above bounds the key count, so this sum cannot wrap. With 3 keys a record takes 8
    // + 12 = 20 bytes, the first starts at 12 + 12 = 24 and the second at 44.
    const uint32_t firstRecord = kLanguageKeysOffset + 4u * static_cast<uint32_t>(keys);
    if (!GameDataReader_CheckCount(&reader, firstRecord, static_cast<uint32_t>(languages), recordSize))
        return false;

    s_Tables.keyCount = keys;
    s_Tables.keyNames = static_cast<const char**>(ZK_ALLOC_ZEROED(static_cast<size_t>(keys) * sizeof(char*)));
    for (int32_t key = 0; key < keys; ++key)
        s_Tables.keyNames[key] = ReadText(&reader, kLanguageKeysOffset + static_cast<uint32_t>(key) * 4);
    s_Tables.languages =
        static_cast<LanguageEntry*>(ZK_ALLOC_ZEROED(static_cast<size_t>(languages) * sizeof(LanguageEntry)));
    for (int32_t i = 0; i < languages; ++i)
    {
        // Counted before it is read, so that Language_Free after a failed read also releases the
        // array of this language.
        s_Tables.languageCount = i + 1;
        ReadLanguage(&reader, firstRecord + static_cast<uint32_t>(i * recordSize), &s_Tables.languages[i], keys);
    }
    if (reader.failed)
    {
        Language_Free();
        return false;
    }
    s_Tables.current = 0;
    return true;
}

int32_t Language_Count()
{
    return s_Tables.languageCount;
}

int32_t Language_KeyCount()
{
    return s_Tables.keyCount;
}

int32_t Language_Current()
{
    return s_Tables.current;
}

const char* Language_KeyName(int32_t key)
{
    return key >= 0 && key < s_Tables.keyCount ? s_Tables.keyNames[key] : nullptr;
}

const LanguageEntry* Language_Get(int32_t language)
{
    return language >= 0 && language < s_Tables.languageCount ? &s_Tables.languages[language] : nullptr;
}

const char* Language_String(int32_t language, int32_t key)
{
    const LanguageEntry* entry = Language_Get(language);
    if (entry == nullptr || key < 0 || key >= s_Tables.keyCount)
        return nullptr;
    return entry->strings[key];
}
