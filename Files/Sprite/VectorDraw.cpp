// Drawing one frame of a vector sprite: the display entries in order, clip
// layers kept in the stencil buffer. A clip layer adds one to the stencil
// where its shape lies and the entries under it draw only where the stencil
// equals the number of open layers; closing a layer draws its shape again
// with decrement, so the stencil is back where it started after the frame.
#include <vector>

#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorDrawInternal.h"
#include "Files/Sprite/VectorSpriteInternal.h"

namespace
{

constexpr float kAlphaMax = 255.0f;
constexpr int32_t kStageBase = 0;

// States the walk changes, saved on entry and restored at the end.
constexpr int kSavedStates[] = {kRSStencilEnable, kRSStencilFunc,       kRSStencilRef,
                                kRSStencilPass,   kRSColourWriteEnable, kRSZWriteEnable};
constexpr size_t kSavedColourWrites = 4;
constexpr size_t kSavedDepthWrites = 5;
constexpr int kSavedSamplers[] = {kSSAddressU, kSSAddressV};

struct SavedStates
{
    uint32_t states[std::size(kSavedStates)];
    uint32_t samplers[std::size(kSavedSamplers)];
};

SavedStates SaveStates()
{
    SavedStates saved{};
    for (size_t i = 0; i < std::size(kSavedStates); i++)
        saved.states[i] = RenderState_Get(kSavedStates[i]);
    for (size_t i = 0; i < std::size(kSavedSamplers); i++)
        saved.samplers[i] = RenderState_GetSampler(kStageBase, kSavedSamplers[i]);
    return saved;
}

void RestoreStates(const SavedStates& saved)
{
    for (size_t i = 0; i < std::size(kSavedStates); i++)
        RenderState_Set(kSavedStates[i], saved.states[i]);
    for (size_t i = 0; i < std::size(kSavedSamplers); i++)
        RenderState_SetSampler(kStageBase, kSavedSamplers[i], saved.samplers[i]);
}

// Stencil writes only: colour and depth writes off.
void MaskWrites(uint32_t pass)
{
    RenderState_Set(kRSStencilFunc, kCmpAlways);
    RenderState_Set(kRSStencilPass, pass);
    RenderState_Set(kRSColourWriteEnable, 0);
    RenderState_Set(kRSZWriteEnable, 0);
}

// Back to drawing where the stencil equals the open layers.
void MaskTest(int32_t openLayers, const SavedStates& saved)
{
    RenderState_Set(kRSStencilRef, uint32_t(openLayers));
    RenderState_Set(kRSStencilFunc, kCmpEqual);
    RenderState_Set(kRSStencilPass, kStencilKeep);
    RenderState_Set(kRSColourWriteEnable, saved.states[kSavedColourWrites]);
    RenderState_Set(kRSZWriteEnable, saved.states[kSavedDepthWrites]);
}

VectorTint TintOf(uint32_t colour, int32_t alpha)
{
    return VectorTint{{int32_t(colour & 0xFF), int32_t((colour >> 8) & 0xFF), int32_t((colour >> 16) & 0xFF), alpha}};
}

int32_t AlphaByte(float alpha)
{
    const float scaled = alpha * kAlphaMax;
    if (!(scaled > 0.0f))
        return 0;
    return scaled > kAlphaMax ? 255 : int32_t(scaled);
}

class ClipStack
{
  public:
    ClipStack(const VectorDrawContext& context, const SavedStates& saved) : m_context(context), m_saved(saved)
    {
        m_open.clear();
    }

    void Open(const VectorDisplayEntry& entry)
    {
        RenderState_Set(kRSStencilEnable, 1);
        MaskWrites(kStencilIncrSat);
        VectorDraw_Entry(m_context, entry, false);
        m_open.push_back(&entry);
        MaskTest(int32_t(m_open.size()), m_saved);
    }

    // Closes every open layer whose clip depth is below `depth`.
    void CloseBelow(int32_t depth)
    {
        for (size_t i = m_open.size(); i-- > 0;)
        {
            if (m_open[i]->clipDepth >= depth)
                continue;
            MaskWrites(kStencilDecrSat);
            VectorDraw_Entry(m_context, *m_open[i], false);
            m_open.erase(m_open.begin() + long(i));
            MaskTest(int32_t(m_open.size()), m_saved);
        }
    }

    void CloseAll()
    {
        if (m_open.empty())
            return;
        MaskWrites(kStencilDecrSat);
        for (const VectorDisplayEntry* layer : m_open)
            VectorDraw_Entry(m_context, *layer, false);
        m_open.clear();
    }

    bool Empty() const { return m_open.empty(); }

  private:
    const VectorDrawContext& m_context;
    const SavedStates& m_saved;
    // Shared by every draw: drawing is not re-entrant.
    static inline std::vector<const VectorDisplayEntry*> m_open;
};

void DrawEntries(const VectorDrawContext& context, const VectorFrame& frame, const SavedStates& saved)
{
    ClipStack clips(context, saved);
    for (int32_t i = 0; i < frame.entryCount; i++)
    {
        const VectorDisplayEntry& entry = frame.entries[i];
        if (i > 0)
            clips.CloseBelow(entry.depth);
        if (entry.clipDepth > 0)
        {
            clips.Open(entry);
            continue;
        }
        if (clips.Empty())
            RenderState_Set(kRSStencilEnable, 0);
        VectorDraw_Entry(context, entry, context.antialias);
    }
    clips.CloseAll();
}

} // namespace

bool VectorSprite_Draw(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, float angleDegrees, float alpha)
{
    const auto* timeline = static_cast<const VectorTimeline*>(sprite->vectorFrames);
    if (sprite->vectorItems == nullptr || sprite->vectorItemCount <= 0 || timeline == nullptr ||
        timeline->frameCount <= 0)
        return false;
    const SavedStates saved = SaveStates();
    VectorDrawContext context{};
    context.sprite = sprite;
    context.items = static_cast<const VectorItem*>(sprite->vectorItems);
    context.inner = TintOf(colour, AlphaByte(alpha));
    context.outer = TintOf(colour, 0);
    context.antialias = g_DisplaySwitches.swfAA != 0;
    context.aaLevel = DrawSwitch_SwfAALevel();
    VectorSprite_PlacingMatrix(&context.placing, xOrigin, yOrigin, x, y, xScale, yScale, angleDegrees);
    int32_t index = frame % timeline->frameCount;
    if (index < 0)
        index += timeline->frameCount;
    DrawEntries(context, timeline->frames[index], saved);
    RestoreStates(saved);
    return true;
}
