// The runner side of the interface handed to extension libraries: the error
// kept for the native call's caller, and the code-error dialog's answer block.
//
// A runtime error raised inside an interface entry never unwinds through the
// library's frames: the entry catches it, keeps it and returns its fallback.
// Whoever calls into a library (an external call, an initialisation entry)
// raises the kept error once the library has returned.
#pragma once

#include <cstdint>
#include <exception>

#include "Files/Code/RuntimeError.h"

// Words of the block whose second word holds the code-error dialog's answer.
constexpr int kCodeErrorBlockWords = 2;
constexpr int kCodeErrorAnswerWord = 1;

// The block entry 54 hands out (main thread).
int32_t* Extension_CodeErrorBlock();

// True when an interface entry kept an error on this thread.
bool Extension_HasPendingError();
// Throws the kept error (and forgets it); nothing when none is kept.
void Extension_RaisePendingError();
// Forgets the kept error without raising it.
void Extension_ClearPendingError();

// Keeps the first error of a native call; later ones go to the console.
void RunnerInterface_KeepError(const ZkVLSException& exception);
void RunnerInterface_KeepError(const char* text);

// Runs an entry's work, keeping any error it raises; the fallback is then the
// entry's answer.
template <typename Result, typename Work> Result RunnerInterface_Guard(Result fallback, Work&& work)
{
    try
    {
        return work();
    }
    catch (const ZkVLSException& exception)
    {
        RunnerInterface_KeepError(exception);
    }
    catch (const std::exception& exception)
    {
        RunnerInterface_KeepError(exception.what());
    }
    return fallback;
}

template <typename Work> void RunnerInterface_GuardVoid(Work&& work)
{
    RunnerInterface_Guard(0,
                          [&]
                          {
                              work();
                              return 0;
                          });
}
