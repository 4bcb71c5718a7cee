// Fills the runner interface, one line per entry, and keeps the error an
// entry caught for the native call's caller.
#include "Files/Extension/RunnerInterface.h"

#include <cstring>
#include <memory>

#include "Files/Base/Console.h"
#include "Files/Code/SharedString.h"
#include "Files/Extension/RunnerInterfaceSlots.h"
#include "Files/IO/Async.h"
#include "Files/Sprite/SpriteDownload.h"
#include "Files/Support/AsyncMaps.h"

namespace
{

// Gives an extension library its table of entry points and carries runtime errors past the
// library's frames. An entry that fails stores a copy of its exception in a slot of the current
// thread and returns normally. Once the library has returned, its caller empties that slot with
// Extension_RaisePendingError, which throws the copy. The raise therefore has to run on the thread
// that made the native call, and after it. The two-word block here is shared by all threads and by
// every table filled.
int32_t s_CodeErrorBlock[kCodeErrorBlockWords] = {};

// Errors are kept per thread: the main thread raises its own once the call
// returns; another thread's kept error goes with the thread.
thread_local std::unique_ptr<ZkVLSException> t_pPending;

} // namespace

// The block has static storage, so the pointer stays valid after the call that fetched it, and a
// write through it is seen by every holder. Valid indexes are 0 and 1, and kCodeErrorAnswerWord
// picks the second.
int32_t* Extension_CodeErrorBlock()
{
    return s_CodeErrorBlock;
}

// Looks without consuming: the error stays kept until it is raised or cleared. Errors kept by
// other threads do not show here.
bool Extension_HasPendingError()
{
    return t_pPending != nullptr;
}

// Destroys the kept exception, so no reference to it may be used afterwards. With nothing kept it
// does nothing.
void Extension_ClearPendingError()
{
    t_pPending.reset();
}

void Extension_RaisePendingError()
{
    // The usual way out: no entry failed during the native call, so the caller simply goes on.
    if (t_pPending == nullptr)
        return;
    // The copy has to come before the clearing, which destroys the exception the slot owns.
    // Clearing has to come before the throw, or the same error would be raised again after the
    // next native call and a new one would only reach the console.
    const ZkVLSException error(*t_pPending);
    Extension_ClearPendingError();
    throw error;
}

void RunnerInterface_KeepError(const ZkVLSException& exception)
{
    // The first error wins. If two entries fail in one native call, with "A" and then "B", "A" is
    // stored, "B" is printed, and the later raise throws "A". The slot takes its own copy because
    // a guard passes a reference that ends with its catch block.
    if (t_pPending == nullptr)
        t_pPending = std::make_unique<ZkVLSException>(exception);
    else
        g_pConsole->Output("native call: further error: %s\n", exception.Message());
}

void RunnerInterface_KeepError(const char* text)
{
    // A null text still counts as an error: it becomes an exception with an empty message, which
    // fills the slot and is raised like any other.
    RunnerInterface_KeepError(ZkVLSException(text != nullptr ? text : ""));
}

// Overwrites the whole table, so `out` must point to a complete, writable ZkRunnerInterface, and
// anything set in it beforehand is lost.
void Extension_FillRunnerInterface(ZkRunnerInterface* out)
{
    // Clearing first means that a member without an assignment below reads as null instead of
    // leftover memory.
    memset(out, 0, sizeof(*out));
    out->DebugConsoleOutput = RunnerInterface_DebugOutput;
    out->ReleaseConsoleOutput = RunnerInterface_ReleaseOutput;
    out->ShowMessage = RunnerInterface_ShowMessage;
    out->RaiseRuntimeError = RunnerInterface_RaiseError;
    out->MemAlloc = RunnerInterface_MemAlloc;
    out->MemRealloc = RunnerInterface_MemRealloc;
    // Blocks that BufferGetContent hands out come from Code_MemAlloc, so the library gives them
    // back through this entry and not through the C library's free.
    out->MemFree = Code_MemFree;
    out->StringDuplicate = RunnerInterface_StringDuplicate;
    out->ReadArgBool = RunnerInterface_ReadBool;
    out->ReadArgFloat = RunnerInterface_ReadFloat;
    out->ReadArgReal = RunnerInterface_ReadReal;
    out->ReadArgInt32 = RunnerInterface_ReadInt32;
    out->ReadArgUint32 = RunnerInterface_ReadUint32;
    out->ReadArgInt64 = RunnerInterface_ReadInt64;
    out->ReadArgPointer = RunnerInterface_ReadPointer;
    out->ReadArgNumberOrPointer = RunnerInterface_ReadNumberOrPointer;
    out->ReadArgString = RunnerInterface_ReadString;
    out->ValueToBool = RunnerInterface_ToBool;
    out->ValueToReal = RunnerInterface_ToReal;
    out->ValueToPointer = RunnerInterface_ToPointer;
    out->ValueToInt64 = RunnerInterface_ToInt64;
    out->ValueToInt32 = RunnerInterface_ToInt32;
    out->ValueHash = RunnerInterface_Hash;
    out->SetSlot = RunnerInterface_SetSlot;
    out->GetSlot = RunnerInterface_GetSlot;
    out->CopyValue = RunnerInterface_CopyValue;
    out->ValueKind = RunnerInterface_ValueKind;
    out->FreeValue = RunnerInterface_FreeValue;
    out->SetString = RunnerInterface_SetString;
    out->MakeRealArray = RunnerInterface_MakeRealArray;
    out->ScriptFindByName = RunnerInterface_ScriptFindByName;
    // Already null from the memset; the line keeps the list complete. Counting from 0 at
    // DebugConsoleOutput, ReadArgBool is entry 8, this one 31 and codeErrorBlock 54.
    out->reserved31 = nullptr;
    out->FunctionFindByName = RunnerInterface_FunctionFindByName;
    out->HttpGet = RunnerInterface_HttpGet;
    out->HttpPost = RunnerInterface_HttpPost;
    out->HttpRequest = RunnerInterface_HttpRequest;
    out->ImageLoadProcess = Sprite_OnHttpComplete;
    out->ImageLoadCleanup = Sprite_FreeDownloadRecord;
    out->ImageLoadMakeUserData = RunnerInterface_ImageLoadMakeUserData;
    out->TimeMicroseconds = RunnerInterface_TimeMicroseconds;
    out->SleepMicroseconds = RunnerInterface_SleepMicroseconds;
    out->CreateMutex = RunnerInterface_CreateMutex;
    out->DestroyMutex = RunnerInterface_DestroyMutex;
    out->LockMutex = RunnerInterface_LockMutex;
    out->UnlockMutex = RunnerInterface_UnlockMutex;
    out->PostAsyncEvent = RunnerInterface_PostEvent;
    out->PostAsyncEventWithBuffer = RunnerInterface_PostEventWithBuffer;
    // The same function a "RegisterCallbacks" function receives for making maps. The adds below
    // differ from the ones handed out there: they go through adapters that also keep a raised
    // error.
    out->DsMapCreate = DsMap_CreateWithValues;
    out->DsMapAddReal = RunnerInterface_DsMapAddReal;
    out->DsMapAddString = RunnerInterface_DsMapAddString;
    out->DsMapAddInt64 = RunnerInterface_DsMapAddInt64;
    out->BufferGetContent = RunnerInterface_BufferGetContent;
    out->BufferSetContent = RunnerInterface_BufferSetContent;
    out->BufferCreate = RunnerInterface_BufferCreate;
    // This entry and the next hold what the two calls return at fill time; they are not functions
    // for the library to call.
    out->codeErrorBlock = Extension_CodeErrorBlock();
    out->asyncRequestCounter = Async_RequestCounter();
    out->DsListCreate = RunnerInterface_DsListCreate;
    out->DsMapAddList = RunnerInterface_DsMapAddList;
    out->DsListAddMap = RunnerInterface_DsListAddMap;
    out->DsMapClear = RunnerInterface_DsMapClear;
    out->DsListClear = RunnerInterface_DsListClear;
    out->BundleFileExists = RunnerInterface_BundleFileExists;
    out->MakeBundlePath = RunnerInterface_MakeBundlePath;
    out->SaveFileExists = RunnerInterface_SaveFileExists;
    out->MakeSavePath = RunnerInterface_MakeSavePath;
    out->Base64Encode = RunnerInterface_Base64Encode;
    out->DsListAddValue = RunnerInterface_DsListAddValue;
    out->AddDirectoryToDialogWhitelist = RunnerInterface_AddDirectoryToDialogWhitelist;
    out->AddFileToDialogWhitelist = RunnerInterface_AddFileToDialogWhitelist;
    out->AddDirectoryToSaveWhitelist = RunnerInterface_AddDirectoryToSaveWhitelist;
    out->AddFileToSaveWhitelist = RunnerInterface_AddFileToSaveWhitelist;
    out->ValueKindName = RunnerInterface_KindName;
    out->DsMapAddBool = RunnerInterface_DsMapAddBool;
    out->DsMapAddValue = RunnerInterface_DsMapAddValue;
    out->DsMapDestroy = RunnerInterface_DsMapDestroy;
    out->StructCreate = RunnerInterface_StructCreate;
    out->StructAddBool = RunnerInterface_StructAddBool;
    out->StructAddReal = RunnerInterface_StructAddReal;
    out->StructAddInt = RunnerInterface_StructAddInt;
    out->StructAddValue = RunnerInterface_StructAddValue;
    out->StructAddString = RunnerInterface_StructAddString;
    out->DialogWhitelistDirectoryMatch = RunnerInterface_DialogWhitelistDirectoryMatch;
    out->SaveWhitelistMatch = RunnerInterface_SaveWhitelistMatch;
    out->AddToDialogWhitelist = RunnerInterface_AddToDialogWhitelist;
    out->DirectoryExists = RunnerInterface_DirectoryExists;
    out->BufferOfIndex = RunnerInterface_BufferOfIndex;
    out->BufferPosition = RunnerInterface_BufferPosition;
    out->BufferData = RunnerInterface_BufferData;
    out->SavePrefix = RunnerInterface_SavePrefix;
}
