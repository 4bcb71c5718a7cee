// Sequences and curves as assets: lookups by index and by name over the two
// tables.
#include "Files/TimeLine/SequenceLookup.h"

#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

namespace
{
// Both finds return this for no match. A live slot's index is 0 or more, so the value cannot be
// mistaken for an id.
constexpr int32_t kNotFound = -1;
} // namespace

bool Sequence_Exists(int32_t index)
{
    return g_SequenceManager.GetSequence(index) != nullptr;
}

const char* Sequence_GetName(int32_t index)
{
    const CSequence* sequence = g_SequenceManager.GetSequence(index);
    // Null stands both for an index with no sequence and for a sequence without a name;
    // Sequence_Exists tells the two apart.
    return sequence != nullptr ? sequence->name : nullptr;
}

int32_t Sequence_Find(const char* name)
{
    const CSequence* sequence = g_SequenceManager.FindSequence(name);
    // The id is the table slot, so the result can go straight into Sequence_GetName.
    return sequence != nullptr ? sequence->id : kNotFound;
}

bool AnimCurve_Exists(int32_t index)
{
    return g_AnimCurveManager.GetCurve(index) != nullptr;
}

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* curve = g_AnimCurveManager.GetCurve(index);
    return curve != nullptr ? curve->name : nullptr;
}

int32_t AnimCurve_Find(const char* name)
{
    const CAnimCurve* curve = g_AnimCurveManager.FindCurve(name);
    return curve != nullptr ? curve->id : kNotFound;
}
