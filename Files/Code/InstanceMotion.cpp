// Position, motion and alarms of an instance in the game loop.
//
// Angles are degrees, counterclockwise, with the room's y axis pointing down:
// direction d and speed s give hspeed = s cos d and vspeed = -s sin d.
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"

#include <cmath>

namespace
{
// pi in single precision, as the motion code has always used it.
constexpr double kPi = double(3.1415927f);
constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kDirectionDown = 270.0;
constexpr double kDirectionUp = 90.0;
// A motion value this close to a whole number becomes that number, so that
// e.g. direction 90 gives hspeed exactly 0.
constexpr double kWholeSnap = 0.0001;

double SnapToWhole(double x)
{
    const double whole = std::nearbyint(x); // ties to even
    return std::fabs(x - whole) < kWholeSnap ? whole : x;
}

double Radians(double degrees)
{
    return degrees * kPi / kHalfTurn;
}
} // namespace

void CInstance::MarkDirty()
{
    instanceFlags |= kInstanceFlagBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::SetPosition(float newX, float newY)
{
    BuiltinSpriteInfo sprite{};
    const InstanceVariableServices& services = InstanceVariables_Services();
    if (skeleton == nullptr && services.describeSprite != nullptr && services.describeSprite(spriteIndex, &sprite) &&
        sprite.skeletal)
        GetSkeleton();
    if (skeleton == nullptr && newX == x && newY == y)
        return;
    x = newX;
    y = newY;
    MarkDirty();
}

void CInstance::ComputeSpeedDirection()
{
    const double h = hspeed;
    const double v = vspeed;
    double degrees = 0.0;
    if (h == 0.0)
        degrees = v > 0.0 ? kDirectionDown : (v < 0.0 ? kDirectionUp : 0.0);
    else
    {
        const double a = std::atan2(v, h) * kHalfTurn / kPi;
        degrees = a <= 0.0 ? -a : kFullTurn - a;
    }
    direction = float(std::fmod(SnapToWhole(degrees), kFullTurn));
    speed = float(SnapToWhole(std::sqrt(h * h + v * v)));
    MarkDirty();
}

void CInstance::ComputeHVSpeed()
{
    const double angle = Radians(direction);
    const double amount = speed;
    hspeed = float(SnapToWhole(std::cos(angle) * amount));
    vspeed = float(SnapToWhole(-std::sin(angle) * amount));
    MarkDirty();
}

void CInstance::SetHSpeed(float value)
{
    if (value == hspeed)
        return;
    hspeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetVSpeed(float value)
{
    if (value == vspeed)
        return;
    vspeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetDirection(float degrees)
{
    double d = std::fmod(double(degrees), kFullTurn);
    if (d < 0.0)
        d += kFullTurn;
    direction = float(d);
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float value)
{
    if (value == speed)
        return;
    speed = value;
    ComputeHVSpeed();
}

void CInstance::AddMotion(float degrees, float amount)
{
    const double angle = Radians(degrees);
    hspeed = float(hspeed + std::cos(angle) * amount);
    vspeed = float(vspeed - std::sin(angle) * amount);
    ComputeSpeedDirection();
}

void CInstance::ApplyFrictionAndGravity()
{
    if (friction != 0.0f && speed != 0.0f)
    {
        float next = speed;
        if (speed > 0.0f)
            next = speed - friction < 0.0f ? 0.0f : speed - friction;
        else
            next = speed + friction > 0.0f ? 0.0f : speed + friction;
        if (next != speed)
        {
            speed = next;
            ComputeHVSpeed();
        }
    }
    if (gravity != 0.0f)
    {
        const double angle = Radians(gravityDirection);
        hspeed = float(hspeed + std::cos(angle) * gravity);
        vspeed = float(vspeed - std::sin(angle) * gravity);
        ComputeSpeedDirection();
    }
}

int32_t CInstance::GetAlarm(uint32_t n) const
{
    return n < uint32_t(kInstanceAlarmCount) ? alarms[n] : kInstanceAlarmOff;
}

void CInstance::SetAlarm(uint32_t n, int32_t value)
{
    if (n < uint32_t(kInstanceAlarmCount))
        alarms[n] = value;
}
