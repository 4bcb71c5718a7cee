// SPRT: {count, record offsets (0 for an empty slot)}, then each record with
// its body, its sequence block and its nine-slice block right after it.
#include "tools/gamedata/GameDataSpriteEncode.h"

#include "tools/gamedata/GameDataSequenceEncode.h"

namespace
{

// Writes the sprite chunk: a table of record references, then one record per filled slot.
// EncodeRecord reports contradictions through CheckSprite, writes the common fields, picks the
// short or extended head, and hands over to the body encoder that fits the sprite. Sequence and
// nine-slice blocks come after the body and are reached through labels referenced from the head.
// Everything is appended to one shared block, so the call order is the file layout. Errors are
// collected and do not stop the encoding.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "SPRT.";
constexpr int32_t kBitmapType = 0;
constexpr int32_t kSkeletonType = 2;
constexpr int32_t kSequenceVersion = 2;
constexpr int32_t kNineSliceVersion = 3;
constexpr int32_t kLastVersion = 3;
// Vector data versions above this carry a texture-page-entry list.
constexpr uint32_t kVectorEntryListVersion = 7;

// The part keeps a sprite's labels apart: index 3 has "record.3", "sequence.3" and "nineslice.3"
// behind the common prefix.
std::string Label(size_t index, const char* part)
{
    return kLabelPrefix + part + "." + std::to_string(index);
}

// Masks hold one bit per pixel with each row rounded up to whole bytes: 10 by 4 gives 2 * 4 = 8. A
// width or height of zero or less gives 0, so a mask with bytes in it is then reported.
uint64_t PackedMaskSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return uint64_t((width + 7) / 8) * uint64_t(height);
}

// Only adds messages; it neither changes the sprite nor keeps EncodeRecord from writing it. One
// sprite can collect several messages.
void CheckSprite(const GameDataSprite& sprite, bool newer, const std::string& context, std::vector<std::string>& errors)
{
    if (sprite.extended && !newer)
        errors.push_back(context + ": the extended form needs header major version 2 or more");
    if (sprite.extended && (sprite.recordVersion < 1 || sprite.recordVersion > kLastVersion))
        errors.push_back(context + ": record version must be 1 to 3");
    if (sprite.sequence && (!sprite.extended || sprite.recordVersion < kSequenceVersion))
        errors.push_back(context + ": a sequence needs the extended form, record version 2 or more");
    if (sprite.nineSlice && (!sprite.extended || sprite.recordVersion < kNineSliceVersion))
        errors.push_back(context + ": nine-slice settings need the extended form, record version 3");
    if (!sprite.extended && sprite.type != kBitmapType)
        errors.push_back(context + ": only bitmap sprites have the short form");
    if (sprite.skeleton && sprite.type != kSkeletonType)
        errors.push_back(context + ": a skeleton body needs sprite type 2");
    const uint64_t maskSize = PackedMaskSize(sprite.width, sprite.height);
    for (size_t i = 0; i < sprite.masks.size(); i++)
        if (sprite.masks[i].size() != maskSize)
            errors.push_back(context + ": mask " + std::to_string(i) + " holds " +
                             std::to_string(sprite.masks[i].size()) + " bytes, not " + std::to_string(maskSize));
}

void EncodeBitmapBody(CGameDataBlock& block, const GameDataSprite& sprite, const std::string& context)
{
    // In the short form EncodeRecord has already written the frame count as part of the head, so
    // writing it here too would shift everything after it.
    if (sprite.extended)
        block.U32(static_cast<uint32_t>(sprite.frames.size()));
    for (const std::string& entry : sprite.frames)
    {
        // A frame without an entry name keeps its place as a 0 word, so the list still has as many
        // words as the count says.
        if (entry.empty())
            block.U32(0);
        else
            block.EntryRef(entry, context);
    }
    block.U32(static_cast<uint32_t>(sprite.masks.size()));
    for (const std::vector<uint8_t>& mask : sprite.masks)
        block.Append(mask);
    // The masks lie back to back with no padding between them; only the end of the last one is
    // aligned.
    block.Align(4);
}

void EncodeVectorBody(CGameDataBlock& block, const GameDataSprite& sprite, const std::string& context)
{
    block.U32(sprite.vectorDataVersion);
    // This tests the sprite's own vectorDataVersion, not the version held inside the vector body.
    // At 7 the body follows the version word directly; at 8 the frame count and entry list come
    // between.
    if (sprite.vectorDataVersion > kVectorEntryListVersion)
    {
        block.U32(static_cast<uint32_t>(sprite.frames.size()));
        for (const std::string& entry : sprite.frames)
        {
            if (entry.empty())
                block.U32(0);
            else
                block.EntryRef(entry, context);
        }
    }
    block.Append(GameDataEncode_VectorBody(*sprite.vector));
    block.Align(4);
}

void EncodeRecord(CGameDataBlock& block, const GameDataSprite& sprite, size_t index, bool newer,
                  std::vector<std::string>& errors)
{
    const std::string context = "SPRT record " + std::to_string(index);
    CheckSprite(sprite, newer, context, errors);
    block.Label(Label(index, "record"));
    block.String(sprite.name, context);
    block.I32(sprite.width);
    block.I32(sprite.height);
    block.I32(sprite.bboxLeft);
    block.I32(sprite.bboxRight);
    block.I32(sprite.bboxBottom);
    block.I32(sprite.bboxTop);
    block.U32(sprite.transparent ? 1 : 0);
    block.U32(sprite.smooth ? 1 : 0);
    block.U32(sprite.preload ? 1 : 0);
    block.I32(sprite.bboxMode);
    block.I32(sprite.collisionKind);
    block.I32(sprite.xOrigin);
    block.I32(sprite.yOrigin);
    if (sprite.extended)
    {
        // The marker fills the fifteenth word, where the short form has its frame count; -1 cannot
        // be mistaken for a normal count.
        block.I32(kGameDataSpriteExtendedMarker);
        block.I32(sprite.recordVersion);
        block.I32(sprite.type);
        block.F32(sprite.playbackSpeed);
        block.I32(sprite.playbackSpeedType);
        // The head grows with the record version: version 1 has neither reference word, version 2
        // has one and version 3 has both. A missing block still takes its word, as 0.
        if (sprite.recordVersion >= kSequenceVersion)
        {
            if (sprite.sequence)
                block.LabelRef(Label(index, "sequence"), context);
            else
                block.U32(0);
        }
        if (sprite.recordVersion >= kNineSliceVersion)
        {
            if (sprite.nineSlice)
                block.LabelRef(Label(index, "nineslice"), context);
            else
                block.U32(0);
        }
    }
    else
    {
        block.U32(static_cast<uint32_t>(sprite.frames.size()));
        // Newer data reads a 0 here as "the count follows".
        if (newer && sprite.frames.empty())
            block.U32(0);
    }
    // The type decides only for bitmaps. For other types the first body present wins, in the order
    // vector, skeleton, then the raw typeBody bytes, which are copied unchanged.
    if (sprite.type == kBitmapType)
        EncodeBitmapBody(block, sprite, context);
    else if (sprite.vector)
        EncodeVectorBody(block, sprite, context);
    else if (sprite.skeleton)
    {
        block.Append(GameDataEncode_SkeletonBody(*sprite.skeleton, context, errors));
        block.Align(4);
    }
    else
    {
        block.Append(sprite.typeBody);
        block.Align(4);
    }
    // Each body encoder ends on a 4-byte boundary, so this label and the nine-slice one start from
    // aligned positions. The label text must match the reference written in the head.
    if (sprite.sequence)
    {
        block.Label(Label(index, "sequence"));
        block.U32(0); // the skipped word
        GameDataEncode_SequenceRecord(block, *sprite.sequence, context + " sequence", errors);
    }
    if (sprite.nineSlice)
    {
        block.Label(Label(index, "nineslice"));
        for (int32_t word : *sprite.nineSlice)
            block.I32(word);
    }
}

} // namespace

CGameDataBlock GameDataEncode_Sprites(const GameDataSprites& sprites, uint32_t majorVersion,
                                      std::vector<std::string>& errors)
{
    // Major version 2 and up permits the extended form and adds the extra zero count to short
    // records without frames.
    const bool newer = majorVersion > 1;
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(sprites.size()));
    for (size_t i = 0; i < sprites.size(); i++)
    {
        if (sprites[i])
            block.LabelRef(Label(i, "record"), "SPRT");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < sprites.size(); i++)
        if (sprites[i])
            EncodeRecord(block, *sprites[i], i, newer, errors);
    return block;
}
