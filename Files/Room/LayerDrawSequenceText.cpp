// The drawer of text tracks: the key's text laid out in the node's frame and
// drawn in the node's space, clipped to the frame when it is wrapped and
// does not fit.
#include "Files/Room/LayerDrawSequence.h"

#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cmath>

namespace
{

// Bits of the node's set parameters that give the text its frame and
// spacings.
constexpr uint32_t kTextFrameSize = 1u << kParamFrameSize;
constexpr uint32_t kTextCharacterSpacing = 1u << kParamCharacterSpacing;
constexpr uint32_t kTextLineSpacing = 1u << kParamLineSpacing;
constexpr uint32_t kTextParagraphSpacing = 1u << kParamParagraphSpacing;
constexpr int32_t kNoFrame = -1;
// Text beyond the frame by more than this is clipped.
constexpr float kClipSlack = 2.0f;
constexpr uint32_t kMaskColour = 0xFFFFFFu;
// Frame sizes are kept within this (a frame larger than any target).
constexpr float kLargestFrame = 1.0e9f;

// trunc(value) as a frame size; a value that is no number gives no frame.
int32_t FrameSize(float value)
{
    if (value != value)
        return kNoFrame;
    return static_cast<int32_t>(std::trunc(std::fmax(std::fmin(value, kLargestFrame), -kLargestFrame)));
}

float Given(const TrackEvalNode* node, uint32_t bit, float value)
{
    return (node->setBits & bit) != 0 ? value : 0.0f;
}

struct TextState
{
    int32_t font;
    uint32_t colour;
    float alpha;
};

TextState SaveTextState()
{
    return {Text_GetFont(), Draw_GetColourRGB(), Draw_GetAlpha()};
}

void RestoreTextState(const TextState& state)
{
    Text_SetFont(state.font);
    Draw_SetColour(state.colour);
    Draw_SetAlpha(state.alpha);
}

void DrawMaskRectangle(int32_t width, int32_t height)
{
    Draw_RectangleColour(kMaskColour, kMaskColour, kMaskColour, kMaskColour, 0.0f, 0.0f,
                         static_cast<float>(width) + 1.0f, static_cast<float>(height) + 1.0f, false);
}

// Lays out and draws the key's text (timed as the text bar).
void LayoutAndDraw(const CTextTrackKey* key, const TrackEvalNode* node)
{
    const bool framed = (node->setBits & kTextFrameSize) != 0;
    const int32_t width = framed ? FrameSize(node->asset1.frameSize) : kNoFrame;
    const int32_t height = framed ? FrameSize(node->asset2.frameSize) : kNoFrame;
    const float characterSpacing = Given(node, kTextCharacterSpacing, node->characterSpacing);
    const float lineSpacing = Given(node, kTextLineSpacing, node->lineSpacing);
    const float paragraphSpacing = Given(node, kTextParagraphSpacing, node->paragraphSpacing);
    Overlay_TimingBegin(kTextOverlayColour, kTextOverlayName);
    TextLines lines = {};
    float laidWidth = 0.0f;
    float laidHeight = 0.0f;
    const float wrapWidth = width >= 0 ? static_cast<float>(width) : static_cast<float>(kTextNoWrapLimit);
    Text_LayoutText(key->text, &lines, wrapWidth, static_cast<float>(height), characterSpacing, lineSpacing,
                    paragraphSpacing, key->alignment, key->wrap, &laidWidth, &laidHeight);
    // Without a frame there is nothing to clip to.
    const bool clipped =
        key->wrap && framed && width >= 0 && height >= 0 &&
        (laidWidth > static_cast<float>(width) + kClipSlack || laidHeight > static_cast<float>(height) + kClipSlack);
    if (clipped)
    {
        ClipStack_Begin();
        ClipStack_MaskPass();
        DrawMaskRectangle(width, height);
        ClipStack_ContentPass();
        Text_DrawLayout(&lines, 0.0f, 0.0f, characterSpacing);
        ClipStack_UndoPass();
        DrawMaskRectangle(width, height);
        ClipStack_End();
    }
    else
    {
        Text_DrawLayout(&lines, 0.0f, 0.0f, characterSpacing);
    }
    TextLines_Free(&lines);
    Overlay_TimingEnd();
}

} // namespace

void TextTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float /*previousHead*/,
                    CSequenceBaseTrack* track, CSequence* sequence)
{
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t index = SequenceDraw_ActiveKey(store, head, sequence->length);
    if (index < 0)
        return;
    const auto* key = dynamic_cast<const CTextTrackKey*>(store->At(index)->FirstChannelData());
    if (key == nullptr || key->text == nullptr || key->text[0] == '\0')
        return;
    const TextState saved = SaveTextState();
    Text_SetFont(key->fontIndex);
    Draw_SetColour(SequenceDraw_Colour(call.element, node));
    Draw_SetAlpha(SequenceDraw_Alpha(call.element, node));
    LayoutAndDraw(key, node);
    RestoreTextState(saved);
}
