// Script functions that make HTTP and HTTPS requests, and the process
// routines that turn a finished request into the map of its event.
#include "Files/Function/Function_Http.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Http.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr double kNoRequest = -1.0;
// The save-area path of an http_get_file download holds at most 1023 characters.
constexpr size_t kHttpSavePathSize = 1024;
constexpr const char* kContentLengthKey = "Content-Length";
constexpr const char* kHeaderSeparator = ": ";
constexpr const char* kHeaderLineEnd = "\r\n";
constexpr int kStrtolBase = 10;
// A body length not known (a text body, or no buffer).
constexpr int32_t kLengthUnknown = -1;

constexpr double kStatusHasBody = 0.0;
constexpr double kStatusNoBody = -1.0;
constexpr int32_t kTextEventEntries = 6;
constexpr int32_t kBufferEventEntries = 8;

constexpr int kArgUrl = 0;
constexpr int kArgBody = 1;
constexpr int kArgFileName = 1;
constexpr int kArgMethod = 1;
constexpr int kArgHeaderMap = 2;
constexpr int kArgRequestBody = 3;

const char* ContextUrl(const HTTP_REQ_CONTEXT* context)
{
    return context->m_pURL != nullptr ? context->m_pURL : "";
}

double StatusOf(bool ok)
{
    return ok ? kStatusHasBody : kStatusNoBody;
}

// The id of a request just made, or -1 when none was made.
double RequestResult(const HTTP_REQ_CONTEXT_LINUX* context)
{
    return context != nullptr ? static_cast<double>(context->m_id) : kNoRequest;
}

// Common start of every request function: diagnostics on, the answer -1.
void BeginRequest(RValue& result)
{
    g_HttpInUse.store(1);
    result = RValue_MakeReal(kNoRequest);
}

char* CopyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(ZK_ALLOC(length));
    memcpy(copy, text, length);
    return copy;
}

// A value's text form, appended to `out`.
void AppendValueText(std::string& out, const RValue* value)
{
    int position = 0;
    int capacity = 0;
    char* text = nullptr;
    RValue_ToText(&position, &text, &capacity, value);
    if (text != nullptr)
        out.append(text, static_cast<size_t>(position));
    ZK_FREE(text);
}

int32_t ClampToInt32(long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The length a "Content-Length" entry puts in force: its value, cut to the
// length already known. A buffer's bytes are never read past its used size
// nor before its start, whatever the entry says.
int32_t LengthInForce(const RValue* value, int32_t known)
{
    std::string text;
    AppendValueText(text, value);
    const int32_t asked = ClampToInt32(strtol(text.c_str(), nullptr, kStrtolBase));
    if (known == kLengthUnknown)
        return asked;
    if (asked < 0)
        return 0;
    return asked < known ? asked : known;
}

// The request's header lines from the map named by `mapIndex` (none when it
// names no map). `*length` holds the known body length on entry and the
// length in force on return.
std::string BuildHeaderText(int32_t mapIndex, int32_t* length)
{
    std::string lines;
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(mapIndex);
    if (map == nullptr)
        return lines;
    const int32_t known = *length;
    const DsMapTable* table = map->Table();
    for (int32_t b = 0; b <= table->mask; ++b)
        for (const DsMapEntry* entry = table->buckets[b].first; entry != nullptr; entry = entry->next)
        {
            const RValue* key = &entry->pair->key;
            AppendValueText(lines, key);
            lines += kHeaderSeparator;
            if (RValue_Kind(key) == kRValueString && strcmp(RValue_StringText(key), kContentLengthKey) == 0)
            {
                *length = LengthInForce(&entry->pair->value, known);
                lines += std::to_string(*length);
            }
            else
                AppendValueText(lines, &entry->pair->value);
            lines += kHeaderLineEnd;
        }
    return lines;
}

// Gives back one in-use mark of a buffer whose request has finished.
void ReleaseBufferUse(IBuffer* buffer)
{
    if (buffer->m_InUse <= 0)
    {
        g_pConsole->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_InUse = 0;
        return;
    }
    --buffer->m_InUse;
}

void* BufferUserData(int32_t index)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(index));
}

int32_t BufferIndexOf(void* userData)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
}
} // namespace

int Http_FinishText(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    const int32_t received = context->m_pBuffer != nullptr && context->m_received > 0 ? context->m_received : 0;
    // The receive buffer is not terminated: cut a copy at the first zero.
    std::string body(reinterpret_cast<const char*>(context->m_pBuffer), static_cast<size_t>(received));
    body.resize(strlen(body.c_str()));
    *outMapId = DsMap_CreateWithValues(
        kTextEventEntries, "id", static_cast<double>(context->m_id), nullptr, "url", 0.0, ContextUrl(context), "result",
        0.0, body.c_str(), "http_status", static_cast<double>(context->m_httpStatus), nullptr, "response_headers",
        static_cast<double>(context->m_resultMap), nullptr, "status", StatusOf(received > 0), nullptr);
    if (userData != nullptr)
    {
        ZK_FREE(userData);
        context->m_pUserData = nullptr;
    }
    return kAsyncEventHttp;
}

int Http_FinishFile(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    char* path = static_cast<char*>(userData);
    const int32_t received = context->m_pBuffer != nullptr && context->m_received > 0 ? context->m_received : 0;
    const bool written = path != nullptr && LoadSave_WriteSaveFile(path, context->m_pBuffer, received) != 0;
    *outMapId = DsMap_CreateWithValues(
        kTextEventEntries, "id", static_cast<double>(context->m_id), nullptr, "url", 0.0, ContextUrl(context), "result",
        0.0, path != nullptr ? path : "", "http_status", static_cast<double>(context->m_httpStatus), nullptr,
        "response_headers", static_cast<double>(context->m_resultMap), nullptr, "status", StatusOf(written), nullptr);
    ZK_FREE(path);
    context->m_pUserData = nullptr;
    return kAsyncEventHttp;
}

int Http_FinishBuffer(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    const int32_t received = context->m_pBuffer != nullptr && context->m_received > 0 ? context->m_received : 0;
    IBuffer* buffer = Buffer_Get(BufferIndexOf(userData));
    double position = kNoRequest;
    if (buffer != nullptr)
    {
        // An empty body copies nothing and leaves the position where it was.
        const int end =
            buffer->CopyMemory(context->m_pBuffer, received, 0, received, buffer->m_Position, true, false, false);
        if (end >= 0)
            buffer->Seek(kBufferSeekStart, end);
        position = buffer->m_Position;
    }
    *outMapId = DsMap_CreateWithValues(
        kBufferEventEntries, "id", static_cast<double>(context->m_id), nullptr, "url", 0.0, ContextUrl(context),
        "result", position, nullptr, "http_status", static_cast<double>(context->m_httpStatus), nullptr,
        "response_headers", static_cast<double>(context->m_resultMap), nullptr, "contentLength",
        static_cast<double>(received), nullptr, "sizeDownloaded", static_cast<double>(received), nullptr, "status",
        StatusOf(received > 0), nullptr);
    if (buffer != nullptr)
        ReleaseBufferUse(buffer);
    return kAsyncEventHttp;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BeginRequest(result);
    const BuiltinArgs<1> a(argc, args);
    const char* url = ZkGS(a, kArgUrl);
    if (!Http_IsAcceptedUrl(url))
        return;
    result = RValue_MakeReal(RequestResult(Http_Get(url, Http_FinishText, nullptr, nullptr)));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BeginRequest(result);
    const BuiltinArgs<2> a(argc, args);
    const char* url = ZkGS(a, kArgUrl);
    const char* body = ZkGS(a, kArgBody);
    if (!Http_IsAcceptedUrl(url))
        return;
    result = RValue_MakeReal(RequestResult(Http_Post(url, body, Http_FinishText, nullptr, nullptr)));
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BeginRequest(result);
    const BuiltinArgs<2> a(argc, args);
    const char* url = ZkGS(a, kArgUrl);
    const char* name = ZkGS(a, kArgFileName);
    if (!Http_IsAcceptedUrl(url))
        return;
    // A name the save area refuses (one climbing out of it, or too long)
    // starts nothing: its download would have nowhere to go.
    char path[kHttpSavePathSize];
    if (!LoadSave_MakeSavePath(path, sizeof(path), name) || path[0] == '\0')
        return;
    Path_GetDirectory(path);
    char* userData = CopyText(path);
    HTTP_REQ_CONTEXT_LINUX* context = Http_Get(url, Http_FinishFile, nullptr, userData);
    if (context == nullptr)
        ZK_FREE(userData);
    result = RValue_MakeReal(RequestResult(context));
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BeginRequest(result);
    const BuiltinArgs<4> a(argc, args);
    const char* url = ZkGS(a, kArgUrl);
    const char* method = ZkGS(a, kArgMethod);
    const int32_t mapIndex = ZkGI32(a, kArgHeaderMap);
    const RValue* bodyArg = &a.values[kArgRequestBody];
    const char* textBody = nullptr;
    int32_t bufferIndex = kBufferNoIndex;
    if (RValue_Kind(bodyArg) == kRValueString && RValue_StringText(bodyArg)[0] != '\0')
        textBody = RValue_StringText(bodyArg);
    else
        bufferIndex = ZkGI32(a, kArgRequestBody);
    if (!Http_IsAcceptedUrl(url))
        return;

    IBuffer* buffer = textBody == nullptr ? Buffer_Get(bufferIndex) : nullptr;
    int32_t length = buffer != nullptr ? buffer->m_UsedSize : kLengthUnknown;
    const std::string headerText = BuildHeaderText(mapIndex, &length);

    HTTP_REQ_CONTEXT_LINUX* context = nullptr;
    if (textBody != nullptr)
        context =
            Http_Request(url, method, headerText.c_str(), textBody, Http_FinishText, nullptr, nullptr, kLengthUnknown);
    else if (buffer == nullptr)
        context = Http_Request(url, method, headerText.c_str(), nullptr, Http_FinishText, nullptr, nullptr, length);
    else if (buffer->m_UsedSize > 0)
        context =
            Http_Request(url, method, headerText.c_str(), buffer->m_pData, Http_FinishText, nullptr, nullptr, length);
    else
    {
        // The response goes into the buffer, which must outlive the request.
        ++buffer->m_InUse;
        context = Http_Request(url, method, headerText.c_str(), nullptr, Http_FinishBuffer, nullptr,
                               BufferUserData(bufferIndex), kLengthUnknown);
        if (context == nullptr)
            --buffer->m_InUse;
    }
    result = RValue_MakeReal(RequestResult(context));
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_InitString(&result, "");
}

void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*) {}
