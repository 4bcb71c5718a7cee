// Runtime errors: the one printf-style routine through which built-ins report
// a bad argument or state, and the script exception it throws.
#pragma once

#include "Files/Code/RValue.h"

// Size of the message buffer; a message is cut to one character less.
constexpr int kRuntimeErrorMessageSize = 1024;

// The script exception, thrown by value. Its fields keep the script-visible
// member names; they own their string references.
struct ZkVLSException
{
    RValue message;     // string: the formatted error text
    RValue longMessage; // string: the report; the message alone until the
                        // event and call-stack context exist to head it
    RValue script;      // string: the script or code unit, "unknown" when none
    RValue line;        // number: the source line, 0 outside byte code
    RValue stacktrace;  // the number 0 while the script call stack is empty

    explicit ZkVLSException(const char* text);
    ZkVLSException(const ZkVLSException& other);
    ZkVLSException& operator=(const ZkVLSException& other);
    ~ZkVLSException();

    // The message text (never null).
    const char* Message() const;
};

// Formats the message (cut at 1023 characters) and throws ZkVLSException.
void RaiseRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
