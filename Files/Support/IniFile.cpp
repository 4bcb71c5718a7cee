/*
 * Turns INI text into a linked list of sections, each with its own key list, and answers lookups
 * and edits from those lists alone. Open and OpenFromString put a text in m_pText and call Parse,
 * whose helpers move one shared cursor, m_Position, through it. Edits change memory and set
 * m_Dirty; Serialise rebuilds the text and writes the file when that flag and a file name are set.
 * The comments and layout of the text read are therefore not kept on saving.
 */
#include "Files/Support/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr const char* kSystemCommandSection = "SYSTEM_COMMAND";
constexpr const char* kFlushKey = "INI_FILE_FLUSH";
constexpr const char* kFlushValue = "NOW";
constexpr const char* kLineEnd = "\r\n";
constexpr size_t kLineEndLength = 2;
// A UTF-8 byte-order mark is skipped only in texts longer than this.
constexpr int32_t kBomMinLength = 2;
constexpr size_t kBomLength = 3;

bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Comment marks count as blank here, so ReadKey also trims them off the end of a key's name.
bool IsBlankOrComment(char c)
{
    return IsBlank(c) || c == ';' || c == '#';
}

bool StartsWithBom(const char* text, int32_t length)
{
    return length > kBomMinLength && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// Ranges cut from the parsed text have no terminator, so one is added; length 0 gives an empty
// string.
char* CopyRange(const char* start, size_t length)
{
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

char* CopyText(const char* text)
{
    return CopyRange(text, strlen(text));
}

void FreeKey(IniKey* key)
{
    ZK_FREE(key->pName);
    ZK_FREE(key->pValue);
    ZK_FREE(key);
}

void FreeSection(IniSection* section)
{
    for (IniKey* key = section->pKeys; key != nullptr;)
    {
        IniKey* next = key->pNext;
        FreeKey(key);
        key = next;
    }
    ZK_FREE(section->pName);
    ZK_FREE(section);
}

// Takes ownership of both strings, which FreeKey later releases. Zeroed memory keeps pNext null
// until the caller links the key in.
IniKey* NewKey(char* name, char* value)
{
    auto* key = static_cast<IniKey*>(ZK_ALLOC_ZEROED(sizeof(IniKey)));
    key->pName = name;
    key->pValue = value;
    return key;
}

IniSection* NewSection(char* name)
{
    auto* section = static_cast<IniSection*>(ZK_ALLOC_ZEROED(sizeof(IniSection)));
    section->pName = name;
    return section;
}

char* Append(char* out, const char* text)
{
    const size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

} // namespace

IniFile::IniFile()
    : m_pFileName(nullptr), m_TextLength(0), m_pSections(nullptr), m_Position(0), m_pText(nullptr), m_LineCount(0),
      m_Dirty(0)
{
}

// Nothing is saved here: edits that Serialise has not written are lost.
IniFile::~IniFile()
{
    for (IniSection* section = m_pSections; section != nullptr;)
    {
        IniSection* next = section->pNext;
        FreeSection(section);
        section = next;
    }
    ZK_FREE(m_pText);
    ZK_FREE(m_pFileName);
}

IniFile* IniFile::Open(const char* fileName, bool read)
{
    (void)read; // the text is read either way
    ZK_FREE(m_pFileName);
    m_pFileName = fileName != nullptr ? CopyText(fileName) : nullptr;
    if (fileName == nullptr)
        return this;

    int length = 0;
    char* text = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &length)
                                                   : LoadSave_ReadBundleFile(fileName, &length);
    if (text != nullptr)
    {
        m_pText = text;
        m_TextLength = length;
        Parse();
    }
    return this;
}

bool IniFile::OpenFromString(const char* text)
{
    if (text == nullptr)
        return false;
    // Parse frees m_pText when it ends, so it needs a copy, not the caller's text.
    m_pText = CopyText(text);
    m_TextLength = int32_t(strlen(text));
    Parse();
    return true;
}

// Each pass of the loop takes one key or one section header. ReadKey gives null at a "[", at the
// end, for a name without "=" and for a dropped key, so the cursor is checked to tell these apart.
void IniFile::Parse()
{
    m_Position = 0;
    m_LineCount = 0;
    if (StartsWithBom(m_pText, m_TextLength))
        m_Position = int32_t(kBomLength);

    // Everything before the first section header is ignored, keys included.
    IniSection* current = ReadSection();
    if (current != nullptr)
    {
        current->pNext = m_pSections;
        m_pSections = current;
    }
    while (current != nullptr && !AtEnd())
    {
        const int32_t before = m_Position;
        if (IniKey* key = ReadKey(); key != nullptr)
        {
            key->pNext = current->pKeys;
            current->pKeys = key;
            continue;
        }
        if (!AtEnd() && Current() == '[')
        {
            current = ReadSection();
            if (current == nullptr)
                break; // a "[" without "]" ends the parse
            current->pNext = m_pSections;
            m_pSections = current;
        }
        else if (m_Position == before)
        {
            // Stops a pass that consumed nothing from repeating forever. A dropped key has moved
            // the cursor, so parsing goes on after it.
            break;
        }
    }

    // The nodes hold their own copies. The reading helpers use m_pText, so they may run only
    // before this point.
    ZK_FREE(m_pText);
    m_pText = nullptr;
}

void IniFile::SkipBlanksAndComments()
{
    while (!AtEnd() && IsBlankOrComment(Current()))
    {
        const char c = Current();
        if (c == ';' || c == '#')
        {
            // A comment runs to its line end, which is passed and counted
            // (a comment that ends the text still counts its line).
            while (!AtEnd() && Current() != '\n')
                ++m_Position;
            if (!AtEnd())
                ++m_Position;
            ++m_LineCount;
            continue;
        }
        if (c == '\n')
            ++m_LineCount;
        ++m_Position;
    }
}

// Passes over any text before the "[". For "[ab]" at position 0, nameStart is 1, nameEnd is 3 and
// the cursor ends at 4. Blanks inside the brackets stay in the name.
IniSection* IniFile::ReadSection()
{
    SkipBlanksAndComments();
    while (!AtEnd() && Current() != '[')
        ++m_Position;
    if (AtEnd())
        return nullptr;
    const int32_t nameStart = m_Position + 1;
    int32_t nameEnd = nameStart;
    while (nameEnd < m_TextLength && m_pText[nameEnd] != ']')
        ++nameEnd;
    if (nameEnd >= m_TextLength)
    {
        m_Position = m_TextLength;
        return nullptr;
    }
    m_Position = nameEnd + 1;
    return NewSection(CopyRange(m_pText + nameStart, size_t(nameEnd - nameStart)));
}

IniKey* IniFile::ReadKey()
{
    SkipBlanksAndComments();
    if (AtEnd() || Current() == '[')
        return nullptr;

    // The name runs to the next "=", across line ends if need be.
    const int32_t nameStart = m_Position;
    int32_t equals = nameStart;
    while (equals < m_TextLength && m_pText[equals] != '=')
        ++equals;
    if (equals >= m_TextLength)
    {
        m_Position = m_TextLength;
        return nullptr;
    }
    // Trims back from the "=": in "speed = 5" that is index 6, and nameEnd becomes 5.
    int32_t nameEnd = equals;
    while (nameEnd > nameStart && IsBlankOrComment(m_pText[nameEnd - 1]))
        --nameEnd;

    // A value must start on the key's own line: a line end or a comment right
    // after the "=" drops the key.
    m_Position = equals + 1;
    // The line count tells whether the skip left the line: blanks and tabs keep it, a line feed or
    // a comment raises it. An "=" that ends the text raises nothing, so that key stays, with an
    // empty value.
    const int32_t linesBefore = m_LineCount;
    SkipBlanksAndComments();
    if (m_LineCount != linesBefore)
        return nullptr;

    char* name = CopyRange(m_pText + nameStart, size_t(nameEnd - nameStart));
    return NewKey(name, ReadValue());
}

char* IniFile::ReadValue()
{
    if (AtEnd())
        return CopyText("");
    const char first = Current();
    if (first == '"' || first == '\'')
    {
        // Inside quotes, comment marks, blanks and the other kind of quote are kept. Without a
        // closing quote the value stops at the line end.
        const int32_t start = m_Position + 1;
        int32_t end = start;
        while (end < m_TextLength && m_pText[end] != first && m_pText[end] != '\n' && m_pText[end] != '\r')
            ++end;
        char* value = CopyRange(m_pText + start, size_t(end - start));
        m_Position = end;
        if (end < m_TextLength && m_pText[end] == first)
        {
            // After a closing quote the rest of the line is ignored.
            while (!AtEnd() && Current() != '\n')
                ++m_Position;
        }
        return value;
    }

    const int32_t start = m_Position;
    int32_t end = start;
    while (end < m_TextLength && m_pText[end] != ';' && m_pText[end] != '#' && m_pText[end] != '\r' &&
           m_pText[end] != '\n')
        ++end;
    m_Position = end;
    while (end > start && (m_pText[end - 1] == ' ' || m_pText[end - 1] == '\t'))
        --end;
    return CopyRange(m_pText + start, size_t(end - start));
}

// Among sections of the same name this finds the one read or made last, as it is nearest the head.
IniSection* IniFile::FindSection(const char* section)
{
    if (section == nullptr)
        return nullptr;
    for (IniSection* s = m_pSections; s != nullptr; s = s->pNext)
        if (strcmp(s->pName, section) == 0)
            return s;
    return nullptr;
}

// Searches a single section, so keys of an older section with the same name stay hidden. After
// "a=1" and "a=2" in one section, 2 is found.
IniKey* IniFile::FindKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr)
        return nullptr;
    for (IniKey* k = s->pKeys; k != nullptr; k = k->pNext)
        if (strcmp(k->pName, key) == 0)
            return k;
    return nullptr;
}

// The result is the key's own string: setting or deleting that key, or destroying the ini, makes
// it invalid.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue)
{
    IniKey* k = FindKey(section, key);
    return k != nullptr ? k->pValue : defaultValue;
}

// The default covers a missing key only. strtol turns "12ab" into 12, and "abc" or an empty value
// into 0.
long IniFile::ReadInt(const char* section, const char* key, long defaultValue)
{
    IniKey* k = FindKey(section, key);
    return k != nullptr ? strtol(k->pValue, nullptr, 10) : defaultValue;
}

int IniFile::SetKey(const char* section, const char* key, const char* value)
{
    if (key == nullptr || section == nullptr)
        return 0;
    // Set before the command test, so a flush writes a named ini even if no value has changed.
    m_Dirty = 1;

    if (strcmp(section, kSystemCommandSection) == 0)
    {
        if (strcmp(key, kFlushKey) == 0 && value != nullptr && strcmp(value, kFlushValue) == 0)
            ZK_FREE(Serialise());
        return 1;
    }

    // Copied before the old value is freed, so `value` may be the pointer ReadString returned for
    // this key. Null is stored as an empty string.
    char* copy = CopyText(value != nullptr ? value : "");
    if (IniKey* existing = FindKey(section, key); existing != nullptr)
    {
        ZK_FREE(existing->pValue);
        existing->pValue = copy;
        return 1;
    }
    IniSection* s = FindSection(section);
    if (s == nullptr)
    {
        s = NewSection(CopyText(section));
        s->pNext = m_pSections;
        m_pSections = s;
    }
    IniKey* k = NewKey(CopyText(key), copy);
    k->pNext = s->pKeys;
    s->pKeys = k;
    return 1;
}

int IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr)
        return 0;
    // `link` is the address of the pointer leading to the node, so the head is unlinked like any
    // other key. Only the first match goes; an older duplicate then becomes visible.
    for (IniKey** link = &s->pKeys; *link != nullptr; link = &(*link)->pNext)
    {
        if (strcmp((*link)->pName, key) == 0)
        {
            IniKey* found = *link;
            *link = found->pNext;
            FreeKey(found);
            m_Dirty = 1;
            return 1;
        }
    }
    return 0;
}

int IniFile::DeleteSection(const char* section)
{
    if (section == nullptr)
        return 0;
    for (IniSection** link = &m_pSections; *link != nullptr; link = &(*link)->pNext)
    {
        if (strcmp((*link)->pName, section) == 0)
        {
            IniSection* found = *link;
            *link = found->pNext;
            FreeSection(found);
            m_Dirty = 1;
            return 1;
        }
    }
    return 0;
}

// The first pass adds up the exact length and the second fills the buffer. A format change must be
// made in both, as Append checks no bounds.
char* IniFile::Serialise()
{
    // "[name]" CR LF per section, name="value" CR LF per key.
    size_t length = 0;
    for (IniSection* s = m_pSections; s != nullptr; s = s->pNext)
    {
        length += strlen(s->pName) + 2 + kLineEndLength;
        // The 3 is the "=" and two quotes. Section "S" takes 5 characters and key a="5" takes 7,
        // so the buffer is 13 with its terminator.
        for (IniKey* k = s->pKeys; k != nullptr; k = k->pNext)
            length += strlen(k->pName) + strlen(k->pValue) + 3 + kLineEndLength;
    }

    auto* text = static_cast<char*>(ZK_ALLOC(length + 1));
    char* out = text;
    for (IniSection* s = m_pSections; s != nullptr; s = s->pNext)
    {
        out = Append(out, "[");
        out = Append(out, s->pName);
        out = Append(out, "]");
        out = Append(out, kLineEnd);
        for (IniKey* k = s->pKeys; k != nullptr; k = k->pNext)
        {
            out = Append(out, k->pName);
            out = Append(out, "=\"");
            out = Append(out, k->pValue);
            out = Append(out, "\"");
            out = Append(out, kLineEnd);
        }
    }
    *out = '\0';

    // Writing creates the directories of the mapped save-area path.
    if (m_Dirty != 0 && m_pFileName != nullptr)
    {
        LoadSave_WriteSaveFile(m_pFileName, text, int(length));
        m_Dirty = 0;
    }
    return text;
}
