// The asynchronous dialog requests: the pending queue, the close routine that
// stores an answer, and the process routine that delivers it.
#include "Files/Debug/InputQuery.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "Files/Debug/InputQueryInternal.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/Thread.h"
// Last: Xlib's macros would reach the headers after it.
#include "Linux/X11Dialog.h"

namespace
{

// Queues dialog requests and carries each from its texts to an answer map. InputQuery_Request
// links a request at the head of the queue, and Show opens the one at the tail. When its window
// closes, OnAsyncClosed finds the request by s_currentId, stores the answer and marks it complete;
// ProcessDialog later builds the map, unlinks the request and shows the next one. The text and
// login dialogs share the edit buffer, so an answer is copied into its request before the next
// dialog opens.
constexpr int32_t kNoDialogId = -1;
constexpr int32_t kMessageStatus = 1;
constexpr int32_t kMessageEntries = 2;
constexpr int32_t kAnswerEntries = 4;
constexpr const char* kQuestionYesResult = "1";

std::string s_title;
char s_editBuffer[kDialogEditBufferSize];
char s_passwordBuffer[kDialogPasswordBufferSize];
static_assert(kDialogEditBufferSize >= size_t(kX11DialogFieldSize), "the dialog's field edits this buffer");
static_assert(kDialogPasswordBufferSize >= size_t(kX11DialogFieldSize), "the dialog's field edits this buffer");

// Newest first; the last one is on screen.
DIALOG_REQ_CONTEXT* s_pendingHead = nullptr;
int32_t s_currentId = kNoDialogId;

// `size` must be at least 1, since size - 1 would wrap at zero. With 8194 bytes, a text of 9000 is
// cut to 8193 and the NUL takes the last byte.
void CopyCut(char* buffer, size_t size, const std::string& text)
{
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

DIALOG_REQ_CONTEXT* Oldest()
{
    DIALOG_REQ_CONTEXT* request = s_pendingHead;
    while (request != nullptr && request->m_pNextPending != nullptr)
        request = request->m_pNextPending;
    return request;
}

void Unqueue(DIALOG_REQ_CONTEXT* request)
{
    // Stepping over the links rather than the requests lets one assignment remove the head or a
    // middle entry. A request that is not queued changes nothing, which the destructor relies on
    // once ProcessDialog has unlinked it.
    for (DIALOG_REQ_CONTEXT** link = &s_pendingHead; *link != nullptr; link = &(*link)->m_pNextPending)
    {
        if (*link == request)
        {
            *link = request->m_pNextPending;
            request->m_pNextPending = nullptr;
            return;
        }
    }
}

void StoreAnswer(DIALOG_REQ_CONTEXT* request, int button)
{
    const bool yes = button == kDialogAnswerYes;
    switch (request->m_kind)
    {
    case kDialogKindMessage:
        request->m_result = kDialogMessageResult;
        request->m_answerStatus = kMessageStatus;
        break;
    case kDialogKindQuestion:
        request->m_result = yes ? kQuestionYesResult : "";
        request->m_answerStatus = yes ? 1 : 0;
        break;
    case kDialogKindText:
        // Cancel empties the buffer first, so text typed before it does not become the result.
        if (!yes)
            s_editBuffer[0] = '\0';
        request->m_result = s_editBuffer;
        request->m_answerStatus = yes ? 1 : 0;
        break;
    case kDialogKindLogin:
        // The name and the password stay two texts, so either may hold any
        // character.
        request->m_result = yes ? s_editBuffer : "";
        request->m_password = yes ? s_passwordBuffer : "";
        // The status is the name's length plus one, so "anna" gives 5; a cancelled login or an
        // empty name gives 0.
        request->m_answerStatus = yes && !request->m_result.empty() ? int32_t(request->m_result.size()) + 1 : 0;
        break;
    }
}

// The close routine of an asynchronous dialog: completes the request on
// screen.
void OnAsyncClosed(int button)
{
    MutexLock lock(Async_HttpMutex());
    for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
    {
        if (context->m_id != s_currentId)
            continue;
        // The list is shared with other asynchronous requests, so the match must prove to be a
        // dialog before an answer is written to it.
        auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
        if (request == nullptr)
            return;
        StoreAnswer(request, button);
        // Stored last and with release order: a reader that loads the complete status with acquire
        // also sees the answer fields.
        request->m_status.store(kAsyncStatusComplete, std::memory_order_release);
        return;
    }
}

void Show(DIALOG_REQ_CONTEXT* request)
{
    // Set before the window opens, because OnAsyncClosed finds the request to answer by this id.
    s_currentId = request->m_id;
    const char* first = request->m_first.c_str();
    const char* second = request->m_second.c_str();
    switch (request->m_kind)
    {
    case kDialogKindText:
        CopyCut(s_editBuffer, sizeof(s_editBuffer), request->m_default);
        X11Dialog_GetString(first, second, s_editBuffer, OnAsyncClosed, false);
        break;
    case kDialogKindQuestion:
        X11Dialog_ShowQuestion(first, second, OnAsyncClosed, false);
        break;
    case kDialogKindMessage:
        X11Dialog_ShowMessage(first, second, OnAsyncClosed, false);
        break;
    case kDialogKindLogin:
        CopyCut(s_editBuffer, kDialogLoginDefaultLimit + 1, request->m_first);
        CopyCut(s_passwordBuffer, sizeof(s_passwordBuffer), request->m_second);
        X11Dialog_ShowLogin(s_editBuffer, s_passwordBuffer, OnAsyncClosed);
        break;
    }
}

// An entry is a key, a number and a text: numeric entries pass null as the text, text entries pass
// 0.0 as the number. A typed "12.5" gives the text "12.5" under result and the number 12.5 under
// value.
int32_t AnswerMap(const DIALOG_REQ_CONTEXT* request)
{
    const double id = request->m_id;
    const double status = request->m_answerStatus;
    const char* result = request->m_result.c_str();
    switch (request->m_kind)
    {
    case kDialogKindMessage:
        return DsMap_CreateWithValues(kMessageEntries, "id", id, nullptr, "status", status, nullptr);
    case kDialogKindLogin:
        return DsMap_CreateWithValues(kAnswerEntries, "id", id, nullptr, "username", 0.0, result, "password", 0.0,
                                      request->m_password.c_str(), "status", status, nullptr);
    case kDialogKindQuestion:
    case kDialogKindText:
        break;
    }
    return DsMap_CreateWithValues(kAnswerEntries, "id", id, nullptr, "result", 0.0, result, "value",
                                  InputQuery_TextValue(result), nullptr, "status", status, nullptr);
}

// The process routine of every dialog request: the answer's map, then the
// next waiting dialog.
int ProcessDialog(HTTP_REQ_CONTEXT* context, void*, int* outMapId)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(context);
    *outMapId = AnswerMap(request);
    // Unlinked before Oldest runs, or the request just answered would be found again and shown a
    // second time.
    Unqueue(request);
    if (DIALOG_REQ_CONTEXT* next = Oldest())
        Show(next);
    return kAsyncEventDialog;
}

InputQueryServices s_services{};

} // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind kind, const char* first, const char* second, const char* defaultText)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessDialog, nullptr, nullptr, false), m_pNextPending(nullptr),
      m_first(first != nullptr ? first : ""), m_second(second != nullptr ? second : ""),
      m_default(kind == kDialogKindText && defaultText != nullptr ? defaultText : ""), m_kind(kind), m_answerStatus(0)
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    // A request destroyed while still waiting must leave the queue, or a link would keep pointing
    // at freed memory.
    Unqueue(this);
}

void InputQuery_SetTitle(const char* title)
{
    s_title = title != nullptr ? title : "";
}

const char* InputQuery_Title()
{
    return s_title.c_str();
}

int32_t InputQuery_Request(DialogKind kind, const char* first, const char* second, const char* defaultText)
{
    auto* request = new DIALOG_REQ_CONTEXT(kind, first, second, defaultText);
    // Read before linking, since the queue is not empty afterwards. After requests A, B and C the
    // links run C, B, A: A is shown at once, while B and C wait for ProcessDialog.
    const bool idle = s_pendingHead == nullptr;
    request->m_pNextPending = s_pendingHead;
    s_pendingHead = request;
    if (idle)
        Show(request);
    return request->m_id;
}

double InputQuery_TextValue(const char* text)
{
    // Created on the first call and kept. A process locale with a decimal comma therefore does not
    // change the result: "1.5x" gives 1.5.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

int32_t InputQuery_PendingCount()
{
    int32_t count = 0;
    // An answered request still counts until ProcessDialog unlinks it.
    for (const DIALOG_REQ_CONTEXT* request = s_pendingHead; request != nullptr; request = request->m_pNextPending)
        ++count;
    return count;
}

int32_t InputQuery_CurrentId()
{
    return s_currentId;
}

void InputQuery_SetServices(const InputQueryServices* services)
{
    // The table is copied, so the caller's struct need not outlive the call; null resets the
    // members to null.
    s_services = services != nullptr ? *services : InputQueryServices{};
}

const InputQueryServices& InputQuery_Services()
{
    return s_services;
}

bool InputQuery_DebuggerConnected()
{
    return s_services.debuggerConnected != nullptr && s_services.debuggerConnected();
}

// ---- Shared with the modal shows ---------------------------------------------------------------

char* InputQuery_EditBuffer()
{
    return s_editBuffer;
}

void InputQuery_ShowOldestAgain()
{
    DIALOG_REQ_CONTEXT* oldest = Oldest();
    // An answered request waits for the pass, which shows the next one.
    if (oldest != nullptr && oldest->m_status.load(std::memory_order_acquire) != kAsyncStatusComplete)
        Show(oldest);
}

void InputQuery_CopyToEditBuffer(const char* text)
{
    CopyCut(s_editBuffer, sizeof(s_editBuffer), text != nullptr ? text : "");
}
