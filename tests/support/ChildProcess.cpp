/*
 * Forks, points the child's three standard streams at their files, changes directory and replaces
 * the child with the program; only the parent returns.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

pid_t ChildProcess_Start(char* const* argv, char* const* envp, const std::string& outPath, const std::string& errPath,
                         const std::string& workDir)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int inFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || inFd < 0 || chdir(workDir.c_str()) != 0)
        _exit(kChildSetUpFailed);
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execvpe(argv[0], argv, envp);
    // Reached only when exec failed; _exit skips the exit handlers and unflushed stream buffers
    // inherited from the test process.
    _exit(kChildExecFailed);
}
