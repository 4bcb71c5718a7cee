// The tree of points that finds the nearest points of a corner of the
// triangulation's grid (PhysicsParticlePointTree.h).
#include "Files/Physics/PhysicsParticlePointTree.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kLeafPoints = 16;
// A search takes one entry off and puts at most two on, so the stack grows by at most one per
// level. Halving an int32_t count down to 16 takes at most 27 levels.
constexpr int32_t kTreeStack = 128;
// Margins on a node's least distance: relative (far above single-precision
// rounding) and absolute, per squared unit of the query's coordinates.
constexpr double kRelativeMargin = 1e-6;
constexpr double kAbsoluteMargin = 1e-9;

} // namespace

// Starting from a real point's distance lets the search skip far nodes at once. That point stays
// the answer if nothing nearer is met, so it must be one the caller would accept.
void PhysicsNearest::Start(const std::vector<b2Vec2>& centres, int32_t first, int32_t x, int32_t y, int32_t floodOwner)
{
    distance = PhysicsParticles_CornerDistanceSquared(centres[size_t(first)], x, y);
    point = first;
    shared = false;
    floodAmong = first == floodOwner;
    all.assign(1, first);
}

PhysicsPointTree::PhysicsPointTree(const std::vector<b2Vec2>& centres, std::vector<int32_t> points)
    : m_centres(centres), m_order(std::move(points))
{
    // With no points there are no nodes, and Search then leaves the result as Start set it.
    if (!m_order.empty())
        Build(0, int32_t(m_order.size()));
}

void PhysicsPointTree::Search(int32_t x, int32_t y, int32_t floodOwner, PhysicsNearest* nearest) const
{
    struct Entry
    {
        int32_t node;
        double least;
    };
    if (m_nodes.empty())
        return;
    Entry stack[kTreeStack];
    int32_t depth = 0;
    const double px = x;
    const double py = y;
    stack[depth++] = {0, Least(m_nodes[0], px, py)};
    while (depth > 0)
    {
        const Entry entry = stack[--depth];
        // The test is made on leaving the stack, since the best distance may have shrunk since the
        // node was put there. A node whose bound equals the best is still opened, because it may
        // hold a point that shares the distance.
        if (entry.least > double(nearest->distance))
            continue;
        const PhysicsTreeNode& node = m_nodes[size_t(entry.node)];
        if (node.left < 0)
        {
            for (int32_t i = node.first; i < node.last; ++i)
                Meet(m_order[size_t(i)], x, y, floodOwner, nearest);
            continue;
        }
        const double left = Least(m_nodes[size_t(node.left)], px, py);
        const double right = Least(m_nodes[size_t(node.right)], px, py);
        // The nearer child is searched first.
        stack[depth++] = left < right ? Entry{node.right, right} : Entry{node.left, left};
        stack[depth++] = left < right ? Entry{node.left, left} : Entry{node.right, right};
    }
}

int32_t PhysicsPointTree::Build(int32_t first, int32_t last)
{
    PhysicsTreeNode node = Frame(first, last);
    // The node takes its place before its children, so the root is node 0, where Search begins.
    // Building the children can move the vector's storage, which is why the links are written
    // through this index afterwards.
    const int32_t index = int32_t(m_nodes.size());
    m_nodes.push_back(node);
    // Halves along the frame's first axis: the depth stays under the stack's
    // size for any count of points.
    if (last - first > kLeafPoints)
    {
        const int32_t middle = first + (last - first) / 2;
        const double ux = node.ux;
        const double uy = node.uy;
        // Only the order inside this range changes, so the boxes of this node and its ancestors
        // still fit their points. A range of 17 splits into 8 and 9.
        std::nth_element(m_order.begin() + first, m_order.begin() + middle, m_order.begin() + last,
                         [&](int32_t a, int32_t b) { return Along(a, ux, uy) < Along(b, ux, uy); });
        const int32_t left = Build(first, middle);
        const int32_t right = Build(middle, last);
        m_nodes[size_t(index)].left = left;
        m_nodes[size_t(index)].right = right;
    }
    return index;
}

double PhysicsPointTree::Along(int32_t point, double ux, double uy) const
{
    return double(m_centres[size_t(point)].x) * ux + double(m_centres[size_t(point)].y) * uy;
}

// The points' principal axis and their box in that frame.
PhysicsTreeNode PhysicsPointTree::Frame(int32_t first, int32_t last) const
{
    double mx = 0.0;
    double my = 0.0;
    for (int32_t i = first; i < last; ++i)
    {
        mx += m_centres[size_t(m_order[size_t(i)])].x;
        my += m_centres[size_t(m_order[size_t(i)])].y;
    }
    mx /= double(last - first);
    my /= double(last - first);
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (int32_t i = first; i < last; ++i)
    {
        const double dx = m_centres[size_t(m_order[size_t(i)])].x - mx;
        const double dy = m_centres[size_t(m_order[size_t(i)])].y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // Half the angle of (sxx - syy, 2 sxy) points along the widest spread: points on the line y =
    // x give atan2 of a positive number and 0, a quarter turn, halved to 45 degrees. Points that
    // all coincide give angle 0.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    // The box starts inside out, so the first point sets all four sides. The children stay at -1,
    // which marks a leaf, until Build links them.
    PhysicsTreeNode node{
        std::cos(angle), std::sin(angle), HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, -1, -1, first, last};
    for (int32_t i = first; i < last; ++i)
    {
        const b2Vec2 c = m_centres[size_t(m_order[size_t(i)])];
        const double u = c.x * node.ux + c.y * node.uy;
        const double v = -c.x * node.uy + c.y * node.ux;
        node.u0 = std::min(node.u0, u);
        node.u1 = std::max(node.u1, u);
        node.v0 = std::min(node.v0, v);
        node.v1 = std::max(node.v1, v);
    }
    return node;
}

// Below every distance the map can measure from (x, y) to a point of the
// node.
double PhysicsPointTree::Least(const PhysicsTreeNode& node, double x, double y)
{
    const double u = x * node.ux + y * node.uy;
    const double v = -x * node.uy + y * node.ux;
    // Turning into the node's frame keeps lengths, so the gap to the box bounds the distance to
    // its points. With sides at 2 and 5, u = 1 gives 1, u = 7 gives 2 and u = 3 gives 0.
    const double du = std::max({0.0, node.u0 - u, u - node.u1});
    const double dv = std::max({0.0, node.v0 - v, v - node.v1});
    const double scale = 1.0 + std::fabs(u) + std::fabs(v);
    // The bound is lowered because distances are compared in single precision: a bound slightly
    // too high would drop a point that ties. It may go below zero inside the box, which merely
    // keeps the node open.
    return (du * du + dv * dv) * (1.0 - kRelativeMargin) - kAbsoluteMargin * scale * scale;
}

void PhysicsPointTree::Meet(int32_t point, int32_t x, int32_t y, int32_t floodOwner, PhysicsNearest* nearest) const
{
    const float d = PhysicsParticles_CornerDistanceSquared(m_centres[size_t(point)], x, y);
    if (d < nearest->distance)
    {
        // A strictly nearer point throws away the ties gathered so far. Starting with point 7 at
        // distance 4, meeting 3 at 4 gives the list {7, 3}; meeting 9 at 1 then leaves {9}, no
        // longer shared.
        nearest->distance = d;
        nearest->point = point;
        nearest->shared = false;
        nearest->floodAmong = point == floodOwner;
        nearest->all.assign(1, point);
    }
    else if (d == nearest->distance && point != nearest->point)
    {
        // The starting point is usually in the tree as well; the check against the current point
        // keeps it from being counted as a tie with itself.
        nearest->shared = true;
        nearest->floodAmong = nearest->floodAmong || point == floodOwner;
        nearest->all.push_back(point);
    }
}
