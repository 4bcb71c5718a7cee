// The runtime error a piece of test code raises, as its message text.
#pragma once

#include "Files/Code/RuntimeError.h"

#include <string>

// Runs `work` and gives the message of the runtime error it raised, or
// `none` when it raised nothing.
template <typename Work> std::string RuntimeErrorOf(Work&& work, const std::string& none = "<no error>")
{
    try
    {
        work();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return none;
}
