/*
 * Sets a child program's leak checker options and filters its error output down to the lines that
 * matter, judging each line by itself.
 */
#include "support/SanitizerReports.h"

#include <cstdlib>

namespace
{

constexpr const char* kLeakOptions = "LSAN_OPTIONS";
constexpr const char* kLeakExitCodeOff = "exitcode=0";
constexpr const char* kFramePrefix = "    #";
constexpr const char* kOwnSourceFolders[] = {"/Files/", "/Platform/", "/Linux/", "/tests/", "/tools/", "/game/"};
constexpr const char* kReportMarks[] = {"ERROR: AddressSanitizer", "runtime error"};

// A stack frame line begins with four spaces and "#"; it counts as own when a project folder
// occurs anywhere in it.
bool IsOwnFrame(const std::string& line)
{
    if (line.rfind(kFramePrefix, 0) != 0)
        return false;
    for (const char* folder : kOwnSourceFolders)
    {
        if (line.find(folder) != std::string::npos)
            return true;
    }
    return false;
}

bool IsReport(const std::string& line)
{
    for (const char* mark : kReportMarks)
    {
        if (line.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

std::string SanitizerReports_ChildLeakOptions()
{
    const char* own = std::getenv(kLeakOptions);
    // Options are separated by colons and a later one overrides an earlier one, so the switch goes
    // last: "verbosity=1" becomes "verbosity=1:exitcode=0".
    std::string options = own != nullptr && *own != '\0' ? std::string(own) + ":" : std::string();
    return options + kLeakExitCodeOff;
}

std::string SanitizerReports_Own(const std::string& errors)
{
    std::string own;
    size_t at = 0;
    while (at < errors.size())
    {
        size_t end = errors.find('\n', at);
        // A last line without a line break still counts, and gets one in the result.
        if (end == std::string::npos)
            end = errors.size();
        const std::string line = errors.substr(at, end - at);
        if (IsReport(line) || IsOwnFrame(line))
            own += line + "\n";
        at = end + 1;
    }
    return own;
}
