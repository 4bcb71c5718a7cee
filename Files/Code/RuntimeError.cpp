#include "Files/Code/RuntimeError.h"

#include "Files/Code/SharedString.h"

#include <cstdarg>
#include <cstdio>

namespace
{

// Script name of an error raised with no script on the call stack.
constexpr const char* kUnknownScriptName = "unknown";

void Exception_CopyFields(ZkVLSException* to, const ZkVLSException& from)
{
    RValue_Assign(&to->message, &from.message);
    RValue_Assign(&to->longMessage, &from.longMessage);
    RValue_Assign(&to->script, &from.script);
    RValue_Assign(&to->line, &from.line);
    RValue_Assign(&to->stacktrace, &from.stacktrace);
}

} // namespace

ZkVLSException::ZkVLSException(const char* text)
{
    RValue_InitString(&message, text);
    message.flags = 0;
    RValue_InitString(&longMessage, text);
    longMessage.flags = 0;
    RValue_InitString(&script, kUnknownScriptName);
    script.flags = 0;
    line = RValue_MakeReal(0.0);
    stacktrace = RValue_MakeReal(0.0);
}

ZkVLSException::ZkVLSException(const ZkVLSException& other)
{
    message = RValue_MakeUndefined();
    longMessage = RValue_MakeUndefined();
    script = RValue_MakeUndefined();
    line = RValue_MakeUndefined();
    stacktrace = RValue_MakeUndefined();
    Exception_CopyFields(this, other);
}

ZkVLSException& ZkVLSException::operator=(const ZkVLSException& other)
{
    Exception_CopyFields(this, other);
    return *this;
}

ZkVLSException::~ZkVLSException()
{
    RValue_DropRef(&message);
    RValue_DropRef(&longMessage);
    RValue_DropRef(&script);
    RValue_DropRef(&line);
    RValue_DropRef(&stacktrace);
}

const char* ZkVLSException::Message() const
{
    return RValue_StringText(&message);
}

void RaiseRuntimeError(const char* format, ...)
{
    char text[kRuntimeErrorMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    throw ZkVLSException(text);
}
