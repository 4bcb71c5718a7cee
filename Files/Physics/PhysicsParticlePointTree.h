// The nearest points of a corner of the triangulation's grid, found in a tree
// of points (PhysicsParticlePointTree.cpp): every point at the least distance
// as the map measures it (PhysicsParticles_CornerDistanceSquared, in single
// precision) is met. A node is passed over only when even the least distance
// its box allows, less a margin beyond any rounding, is above the best found;
// the nodes bound their points in a box of the node's own principal frame.
#pragma once

#include "Files/Physics/PhysicsParticlesInternal.h"

#include <cstdint>
#include <vector>

// The nearest points of one corner: the best distance, one point at it,
// whether others share it and whether the flood owner is one of them, and
// every point at it.
struct PhysicsNearest
{
    float distance;
    int32_t point;
    bool shared;
    bool floodAmong;
    std::vector<int32_t> all;

    // `point` alone at its distance from the corner (x, y).
    void Start(const std::vector<b2Vec2>& centres, int32_t point, int32_t x, int32_t y, int32_t floodOwner);
};

// Points [first, last) of the tree's order lie in [u0, u1] x [v0, v1] of the
// frame u = (ux, uy), v = (-uy, ux).
struct PhysicsTreeNode
{
    double ux, uy, u0, u1, v0, v1;
    int32_t left, right;
    int32_t first, last;
};

class PhysicsPointTree
{
  public:
    // `points`: indices into `centres` (cell units), which must outlive the
    // tree.
    PhysicsPointTree(const std::vector<b2Vec2>& centres, std::vector<int32_t> points);

    // Improves `nearest` (which holds one point and its distance) with every
    // point of the tree.
    void Search(int32_t x, int32_t y, int32_t floodOwner, PhysicsNearest* nearest) const;

  private:
    int32_t Build(int32_t first, int32_t last);
    double Along(int32_t point, double ux, double uy) const;
    PhysicsTreeNode Frame(int32_t first, int32_t last) const;
    static double Least(const PhysicsTreeNode& node, double x, double y);
    void Meet(int32_t point, int32_t x, int32_t y, int32_t floodOwner, PhysicsNearest* nearest) const;

    const std::vector<b2Vec2>& m_centres;
    std::vector<int32_t> m_order;
    std::vector<PhysicsTreeNode> m_nodes;
};
