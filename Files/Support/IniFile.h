// INI files: a text of [sections] with key=value lines, read into linked
// lists, changed in memory and written back whole to the save area.
//
// New sections and keys always go to the head of their list, so a list holds
// its entries in the reverse of the order in which they were read or made.
// Names compare exactly (case-sensitive); values are kept as written, with no
// escapes.
#pragma once

#include <cstdint>

struct IniKey
{
    IniKey* pNext;
    char* pName;
    char* pValue;
};

struct IniSection
{
    IniSection* pNext;
    IniKey* pKeys;
    char* pName;
};

class IniFile
{
  public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Keeps a copy of `fileName` and parses the file, from the save area when
    // it is there, else from the bundle area; a missing file gives an empty
    // ini that keeps its name. The text is read whatever `read` says.
    IniFile* Open(const char* fileName, bool read);
    // Parses a copy of `text`; the ini has no name and is never written.
    // False for a null text.
    bool OpenFromString(const char* text);

    IniSection* FindSection(const char* section);
    IniKey* FindKey(const char* section, const char* key);
    const char* ReadString(const char* section, const char* key, const char* defaultValue);
    long ReadInt(const char* section, const char* key, long defaultValue);

    // 1, or 0 for a null section or key name. Section "SYSTEM_COMMAND" stores
    // nothing: key "INI_FILE_FLUSH" with value "NOW" writes the file at once.
    int SetKey(const char* section, const char* key, const char* value);
    int DeleteKey(const char* section, const char* key);
    int DeleteSection(const char* section);

    // A new text of the whole ini (the caller frees it with ZK_FREE). When the
    // ini changed and has a name, the text is also written to the save area.
    char* Serialise();

    char* m_pFileName;
    int32_t m_TextLength;
    IniSection* m_pSections;
    int32_t m_Position;
    char* m_pText;
    int32_t m_LineCount;
    int32_t m_Dirty;

  private:
    void Parse();
    void SkipBlanksAndComments();
    IniSection* ReadSection();
    IniKey* ReadKey();
    char* ReadValue();
    bool AtEnd() const { return m_Position >= m_TextLength; }
    char Current() const { return m_pText[m_Position]; }
};
