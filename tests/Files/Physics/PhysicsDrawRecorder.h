// Records what the physics debug drawing hands the drawing primitives, in
// place of the engine's, while an instance of the recorder lives.
#pragma once

#include "Files/Physics/PhysicsDebugDraw.h"

#include <cstdint>
#include <string>
#include <vector>

namespace physdraw
{

enum class Kind
{
    kColour,
    kLine,
    kTriangle,
    kEllipse,
    kPoint,
};

// How v is filled depends on the kind: two end points for a line, three corners for a triangle,
// two box corners for an ellipse, one point for a point. Unused slots are zero. The colour is set
// only by a colour call, and outline means something only for triangles and ellipses.
struct Call
{
    Kind kind;
    bool outline;
    uint32_t colour;
    float v[6];
};

// The primitives are plain functions with no object behind them, so they need one list they can
// all reach.
inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

inline void RecordColour(uint32_t colour)
{
    Calls().push_back(Call{Kind::kColour, false, colour, {}});
}

inline void RecordLine(float x1, float y1, float x2, float y2)
{
    Calls().push_back(Call{Kind::kLine, false, 0, {x1, y1, x2, y2}});
}

inline void RecordTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Calls().push_back(Call{Kind::kTriangle, outline, 0, {x1, y1, x2, y2, x3, y3}});
}

inline void RecordEllipse(bool outline, float x1, float y1, float x2, float y2)
{
    Calls().push_back(Call{Kind::kEllipse, outline, 0, {x1, y1, x2, y2}});
}

inline void RecordPoint(float x, float y)
{
    Calls().push_back(Call{Kind::kPoint, false, 0, {x, y}});
}

// Only one may live at a time, because its destructor uninstalls the primitives and empties the
// list whoever else is using them.
class Recorder
{
  public:
    Recorder()
    {
        Calls().clear();
        // Filled by position, so the order must follow the members of PhysicsDebugPrimitives.
        const PhysicsDebugPrimitives primitives = {RecordColour, RecordLine, RecordTriangle, RecordEllipse,
                                                   RecordPoint};
        PhysicsDebug_SetPrimitives(&primitives);
    }
    ~Recorder()
    {
        PhysicsDebug_SetPrimitives(nullptr);
        Calls().clear();
    }
    // A copy would uninstall the primitives when it died, while the first recorder was still in
    // use.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A live view that later drawing and clearing change, whereas Of returns a copy that outlasts
    // a clear.
    const std::vector<Call>& calls() const { return Calls(); }
    // The calls of one kind, in order.
    std::vector<Call> Of(Kind kind) const
    {
        std::vector<Call> out;
        for (const Call& call : Calls())
        {
            if (call.kind == kind)
                out.push_back(call);
        }
        return out;
    }
};

} // namespace physdraw
