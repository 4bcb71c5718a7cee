// Binary-file handles: a table of slots 1..31, apart from the text table.
#include "Files/Function/Function_File.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_FileInternal.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

namespace
{

// The values double as indexes into kModeLetters, so the enum and that table have to keep the same
// order.
enum BinaryMode : int32_t
{
    kBinaryRead = 0,
    kBinaryWrite = 1,
    kBinaryReadWrite = 2,
};

// One table entry. It owns the path copy and the handle, and ReleaseSlot gives both back. The path
// is kept because F_FileBinRewrite opens the same file again by it.
struct BinarySlot
{
    bool open;
    char* path;
    int32_t mode;
    LoadSaveHandle* handle;
};

BinarySlot g_BinarySlots[kFileSlotCount];

constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotOpened = "File is not opened.";
constexpr const char* kCloseUnopened = "Trying to close unopened file.";
constexpr const char* kRewriteUnopened = "Trying to rewrite unopened file.";
constexpr const char* kReadError = "Error reading byte.";
constexpr const char* kOpenError = "Error opening binary file %s\n";
constexpr const char* kModeLetters[] = {"rb", "wb", "rw"};
constexpr const char* kRewriteMode = "wb+";
constexpr uint32_t kByteMask = 0xFF;

constexpr int kArgHandle = 0;
constexpr int kArgName = 0;
constexpr int kArgMode = 1;
constexpr int kArgValue = 1;

bool InRange(int32_t slot)
{
    return slot >= kFileFirstSlot && slot < kFileSlotCount;
}

// The open slot of a handle, or null after raising `message`.
BinarySlot* OpenSlot(int32_t slot, const char* message)
{
    // The range test comes first because a script can pass any number, and the number is used as
    // an index right after.
    if (InRange(slot) && g_BinarySlots[slot].open && g_BinarySlots[slot].handle != nullptr)
        return &g_BinarySlots[slot];
    RaiseRuntimeError("%s", message);
    return nullptr;
}

// Closes the slot's handle (written back when `writeBack` and the handle
// writes), releases the path and clears the slot.
void ReleaseSlot(BinarySlot& slot, bool writeBack)
{
    if (slot.handle != nullptr)
    {
        // Clearing the flag before the close is what makes LoadSave_fclose leave the file
        // unwritten.
        if (!writeBack)
            slot.handle->write = false;
        LoadSave_fclose(slot.handle);
    }
    ZK_FREE(slot.path);
    // The slot returns to its zeroed state, so F_FileBinOpen sees it as free and a second release
    // finds only null pointers.
    slot = BinarySlot{};
}

// Folds unknown requests into read-write: 7 or -1 becomes 2, which keeps the index into
// kModeLetters within 0 to 2.
int32_t ModeOf(int32_t requested)
{
    return requested == kBinaryRead || requested == kBinaryWrite ? requested : kBinaryReadWrite;
}

} // namespace

// Takes the lowest free slot, resolves the name to an existing file or else to a save-area path,
// and fills the slot only once the handle is open. The slot number itself is the script's handle.
void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* name = ZkGS(a, kArgName);
    const int32_t mode = ModeOf(ZkGI32(a, kArgMode));
    // Set before the tests so that each early return below leaves -1.
    FileResult_SetReal(result, -1);

    int32_t slot = kFileFirstSlot;
    while (slot < kFileSlotCount && g_BinarySlots[slot].open)
        ++slot;
    if (slot == kFileSlotCount)
    {
        RaiseRuntimeError("%s", kTooManyFiles);
        return;
    }
    ReleaseSlot(g_BinarySlots[slot], false);

    char path[kLoadSavePathSize];
    if (!File_ResolveReadPath(name, path, sizeof(path)) && !LoadSave_MakeSavePath(path, sizeof(path), name))
        path[0] = '\0';
    if (path[0] == '\0')
    {
        g_pConsole->Output(kOpenError, name);
        return;
    }
    if (mode != kBinaryRead)
    {
        // Writes land in the save area, so that is where the directories go.
        char savePath[kLoadSavePathSize];
        if (LoadSave_MakeSavePath(savePath, sizeof(savePath), path))
            File_MakeParentDirectories(savePath);
    }
    LoadSaveHandle* handle = LoadSave_fopen(path, kModeLetters[mode]);
    if (handle == nullptr)
    {
        g_pConsole->Output(kOpenError, name);
        return;
    }
    BinarySlot& entry = g_BinarySlots[slot];
    entry.open = true;
    entry.path = MemoryManager_CopyText(path);
    entry.mode = mode;
    entry.handle = handle;
    FileResult_SetReal(result, slot);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    BinarySlot* slot = OpenSlot(ZkGI32(a, kArgHandle), kRewriteUnopened);
    if (slot == nullptr)
        return;
    // The old handle is closed before its path is opened again. The slot stays the same, so the
    // script's handle number remains usable when the reopening works.
    LoadSave_fclose(slot->handle);
    slot->handle = LoadSave_fopen(slot->path, kRewriteMode);
    if (slot->handle == nullptr)
    {
        // Nothing left to stand on: the slot is given up.
        g_pConsole->Output(kOpenError, slot->path);
        // The message above prints the path, which this call frees, so the order matters.
        ReleaseSlot(*slot, false);
        return;
    }
    LoadSave_fseek(slot->handle, 0, kBufferSeekStart);
    // Even a slot opened for reading now takes bytes in F_FileBinWriteByte, while
    // F_FileBinReadByte raises its error for it.
    slot->mode = kBinaryWrite;
}

void F_FileBinClose(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    BinarySlot* slot = OpenSlot(ZkGI32(a, kArgHandle), kCloseUnopened);
    if (slot != nullptr)
        ReleaseSlot(*slot, true);
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    BinarySlot* slot = OpenSlot(ZkGI32(a, kArgHandle), kNotOpened);
    if (slot != nullptr)
        FileResult_SetReal(result, LoadSave_ftell(slot->handle));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    BinarySlot* slot = OpenSlot(ZkGI32(a, kArgHandle), kNotOpened);
    if (slot == nullptr)
        return;
    // The size is the offset of the file's end, so the position is saved and put back. With 10
    // bytes and position 3, the handle goes from 3 to 10 and back to 3, and the result is 10.
    const int position = LoadSave_ftell(slot->handle);
    LoadSave_fseek(slot->handle, 0, kBufferSeekEnd);
    const int size = LoadSave_ftell(slot->handle);
    LoadSave_fseek(slot->handle, position, kBufferSeekStart);
    FileResult_SetReal(result, size);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgHandle);
    const int32_t position = ZkGI32(a, kArgValue);
    BinarySlot* slot = OpenSlot(handle, kNotOpened);
    if (slot != nullptr)
        LoadSave_fseek(slot->handle, position, kBufferSeekStart);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    BinarySlot* slot = OpenSlot(ZkGI32(a, kArgHandle), kNotOpened);
    if (slot == nullptr)
        return;
    uint8_t byte = 0;
    // The mode is tested first, so a write-only slot is refused without a read. At the end of the
    // file the read count is not 1 and the same error follows.
    if (slot->mode != kBinaryWrite && LoadSave_fread(&byte, 1, 1, slot->handle) == 1)
    {
        FileResult_SetReal(result, byte);
        return;
    }
    FileResult_SetReal(result, 0);
    RaiseRuntimeError("%s", kReadError);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgHandle);
    const int32_t value = ZkGI32(a, kArgValue);
    BinarySlot* slot = OpenSlot(handle, kNotOpened);
    // A slot opened for reading ignores the write without raising an error.
    if (slot == nullptr || slot->mode == kBinaryRead)
        return;
    // Only the low eight bits are kept: 300 is written as 44 and -1 as 255.
    const auto byte = uint8_t(uint32_t(value) & kByteMask);
    LoadSave_fwrite(&byte, 1, 1, slot->handle);
}

// File_RegisterBuiltins calls this too, to empty the table. Free slots pass through the release as
// well, where their null handles are skipped.
void File_CloseBinaryFilesAtShutdown()
{
    for (BinarySlot& slot : g_BinarySlots)
        ReleaseSlot(slot, false);
}
