// A function with the runner signature, found by its mangled name
// "_Z13zk_runner_sumR6RValueP9CInstanceS2_iPS_". The library links nothing
// of the runner: the value type is only declared, and values are read and
// written through ValueLayout, which repeats the script value's layout (an
// 8-byte payload, a flags word, a kind word whose low 24 bits are the kind;
// a real is the double with kind 0).
#include <cstdint>

#include "CallShapes.h"
#include "NativeRecord.h"

struct RValue;
class CInstance;

void zk_runner_sum(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

namespace
{

struct ValueLayout
{
    double real;
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(ValueLayout) == 16, "a script value is 16 bytes");

constexpr uint32_t kKindReal = 0;
constexpr uint32_t kKindMask = 0xFFFFFFu;

} // namespace

// The weighted sum (CallShapes.h) of the real arguments; other kinds count 0.
// The result the runner hands over holds no reference, so it is simply
// overwritten with the real sum.
void zk_runner_sum(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const auto* values = reinterpret_cast<const ValueLayout*>(args);
    double sum = 0;
    for (int i = 0; i < argc && values != nullptr; i++)
    {
        if ((values[i].kind & kKindMask) == kKindReal)
            sum += ZkShape_Weighted(static_cast<size_t>(i), values[i].real);
    }
    NativeRecord("zk_runner_sum(argc=%d, self=%s, other=%s)", argc, self != nullptr ? "set" : "null",
                 other != nullptr ? "set" : "null");
    auto* out = reinterpret_cast<ValueLayout*>(&result);
    out->real = sum;
    out->flags = 0;
    out->kind = kKindReal;
}
