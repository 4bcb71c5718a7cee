// Starting a program as a child process for tests that run the runner (or a
// tool) the way a user would.
#pragma once

#include <string>
#include <sys/types.h>

// Exit statuses of a child that could not become the program.
constexpr int kChildExecFailed = 127;
constexpr int kChildSetUpFailed = 126;

// Starts argv[0] (searched on PATH when it has no slash) with the
// environment `envp` in `workDir`, standard input from /dev/null, standard
// output and errors written to the two files. Returns the child's pid, or
// -1 when fork fails. The child exits with kChildSetUpFailed when a file or
// the directory cannot be opened and with kChildExecFailed when exec fails.
pid_t ChildProcess_Start(char* const* argv, char* const* envp, const std::string& outPath, const std::string& errPath,
                         const std::string& workDir);
