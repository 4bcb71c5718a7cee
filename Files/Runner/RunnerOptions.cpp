/*
 * Defines the shared option values, zero and null at startup.
 */
#include "Files/Runner/RunnerOptions.h"

RunnerOptions g_RunnerOptions = {};
