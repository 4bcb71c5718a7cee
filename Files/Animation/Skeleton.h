// The engine side of skeletal animation: a skeleton sprite's resource (its
// skeleton data and atlas, built from the game data or from ".json" and
// ".atlas" files) and the animation state of one instance (or of one draw),
// on top of the skeleton kit (SkeletonKit.h). Frames are the engine's unit:
// frame = animation time in seconds x frame rate. Main thread only.
#pragma once

#include <cstdint>

#include "Files/Animation/SkeletonKit.h"

class CInstance;
class CSprite;
struct SpriteBox;

// ---- Global state ------------------------------------------------------------------------

// The instance whose skeleton is being posed or drawn, or null.
CInstance* Skeleton_CurrentInstance();
void Skeleton_SetCurrentInstance(CInstance* instance);

// The error sink: "Spine Error:%s\n" on the console, the last text (1024
// bytes) and a count.
void Skeleton_ReportError(const char* text);
int32_t Skeleton_ErrorCount();
const char* Skeleton_LastError();
void Skeleton_ResetErrors();

// Installs the engine allocator, the page hooks and the error sink into the
// kit (called by the sprite layer's start).
void Skeleton_InstallKitHooks();

// The game frame rate for skeleton frames (see the header comment).
float Skeleton_GameFrameRate();

// The blend-mode switch of draw_enable_skeleton_blendmodes.
void Skeleton_SetBlendModesEnabled(bool on);
bool Skeleton_BlendModesEnabled();

// ---- Resources ---------------------------------------------------------------------------

class CSkeletonAnimation;

class CSkeletonResource
{
  public:
    CSkeletonResource();
    ~CSkeletonResource();
    CSkeletonResource(const CSkeletonResource&) = delete;
    CSkeletonResource& operator=(const CSkeletonResource&) = delete;

    // Versions 0 and 1: texts and one page image back to back at `data`;
    // `available` bytes lie there (every length is checked against it).
    bool LoadFromData(const uint8_t* data, uint32_t available, uint32_t skeletonLength, uint32_t atlasLength,
                      uint32_t byteSize, uint32_t width, uint32_t height);
    // Versions 2 and 3: texts, then `pageCount` page records.
    bool LoadFromDataPages(const uint8_t* data, uint32_t available, uint32_t skeletonLength, uint32_t atlasLength,
                           uint32_t pageCount);
    bool LoadFromFile(const char* path);
    bool LoadFromFiles(const char* name, const char* directory);
    bool IsValid() const;

    int32_t GetAtlasPageCount() const;
    int32_t GetAtlasPageTexture(int32_t page) const;
    bool IsPremultiplied() const { return premultiplied != 0; }

    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSlots(int32_t list) const;
    void ListSlotData(int32_t list) const;

    // Drawing (all with the current skeleton instance rules).
    static void DrawSkeleton(CSkeletonResource* resource, SkelSkeleton* skeleton, uint32_t colour, float alpha);
    static bool DrawForSprite(CSkeletonResource* resource, uint32_t colour, float frame, float x, float y, float xScale,
                              float yScale, float angle, float alpha);
    static void Draw(CSkeletonResource* resource, const char* animation, const char* skin, float frame, float x,
                     float y, float xScale, float yScale, float angle, uint32_t colour, float alpha,
                     CInstance* instance);
    static void DrawTime(CSkeletonResource* resource, const char* animation, const char* skin, float time, float x,
                         float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    static void DrawInstance(CSkeletonResource* resource, CSkeletonAnimation* state, const char* animation,
                             const char* skin, float frame, float x, float y, float xScale, float yScale, float angle,
                             uint32_t colour, float alpha);
    static void DrawCollision(CSkeletonResource* resource, const char* animation, CSprite* sprite, float frame, float x,
                              float y, float xScale, float yScale, float angle);
    static void DrawBounds(const SkelBounds* bounds);
    // Adds the names of the slots under (px, py) to the list, topmost first.
    static void FindSlotsAtPoint(CSkeletonResource* resource, CInstance* instance, const char* animation,
                                 const char* skin, float frame, float x, float y, float xScale, float yScale,
                                 float angle, float px, float py, int32_t list);

    SkelJsonReader* json = nullptr;
    SkelSkeletonData* data = nullptr;
    SkelAtlas* atlas = nullptr;
    SkelClipper* clipper = nullptr; // made on the first draw that clips
    uint8_t premultiplied = 0;

  private:
    bool LoadTexts(const uint8_t* bytes, uint32_t skeletonLength, uint32_t atlasLength);
};

// ---- Animation state ---------------------------------------------------------------------

class CSkeletonAnimation
{
  public:
    explicit CSkeletonAnimation(CSkeletonResource* resource);
    ~CSkeletonAnimation();
    CSkeletonAnimation(const CSkeletonAnimation&) = delete;
    CSkeletonAnimation& operator=(const CSkeletonAnimation&) = delete;

    void Init(SkelSkeletonData* data);

    float GetFrameCount(CSprite* sprite, int32_t track) const;
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    bool SetAnimation(const char* name);
    bool SetAnimationOnTrack(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int32_t track);
    void SetSkin(const char* name);
    const char* GetSkinName() const;
    const char* GetAnimationName(int32_t track) const;
    const char* GetAttachmentName(const char* slot) const;
    void SetAttachment(const char* slot, const char* attachment, bool madeOnly);
    const char* FindAttachment(const char* slot, const char* attachment) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    int64_t GetSlotColour(const char* slot) const; // -1 without the slot
    float GetSlotAlpha(const char* slot) const;
    bool CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float x, float y, float xScale,
                                    float yScale, float rotation, uint32_t colour, float alpha);
    void AddRegionAttachment(const char* name, const char* imageName, int32_t texture, float u0, float v0, float u1,
                             float v1, float x, float y, float xScale, float yScale, float rotation, float red,
                             float green, float blue, float alpha, float width, float height);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    // A new ZK_ALLOC'd array of `*count` reals, or null.
    double* GetEventFrames(const char* animation, const char* event, int32_t* count) const;
    void Pose(CInstance* instance, CSprite* sprite, float frame, float x, float y, float xScale, float yScale,
              float angle);
    void CopyFrom(const CSkeletonAnimation& other);
    static void OnAnimationEvent(SkelAnimationState* state, int32_t kind, SkelTrackEntry* entry,
                                 const SkelEvent* event);

    bool GetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map);
    bool SetBoneData(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);
    void ListSlotData(int32_t list) const;

    // Bounds and collision.
    bool ComputeBoundingBox(SpriteBox* out, float frame, float x, float y, float xScale, float yScale, float angle);
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetBoundsCount();
    bool GetBounds(int32_t n, const char** name, int32_t* vertexCount, const float** vertices);
    bool CollidePoint(float frame, float x, float y, float xScale, float yScale, float angle, float px, float py);
    bool CollideLine(float frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRect(float frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideEllipse(float x1, float y1, float x2, float y2, float frame, float x, float y, float xScale,
                        float yScale, float angle);
    // Pose arrays: {frame, x, y, xScale, yScale, angle}.
    bool CollideSkeleton(CSkeletonAnimation* other, const float thisPose[6], const float otherPose[6]);
    bool CollideSpriteMask(CSprite* sprite, const SpriteBox& otherBox, int32_t otherFrame, const float thisPose[6],
                           float otherX, float otherY, float otherXScale, float otherYScale, float otherAngle);

    float lastFrame = 0.0f;
    int32_t lastDirection = 0;
    uint8_t drawCollision = 0;
    uint8_t dirty = 0;
    float baseXScale = 1.0f;
    float baseYScale = 1.0f;
    int32_t madeCount = 0;
    SkelRegionAttachment** madeAttachments = nullptr;
    SkelAtlas** madeAtlases = nullptr;
    SkelSkeleton* skeleton = nullptr;
    SkelBounds* bounds = nullptr;
    SkelAnimation* currentAnimation = nullptr;
    SkelAnimationState* state = nullptr;
    SkelMixTable* mixes = nullptr;
    SkelSkeletonData* data = nullptr; // the resource's, not owned

  private:
    void Release();
    // Sets the animation on track 0 as the current one; true when it mixes
    // in (otherwise the last frame restarts at 0).
    bool StartOnTrackZero(const SkelAnimation* animation);
    bool PoseStands(float frame, float x, float y, float sx, float sy, float angle) const;
    void Advance(float frame, float length);
    void CopyMadeAttachments(const CSkeletonAnimation& other);
    void CopySlotAttachments(const CSkeletonAnimation& other);
    void CopyPose(const CSkeletonAnimation& other);
    SkelSlot* FindSlot(const char* name) const;
    SkelRegionAttachment* FindMade(const char* name) const;
};

// ---- Hooks of the animation state for the instance, sprite and layer code ----------------

// A new state for a sprite with skeleton data (null otherwise); deleting
// one; a new state copied from another (null for null).
CSkeletonAnimation* SkeletonAnimation_NewForSprite(int32_t sprite);
void SkeletonAnimation_Delete(CSkeletonAnimation* state);
CSkeletonAnimation* SkeletonAnimation_Copy(const CSkeletonAnimation* source);
// Frames of track 0 at the game frame rate; rescaling the last frame.
float SkeletonAnimation_FrameCount(CSkeletonAnimation* state);
void SkeletonAnimation_ScaleFrame(CSkeletonAnimation* state, float factor);
// The frame value a skeleton sprite's draw hands to the drawer.
float SkeletonAnimation_FrameValue(CSprite* sprite, CInstance* instance, float frame);
// Frames of the first animation of a sprite's skeleton (1 without data).
int32_t SkeletonAnimation_FirstAnimationFrames(CSprite* sprite);
