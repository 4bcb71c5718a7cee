// The runner's command line: the token reader, the list of every token read
// (parameter_count and parameter_string read it) and the option values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Runner/RunnerOptions.h"

constexpr size_t kCommandLineTokenSize = 4096; // characters of one token, NUL included
constexpr int32_t kCommandLineTokenMax = 100;  // tokens kept in the list

// Start-up, once the command line and the options file are read: the debug
// overlay's flags word becomes the overlay flags the options chose.
void CommandLine_ApplyDebugOverlay();

// The tokens of the last parse, options and arguments alike, in order.
int32_t CommandLine_TokenCount();
const char* CommandLine_Token(int32_t index); // null outside the list
void CommandLine_FreeTokens();

// interface settled
