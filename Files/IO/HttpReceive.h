// The receive side of an HTTP transfer: libcurl's body and header callbacks,
// whose user data is the HTTP_REQ_CONTEXT_LINUX of the transfer. They run
// inside curl_multi_perform on the main thread. Nothing thrown in them (an
// allocation failure raises) may unwind through libcurl: each catches at its
// entry and answers a short count instead, which makes libcurl end the
// transfer with an error.
#pragma once

#include <cstddef>

// Appends the bytes to the context's buffer at its received count. A buffer
// that would be full grows to kHttpBufferGrowthFactor times its size at least
// (logging "Growing http buffer to %d bytes" while the HTTP-in-use flag is
// set), so the bytes already received are copied once per growth only.
size_t Http_BodyCallback(char* data, size_t size, size_t count, void* context);
// Appends the header line to the context's header text, kept terminated.
size_t Http_HeaderCallback(char* data, size_t size, size_t count, void* context);
