// Argument lists for calling built-in handlers directly in tests.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"

#include <initializer_list>
#include <vector>

// The arguments of one call: reals and strings, released with the list.
class Args
{
  public:
    Args(std::initializer_list<RValue> values) : m_values(values) {}
    explicit Args(const std::vector<RValue>& values) : m_values(values) {}
    ~Args()
    {
        for (RValue& v : m_values)
            if (RValue_IsRefKind(RValue_Kind(&v)))
                RValue_DropRef(&v);
    }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    RValue* Data() { return m_values.data(); }
    int Count() const { return static_cast<int>(m_values.size()); }
    RValue& operator[](int i) { return m_values[size_t(i)]; }

  private:
    std::vector<RValue> m_values;
};

inline RValue R(double x)
{
    return RValue_MakeReal(x);
}

inline RValue S(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}
