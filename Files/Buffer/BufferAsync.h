// Asynchronous buffer save and load: a group of file saves or loads made into
// one request of the request list, performed on the main thread by the
// request pump in the asynchronous phase of the next step, and reported to
// scripts as one save-and-load event (72).
//
// Outside a group every buffer_save_async / buffer_load_async makes its own
// request at once, in the group "default". Between buffer_async_group_begin
// and buffer_async_group_end the entries are gathered (saves or loads, never
// both) and handed to one request by the end.
#pragma once

#include "Files/IO/Async.h"

#include <cstdint>

struct RValue;

// Longest save-area path of a group's directory, and of a joined file name,
// in characters.
constexpr int kAsyncSaveLoadGroupPathMax = 1023;
constexpr int kAsyncSaveLoadFileNameMax = 2047;
// The group name of a request made outside a group.
constexpr const char* kAsyncSaveLoadDefaultGroup = "default";

struct AsyncSaveLoadEntry
{
    AsyncSaveLoadEntry* next;
    int32_t bufferIndex; // loads: the buffer that receives the file
    char* fileName;      // owned copy
    uint8_t* data;       // saves: owned copy of the bytes taken at call time
    int32_t size;        // loads: bytes to copy, -1 meaning all
    int32_t offset;      // loads: destination offset
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    // Linked at the head of the request list with AsyncSaveLoad_Finish as
    // its process routine and AsyncSaveLoad_Perform as its tick routine; the
    // entries become the request's.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* groupName, bool isSave, bool grouped);
    // Frees every entry (its name and data copy) and the group name.
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncSaveLoadEntry* m_pEntries;
    char* m_pGroupName;
    int32_t m_isSave;
    int32_t m_fileStatus; // 1 until a file fails, then 0; reported as "status"
    int32_t m_error;      // always 0; reported as "error"
    int32_t m_grouped;
};

// Empties the pending lists and makes a request of `entries` (which it takes
// over). A load of two or more entries any of which exists in the bundle area
// is refused: its entries are freed and their buffers' in-use counts given
// back, the runtime error "Do not mix buffer loads from bundle and savedata in
// one group." is raised, and the answer is -1. Otherwise the request's id.
int32_t AsyncSaveLoad_Start(bool isSave, AsyncSaveLoadEntry* entries, const char* groupName, bool grouped);
// The tick routine: does all the file work of the request at once and marks
// it complete; nothing when it is already complete.
void AsyncSaveLoad_Perform(HTTP_REQ_CONTEXT* context);
// The process routine: gives back the in-use counts of a load's buffers and
// makes the event map ("id", "status", "error"); answers event 72.
int AsyncSaveLoad_Finish(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);

// The built-ins' side of the pending group. Each raises the runtime errors of
// its built-in and answers what the built-in's result becomes.
// buffer_async_group_begin.
void BufferAsync_GroupBegin(const char* name);
// buffer_async_group_end: the request id, or -1.
int32_t BufferAsync_GroupEnd();
// buffer_save_async: the bytes [offset, offset + size) of the buffer, cut to
// the buffer, are copied now. The request id outside a group, else -1.
int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size);
// buffer_load_async: the buffer's in-use count rises until the request is
// finished. The request id outside a group, else -1.
int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size);
// buffer_async_group_option: 1 for the text and boolean options, else 0.
double BufferAsync_GroupOption(const char* option, const RValue* value);
