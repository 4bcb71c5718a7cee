// Script functions that make HTTP and HTTPS requests. Each request function
// answers at once with the request's id (or -1) and the result arrives later
// as asynchronous event 62 whose async_load map the process routines below
// build when the request pump finds the request finished.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/IO/Async.h"

#include <cstdint>

class CInstance;

#define ZK_HTTP_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_HTTP_HANDLER(F_HttpPostString);
ZK_HTTP_HANDLER(F_HttpGet);
ZK_HTTP_HANDLER(F_HttpGetFile);
ZK_HTTP_HANDLER(F_HttpRequest);
ZK_HTTP_HANDLER(F_HttpGetRequestCrossOrigin);
ZK_HTTP_HANDLER(F_HttpSetRequestCrossOrigin);

#undef ZK_HTTP_HANDLER

// Process routines: each builds the event map into *outMapId and returns
// kAsyncEventHttp.
// Text and get requests: "result" is the body as text, cut at its first zero.
int Http_FinishText(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
// http_get_file: writes the body to the save-area path held as user data.
int Http_FinishFile(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
// http_request into an empty buffer: copies the body into the buffer named by
// the user data at its position and releases the buffer's in-use count.
int Http_FinishBuffer(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);

// The family's names in binding order: X(name, handler, argument count). The
// file family's registration expands it at its place; this family has no
// registration of its own.
#define ZK_HTTP_BUILTINS(X)                                                                                            \
    X(http_post_string, F_HttpPostString, 2)                                                                           \
    X(http_get, F_HttpGet, 1)                                                                                          \
    X(http_get_file, F_HttpGetFile, 2)                                                                                 \
    X(http_request, F_HttpRequest, 4)                                                                                  \
    X(http_get_request_crossorigin, F_HttpGetRequestCrossOrigin, 0)                                                    \
    X(http_set_request_crossorigin, F_HttpSetRequestCrossOrigin, 1)

// interface settled
