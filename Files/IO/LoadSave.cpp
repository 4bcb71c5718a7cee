#include "Files/IO/LoadSave.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Support/Support.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

char* g_pWorkingDirectory = nullptr;
bool g_SandboxOff = false;
FileWhitelistEntry* g_pFileWhitelist = nullptr;
FileWhitelistEntry* g_pFileWhitelist2 = nullptr;

namespace
{

// Largest code point passed to tolower (its argument must fit an unsigned char).
constexpr int32_t kLargestLowerable = 0xFF;

char* CopyText(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void ReplaceText(char** slot, const char* text)
{
    ZK_FREE(*slot);
    *slot = text != nullptr ? CopyText(text) : nullptr;
}

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The text against which names are tested for a leading bundle prefix.
const char* BundlePrefixText()
{
    return g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : kBundlePrefix;
}

// Composes a path into a fixed buffer; once something does not fit, every
// later append fails too and the buffer keeps the empty text.
class PathWriter
{
  public:
    PathWriter(char* out, size_t size) : m_out(out), m_size(size), m_used(0), m_ok(out != nullptr && size > 0)
    {
        if (m_ok)
            m_out[0] = '\0';
    }

    void AppendRaw(const char* text)
    {
        const size_t length = strlen(text);
        if (!Room(length))
            return;
        memcpy(m_out + m_used, text, length);
        m_used += length;
        m_out[m_used] = '\0';
    }

    // Appends `text` character by character, "\" turned into "/" and, when
    // asked, lower-cased.
    void AppendMapped(const char* text, bool lower)
    {
        const char* cursor = text;
        while (m_ok && *cursor != '\0')
        {
            int32_t cp = Utf8_DecodeChar(&cursor);
            if (cp == '\\')
                cp = '/';
            else if (lower && cp >= 0 && cp <= kLargestLowerable)
                cp = tolower(cp);
            const size_t bytes = size_t(Utf8_CharSize(cp));
            if (!Room(bytes))
                return;
            char* at = m_out + m_used;
            Utf8_EncodeChar(&at, cp);
            m_used += bytes;
            m_out[m_used] = '\0';
        }
    }

    void Refuse()
    {
        if (m_out != nullptr && m_size > 0)
            m_out[0] = '\0';
        m_ok = false;
    }

    bool Ok() const { return m_ok; }

  private:
    bool Room(size_t bytes)
    {
        if (m_ok && m_used + bytes < m_size)
            return true;
        Refuse();
        return false;
    }

    char* m_out;
    size_t m_size;
    size_t m_used;
    bool m_ok;
};

// True when the ".." segments of a relative name never climb above where the
// name starts.
bool StaysInside(const char* name)
{
    int depth = 0;
    const char* segment = name;
    for (const char* p = name;; ++p)
    {
        if (*p != '/' && *p != '\\' && *p != '\0')
            continue;
        const size_t length = size_t(p - segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.')
        {
            if (--depth < 0)
                return false;
        }
        else if (length != 0 && !(length == 1 && segment[0] == '.'))
        {
            ++depth;
        }
        if (*p == '\0')
            return true;
        segment = p + 1;
    }
}

// Save prefix followed by `rest` lower-cased; refused when the mapped rest
// climbs out of the save area. The test runs on the mapped text, which is
// what the file system will see.
bool ComposeSavePath(PathWriter& writer, char* out, const char* prefix, const char* rest)
{
    writer.AppendRaw(prefix);
    const size_t restStart = strlen(prefix);
    writer.AppendMapped(rest, true);
    if (writer.Ok() && !StaysInside(out + restStart))
        writer.Refuse();
    return writer.Ok();
}

bool FileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up settings

void LoadSave_SetWorkingDirectory(const char* text)
{
    ReplaceText(&g_pWorkingDirectory, text);
}

void LoadSave_SetSandboxOff(bool off)
{
    g_SandboxOff = off;
}

void LoadSave_SetGameName(const char* name)
{
    ReplaceText(&g_pGameName, name);
}

// ---------------------------------------------------------------------------
// File whitelists

void LoadSave_WhitelistAdd(FileWhitelistEntry** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr)
        return;
    auto* entry = static_cast<FileWhitelistEntry*>(ZK_ALLOC_ZEROED(sizeof(FileWhitelistEntry)));
    entry->path = CopyText(path);
    entry->isDirectory = isDirectory;
    entry->next = *list;
    *list = entry;
}

namespace
{

bool WhitelistFind(FileWhitelistEntry* list, const char* name, bool directoriesOnly)
{
    if (name == nullptr)
        return false;
    for (FileWhitelistEntry* e = list; e != nullptr; e = e->next)
    {
        if (e->isDirectory)
        {
            // As many characters as the entry has; byte for byte that is the
            // same test as comparing them code point by code point.
            if (StartsWith(name, e->path))
                return true;
        }
        else if (!directoriesOnly && strcmp(name, e->path) == 0)
        {
            return true;
        }
    }
    return false;
}

} // namespace

bool LoadSave_WhitelistMatch(FileWhitelistEntry* list, const char* name)
{
    return WhitelistFind(list, name, false);
}

bool LoadSave_WhitelistDirectoryMatch(FileWhitelistEntry* list, const char* name)
{
    return WhitelistFind(list, name, true);
}

void LoadSave_WhitelistFree(FileWhitelistEntry** list)
{
    if (list == nullptr)
        return;
    while (*list != nullptr)
    {
        FileWhitelistEntry* entry = *list;
        *list = entry->next;
        ZK_FREE(entry->path);
        ZK_FREE(entry);
    }
}

// ---------------------------------------------------------------------------
// Path mapping

bool LoadSave_MakeBundlePath(char* out, size_t size, const char* name)
{
    PathWriter writer(out, size);
    if (name == nullptr)
        return writer.Ok();
    const char* prefix = BundlePrefixText();
    if (StartsWith(name, prefix))
        name += strlen(prefix);
    writer.AppendRaw(kBundlePrefix);
    writer.AppendMapped(name, true);
    // With the sandbox on, a name may not climb out of the bundle folder
    // (the save area refuses the same names).
    if (writer.Ok() && !g_SandboxOff && !StaysInside(out + strlen(kBundlePrefix)))
        writer.Refuse();
    return writer.Ok();
}

bool LoadSave_MakeSavePath(char* out, size_t size, const char* name)
{
    PathWriter writer(out, size);
    if (name == nullptr)
        return writer.Ok();

    const char* savePrefix = GetSavePrefix();
    const char* bundlePrefix = BundlePrefixText();
    if (StartsWith(name, bundlePrefix))
        return ComposeSavePath(writer, out, savePrefix, name + strlen(bundlePrefix));
    if (savePrefix[0] != '\0' && StartsWith(name, savePrefix))
        return ComposeSavePath(writer, out, savePrefix, name + strlen(savePrefix));
    if (g_SandboxOff || LoadSave_WhitelistMatch(g_pFileWhitelist, name))
    {
        writer.AppendMapped(name, false);
        return writer.Ok();
    }
    return ComposeSavePath(writer, out, savePrefix, name);
}

// ---------------------------------------------------------------------------
// Whole-file operations

char* LoadSave_ReadFile(const char* path, int* outLength)
{
    if (path == nullptr)
        return nullptr;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;

    // Only regular files: a directory opens but has no bytes to read.
    struct stat info;
    long length = -1;
    char* ioBuffer = nullptr;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
    {
        ioBuffer = static_cast<char*>(ZK_ALLOC(kLoadSaveReadBufferSize));
        setvbuf(file, ioBuffer, _IOFBF, kLoadSaveReadBufferSize);
        if (fseek(file, 0, SEEK_END) == 0)
            length = ftell(file);
        fseek(file, 0, SEEK_SET);
    }
    if (length < 0 || length >= INT_MAX)
    {
        fclose(file);
        ZK_FREE(ioBuffer);
        return nullptr;
    }
    if (outLength != nullptr)
        *outLength = int(length);

    // Zero-filled, so a short read leaves zeros after what was read.
    auto* data = static_cast<char*>(ZK_ALLOC_ZEROED(size_t(length) + 1));
    size_t done = 0;
    while (done < size_t(length))
    {
        const size_t got = fread(data + done, 1, size_t(length) - done, file);
        if (got < size_t(length) - done)
            printf("read underflow detected");
        if (got == 0)
            break;
        done += got;
    }
    fclose(file);
    ZK_FREE(ioBuffer);
    return data;
}

char* LoadSave_ReadBundleFile(const char* name, int* outLength)
{
    char path[kLoadSavePathSize];
    if (!LoadSave_MakeBundlePath(path, sizeof(path), name))
        return nullptr;
    return LoadSave_ReadFile(path, outLength);
}

char* LoadSave_ReadSaveFile(const char* name, int* outLength)
{
    char path[kLoadSavePathSize];
    if (!LoadSave_MakeSavePath(path, sizeof(path), name))
        return nullptr;
    return LoadSave_ReadFile(path, outLength);
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[kLoadSavePathSize];
    return name != nullptr && LoadSave_MakeBundlePath(path, sizeof(path), name) && FileExists(path);
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[kLoadSavePathSize];
    return name != nullptr && LoadSave_MakeSavePath(path, sizeof(path), name) && FileExists(path);
}

int LoadSave_WriteSaveFile(const char* name, const void* data, int length)
{
    char path[kLoadSavePathSize];
    if (name == nullptr || length < 0 || (data == nullptr && length > 0))
        return 0;
    if (!LoadSave_MakeSavePath(path, sizeof(path), name))
        return 0;
    Path_GetDirectory(path);

    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size_t(length))
    {
        const size_t wrote = fwrite(bytes + done, 1, size_t(length) - done, file);
        if (wrote == 0)
            break;
        done += wrote;
    }
    // A write cut short, or one the device refuses when the file is closed
    // (a full disk), is a failure: the caller must not take the file as
    // written.
    const bool closed = fclose(file) == 0;
    return done == size_t(length) && closed ? 1 : 0;
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    char path[kLoadSavePathSize];
    return name != nullptr && LoadSave_MakeSavePath(path, sizeof(path), name) && remove(path) == 0;
}

// ---------------------------------------------------------------------------
// File handles

namespace
{

// Where a handle's opening bytes come from and where it starts.
enum class OpenKind
{
    ReadOnly,  // "r": bundle copy first, then the save copy; missing is an error
    ReadWrite, // "r+", "rw": the existing file, position 0, written back
    Append,    // "a": the existing file, position at its end, written back
    Empty,     // "w", "+": nothing read, written back
};

bool ParseMode(const char* mode, OpenKind* kind, bool* textMode)
{
    const bool read = strchr(mode, 'r') != nullptr;
    const bool write = strchr(mode, 'w') != nullptr;
    const bool append = strchr(mode, 'a') != nullptr;
    const bool plus = strchr(mode, '+') != nullptr;
    *textMode = strchr(mode, 't') != nullptr;
    if (append)
        *kind = OpenKind::Append;
    else if (read)
        *kind = (write || plus) ? OpenKind::ReadWrite : OpenKind::ReadOnly;
    else if (write || plus)
        *kind = OpenKind::Empty;
    else
        return false;
    return true;
}

// The existing bytes of a file for an open of `kind`. A read-only open takes
// the game's bundle copy first; the writing modes take the save-area copy
// first, since that is where the player's earlier edits were written back.
char* ReadExisting(OpenKind kind, const char* name, const char* savePath, int* length)
{
    *length = 0;
    char* data = nullptr;
    switch (kind)
    {
    case OpenKind::ReadOnly:
        data = LoadSave_ReadBundleFile(name, length);
        if (data == nullptr)
            data = LoadSave_ReadFile(savePath, length);
        break;
    case OpenKind::ReadWrite:
    case OpenKind::Append:
        data = LoadSave_ReadFile(savePath, length);
        if (data == nullptr)
            data = LoadSave_ReadBundleFile(name, length);
        break;
    case OpenKind::Empty:
        break;
    }
    if (data == nullptr)
        *length = 0;
    return data;
}

bool StartsWithBom(const uint8_t* data, int length)
{
    return length > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

constexpr int kBomLength = 3;
constexpr int kEndOfFileByte = 255;
// strtod never reads past white space or a zero byte, so only the run of
// bytes before one of them needs a terminated copy; runs up to this size are
// copied on the stack.
constexpr size_t kRealScratchSize = 256;

} // namespace

LoadSaveHandle* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr)
        return nullptr;
    OpenKind kind;
    bool textMode;
    if (!ParseMode(mode, &kind, &textMode))
        return nullptr;
    char savePath[kLoadSavePathSize];
    if (!LoadSave_MakeSavePath(savePath, sizeof(savePath), name))
        return nullptr;

    int length = 0;
    char* data = ReadExisting(kind, name, savePath, &length);
    if (kind == OpenKind::ReadOnly && data == nullptr)
        return nullptr;

    auto* buffer = new Buffer_Standard(length, kBufferGrow, 1);
    if (buffer->m_Size < length)
    {
        // The file does not fit a buffer: failing here keeps a later write-back
        // from replacing the file with nothing.
        delete buffer;
        ZK_FREE(data);
        return nullptr;
    }
    const int copied = length;
    if (copied > 0)
        memcpy(buffer->m_pData, data, size_t(copied));
    buffer->m_UsedSize = copied;
    ZK_FREE(data);

    int position = 0;
    if (textMode && StartsWithBom(buffer->m_pData, copied))
        position = kBomLength;
    if (kind == OpenKind::Append)
        position = copied;
    buffer->m_Position = position;

    auto* handle = static_cast<LoadSaveHandle*>(ZK_ALLOC_ZEROED(sizeof(LoadSaveHandle)));
    handle->pBuffer = buffer;
    handle->textMode = textMode;
    if (kind != OpenKind::ReadOnly)
    {
        handle->write = true;
        handle->pFileName = CopyText(name);
        int used = position > buffer->m_UsedSize ? position : buffer->m_UsedSize;
        buffer->m_UsedSize = used < buffer->m_Size ? used : buffer->m_Size;
    }
    return handle;
}

void LoadSave_fclose(LoadSaveHandle* handle)
{
    if (handle == nullptr)
        return;
    if (handle->write && handle->pFileName != nullptr)
        handle->pBuffer->Save(handle->pFileName, 0, handle->pBuffer->m_UsedSize);
    ZK_FREE(handle->pFileName);
    delete handle->pBuffer;
    ZK_FREE(handle);
}

int LoadSave_ftell(LoadSaveHandle* handle)
{
    return handle != nullptr ? handle->pBuffer->m_Position : 0;
}

int LoadSave_fseek(LoadSaveHandle* handle, int offset, int origin)
{
    if (handle == nullptr)
        return 0;
    if (origin == kBufferSeekStart || origin == kBufferSeekRelative || origin == kBufferSeekEnd)
        handle->pBuffer->Seek(origin, offset);
    return handle->pBuffer->m_Position;
}

bool LoadSave_feof(LoadSaveHandle* handle)
{
    return handle == nullptr || handle->pBuffer->m_Position >= handle->pBuffer->m_Size;
}

bool LoadSave_feoln(LoadSaveHandle* handle)
{
    if (LoadSave_feof(handle))
        return true;
    const IBuffer* buffer = handle->pBuffer;
    const uint8_t c = buffer->m_pData[buffer->m_Position];
    return c == '\r' || c == '\n';
}

int LoadSave_fgetc(LoadSaveHandle* handle)
{
    if (handle == nullptr)
        return kEndOfFileByte;
    IBuffer* buffer = handle->pBuffer;
    int c = kEndOfFileByte;
    if (buffer->m_Position >= 0 && buffer->m_Position < buffer->m_Size)
        c = buffer->m_pData[buffer->m_Position];
    if (buffer->m_Position < INT32_MAX)
        ++buffer->m_Position;
    return c;
}

int LoadSave_fgetreal(LoadSaveHandle* handle, double* outValue)
{
    if (outValue != nullptr)
        *outValue = 0.0;
    if (handle == nullptr)
        return 0;
    IBuffer* buffer = handle->pBuffer;
    if (buffer->m_Position < 0)
        return 0;
    const uint8_t* data = buffer->m_pData;
    const int size = buffer->m_Size;
    int position = buffer->m_Position;
    while (position < size && isspace(data[position]))
        ++position;
    buffer->m_Position = position;

    // The bytes strtod may look at, terminated in a copy (the buffer's own
    // bytes have no terminator after them).
    int end = position;
    while (end < size && data[end] != 0 && !isspace(data[end]))
        ++end;
    const size_t run = size_t(end - position);
    char scratch[kRealScratchSize];
    char* text = run < sizeof(scratch) ? scratch : static_cast<char*>(ZK_ALLOC(run + 1));
    if (run > 0)
        memcpy(text, data + position, run);
    text[run] = '\0';

    char* stop = text;
    const double value = strtod(text, &stop);
    const int used = int(stop - text);
    if (text != scratch)
        ZK_FREE(text);
    buffer->m_Position = position + used;
    if (outValue != nullptr)
        *outValue = value;
    return used;
}

int LoadSave_fread(void* destination, int size, int count, LoadSaveHandle* handle)
{
    if (handle == nullptr || destination == nullptr)
        return 0;
    return handle->pBuffer->ReadBlock(destination, size, count);
}

int LoadSave_fwrite(const void* source, int size, int count, LoadSaveHandle* handle)
{
    if (handle == nullptr || source == nullptr)
        return 0;
    return handle->pBuffer->WriteBlock(source, size, count);
}

int LoadSave_fputs(LoadSaveHandle* handle, const char* text)
{
    if (handle == nullptr || text == nullptr || text[0] == '\0')
        return 0;
    // Every line feed that does not follow a carriage return becomes CR LF.
    const size_t length = strlen(text);
    auto* converted = static_cast<char*>(ZK_ALLOC(length * 2));
    size_t out = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            converted[out++] = '\r';
        converted[out++] = text[i];
    }
    const int written = handle->pBuffer->WriteBlock(converted, 1, int64_t(out));
    ZK_FREE(converted);
    return written;
}
