/*
 * Runs a copied program in a throwaway directory and gathers what it left behind. Create must
 * succeed before Run, and the write methods put the game's files in place between the two. Run
 * builds the argument and environment arrays, starts the child and polls until it ends, its log
 * holds the awaited text or the deadline passes. The child has been reaped in every case before
 * its output files are read, so it can no longer add to them.
 */
#include "support/GameFixture.h"
#include "support/ChildProcess.h"
#include "support/SanitizerReports.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace
{

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The child's environment: the test's own, with HOME inside the directory,
// DISPLAY as asked and the leak checker's exit code off (tests read the
// child's reports through SanitizerReports_Own). Built before fork so that
// the child only calls async-signal-safe functions.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& display)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; entry++)
    {
        // The compared text includes the equals sign, so HOME=/x is dropped while HOMEDIR=/x
        // stays. Dropping the inherited entries keeps the ones added below from being duplicates,
        // of which getenv would usually find the older.
        if (std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "LSAN_OPTIONS=", 13) != 0)
            result.emplace_back(*entry);
    }
    result.push_back("HOME=" + home);
    result.push_back("LSAN_OPTIONS=" + SanitizerReports_ChildLeakOptions());
    // With an empty `display` the variable is missing altogether, since the inherited one was
    // dropped above.
    if (!display.empty())
        result.push_back("DISPLAY=" + display);
    return result;
}

// The result points into the strings of `texts`, so that vector must outlive it and stay
// unchanged. The null at the end is the end mark exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

std::string GameFixture_ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TestGameDirectory::~TestGameDirectory()
{
    if (!m_directory.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

bool TestGameDirectory::Create(const std::string& programPath)
{
    // A writable array, because mkdtemp puts the final name over the X characters.
    char pattern[] = "/tmp/zk_game_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
    {
        m_error = "cannot make a temporary directory";
        return false;
    }
    m_directory = made;
    std::error_code failure;
    std::filesystem::create_directories(Assets(), failure);
    std::filesystem::create_directories(Home(), failure);
    std::filesystem::create_directories(m_directory / "cwd", failure);
    // The program finds its bundle beside its own (resolved) path, so it is
    // copied, not linked.
    const std::filesystem::path program = m_directory / std::filesystem::path(programPath).filename();
    std::filesystem::copy_file(programPath, program, failure);
    if (failure)
    {
        m_error = "cannot copy \"" + programPath + "\": " + failure.message();
        return false;
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all, failure);
    m_program = program;
    return true;
}

bool TestGameDirectory::WriteFile(const std::string& relativePath, const std::string& bytes)
{
    const std::filesystem::path path = m_directory / relativePath;
    std::error_code failure;
    std::filesystem::create_directories(path.parent_path(), failure);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows up only then still reaches the state
    // tested below, as does a failed open.
    out.close();
    return static_cast<bool>(out);
}

bool TestGameDirectory::WriteGameData(const std::vector<uint8_t>& image)
{
    return WriteFile("assets/game.unx", std::string(image.begin(), image.end()));
}

bool TestGameDirectory::WriteOptionsIni(const std::string& text)
{
    return WriteFile("assets/options.ini", text);
}

GameRunResult TestGameDirectory::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                                     bool withDisplay, const std::string& stopAtLogText)
{
    GameRunResult result;
    if (m_program.empty())
    {
        result.error = "no program: Create() was not called or failed";
        return result;
    }
    std::string display;
    if (withDisplay)
    {
        if (!m_xvfb.Start())
        {
            result.error = "no X server: " + m_xvfb.Error();
            return result;
        }
        display = m_xvfb.DisplayName();
    }

    // argv[0] is a full path under /tmp, so the child is not searched for on PATH.
    std::vector<std::string> argumentTexts = {m_program.string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    argumentTexts.push_back("-debugoutput");
    argumentTexts.push_back(DebugLogPath().string());
    std::vector<std::string> environment = ChildEnvironment(Home().string(), display);
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environment);
    const std::string outPath = (m_directory / "stdout.txt").string();
    const std::string errPath = (m_directory / "stderr.txt").string();
    const std::string workPath = (m_directory / "cwd").string();
    std::error_code ignored;
    // A log left by an earlier run could match `stopAtLogText` at once, or be returned as this
    // run's.
    std::filesystem::remove(DebugLogPath(), ignored);

    const pid_t pid = ChildProcess_Start(argv.data(), envp.data(), outPath, errPath, workPath);
    if (pid < 0)
    {
        result.error = "fork failed";
        return result;
    }
    // This means that fork worked. A child that could not become the program shows up as
    // exitStatus 126 or 127.
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool reaped = false;
    while (!reaped && !result.stoppedAtText && std::chrono::steady_clock::now() < deadline)
    {
        // WNOHANG gives 0 while the child still runs. The exit is tested before the log, so a
        // child found to have ended counts as exited even if its log holds the awaited text.
        reaped = waitpid(pid, &status, WNOHANG) == pid;
        if (!reaped && !stopAtLogText.empty())
            result.stoppedAtText = GameFixture_ReadFile(DebugLogPath()).find(stopAtLogText) != std::string::npos;
        if (!reaped && !result.stoppedAtText)
            std::this_thread::sleep_for(kPollInterval);
    }
    if (!reaped)
    {
        // An unreaped child keeps its pid even if it has just ended, so the signal cannot hit
        // another process. The blocking wait then collects it.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.timedOut = !result.stoppedAtText;
    }
    else
    {
        result.exited = true;
        // An exit with 3 gives exitStatus 3 and leaves signal 0; a death by SIGSEGV gives signal
        // 11 and leaves exitStatus -1.
        if (WIFEXITED(status))
            result.exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.output = GameFixture_ReadFile(outPath);
    result.errors = GameFixture_ReadFile(errPath);
    result.debugLog = GameFixture_ReadFile(DebugLogPath());
    return result;
}
