// The geometry helpers games call every frame. Those marked float read their
// arguments as floats and compute in single precision, widening only the
// result, so that their results match what the rest of the engine's float
// geometry computes.
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_MathInternal.h"

#include "Files/Code/ArgReaders.h"

#include <cmath>

namespace
{

constexpr float kPiF = 3.1415927f;
constexpr float kHalfTurnF = 180.0f;
constexpr float kFullTurnF = 360.0f;
// angle_difference shifts by one and a half turns before the second remainder.
constexpr float kTurnAndHalfF = 540.0f;
// point_direction for a vertical vector: y points down.
constexpr float kDirectionDown = 270.0f;
constexpr float kDirectionUp = 90.0f;
// lengthdir results this close beyond an integer become that integer.
constexpr float kLengthdirSnap = 0.0001f;

float DegToRadF(float degrees)
{
    return degrees * kPiF / kHalfTurnF;
}

// Drops a fractional part below kLengthdirSnap: only values just beyond an
// integer (away from zero) snap.
float SnapLengthdir(float v)
{
    float whole = 0.0f;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < kLengthdirSnap ? whole : v;
}

float Direction(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f)
    {
        if (dy > 0.0f)
            return kDirectionDown;
        return dy < 0.0f ? kDirectionUp : 0.0f;
    }
    const float d = std::atan2(dy, dx) * kHalfTurnF / kPiF;
    return d <= 0.0f ? -d : kFullTurnF - d;
}

void SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

} // namespace

double Math_PointDirection(float x1, float y1, float x2, float y2)
{
    return double(Direction(x1, y1, x2, y2));
}

double Math_LengthdirX(float length, float direction)
{
    return double(SnapLengthdir(length * std::cos(DegToRadF(direction))));
}

double Math_LengthdirY(float length, float direction)
{
    return double(SnapLengthdir(-(std::sin(DegToRadF(direction)) * length)));
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> in(argc, args);
    const float x1 = ZkGF(in, 0);
    const float y1 = ZkGF(in, 1);
    const float x2 = ZkGF(in, 2);
    const float y2 = ZkGF(in, 3);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    SetReal(result, double(std::sqrt(dx * dx + dy * dy)));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<6> in(argc, args);
    const float x1 = ZkGF(in, 0);
    const float y1 = ZkGF(in, 1);
    const float z1 = ZkGF(in, 2);
    const float x2 = ZkGF(in, 3);
    const float y2 = ZkGF(in, 4);
    const float z2 = ZkGF(in, 5);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    SetReal(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> in(argc, args);
    const float x1 = ZkGF(in, 0);
    const float y1 = ZkGF(in, 1);
    const float x2 = ZkGF(in, 2);
    const float y2 = ZkGF(in, 3);
    SetReal(result, Math_PointDirection(x1, y1, x2, y2));
}

void F_LengthdirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const float length = ZkGF(in, 0);
    const float direction = ZkGF(in, 1);
    SetReal(result, Math_LengthdirX(length, direction));
}

void F_LengthdirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const float length = ZkGF(in, 0);
    const float direction = ZkGF(in, 1);
    SetReal(result, Math_LengthdirY(length, direction));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> in(argc, args);
    const double x1 = ZkGR(in, 0);
    const double y1 = ZkGR(in, 1);
    const double x2 = ZkGR(in, 2);
    const double y2 = ZkGR(in, 3);
    SetReal(result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<6> in(argc, args);
    const double x1 = ZkGR(in, 0);
    const double y1 = ZkGR(in, 1);
    const double z1 = ZkGR(in, 2);
    const double x2 = ZkGR(in, 3);
    const double y2 = ZkGR(in, 4);
    const double z2 = ZkGR(in, 5);
    SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}

// Zero vectors are not guarded: they give NaN.
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> in(argc, args);
    const float x1 = ZkGF(in, 0);
    const float y1 = ZkGF(in, 1);
    const float x2 = ZkGF(in, 2);
    const float y2 = ZkGF(in, 3);
    const float length1 = std::sqrt(x1 * x1 + y1 * y1);
    const float length2 = std::sqrt(x2 * x2 + y2 * y2);
    SetReal(result, double((x1 * x2 + y1 * y2) / (length1 * length2)));
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<6> in(argc, args);
    const float x1 = ZkGF(in, 0);
    const float y1 = ZkGF(in, 1);
    const float z1 = ZkGF(in, 2);
    const float x2 = ZkGF(in, 3);
    const float y2 = ZkGF(in, 4);
    const float z2 = ZkGF(in, 5);
    const float length1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    const float length2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    SetReal(result, double((x1 * x2 + y1 * y2 + z1 * z2) / (length1 * length2)));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const float a = ZkGF(in, 0);
    const float b = ZkGF(in, 1);
    // fmod keeps the dividend's sign; the shift makes the second one positive.
    const float d = std::fmod(std::fmod(a - b, kFullTurnF) + kTurnAndHalfF, kFullTurnF) - kHalfTurnF;
    SetReal(result, double(d));
}
