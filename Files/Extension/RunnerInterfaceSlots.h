// The adapters behind the runner interface's entries, one per entry that is
// not a runtime function of the same shape. Each keeps runtime errors away
// from the calling library (RunnerInterface.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Extension/ZkRunnerInterface.h"

// Console output: 1024-byte buffer for entry 0.
constexpr size_t kRunnerInterfaceConsoleBufferSize = 1024;

// ---- Console, memory, values, structs (RunnerInterfaceValues.cpp) -----------
void RunnerInterface_DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The attribute makes the compiler check the arguments from the second on against the format
// string, so a literal percent sign has to be written as "%%".
void RunnerInterface_ReleaseOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RunnerInterface_ShowMessage(const char* text);
// Comes back to the library like any other entry, under the rule in RunnerInterface.h: the error
// is raised for the script only after the library has returned. Native code after this call still
// runs and should leave by itself.
void RunnerInterface_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* RunnerInterface_MemAlloc(size_t size);
void* RunnerInterface_MemRealloc(void* block, size_t size);
char* RunnerInterface_StringDuplicate(const char* text);
// The Read adapters take the argument array and an index, but no count, so the library must keep
// `index` below the argc it was called with. The To adapters further down take one value instead.
bool RunnerInterface_ReadBool(const RValue* args, int index);
float RunnerInterface_ReadFloat(const RValue* args, int index);
double RunnerInterface_ReadReal(const RValue* args, int index);
int32_t RunnerInterface_ReadInt32(const RValue* args, int index);
uint32_t RunnerInterface_ReadUint32(const RValue* args, int index);
int64_t RunnerInterface_ReadInt64(const RValue* args, int index);
void* RunnerInterface_ReadPointer(const RValue* args, int index);
// The answer is 32 bits wide, so a full 64-bit address does not fit in it; ReadPointer returns one
// whole.
int32_t RunnerInterface_ReadNumberOrPointer(const RValue* args, int index);
const char* RunnerInterface_ReadString(const RValue* args, int index);
bool RunnerInterface_ToBool(const RValue* value);
double RunnerInterface_ToReal(const RValue* value);
// Returns the address as an integer, where ReadPointer returns a void pointer, so the library has
// to cast it before use.
intptr_t RunnerInterface_ToPointer(const RValue* value);
int64_t RunnerInterface_ToInt64(const RValue* value);
int32_t RunnerInterface_ToInt32(const RValue* value);
int32_t RunnerInterface_Hash(const RValue* value);
bool RunnerInterface_SetSlot(RValue* slot, const RValue* value, ZkObjectBase* owner, int32_t index);
bool RunnerInterface_GetSlot(RValue* out, RValue* slot, ZkObjectBase* owner, int32_t index, bool forWrite, bool grow);
void RunnerInterface_CopyValue(RValue* destination, const RValue* source);
uint32_t RunnerInterface_ValueKind(const RValue* value);
void RunnerInterface_FreeValue(RValue* value);
void RunnerInterface_SetString(RValue* value, const char* text);
// `numbers` carries no length of its own and must hold at least `count` doubles.
void RunnerInterface_MakeRealArray(RValue* result, int32_t count, const double* numbers);
int32_t RunnerInterface_ScriptFindByName(const char* name);
// Whether the name was found and its id travel separately, so no id value has to be set aside to
// mean "not found". ScriptFindByName has only its one number to say both.
bool RunnerInterface_FunctionFindByName(const char* name, int32_t* id);
const char* RunnerInterface_KindName(const RValue* value);
void RunnerInterface_StructCreate(RValue* value);
void RunnerInterface_StructAddBool(RValue* structure, const char* name, bool value);
void RunnerInterface_StructAddReal(RValue* structure, const char* name, double value);
void RunnerInterface_StructAddInt(RValue* structure, const char* name, int32_t value);
void RunnerInterface_StructAddValue(RValue* structure, const char* name, const RValue* value);
void RunnerInterface_StructAddString(RValue* structure, const char* name, const char* text);

// ---- Data structures, buffers, events (RunnerInterfaceData.cpp) -------------
void RunnerInterface_PostEvent(int32_t mapId, int eventKind);
// Has no result: if posting raises, the library sees nothing and the error surfaces after the
// native call.
void RunnerInterface_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int eventKind);
// In this and the four adds below, false means that the key was null, or the add failed or raised.
// The library cannot tell these apart from the result alone.
bool RunnerInterface_DsMapAddReal(int32_t map, const char* key, double value);
bool RunnerInterface_DsMapAddString(int32_t map, const char* key, const char* text);
bool RunnerInterface_DsMapAddInt64(int32_t map, const char* key, int64_t value);
bool RunnerInterface_DsMapAddBool(int32_t map, const char* key, bool value);
bool RunnerInterface_DsMapAddValue(int32_t map, const char* key, const RValue* value);
// Can answer kDsNoHandle, so the library should compare the result with that before using it as a
// list.
int32_t RunnerInterface_DsListCreate();
// A null key is ignored without a sign to the library, since there is no result to report it.
void RunnerInterface_DsMapAddList(int32_t map, const char* key, int32_t list);
void RunnerInterface_DsListAddMap(int32_t list, int32_t map);
void RunnerInterface_DsMapClear(int32_t map);
void RunnerInterface_DsListClear(int32_t list);
// A null value or an unknown list is ignored in the same silent way.
void RunnerInterface_DsListAddValue(int32_t list, const RValue* value);
void RunnerInterface_DsMapDestroy(int32_t map);
// True with a null block and length 0 is an existing buffer with nothing in it; false is a handle
// that names no buffer. A block that is returned is a copy owned by the library, to be released
// through the MemFree entry, and later changes to the buffer do not show in it.
bool RunnerInterface_BufferGetContent(int32_t buffer, void** outBlock, int32_t* outLength);
// `offset` is a position in the buffer, not in `bytes`, which is read from its start and must hold
// `length` bytes. The answer is -1 when the buffer is unknown or the copy raises.
int32_t RunnerInterface_BufferSetContent(int32_t buffer, int32_t offset, const void* bytes, int32_t length, bool grow,
                                         bool wrap);
// Answers kBufferNoIndex when the creation raises.
int32_t RunnerInterface_BufferCreate(int32_t size, int32_t type, int32_t alignment);
IBuffer* RunnerInterface_BufferOfIndex(int32_t buffer);
// Takes the pointer from BufferOfIndex, not the buffer's number. A null buffer gives 0, which is
// also the position at a buffer's start, so test the pointer to tell the two apart.
int32_t RunnerInterface_BufferPosition(IBuffer* buffer);
// This is the buffer's own memory and not a copy as from BufferGetContent, so the library must not
// free it.
void* RunnerInterface_BufferData(IBuffer* buffer);

// ---- Files, whitelists, requests, time, mutexes (RunnerInterfaceSystem.cpp) --
bool RunnerInterface_BundleFileExists(const char* name);
// Output, size and name come in the order LoadSave_MakeBundlePath takes them.
bool RunnerInterface_MakeBundlePath(char* out, size_t size, const char* name);
bool RunnerInterface_SaveFileExists(const char* name);
bool RunnerInterface_MakeSavePath(char* out, size_t size, const char* name);
// Standard padded Base64 turns every started group of 3 bytes into 4 characters, so 10 bytes
// become 16 characters. `outSize` has to allow for that growth.
bool RunnerInterface_Base64Encode(const void* bytes, size_t length, char* out, size_t outSize);
void RunnerInterface_AddDirectoryToDialogWhitelist(const char* path);
void RunnerInterface_AddFileToDialogWhitelist(const char* path);
void RunnerInterface_AddDirectoryToSaveWhitelist(const char* path);
void RunnerInterface_AddFileToSaveWhitelist(const char* path);
bool RunnerInterface_DialogWhitelistDirectoryMatch(const char* name);
bool RunnerInterface_SaveWhitelistMatch(const char* name);
void RunnerInterface_AddToDialogWhitelist(const char* path, bool isDirectory);
bool RunnerInterface_DirectoryExists(const char* path);
const char* RunnerInterface_SavePrefix();
HTTP_REQ_CONTEXT* RunnerInterface_HttpGet(const char* url, ZkHttpProcess process, ZkHttpCleanup cleanup,
                                          void* userData);
HTTP_REQ_CONTEXT* RunnerInterface_HttpPost(const char* url, const char* body, ZkHttpProcess process,
                                           ZkHttpCleanup cleanup, void* userData);
// The body comes with an explicit length, so it may contain zero bytes. HttpPost takes its body as
// text without a length, which can only end at the first zero byte.
HTTP_REQ_CONTEXT* RunnerInterface_HttpRequest(const char* url, const char* method, const char* headerText,
                                              const void* body, ZkHttpProcess process, ZkHttpCleanup cleanup,
                                              void* userData, int32_t bodyLength);
SpriteDownload* RunnerInterface_ImageLoadMakeUserData(int32_t index, int32_t imageCount, bool precise,
                                                      bool removeBackground, bool smooth, bool preload, int32_t xOrigin,
                                                      int32_t yOrigin);
// Needs 64 bits: a signed 32-bit count of microseconds runs out after 2,147 seconds, about 36
// minutes.
int64_t RunnerInterface_TimeMicroseconds();
// The unit is microseconds, so a pause of 16 milliseconds is 16000.
void RunnerInterface_SleepMicroseconds(int64_t microseconds);
Mutex* RunnerInterface_CreateMutex(const char* name);
// Must come after the last unlock, when no thread holds the mutex or waits for it.
void RunnerInterface_DestroyMutex(Mutex* mutex);
// Each lock needs its unlock on the same thread, on every path out of the native code, or the next
// thread to lock it waits forever.
void RunnerInterface_LockMutex(Mutex* mutex);
void RunnerInterface_UnlockMutex(Mutex* mutex);
