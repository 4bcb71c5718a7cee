// Paths: control points, each with a position and a speed factor, joined by
// straight segments or a smooth curve, open or closed. Every edit turns the
// control points into a list of curve points with cumulative lengths, so that
// a place along the path is asked for as a fraction of its total length.
//
// The path table is global and used on the main thread only. A slot may be
// empty (a deleted path or an empty entry of the game data); a path's index
// is its slot number.
#pragma once

#include <cstdint>

struct GameDataChunk;
struct ColouredVertex;

// ---- Limits and defaults -------------------------------------------------------------

constexpr int32_t kPathKindStraight = 0;
constexpr int32_t kPathKindSmooth = 1;
constexpr int32_t kPathDefaultPrecision = 4;
constexpr int32_t kPathMinPrecision = 0;
constexpr int32_t kPathMaxPrecision = 8;
// A point speed of 100 moves at the follower's own speed.
constexpr float kPathFullSpeed = 100.0f;
// Control points grow by this many entries when full.
constexpr int32_t kPathPointGrowth = 5;
// Curve points grow by at least this many entries beyond the needed size.
constexpr int32_t kPathCurveGrowth = 10;
// The curve array's capacity when `needed` entries do not fit in `capacity`:
// 10 beyond the need, or half as much again as now when that is more. A
// smooth path makes up to 256 curve points per control point, so growing by
// 10 alone made loading a long path quadratic in its length.
int32_t PathCurve_GrowCapacity(int32_t capacity, int32_t needed);
// What Path_Name answers for an index without a path (or a path without a name).
constexpr char kPathUndefinedName[] = "<undefined>";
// The name pattern of paths added or duplicated at run time.
constexpr char kPathNewNameFormat[] = "__newpath%d";
// Room for the formatted name of any index.
constexpr int32_t kPathNewNameSize = 32;
// The runtime error of Path_Assign with target = source.
constexpr char kPathAssignSelfError[] = "ERROR: Can not assign a path to itself!";

// ---- Points ----------------------------------------------------------------------------

struct PathPoint
{
    float x;
    float y;
    float speed; // percentage of the follower's speed
};
static_assert(sizeof(PathPoint) == 12);

struct PathCurvePoint
{
    float x;
    float y;
    float speed;
    float length; // path length from the first curve point to this one
};

// ---- One path ------------------------------------------------------------------------------

class CPathData
{
  public:
    // Empty, straight, closed, precision 4.
    CPathData();
    ~CPathData();
    CPathData(const CPathData&) = delete;
    CPathData& operator=(const CPathData&) = delete;

    // Each edit recomputes the curve.
    void SetKind(int32_t kind); // 0 or 1; anything else becomes 0
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision); // clamped to 0..8
    // Appends a point; its index.
    int32_t AddPoint(float x, float y, float speed);
    // Before point i for 0 <= i <= count, else nothing.
    void InsertPoint(int32_t i, float x, float y, float speed);
    // Point i for 0 <= i < count, else nothing.
    void ChangePoint(int32_t i, float x, float y, float speed);
    void DeletePoint(int32_t i);
    // Removes every control point and curve point.
    void Clear();
    void Reverse();
    // About the centre of the control points' bounding box.
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Scale(float sx, float sy);
    void Shift(float dx, float dy);
    // Appends the other path's control points (the other may be this path).
    void Append(const CPathData* other);
    // Copies kind, closed, precision and the control points.
    void Assign(const CPathData* other);

    // Point i, or a shared default point (0, 0, speed 1) out of range.
    const PathPoint& GetPoint(int32_t i) const;
    float GetLength() const { return totalLength; }
    // The place at fraction t of the total length (see PathPosition.cpp).
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float XPosition(float t) const;
    float YPosition(float t) const;
    float SpeedAt(float t) const;
    int32_t GetPointCount() const { return pointCount; }
    int32_t GetKind() const { return kind; }
    bool GetClosed() const { return closed != 0; }
    int32_t GetPrecision() const { return precision; }
    int32_t GetCurvePointCount() const { return curvePointCount; }
    const PathCurvePoint& GetCurvePoint(int32_t i) const { return curvePoints[i]; }

    // Draws the path as a line strip into the vertex batch with the
    // untextured texture at the current depth and draw colour. With
    // `absolute` the path is drawn where it is; otherwise it starts at (x, y).
    void Draw(bool absolute, float x, float y) const;
    // The line strip's vertex count: m = total length / 4 rounded to even,
    // m + 1 for a closed path; 0 when m is 0.
    int32_t DrawVertexCount() const;
    // Writes DrawVertexCount() vertices of the strip into `out`.
    void FillDrawVertices(bool absolute, float x, float y, float depth, uint32_t colour, ColouredVertex* out) const;

    // Stores kind and precision as given (the game data's values are not
    // clamped) and recomputes the curve; loaders only.
    void SetLoaded(int32_t kind, bool closed, int32_t precision, const PathPoint* points, int32_t count);

  private:
    bool ReservePoints(int32_t needed, int32_t growth);
    bool ReserveCurve(int32_t needed);
    void AppendCurvePoint(float x, float y, float speed);
    void AddPiece(const PathCurvePoint& a, const PathCurvePoint& b, const PathCurvePoint& c, int32_t depth);
    void ComputeStraight();
    void ComputeSmooth();
    void ComputeLengths();
    void ComputeCurve();
    void Centre(float* cx, float* cy) const;

    // Fields in this order.
    int32_t pointCapacity;
    PathPoint* points; // engine allocator
    int32_t curveCapacity;
    PathCurvePoint* curvePoints; // engine allocator
    int32_t pointCount;
    int32_t kind;
    uint8_t closed;
    int32_t precision;
    int32_t curvePointCount;
    float totalLength;
};

// ---- The path table --------------------------------------------------------------------------

// The PATH chunk: {count, count offsets of path records (0: empty slot)}; a
// record is {name offset, kind, closed, precision, point count n, n points
// {x, y, speed}}. Every offset and count is checked against the image; a bad
// one fails the load. The table is emptied first.
bool Path_Load(const GameDataChunk& chunk);

bool Path_Exists(int32_t index);
// The path, or null for an index outside the table or an empty slot.
CPathData* Path_Get(int32_t index);
// Its name, or "<undefined>".
const char* Path_Name(int32_t index);
// The lowest index whose path exists and whose name equals `name` exactly,
// or -1.
int32_t Path_Find(const char* name);
// Appends an empty path named "__newpath<index>"; its index, -1 when out of
// memory.
int32_t Path_Add();
// Appends a copy named "__newpath<index>"; -1 for an index outside the table
// or an empty slot.
int32_t Path_Duplicate(int32_t index);
// Copies the source path into the target slot (making the path when the slot
// is empty); 0 for a source out of range or empty, or a target out of range.
// target = source raises "ERROR: Can not assign a path to itself!" and gives 0.
int32_t Path_Assign(int32_t target, int32_t source);
// Frees the path and its name; the slot stays (the count does not change).
int32_t Path_Delete(int32_t index);
// Frees every path, every name and both arrays.
void Path_FreeAll();
// The number of slots and the number of slots holding a path.
int32_t Path_Count();
int32_t Path_CountLive();
int32_t Path_Capacity();

// ---- Services -----------------------------------------------------------------------------------

// What drawing a path needs from the graphics layer, filled by
// Wire_PathServices (Files/Run/Wiring.h). Null members fall back:
// without `drawColour` the colour is the game's default draw colour (the only
// colour there is while nothing can change it).
struct PathServices
{
    // The current draw colour as a vertex colour (0xAABBGGRR).
    uint32_t (*drawColour)();
};
void Path_SetServices(const PathServices* services);
const PathServices& Path_Services();
// The step's entry: CInstance::AdvancePath.
bool Path_AdvanceInstance(class CInstance* instance);

// interface settled
