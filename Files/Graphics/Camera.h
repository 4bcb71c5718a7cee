// Cameras: CViewCamera (a view rectangle, an angle, the view and projection
// matrices with their inverses and product, following and scripts), its
// collector proxy, and the one global camera table CViewCameraManager.
//
// A camera's id is always its slot in the table; freed slots are reused.
// The table also knows the default camera (drawing without views), the
// active camera (the one the current view is drawn with), nine view slots
// (the default camera and the current room's eight view cameras, for quick
// lookups) and the instance camera scripts run as.
//
// Matrices are Files/Support/Matrix.h's: row by row, points as row vectors,
// translation in entries 12..14.
//
// Main thread only; the collector's thread reaches a proxy only through its
// Release and ReleaseMembersInto operations.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Support/Matrix.h"

#include <cstdint>

class CInstance;
class CViewCamera;
class IBuffer;
struct CRoom;
struct RoomView;

// ---- Limits and defaults ------------------------------------------------------------------

constexpr int32_t kCameraNone = -1;
// The default camera's slot and the eight view cameras of the current room.
constexpr int32_t kCameraViewSlots = 9;
constexpr int32_t kCameraInitialCapacity = 1;
// AddCamera: an id at or beyond twice the capacity grows it to id + this.
constexpr int32_t kCameraAddGrowth = 16;
// A follow target from this value up is an instance id, below it an object.
constexpr int32_t kCameraTargetInstanceBase = 100000;
// A script value of -1: no script.
constexpr int32_t kCameraNoScript = -1;
// Matrix building: the orthographic eye sits at this z, looking along +z.
constexpr float kCameraOrthoEyeZ = -16000.0f;
constexpr float kCameraOrthoNear = 0.0f;
constexpr float kCameraPerspectiveNear = 1.0f;
constexpr float kCameraFar = 32000.0f;
// The view area degrees conversion of Apply (radians / this x 360).
constexpr float kCameraFullTurnRadians = 6.2831855f;
constexpr float kCameraFullTurnDegrees = 360.0f;
// The projection entry that is non-zero for a perspective projection.
constexpr int kCameraPerspectiveEntry = 11;
// The object kind of the camera proxy (engine proxies share it).
constexpr int32_t kCameraProxyObjectKind = kObjectKindContainer;

// The names the script setters report an invalid script value with.
constexpr const char* kCameraBeginScriptName = "camera_set_begin_script";
constexpr const char* kCameraEndScriptName = "camera_set_end_script";
constexpr const char* kCameraUpdateScriptName = "camera_set_update_script";
constexpr const char* kInvalidScriptReferenceFormat = "%s :: invalid script reference";

// ---- Helpers ---------------------------------------------------------------------------------

// Accepts a real, int32, int64 or bool, and an object that is a function;
// any other value raises "%s :: invalid script reference" with `name` (and
// gives false when errors are suppressed).
bool ScriptRef_Validate(const RValue* value, const char* name);
// Inverts in place by cofactors; 0 (matrix unchanged) when the determinant is
// exactly 0, else 1.
int Matrix_Invert(Matrix* matrix);
// The 16 entries in order as float32 values of the buffer.
void Matrix_WriteToBuffer(const Matrix* matrix, IBuffer* buffer);
// False when a read fails (the matrix then holds what was read so far).
bool Matrix_ReadFromBuffer(Matrix* matrix, IBuffer* buffer);

// ---- The collector proxy -----------------------------------------------------------------

// Keeps a camera's method scripts alive: made when a method is first
// assigned, a permanent root until the camera goes (Detach); then an
// ordinary unreachable object the collector frees.
class Camera_GCProxy : public ZkObjectBase
{
  public:
    explicit Camera_GCProxy(CViewCamera* camera);
    ~Camera_GCProxy() override;

    // Marks the camera's three scripts once the proxy is newly marked and
    // still has its camera.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;
    // Clears the camera and takes the proxy out of the permanent roots.
    void Detach();

    CViewCamera* camera; // null once detached
};

// ---- The camera ---------------------------------------------------------------------------

class CViewCamera
{
  public:
    // Identity matrices, a zero rectangle, no target, id -1, scripts real -1,
    // simple 2D.
    CViewCamera();
    // Detaches the proxy; the three scripts released (left undefined).
    ~CViewCamera();
    CViewCamera(const CViewCamera&) = delete;
    CViewCamera& operator=(const CViewCamera&) = delete;

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // Plain reads and writes; the setters do not mark the camera dirty.
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    void SetViewX(float value) { m_viewX = value; }
    void SetViewY(float value) { m_viewY = value; }
    void SetViewWidth(float value) { m_viewWidth = value; }
    void SetViewHeight(float value) { m_viewHeight = value; }
    void SetViewAngle(float value) { m_angle = value; }
    float GetSpeedX() const { return m_speedX; }
    float GetSpeedY() const { return m_speedY; }
    float GetBorderX() const { return m_borderX; }
    float GetBorderY() const { return m_borderY; }
    int32_t GetTarget() const { return m_target; }
    void SetSpeedX(float value) { m_speedX = value; }
    void SetSpeedY(float value) { m_speedY = value; }
    void SetBorderX(float value) { m_borderX = value; }
    void SetBorderY(float value) { m_borderY = value; }
    void SetTarget(int32_t value) { m_target = value; }

    void GetProjMatrix(Matrix* out) const { *out = m_proj; }
    void GetViewMatrix(Matrix* out) const { *out = m_view; }
    void GetViewProjMatrix(Matrix* out) const { *out = m_viewProj; }
    void GetInvProjMatrix(Matrix* out) const { *out = m_invProj; }
    void GetInvViewMatrix(Matrix* out) const { *out = m_invView; }
    void GetInvViewProjMatrix(Matrix* out) const { *out = m_invViewProj; }
    // Store the matrix and its inverse, recompute the product and its
    // inverse and the simple-2D flag.
    void SetProjMatrix(const Matrix* matrix);
    void SetViewMatrix(const Matrix* matrix);

    const RValue* GetBeginScript() const { return &m_beginScript; }
    const RValue* GetEndScript() const { return &m_endScript; }
    const RValue* GetUpdateScript() const { return &m_updateScript; }
    // Validate (a runtime error stores nothing), make the proxy for a
    // method, store a counted copy.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);

    void MarkDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    bool IsSimple2D() const { return m_simple2D; }
    // Projection entry [11] is 0.
    bool IsOrthographic() const { return m_proj.m[kCameraPerspectiveEntry] == 0.0f; }
    void UpdateSimple2D();
    // The eye position (inverse view [12..14]) and the view's normalised
    // columns 2 (look), 1 (up) and 0 (right); three floats each.
    void GetPosition(float out[3]) const;
    void GetLookDirection(float out[3]) const;
    void GetUpDirection(float out[3]) const;
    void GetRightDirection(float out[3]) const;

    // Both clear the dirty flag.
    void BuildOrthoMatrices(float centreX, float centreY);
    void BuildPerspectiveMatrices(float centreX, float centreY);
    // About the view rectangle's centre, in the projection's present form.
    void RebuildMatrices();
    // The six matrices, the view rectangle and the angle (nothing else).
    void CopyState(const CViewCamera* source);

    // Makes the matrices current for drawing: rebuilt when dirty, the view
    // area recorded in the graphics layer with its view bounds, the view and
    // projection (y turned over while the screen is the target) set.
    void Apply();
    // Once per frame for a visible view: the update script, else following
    // the target; then a rebuild when dirty.
    void Update();

    // Run one script with the camera id as the current event object; the
    // update variant returns whether a script ran.
    void RunBeginScript();
    void RunEndScript();
    bool RunUpdateScript();
    // GC_MarkRValue on the three scripts.
    void MarkScripts();

    // The saved-game record; ReadState stores what it reads as it is (no
    // rebuild), method scripts come back as -1. False when a read fails.
    void WriteState(IBuffer* buffer) const;
    bool ReadState(IBuffer* buffer);

    // The camera was cloned for a live room (destroyed when a room ends
    // unless kept); kept: its room is persistent.
    bool IsRoomCopy() const { return m_roomCopy; }
    void SetRoomCopy(bool value) { m_roomCopy = value; }
    bool IsKept() const { return m_kept; }
    void SetKept(bool value) { m_kept = value; }

  private:
    void SetScript(RValue* slot, const RValue* value, const char* name);
    // True when the value names a script (run when it could be).
    bool RunScript(const RValue* script);
    void BuildMatrices(float centreX, float centreY, bool perspective);
    // The instance a follow target names, or null.
    CInstance* FindTargetInstance() const;

    Camera_GCProxy* m_proxy;
    Matrix m_proj;
    Matrix m_view;
    Matrix m_viewProj;
    Matrix m_invProj;
    Matrix m_invView;
    Matrix m_invViewProj;
    float m_viewX;
    float m_viewY;
    float m_viewWidth;
    float m_viewHeight;
    float m_speedX;
    float m_speedY;
    float m_borderX;
    float m_borderY;
    float m_angle;
    int32_t m_target;
    int32_t m_id;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_simple2D;
    bool m_dirty;
    bool m_roomCopy;
    bool m_kept;
};

// ---- The camera table ----------------------------------------------------------------------

class CViewCameraManager
{
  public:
    // Capacity 1 (one free slot), empty view slots, first dynamic slot 0,
    // cached index -1, no active camera, no script instance.
    CViewCameraManager();
    ~CViewCameraManager();
    CViewCameraManager(const CViewCameraManager&) = delete;
    CViewCameraManager& operator=(const CViewCameraManager&) = delete;

    // Destroys every camera, empties every slot and view slot, no active
    // camera, forgets the script instance, cached index -1 (the capacity and
    // the first dynamic slot stay).
    void Clear();
    // A new default camera in a free slot (from the first dynamic slot; the
    // table doubles when full). Null when memory runs out.
    CViewCamera* CreateCamera();
    // A camera set from a room view (rectangle, speeds, borders, target;
    // angle 0; orthographic about the centre). Null for a null view.
    CViewCamera* CreateCameraFromView(const RoomView* view);
    // A room copy of that camera (own proxy for method scripts); null when
    // there is no such camera.
    CViewCamera* CloneCamera(int32_t id);
    // Places a camera at a chosen slot (a saved game); -1 places it as a new
    // camera. False (nothing stored, the caller still owns the camera) for a
    // negative id other than -1 or when memory runs out.
    bool AddCamera(CViewCamera* camera, int32_t id);
    CViewCamera* FindCamera(int32_t id);
    int32_t FindCameraIndex(int32_t id);
    void DestroyCamera(int32_t id);
    void SetActiveCamera(int32_t id);
    CViewCamera* GetActiveCamera() const { return m_active; }
    // [0] the default camera, [1..8] the cameras of views 0..7 of the current
    // room.
    void RefreshViewSlots();
    // The script instance (made when there is none) and the view slots.
    void RoomStart();
    // The script instance dropped, room copies that are not kept destroyed,
    // the view slots emptied.
    void RoomEnd();
    void SaveState(IBuffer* buffer) const;
    // False when the buffer ran out or held a corrupt entry (the cameras
    // read before it stay): a slot count beyond what the rest of the buffer
    // can hold, or a camera id outside the saved table. The table grows at
    // most to that count, so a damaged save never sizes it.
    bool LoadState(IBuffer* buffer);

    // Reads for the built-ins, the views and the tests.
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetFirstDynamicSlot() const { return m_firstDynamicSlot; }
    void SetFirstDynamicSlot(int32_t slot) { m_firstDynamicSlot = slot; }
    int32_t GetCachedIndex() const { return m_cachedIndex; }
    // The camera in a slot (null: free, or outside the table).
    CViewCamera* GetSlot(int32_t slot) const;
    CViewCamera* GetViewSlot(int32_t slot) const;
    CInstance* GetScriptInstance() const { return m_scriptInstance; }

  private:
    // Stores a camera in the first free slot; false when memory runs out.
    bool Place(CViewCamera* camera);
    bool Grow(int32_t capacity);
    // Cached slot, then a scan that caches; -1.
    int32_t ScanForId(int32_t id);
    void DropScriptInstance();
    void DestroyAt(int32_t slot);

    CViewCamera* m_active;
    CInstance* m_scriptInstance;
    CViewCamera** m_cameras;
    CViewCamera* m_viewSlots[kCameraViewSlots];
    int32_t m_capacity;
    int32_t m_firstDynamicSlot;
    int32_t m_cachedIndex;
};

// The global table.
extern CViewCameraManager g_CameraManager;
// The default camera (drawing without views and into surfaces); -1 none.
extern int32_t g_DefaultCameraId;

// FindCamera on the global table.
CViewCamera* Camera_Get(int32_t id);
// Makes the default camera and records its id (once per game-data load).
void Camera_CreateDefault();

// ---- Hooks of other modules ------------------------------------------------------------------
// The forms the graphics layer's service tables take (Files/Graphics/
// ViewPort.h, TexturedQuads.h, Surface.h); their owner installs them.

// A camera's inverse view-projection / view-projection (rebuilt first when
// dirty); false when no camera has the id.
bool Camera_InvViewProjOf(int32_t id, float out[16]);
bool Camera_ViewProjOf(int32_t id, float out[16]);
// Newer data: an active camera that is not simple 2D.
bool Camera_ActiveIsNot2D();
// The active camera's view area (x, y, width, height, angle) and matrices;
// false when there is none.
bool Camera_GetActiveState(float view[5], float viewMatrix[16], float projMatrix[16]);

// What the rooms ask: a camera made from a view (its id, kCameraNone when
// none can be made), a clone of a camera, and the first dynamic slot set
// after the load; what the room transitions ask: the room's end and start.
int32_t Camera_FromRoomView(const RoomView* view);
int32_t Camera_CloneForRoom(int32_t id);
void Camera_SetFirstDynamicSlot();
void Camera_RoomEnd(CRoom* room);
void Camera_RoomStart(CRoom* room);

// The game-data load's start of the cameras: the manager cleared, then
// Camera_CreateDefault.
void Camera_StartForLoad();

// interface settled
