// The game built-in family: the instance, motion, collision, motion-planning,
// room and game built-ins, plus the shape predicates. The handlers are thin:
// they read their arguments by position, call the commands of the game loop
// (Files/Run/InstanceCommands.h and the collision, motion, path and grid
// modules) and store the result. Only the shape predicates are computed
// here.
//
// Main thread only.
#pragma once

#include <cstdint>

// Registers the family's rows in their fixed order (the order fixes their
// ids). Rows whose operations this runner does not have are left out.
void Game_RegisterBuiltins();

// ---- Shape predicates (single precision, as scripts see them) ---------------------------

// rectangle_in_* results.
constexpr int32_t kShapeOutside = 0;
constexpr int32_t kShapeInside = 1;
constexpr int32_t kShapeOverlap = 2;

// x1 <= px <= x2 and y1 <= py <= y2; the rectangle is taken as given, so a
// reversed one contains nothing.
bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
// The distance from the centre is at most r.
bool PointInCircle(float px, float py, float cx, float cy, float r);
// Barycentric test: u >= 0, v >= 0 and u + v < 1, so the edge from vertex 2
// to vertex 3 is outside; a degenerate triangle contains nothing.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// Both rectangles normalised: kShapeInside when the first lies within the
// second (edges may coincide), kShapeOverlap when they overlap or touch,
// else kShapeOutside.
int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
// The rectangle is taken as given (x1 <= x2, y1 <= y2 assumed).
int32_t RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
// Corners by PointInTriangle; with none inside, a separating-axis test on
// the two axes and the three edge normals (touching intervals separate).
int32_t RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                            float x3, float y3);

// ---- sleep ------------------------------------------------------------------------------

// The microseconds sleep asks the timer for: milliseconds x 1000 in 32-bit
// arithmetic (wrapping, so a huge count gives a negative time and no sleep).
int32_t Game_SleepMicroseconds(int32_t milliseconds);

// interface settled
