// The runner interface handed to an extension library's initialisation entry
// "_Z21ZkExtensionInitialisePK17ZkRunnerInterfacem": 89 pointer-sized
// entries into the runtime, in a fixed order. The library receives the table
// and its size in bytes.
//
// This header stands on its own so that extension libraries can include it:
// runtime types are only named, never defined, and every entry uses plain
// types. Entries that hand out addresses hand out live runtime objects; the
// library must not keep a value, buffer or block past the runtime's own rules
// for it. Calls are made on the main thread, except where an entry says it is
// safe from any thread (the data-structure map entries, the event posters,
// the mutexes, the clock and the console).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;
class ZkObjectBase;
class IBuffer;
struct Mutex;
struct HTTP_REQ_CONTEXT;
struct SpriteDownload;

constexpr size_t kZkRunnerInterfaceSlots = 89;
// The one entry that is always null.
constexpr size_t kZkRunnerInterfaceNullSlot = 31;

// Completion and clean-up callbacks of an HTTP request: the completion returns
// the asynchronous event kind to raise and stores the event's map in *outMapId.
using ZkHttpProcess = int (*)(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
using ZkHttpCleanup = void (*)(HTTP_REQ_CONTEXT* context);

struct ZkRunnerInterface
{
    // 0: printf-style console line through a 1024-byte buffer (longer text is cut).
    void (*DebugConsoleOutput)(const char* format, ...);
    // 1: printf-style console output through a buffer sized to the text.
    void (*ReleaseConsoleOutput)(const char* format, ...);
    // 2: shows a message (a message box, or a console line without a window).
    void (*ShowMessage)(const char* text);
    // 3: printf-style runtime error; raised in the script once the native call returns.
    void (*RaiseRuntimeError)(const char* format, ...);
    // 4-6: the runtime's blocks; blocks handed to the library are freed with MemFree.
    void* (*MemAlloc)(size_t size);
    void* (*MemRealloc)(void* block, size_t size);
    void (*MemFree)(void* block);
    // 7: a copy of a text in a runtime block.
    char* (*StringDuplicate)(const char* text);
    // 8-16: the argument readers: argument `index` of `args`.
    bool (*ReadArgBool)(const RValue* args, int index);
    float (*ReadArgFloat)(const RValue* args, int index);
    double (*ReadArgReal)(const RValue* args, int index);
    int32_t (*ReadArgInt32)(const RValue* args, int index);
    uint32_t (*ReadArgUint32)(const RValue* args, int index);
    int64_t (*ReadArgInt64)(const RValue* args, int index);
    void* (*ReadArgPointer)(const RValue* args, int index);
    int32_t (*ReadArgNumberOrPointer)(const RValue* args, int index);
    const char* (*ReadArgString)(const RValue* args, int index);
    // 17-22: conversions of one value.
    bool (*ValueToBool)(const RValue* value);
    double (*ValueToReal)(const RValue* value);
    intptr_t (*ValueToPointer)(const RValue* value);
    int64_t (*ValueToInt64)(const RValue* value);
    int32_t (*ValueToInt32)(const RValue* value);
    int32_t (*ValueHash)(const RValue* value);
    // 23: assigns `slot` (index INT32_MIN) or one of its array elements.
    bool (*SetSlot)(RValue* slot, const RValue* value, ZkObjectBase* owner, int32_t index);
    // 24: reads `slot` (index INT32_MIN) or one of its array elements into `out`.
    bool (*GetSlot)(RValue* out, RValue* slot, ZkObjectBase* owner, int32_t index, bool forWrite, bool grow);
    // 25: `destination` (released first) becomes a copy of `source`.
    void (*CopyValue)(RValue* destination, const RValue* source);
    // 26: the value's kind (the low 24 bits of its kind word).
    uint32_t (*ValueKind)(const RValue* value);
    // 27: releases the value and leaves it undefined.
    void (*FreeValue)(RValue* value);
    // 28: the value (released first) becomes a string holding a copy of `text`.
    void (*SetString)(RValue* value, const char* text);
    // 29: `result` (released first) becomes a new array of `count` numbers.
    void (*MakeRealArray)(RValue* result, int32_t count, const double* numbers);
    // 30: the index of the script of that name, or a negative value.
    int32_t (*ScriptFindByName)(const char* name);
    // 31: always null.
    void* reserved31;
    // 32: the built-in function id of that name into *id; false when none.
    bool (*FunctionFindByName)(const char* name, int32_t* id);
    // 33-35: HTTP requests completed through `process` and `cleanup`; null when
    // the URL is refused ("http://" and "https://" only). A negative body
    // length means a zero-terminated body text.
    HTTP_REQ_CONTEXT* (*HttpGet)(const char* url, ZkHttpProcess process, ZkHttpCleanup cleanup, void* userData);
    HTTP_REQ_CONTEXT* (*HttpPost)(const char* url, const char* body, ZkHttpProcess process, ZkHttpCleanup cleanup,
                                  void* userData);
    HTTP_REQ_CONTEXT* (*HttpRequest)(const char* url, const char* method, const char* headerText, const void* body,
                                     ZkHttpProcess process, ZkHttpCleanup cleanup, void* userData, int32_t bodyLength);
    // 36-38: loading an image into a new sprite: the completion, the clean-up
    // and the user-data maker, which also makes the sprite of slot `index`.
    int (*ImageLoadProcess)(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
    void (*ImageLoadCleanup)(HTTP_REQ_CONTEXT* context);
    SpriteDownload* (*ImageLoadMakeUserData)(int32_t index, int32_t imageCount, bool precise, bool removeBackground,
                                             bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
    // 39: the runtime's monotonic clock in microseconds.
    int64_t (*TimeMicroseconds)();
    // 40: sleeps that many microseconds (at most 3 seconds per call).
    void (*SleepMicroseconds)(int64_t microseconds);
    // 41-44: recursive mutexes.
    Mutex* (*CreateMutex)(const char* name);
    void (*DestroyMutex)(Mutex* mutex);
    void (*LockMutex)(Mutex* mutex);
    void (*UnlockMutex)(Mutex* mutex);
    // 45: raises an asynchronous event with the map as async_load; the map is
    // destroyed after the event.
    void (*PostAsyncEvent)(int32_t mapId, int eventKind);
    // 46: the same; the buffer is deleted after the event too.
    void (*PostAsyncEventWithBuffer)(int32_t mapId, int32_t bufferId, int eventKind);
    // 47: a new ds_map from `count` entries of (const char* key, double number,
    // const char* text or null: the text wins).
    int32_t (*DsMapCreate)(int32_t count, ...);
    // 48-50: add under a key of a ds_map; true when added.
    bool (*DsMapAddReal)(int32_t map, const char* key, double value);
    bool (*DsMapAddString)(int32_t map, const char* key, const char* text);
    bool (*DsMapAddInt64)(int32_t map, const char* key, int64_t value);
    // 51: a copy (MemAlloc block) of a binary buffer's used bytes; false for an
    // unknown buffer. An empty buffer gives a null block and length 0.
    bool (*BufferGetContent)(int32_t buffer, void** outBlock, int32_t* outLength);
    // 52: copies `length` bytes into a binary buffer at `offset`, growing or
    // wrapping as the flags say; -1 for an unknown buffer.
    int32_t (*BufferSetContent)(int32_t buffer, int32_t offset, const void* bytes, int32_t length, bool grow,
                                bool wrap);
    // 53: a new binary buffer (size, type 0 to 4, alignment); -1 when none.
    int32_t (*BufferCreate)(int32_t size, int32_t type, int32_t alignment);
    // 54: two words; the second receives the answer of the code-error dialog.
    int32_t* codeErrorBlock;
    // 55: the counter that numbers asynchronous requests.
    std::atomic<int32_t>* asyncRequestCounter;
    // 56-60: ds_list and ds_map structure.
    int32_t (*DsListCreate)();
    void (*DsMapAddList)(int32_t map, const char* key, int32_t list);
    void (*DsListAddMap)(int32_t list, int32_t map);
    void (*DsMapClear)(int32_t map);
    void (*DsListClear)(int32_t list);
    // 61-64: the bundle and save areas: whether a file exists, and its path into
    // `out` (`size` bytes), false when the name is refused or does not fit.
    bool (*BundleFileExists)(const char* name);
    bool (*MakeBundlePath)(char* out, size_t size, const char* name);
    bool (*SaveFileExists)(const char* name);
    bool (*MakeSavePath)(char* out, size_t size, const char* name);
    // 65: NUL-terminated Base64 of `length` bytes into `out`; false when
    // `outSize` is below 4 per started 3-byte group plus 4.
    bool (*Base64Encode)(const void* bytes, size_t length, char* out, size_t outSize);
    // 66: appends a copy of the value to a ds_list.
    void (*DsListAddValue)(int32_t list, const RValue* value);
    // 67-70: whitelist a directory or a file unless the list already matches it:
    // the dialogs' list, then the save-path list.
    void (*AddDirectoryToDialogWhitelist)(const char* path);
    void (*AddFileToDialogWhitelist)(const char* path);
    void (*AddDirectoryToSaveWhitelist)(const char* path);
    void (*AddFileToSaveWhitelist)(const char* path);
    // 71: the name of the value's kind.
    const char* (*ValueKindName)(const RValue* value);
    // 72-73: add under a key of a ds_map, under the data-structure lock.
    bool (*DsMapAddBool)(int32_t map, const char* key, bool value);
    bool (*DsMapAddValue)(int32_t map, const char* key, const RValue* value);
    // 74: destroys a ds_map.
    void (*DsMapDestroy)(int32_t map);
    // 75: `value` (released first) becomes a new plain struct.
    void (*StructCreate)(RValue* value);
    // 76-80: set a member of a struct value by name; nothing for another kind.
    void (*StructAddBool)(RValue* structure, const char* name, bool value);
    void (*StructAddReal)(RValue* structure, const char* name, double value);
    void (*StructAddInt)(RValue* structure, const char* name, int32_t value);
    void (*StructAddValue)(RValue* structure, const char* name, const RValue* value);
    void (*StructAddString)(RValue* structure, const char* name, const char* text);
    // 81: whether a name lies under a directory of the dialogs' whitelist.
    bool (*DialogWhitelistDirectoryMatch)(const char* name);
    // 82: whether a name is on the save-path whitelist.
    bool (*SaveWhitelistMatch)(const char* name);
    // 83: adds a file or directory to the dialogs' whitelist.
    void (*AddToDialogWhitelist)(const char* path, bool isDirectory);
    // 84: whether a directory exists.
    bool (*DirectoryExists)(const char* path);
    // 85: the binary buffer of an index, or null.
    IBuffer* (*BufferOfIndex)(int32_t buffer);
    // 86-87: a buffer's read/write position and its data (null buffer: 0, null).
    int32_t (*BufferPosition)(IBuffer* buffer);
    void* (*BufferData)(IBuffer* buffer);
    // 88: the save-area prefix ("" while it cannot be made).
    const char* (*SavePrefix)();
};

static_assert(sizeof(ZkRunnerInterface) == 712, "89 pointer-sized entries on x86_64");
static_assert(sizeof(ZkRunnerInterface) == kZkRunnerInterfaceSlots * sizeof(void*), "no padding between entries");

// Fills every entry (entry 31 stays null).
void Extension_FillRunnerInterface(ZkRunnerInterface* out);
