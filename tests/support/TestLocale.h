// Locales that tests need and a machine may lack. A TestLocale makes a
// locale such as "de_DE.UTF-8" available for its lifetime: when the system
// has it, nothing changes; otherwise it is compiled once per process with
// localedef (from the "locales" package's sources) into a private directory
// that LOCPATH names while the TestLocale lives. Ok() is false, with the
// reason in Error(), when neither works: the test then fails with it.
#pragma once

#include <optional>
#include <string>

class TestLocale
{
  public:
    explicit TestLocale(const std::string& name);
    ~TestLocale();
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

  private:
    bool m_ok = false;
    std::string m_error;
    bool m_setPath = false;
    std::optional<std::string> m_oldPath;
};
