// For one scope, a soft limit of open files of at least `needed`: a lower
// soft limit is raised to the hard limit, and the limit the scope found is
// put back when it ends. Ok() is false, with the reason in Error(), when the
// hard limit itself is below `needed` (a test that needs the handles fails
// with that reason rather than skipping).
#pragma once

#include <sys/resource.h>

#include <string>

class OpenFileLimitScope
{
  public:
    explicit OpenFileLimitScope(rlim_t needed);
    ~OpenFileLimitScope();
    OpenFileLimitScope(const OpenFileLimitScope&) = delete;
    OpenFileLimitScope& operator=(const OpenFileLimitScope&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

  private:
    rlimit m_saved{};
    bool m_raised = false;
    std::string m_error;
};
