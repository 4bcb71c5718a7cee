// Shared fixture of the curve tests: the sequence-object fixture with the
// console captured and the curve table emptied afterwards, and builders of
// channels and curves from plain point lists.
#pragma once

#include "SequenceTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/TimeLine/AnimCurve.h"
#include "tests/support/CapturingConsole.h"

#include <string>
#include <vector>

namespace curvetest
{

struct PointSpec
{
    float posx;
    float value;
    float handleInX = 0.0f;
    float handleInY = 0.0f;
    float handleOutX = 0.0f;
    float handleOutY = 0.0f;
};

inline CCurvePoint* NewPoint(const PointSpec& spec)
{
    auto* point = new CCurvePoint();
    point->posx = spec.posx;
    point->value = spec.value;
    point->handleInX = spec.handleInX;
    point->handleInY = spec.handleInY;
    point->handleOutX = spec.handleOutX;
    point->handleOutY = spec.handleOutY;
    return point;
}

inline CAnimCurveChannel* NewChannel(int32_t type, int32_t iterations, const std::vector<PointSpec>& specs)
{
    auto* channel = new CAnimCurveChannel();
    channel->type = type;
    channel->iterations = iterations;
    std::vector<CCurvePoint*> points;
    for (const PointSpec& spec : specs)
        points.push_back(NewPoint(spec));
    EXPECT_TRUE(channel->SetPoints(points.data(), int32_t(points.size())));
    return channel;
}

inline std::vector<CurveSample> SamplesOf(CAnimCurveChannel* channel)
{
    int32_t count = 0;
    const CurveSample* samples = channel->GetSamples(&count);
    return std::vector<CurveSample>(samples, samples + count);
}

class CurveTest : public seqtest::SequenceObjectTest
{
  protected:
    void SetUp() override
    {
        SequenceObjectTest::SetUp();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_AnimCurveManager.FreeAll();
        g_pConsole = m_savedConsole;
        SequenceObjectTest::TearDown();
    }

    // The console text so far, which is then forgotten.
    std::string TakeConsole()
    {
        std::string text = std::move(m_console.text);
        m_console.text.clear();
        return text;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

} // namespace curvetest
