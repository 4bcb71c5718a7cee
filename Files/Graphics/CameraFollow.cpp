// The per-frame camera update: the update script, else following the target
// (an object's first active instance or an instance by id) inside the
// borders, clamped to the room and limited by the speeds.
#include "Files/Graphics/Camera.h"

#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

#include <cmath>

namespace
{

// Either flag alone is enough to rule an instance out.
constexpr uint32_t kNotFollowable = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

// Null is accepted so that a lookup's result can be passed straight in.
bool Followable(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kNotFollowable) == 0;
}

// The new position along one axis for a target at `t`.
float FollowAxis(float t, float view, float size, float border)
{
    // With borders this wide there is no free zone left in the middle, so the target is centred:
    // size 100, border 60 and t 300 give 250.
    if (size <= 2.0f * border)
        return t - size / 2.0f;
    // Inside the free zone the view stays put. With view 0, size 640 and border 100, t 300 keeps
    // 0, t 50 gives -50 and t 600 gives 60.
    if (t - border < view)
        return t - border;
    if (t + border > view + size)
        return t + border - size;
    return view;
}

float ClampToRoom(float position, float size, bool haveRoom, int32_t roomSize)
{
    if (position < 0.0f)
        position = 0.0f;
    // The high edge is tested last and so wins when the view is larger than the room: size 640 in
    // a room of 320 gives -320, which lines up the far edges. Without a room only the low edge
    // applies.
    if (haveRoom && position + size > static_cast<float>(roomSize))
        position = static_cast<float>(roomSize) - size;
    return position;
}

// A non-negative speed limits the move away from `from`.
float LimitSpeed(float position, float from, float speed)
{
    if (speed < 0.0f)
        return position;
    // From 100 towards 150 with speed 8 the view reaches 108; a smaller step lands exactly on the
    // position.
    if (position - from > speed)
        return from + speed;
    if (from - position > speed)
        return from - speed;
    return position;
}

} // namespace

CInstance* CViewCamera::FindTargetInstance() const
{
    if (m_target >= kCameraTargetInstanceBase)
    {
        // An instance id has no fallback: if that instance can't be followed, the camera stays
        // where it is.
        CInstance* instance = g_InstanceIdMap.Find(m_target);
        return Followable(instance) ? instance : nullptr;
    }
    const CObjectDefinition* object = Object_Get(m_target);
    if (object == nullptr)
        return nullptr;
    // List order decides, so when the first instance is destroyed or deactivated the next one
    // takes over at the following update.
    for (const ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next)
    {
        if (Followable(node->instance))
            return node->instance;
    }
    return nullptr;
}

void CViewCamera::Update()
{
    if (!RunUpdateScript() && m_target >= 0)
    {
        CInstance* instance = FindTargetInstance();
        if (instance != nullptr)
        {
            if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
                Compute_BoundingBox(instance, true);
            // Whole coordinates keep the target's fractions out of the follow sums; floor rounds
            // downwards, so -0.5 becomes -1.
            const float tx = std::floor(instance->x);
            const float ty = std::floor(instance->y);
            const float w = m_viewWidth;
            const float h = m_viewHeight;
            const CRoomRecord* room = Room_Current();
            float nx = FollowAxis(tx, m_viewX, w, m_borderX);
            float ny = FollowAxis(ty, m_viewY, h, m_borderY);
            nx = ClampToRoom(nx, w, room != nullptr, room != nullptr ? room->width : 0);
            ny = ClampToRoom(ny, h, room != nullptr, room != nullptr ? room->height : 0);
            // The limit comes after the clamp, so a view outside the room returns at its speed
            // instead of jumping. The old position must still be in m_viewX here.
            m_viewX = LimitSpeed(nx, m_viewX, m_speedX);
            m_viewY = LimitSpeed(ny, m_viewY, m_speedY);
            // The matrices are built from the moved rectangle, and building clears m_dirty, so the
            // check at the end doesn't repeat the work.
            const float centreX = m_viewX + w / 2.0f;
            const float centreY = m_viewY + h / 2.0f;
            if (IsOrthographic())
                BuildOrthoMatrices(centreX, centreY);
            else
                BuildPerspectiveMatrices(centreX, centreY);
        }
    }
    // Covers frames without a follow step, where a setter or the script may have marked the camera
    // dirty.
    if (m_dirty)
        RebuildMatrices();
}
