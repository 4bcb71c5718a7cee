// The probe units' functions and the pass timing the link record hooks into
// the filter's direct shader calls.
#pragma once

#include "games/oldtv_filter/OldTvFilterProbe.h"

#include <cstdint>

class CInstance;

#define ZK_OLDTV_PROBE_DECL(function, name) void function(CInstance* self, CInstance* other);
ZK_OLDTV_PROBE_UNITS(ZK_OLDTV_PROBE_DECL)
#undef ZK_OLDTV_PROBE_DECL

// Shader indices the pass timing keeps apart (the filter's seven and the
// copy shader).
constexpr int32_t kOldTvProbeShaderSlots = 8;
static_assert(kOldTvProbeCopyShader < kOldTvProbeShaderSlots);

struct OldTvProbePassTimes
{
    int64_t microseconds[kOldTvProbeShaderSlots] = {};
    int32_t runs[kOldTvProbeShaderSlots] = {};
};

// Called around each filter pass in bench mode: when the filter selects a
// shader, and after it resets it.
void OldTvProbe_PassBegin(int32_t shader);
void OldTvProbe_PassEnd();
