/*
 * Shares one hook table by reference, so changes reach every caller.
 */
#include "Files/Run/RunnerServices.h"

namespace
{
// Hooks start null, meaning nothing to call.
RunnerServices s_Services = {};
} // namespace

RunnerServices& Runner_Services()
{
    return s_Services;
}
