/*
 * Raises the process's soft limit of open files in the constructor and puts it back in the
 * destructor.
 */
#include "support/OpenFileLimit.h"

OpenFileLimitScope::OpenFileLimitScope(rlim_t needed)
{
    if (getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
    {
        m_error = "getrlimit(RLIMIT_NOFILE) failed";
        return;
    }
    // Enough already: m_raised stays false, so the destructor leaves the limit alone.
    if (m_saved.rlim_cur >= needed)
        return;
    if (m_saved.rlim_max < needed)
    {
        m_error = "the test needs " + std::to_string(needed) + " open files, but the hard limit of open files is " +
                  std::to_string(m_saved.rlim_max) + " (ulimit -Hn)";
        return;
    }
    rlimit raised = m_saved;
    // With a soft limit of 1024, a hard limit of 4096 and 2000 needed, the soft limit becomes
    // 4096, not 2000.
    raised.rlim_cur = m_saved.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0)
    {
        m_error = "setrlimit could not raise the soft limit of open files to the hard limit " +
                  std::to_string(m_saved.rlim_max);
        return;
    }
    m_raised = true;
}

OpenFileLimitScope::~OpenFileLimitScope()
{
    if (m_raised)
        setrlimit(RLIMIT_NOFILE, &m_saved);
}
