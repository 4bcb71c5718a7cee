/*
 * Makes a locale loadable by name, compiling it when the system cannot load it. The TestLocale
 * constructor probes the system first, then asks the process-wide s_compiled for a directory,
 * points LOCPATH at it and probes again. The destructor puts LOCPATH back, while the compiled
 * files stay for later TestLocales until the process ends.
 */
#include "support/TestLocale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <map>
#include <unistd.h>

namespace
{

// Loading the locale is the test. newlocale makes a separate object, so the process's current
// locale stays as it is.
bool SystemHas(const std::string& name)
{
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return false;
    freelocale(locale);
    return true;
}

// The process's compiled locales, removed when the process ends.
class CompiledLocales
{
  public:
    ~CompiledLocales()
    {
        if (!m_directory.empty())
        {
            // With an error code remove_all reports failure instead of throwing, which a
            // destructor must not do.
            std::error_code ignored;
            std::filesystem::remove_all(m_directory, ignored);
        }
    }

    // The directory holding `name` ("" with `error` set when it cannot be made).
    std::string Provide(const std::string& name, std::string* error)
    {
        // Failures are remembered as well as successes, an empty text meaning success, so
        // localedef runs at most once for a name.
        if (const auto found = m_made.find(name); found != m_made.end())
        {
            *error = found->second;
            return found->second.empty() ? m_directory : "";
        }
        *error = Compile(name);
        m_made[name] = *error;
        return error->empty() ? m_directory : "";
    }

  private:
    std::string Compile(const std::string& name)
    {
        // "de_DE.UTF-8" splits into the source "de_DE" and the character set "UTF-8"; the output
        // keeps the full name, under which LOCPATH is searched.
        const size_t dot = name.find('.');
        if (dot == std::string::npos)
            return "a locale name needs a character set: " + name;
        if (m_directory.empty())
        {
            // A writable array, since mkdtemp replaces the X's in place.
            char pattern[] = "/tmp/zk_test_locales_XXXXXX";
            if (mkdtemp(pattern) == nullptr)
                return "no directory for compiled locales";
            m_directory = pattern;
        }
        const std::string command = "localedef -i '" + name.substr(0, dot) + "' -f '" + name.substr(dot + 1) + "' '" +
                                    m_directory + "/" + name + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return "localedef could not compile " + name + " (is the locales package installed?)";
        return "";
    }

    std::string m_directory;
    std::map<std::string, std::string> m_made;
};

CompiledLocales s_compiled;

} // namespace

TestLocale::TestLocale(const std::string& name)
{
    if (SystemHas(name))
    {
        m_ok = true;
        return;
    }
    const std::string directory = s_compiled.Provide(name, &m_error);
    if (directory.empty())
        return;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("LOCPATH"); old != nullptr)
        m_oldPath = old;
    setenv("LOCPATH", directory.c_str(), 1);
    // Set before the second probe, so LOCPATH is restored even when the locale does not load.
    m_setPath = true;
    m_ok = SystemHas(name);
    if (!m_ok)
        m_error = "the compiled " + name + " does not load";
}

TestLocale::~TestLocale()
{
    if (!m_setPath)
        return;
    if (m_oldPath)
        setenv("LOCPATH", m_oldPath->c_str(), 1);
    else
        unsetenv("LOCPATH");
}
