// Helpers of the camera tests: a one-line text per camera and per table, so
// a whole table compares against an expected dump at once, and matrix
// comparisons with a tolerance.
#pragma once

#include "Files/Code/ArgReaders.h"
#include "Files/Graphics/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace cameratest
{

// "id x y w h angle | speeds | borders | target | scripts | flags".
inline std::string Describe(const CViewCamera* camera)
{
    auto script = [](const RValue* value)
    {
        if (RValue_Kind(value) == kRValueObject)
            return std::string("method");
        return std::to_string(RValue_ToInt32(value));
    };
    std::ostringstream out;
    out << camera->GetId() << ": " << camera->GetViewX() << ' ' << camera->GetViewY() << ' ' << camera->GetViewWidth()
        << ' ' << camera->GetViewHeight() << " a" << camera->GetViewAngle() << " speed " << camera->GetSpeedX() << ' '
        << camera->GetSpeedY() << " border " << camera->GetBorderX() << ' ' << camera->GetBorderY() << " target "
        << camera->GetTarget() << " scripts " << script(camera->GetBeginScript()) << ' '
        << script(camera->GetEndScript()) << ' ' << script(camera->GetUpdateScript())
        << (camera->IsRoomCopy() ? " copy" : "") << (camera->IsKept() ? " kept" : "");
    return out.str();
}

// "capacity N" then one line per slot ("-" for a free one).
inline std::string DumpTable(const CViewCameraManager& manager)
{
    std::ostringstream out;
    out << "capacity " << manager.GetCapacity() << '\n';
    for (int32_t slot = 0; slot < manager.GetCapacity(); ++slot)
    {
        const CViewCamera* camera = manager.GetSlot(slot);
        out << '[' << slot << "] " << (camera != nullptr ? Describe(camera) : std::string("-")) << '\n';
    }
    return out.str();
}

// The ids in the nine view slots, -1 for an empty one.
inline std::string DumpViewSlots(const CViewCameraManager& manager)
{
    std::ostringstream out;
    for (int32_t slot = 0; slot < kCameraViewSlots; ++slot)
    {
        const CViewCamera* camera = manager.GetViewSlot(slot);
        out << (slot > 0 ? " " : "") << (camera != nullptr ? camera->GetId() : -1);
    }
    return out.str();
}

inline Matrix MakeMatrix(std::initializer_list<float> entries)
{
    Matrix m = {};
    int i = 0;
    for (float e : entries)
        m.m[i++] = e;
    return m;
}

inline ::testing::AssertionResult MatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int i = 0; i < kMatrixElements; ++i)
    {
        const float scale = std::fmax(1.0f, std::fabs(expected.m[i]));
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance * scale))
        {
            return ::testing::AssertionFailure()
                   << "entry [" << i << "] is " << actual.m[i] << ", expected " << expected.m[i];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace cameratest
