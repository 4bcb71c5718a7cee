// Text-file handles: a table of slots 1..31, each a whole file held by the
// file-handle layer between its open and its close.
#include "Files/Function/Function_File.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_FileInternal.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

// Gives scripts numbered handles for reading and writing text. An open function sets its result to
// -1, asks TakeFreeSlot for a closed slot, gets a LoadSaveHandle from a path or from a string, and
// on success returns the slot number. The read and write functions turn that number back into a
// slot through SlotIn, which also checks that the slot was opened for that direction. The state
// alone decides whether a slot is free, so an open that fails part way leaves it closed and ready
// for reuse. F_FileTextClose ends one slot and File_CloseTextFiles ends the whole table.
enum TextState : int32_t
{
    kTextClosed = 0,
    kTextReading = 1,
    kTextWriting = 2,
};

struct TextSlot
{
    int32_t state;
    // Owned by the slot. After a failed open it can still be set while the state is closed; the
    // next TakeFreeSlot or File_CloseTextFiles releases it.
    char* path;
    // Set just before the state leaves kTextClosed and cleared again on close.
    LoadSaveHandle* handle;
};

// Entry 0 is never handed out, which lets TakeFreeSlot use 0 to mean failure.
TextSlot g_TextSlots[kFileSlotCount];

constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";
constexpr const char* kCloseUnopened = "Trying to close text file that has not been opened.";
constexpr const char* kFailedToOpen = "ERROR!!! :: Failed to open file: %s\n";
constexpr const char* kWrongTypeForName = "ERROR!!! :: wrong type for filename\n";
constexpr const char* kFromStringPath = "FileFromString";
constexpr const char* kOpenRead = "rt";
constexpr const char* kOpenWrite = "w";
constexpr const char* kOpenAppend = "a+";
constexpr const char* kRealFormat = "%g ";
constexpr const char* kLineEnd = "\n";
constexpr int kRealTextSize = 64;

// Growth of the texts the read functions build.
constexpr size_t kReadStringFirstSize = 1024;
constexpr size_t kReadlnStep = 1024;

constexpr int kArgHandle = 0;
constexpr int kArgName = 0;
constexpr int kArgValue = 1;

// A NUL-terminated text built byte by byte in the engine allocator.
struct TextAccumulator
{
    // Stays null until the first Append; whoever built the text frees it.
    char* text = nullptr;
    size_t length = 0;
    // Bytes allocated, including the one for the terminating NUL.
    size_t capacity = 0;

    // `grow` gives the next capacity from the current one.
    void Append(char c, size_t (*grow)(size_t))
    {
        // Room is needed for the new byte and the NUL after it. With a capacity of 1024, the
        // append at length 1022 fills the block exactly, and the one at length 1023 grows it
        // first.
        if (length + 1 >= capacity)
        {
            capacity = grow(capacity);
            text = static_cast<char*>(ZK_REALLOC(text, capacity));
        }
        text[length++] = c;
        text[length] = '\0';
    }
};

// Capacities run 0, 1024, 1536, 2304 and so on. The zero case is needed because half of nothing
// would never grow.
size_t GrowByHalf(size_t capacity)
{
    return capacity == 0 ? kReadStringFirstSize : capacity + capacity / 2;
}

// Capacities run 0, 1024, 2048, 3072, so the first append needs no special case.
size_t GrowBySteps(size_t capacity)
{
    return capacity + kReadlnStep;
}

bool InRange(int32_t slot)
{
    return slot >= kFileFirstSlot && slot < kFileSlotCount;
}

// The slot of a handle in `state`, or null after raising `message`.
TextSlot* SlotIn(int32_t slot, int32_t state, const char* message)
{
    // The range test must come first, as the number is straight from the script and indexes the
    // table. Callers leave at once on null, so their result is not set here.
    if (InRange(slot) && g_TextSlots[slot].state == state && g_TextSlots[slot].handle != nullptr)
        return &g_TextSlots[slot];
    RaiseRuntimeError("%s", message);
    return nullptr;
}

// The lowest closed slot, its old path released; 0 (after the error) when
// every slot is in use.
int32_t TakeFreeSlot()
{
    for (int32_t slot = kFileFirstSlot; slot < kFileSlotCount; ++slot)
    {
        // The search starts from the bottom, so numbers are reused: with 1 and 3 open and 2
        // closed, the next open gets 2. The slot is not marked as taken here; that happens when
        // the opener sets the state.
        if (g_TextSlots[slot].state != kTextClosed)
            continue;
        ZK_FREE(g_TextSlots[slot].path);
        g_TextSlots[slot].path = nullptr;
        return slot;
    }
    RaiseRuntimeError("%s", kTooManyFiles);
    return 0;
}

// Opens `path` in the slot; the result becomes the slot on success.
void OpenInSlot(RValue& result, int32_t slot, const char* path, const char* mode, int32_t state)
{
    // Copied because the callers pass a buffer on their own stack. If the open then fails, the
    // copy stays in the closed slot until the slot is next taken.
    g_TextSlots[slot].path = MemoryManager_CopyText(path);
    LoadSaveHandle* handle = LoadSave_fopen(path, mode);
    if (handle == nullptr)
    {
        g_pConsole->Output(kFailedToOpen, path);
        return;
    }
    g_TextSlots[slot].handle = handle;
    g_TextSlots[slot].state = state;
    FileResult_SetReal(result, slot);
}

// The save-area path of a name; false (after the console line) when the
// name is refused.
bool SavePathOf(const char* name, char* out, size_t size)
{
    // An empty path is refused even when the call reports success. The console line shows the
    // script's name, not the contents of `out`.
    if (LoadSave_MakeSavePath(out, size, name) && out[0] != '\0')
        return true;
    g_pConsole->Output(kFailedToOpen, name);
    return false;
}

// A read-only handle over a copy of `length` bytes; null when the bytes do
// not fit a buffer.
LoadSaveHandle* HandleOverBytes(const char* bytes, int length)
{
    auto* buffer = new Buffer_Standard(length, kBufferGrow, 1);
    // Checked before the copy, since writing `length` bytes into a smaller block would run past
    // its end.
    if (buffer->m_Size < length)
    {
        delete buffer;
        return nullptr;
    }
    if (length > 0)
        memcpy(buffer->m_pData, bytes, size_t(length));
    // The bytes were copied in behind the buffer's back, so its size and position are set by hand.
    // For an empty string both are 0 and the handle is still valid.
    buffer->m_UsedSize = length;
    buffer->m_Position = 0;
    auto* handle = static_cast<LoadSaveHandle*>(ZK_ALLOC_ZEROED(sizeof(LoadSaveHandle)));
    handle->pBuffer = buffer;
    handle->textMode = true;
    return handle;
}

} // namespace

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    FileResult_SetReal(result, -1);
    const int32_t slot = TakeFreeSlot();
    if (slot == 0)
        return;
    char path[kLoadSavePathSize];
    if (!File_ResolveReadPath(name, path, sizeof(path)))
    {
        // A name that cannot be resolved is reported as the script gave it; a failure inside
        // OpenInSlot reports the resolved path instead.
        g_pConsole->Output(kFailedToOpen, name);
        return;
    }
    OpenInSlot(result, slot, path, kOpenRead, kTextReading);
}

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    FileResult_SetReal(result, -1);
    const int32_t slot = TakeFreeSlot();
    if (slot == 0)
        return;
    // The kind is tested before RValue_StringText reads the value as a string; numbers are not
    // converted.
    if (RValue_Kind(&a.values[kArgName]) != kRValueString)
    {
        g_pConsole->Output("%s", kWrongTypeForName);
        return;
    }
    const char* text = RValue_StringText(&a.values[kArgName]);
    const size_t length = strlen(text);
    // The length is compared while still a size_t, so the narrowing to int happens only within the
    // buffer limit. An overlong text takes the same failure path as a buffer that came out too
    // small.
    LoadSaveHandle* handle = length <= size_t(kBufferMaxSize) ? HandleOverBytes(text, int(length)) : nullptr;
    if (handle == nullptr)
    {
        g_pConsole->Output(kFailedToOpen, kFromStringPath);
        return;
    }
    g_TextSlots[slot].path = MemoryManager_CopyText(kFromStringPath);
    g_TextSlots[slot].handle = handle;
    g_TextSlots[slot].state = kTextReading;
    FileResult_SetReal(result, slot);
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    FileResult_SetReal(result, -1);
    const int32_t slot = TakeFreeSlot();
    if (slot == 0)
        return;
    char path[kLoadSavePathSize];
    if (!SavePathOf(name, path, sizeof(path)))
        return;
    // The folders come first, because opening a file for writing does not create the folders above
    // it.
    File_MakeParentDirectories(path);
    OpenInSlot(result, slot, path, kOpenWrite, kTextWriting);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    FileResult_SetReal(result, -1);
    const int32_t slot = TakeFreeSlot();
    if (slot == 0)
        return;
    char path[kLoadSavePathSize];
    if (!SavePathOf(name, path, sizeof(path)))
        return;
    File_MakeParentDirectories(path);
    // Appending to a file the game ships starts from the shipped copy.
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name))
    {
        // This has to finish before OpenInSlot. With a shipped file of 100 bytes and no saved
        // copy, the 100 bytes are written to the save area and new text follows them. An existing
        // saved copy is left alone, and if the read gives null nothing is copied.
        int length = 0;
        char* bytes = LoadSave_ReadBundleFile(name, &length);
        if (bytes != nullptr)
            LoadSave_WriteSaveFile(name, bytes, length);
        ZK_FREE(bytes);
    }
    OpenInSlot(result, slot, path, kOpenAppend, kTextWriting);
}

void F_FileTextClose(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const int32_t slot = ZkGI32(a, kArgHandle);
    if (!InRange(slot))
    {
        RaiseRuntimeError("%s", kCloseUnopened);
        return;
    }
    TextSlot& text = g_TextSlots[slot];
    // Only an open slot has something to release. Clearing both pointers and the state means that
    // closing the same number twice does not release anything twice.
    if (text.state == kTextReading || text.state == kTextWriting)
    {
        ZK_FREE(text.path);
        text.path = nullptr;
        LoadSave_fclose(text.handle);
        text.handle = nullptr;
    }
    text.state = kTextClosed;
}

// Reads up to a line end without consuming it, so a second call at the same place makes no
// progress; F_FileTextReadln moves past it. For "ab\ncd" this returns "ab", readln then returns
// "\n", and the next call starts at "c".
void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextReading, kNotForReading);
    if (slot == nullptr)
        return;
    TextAccumulator text;
    do
    {
        const int c = LoadSave_fgetc(slot->handle);
        if (c == '\r' || c == '\n')
        {
            // The line end stays unread.
            LoadSave_fseek(slot->handle, -1, kBufferSeekRelative);
            break;
        }
        text.Append(char(c), GrowByHalf);
    } while (!LoadSave_feof(slot->handle));
    FileResult_SetText(result, text.text);
    ZK_FREE(text.text);
}

// Returns the rest of the line with its '\n' included, because each byte is appended before it is
// tested. Unlike F_FileTextReadString, it does not stop at '\r'. A last line without '\n' ends at
// the end of the file.
void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextReading, kNotForReading);
    if (slot == nullptr)
        return;
    TextAccumulator text;
    int c = 0;
    do
    {
        c = LoadSave_fgetc(slot->handle);
        text.Append(char(c), GrowBySteps);
    } while (c != '\n' && !LoadSave_feof(slot->handle));
    FileResult_SetText(result, text.text);
    ZK_FREE(text.text);
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextReading, kNotForReading);
    if (slot == nullptr)
        return;
    // The starting value is the result if LoadSave_fgetreal stores nothing.
    double value = 0.0;
    LoadSave_fgetreal(slot->handle, &value);
    FileResult_SetReal(result, value);
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextReading, kNotForReading);
    if (slot == nullptr)
        return;
    FileResult_SetReal(result, LoadSave_feof(slot->handle) ? 1.0 : 0.0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextReading, kNotForReading);
    if (slot == nullptr)
        return;
    FileResult_SetReal(result, LoadSave_feoln(slot->handle) ? 1.0 : 0.0);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgHandle);
    const char* text = FileArg_OptionalText(a, kArgValue);
    // Looked up before the text is tested, so a wrong handle raises its error even when there is
    // no text to write.
    TextSlot* slot = SlotIn(handle, kTextWriting, kNotForWriting);
    if (slot != nullptr && text != nullptr)
        LoadSave_fputs(slot->handle, text);
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgHandle);
    const double value = ZkGR(a, kArgValue);
    TextSlot* slot = SlotIn(handle, kTextWriting, kNotForWriting);
    if (slot == nullptr)
        return;
    char text[kRealTextSize];
    // %g keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1234567 as
    // "1.23457e+06 ". The trailing space keeps consecutive numbers apart. Such texts stay far
    // below the 64 bytes.
    snprintf(text, sizeof(text), kRealFormat, value);
    LoadSave_fputs(slot->handle, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    TextSlot* slot = SlotIn(ZkGI32(a, kArgHandle), kTextWriting, kNotForWriting);
    if (slot != nullptr)
        LoadSave_fputs(slot->handle, kLineEnd);
}

void File_CloseTextFiles()
{
    for (TextSlot& slot : g_TextSlots)
    {
        // Tests the handle and not the state, and the walk includes the unused entry 0, where it
        // finds nulls.
        if (slot.handle != nullptr)
        {
            // Cleared before LoadSave_fclose so that the close sees the flag off; F_FileTextClose
            // leaves the flag as it is.
            slot.handle->write = false;
            LoadSave_fclose(slot.handle);
        }
        ZK_FREE(slot.path);
        slot = TextSlot{};
    }
}
