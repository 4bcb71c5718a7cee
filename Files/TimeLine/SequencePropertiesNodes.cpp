// The script properties of evaluation nodes ("SequenceEvalNode"): the
// node's transform (with its matrix rebuilt on every transform write), its
// colours, audio and image values, the asset ids of its track type, the text
// spacings of text tracks and the node tree. No write here touches the
// change stamps; the next evaluation of the instance recomputes the node.
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// The read and write messages differ only in the case of their first letter, so they are two
// separate strings. The 16 is fixed in the text and has to match kEvalNodeMatrixSize.
constexpr const char* kMatrixReadIndex = "trying to access index %d from an array with 16 elements";
constexpr const char* kMatrixWriteIndex = "Trying to access index %d from an array with 16 elements";
constexpr const char* kInvalidMatrix = "Invalid array passed to matrix property";
constexpr const char* kColourReadIndex = "trying to access index %d from an array with 4 elements";
constexpr const char* kColourWriteIndex = "Trying to access index %d from an array with 4 elements";
constexpr const char* kInvalidColourMultiply = "Invalid array passed to colorMultiply property";
constexpr const char* kInvalidColourAdd = "Invalid array passed to colorAdd property";

// What the asset rows read when the node's track is of another type.
constexpr int32_t kNoAsset = -1;
// Used only as the default of the instanceID row; the other asset rows and the text rows fall back
// to kNoAsset.
constexpr int32_t kNoInstance = -4;
// The type of a node without track: none of the track types.
constexpr int32_t kNoTrackType = -1;

// A matrix write says the node holds its own rotation, position and scale.
constexpr uint32_t kMatrixSetBits = (1u << kParamRotation) | (1u << kParamPosition) | (1u << kParamScale);

// Colours are stored red, green, blue, alpha; scripts see alpha first.
constexpr int32_t kStoredChannelOfScript[kEvalNodeColourChannels] = {3, 0, 1, 2};
// Bits 0..7 of an integer colour are red, then green, blue and alpha.
constexpr int32_t kByteShiftOfStored[kEvalNodeColourChannels] = {0, 8, 16, 24};
// Being a double, it makes the division of an extracted colour byte a floating-point one. With an
// integer divisor, every byte below 255 would give 0.
constexpr double kByteMax = 255.0;

TrackEvalNode* Node(ZkObjectBase* self)
{
    return self != nullptr && self->kind == kObjectKindTrackEvalNode ? static_cast<TrackEvalNode*>(self) : nullptr;
}

// Folds a missing track into a type that matches no track, so the asset and text rows get by with
// one comparison and no null test of their own.
int32_t TypeOf(const TrackEvalNode* node)
{
    return node->track != nullptr ? node->track->type : kNoTrackType;
}

// A value that is already real is taken straight from val; only other kinds go through the
// conversion.
double Real(const RValue* value)
{
    return RValue_Kind(value) == kRValueReal ? value->val : RValue_ToReal(value);
}

RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

// ---- Transform, audio and image values --------------------------------------------------

void RebuildMatrix(TrackEvalNode* n)
{
    // The matrix is reset to identity before it is built: i % 5 == 0 holds for 0, 5, 10 and 15,
    // the diagonal of a 4 by 4 matrix in 16 entries. Whatever SetMatrix stored earlier is lost
    // here, so a script that combines both must write the transform values first and the matrix
    // last.
    for (int32_t i = 0; i < kEvalNodeMatrixSize; i++)
        n->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    TrackEvalNode::BuildMatrix(n->matrix, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
}

template <float TrackEvalNode::*Field> void GetFloat(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, static_cast<double>(n->*Field));
}

// Stores the value, adds `Flags` to the node's flags and, for a transform
// value, rebuilds the matrix.
template <float TrackEvalNode::*Field, uint8_t Flags, bool Transform>
void SetFloat(ZkObjectBase* self, const RValue* value, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !SeqProp_WholeValue(index))
        return;
    // The field must be stored before the rebuild, because RebuildMatrix takes its inputs from the
    // node and not from this value.
    n->*Field = static_cast<float>(Real(value));
    // Flags are only ever added here, and rows with Flags 0 leave them as they are.
    n->flags |= Flags;
    if constexpr (Transform)
        RebuildMatrix(n);
}

// Differs from ValueRow only in the last template argument, which compiles the matrix rebuild into
// the setter. A new property that feeds BuildMatrix needs this form, or the matrix would go on
// showing the old value.
template <float TrackEvalNode::*Field, uint8_t Flags> constexpr ObjectPropertyRow TransformRow(const char* name)
{
    return {name, &GetFloat<Field>, &SetFloat<Field, Flags, true>};
}

template <float TrackEvalNode::*Field, uint8_t Flags> constexpr ObjectPropertyRow ValueRow(const char* name)
{
    return {name, &GetFloat<Field>, &SetFloat<Field, Flags, false>};
}

// ---- Matrix ----------------------------------------------------------------------------------

void GetMatrix(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    if (index != kWholeValueIndex)
    {
        // Entries are addressed by one flat index from 0 to 15, in the same order in which the
        // whole array lists them.
        if (index < 0 || index >= kEvalNodeMatrixSize)
            RaiseRuntimeError(kMatrixReadIndex, static_cast<int32_t>(index));
        else
            SeqProp_SetReal(out, n->matrix[index]);
        return;
    }
    RValue list = SeqProp_NewArray();
    for (float entry : n->matrix)
        SeqProp_Push(&list, RValue_MakeReal(entry));
    SeqProp_Set(out, list);
}

void SetMatrix(ZkObjectBase* self, const RValue* value, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    if (index != kWholeValueIndex)
    {
        if (index < 0 || index >= kEvalNodeMatrixSize)
        {
            RaiseRuntimeError(kMatrixWriteIndex, static_cast<int32_t>(index));
            return;
        }
        // The other 15 entries stay, and the position, scale and rotation fields do not follow:
        // after a matrix write, posx still reads its earlier value.
        n->matrix[index] = static_cast<float>(Real(value));
        // Writing one entry is enough to claim rotation, position and scale together, as the
        // matrix does not keep them apart.
        n->setBits |= kMatrixSetBits;
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // The length must be exactly 16; an array of 15 is refused rather than padded, and the node is
    // still unchanged when the error is raised.
    if (array == nullptr || array->elements == nullptr || array->length != kEvalNodeMatrixSize)
    {
        RaiseRuntimeError("%s", kInvalidMatrix);
        return;
    }
    // Every element is read before any is stored.
    float entries[kEvalNodeMatrixSize];
    for (int32_t i = 0; i < kEvalNodeMatrixSize; i++)
        entries[i] = static_cast<float>(Real(&array->elements[i]));
    for (int32_t i = 0; i < kEvalNodeMatrixSize; i++)
        n->matrix[i] = entries[i];
    n->setBits |= kMatrixSetBits;
}

// ---- Colours ---------------------------------------------------------------------------------

struct ColourField
{
    // Points to an array member of the node, so a single getter and setter can serve both the
    // multiply and the add colour.
    float (TrackEvalNode::*channels)[kEvalNodeColourChannels];
    const char* invalidArray;
    // Already a shifted bit and not a parameter number, so it can be or-ed into setBits directly.
    uint32_t setBit;
};

// The rows below pass the addresses of these two objects as template arguments, which requires
// objects with static storage.
constexpr ColourField kMultiply = {&TrackEvalNode::colormultiply, kInvalidColourMultiply, 1u << kParamColourMultiply};
constexpr ColourField kAdd = {&TrackEvalNode::coloradd, kInvalidColourAdd, 1u << kParamColourAdd};

template <const ColourField* Field> void GetColour(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    const float* stored = n->*(Field->channels);
    if (index != kWholeValueIndex)
    {
        if (index < 0 || index >= kEvalNodeColourChannels)
            RaiseRuntimeError(kColourReadIndex, static_cast<int32_t>(index));
        else
            SeqProp_SetReal(out, stored[index]);
        return;
    }
    RValue list = SeqProp_NewArray();
    // A colour stored as 1, 0.5, 0, 0.25 is walked in the order 3, 0, 1, 2, so the script sees
    // 0.25, 1, 0.5, 0.
    for (int32_t channel : kStoredChannelOfScript)
        SeqProp_Push(&list, RValue_MakeReal(stored[channel]));
    SeqProp_Set(out, list);
}

// A whole colour: an array (alpha, red, green, blue) or an integer colour.
// False, with the error raised, for a bad array.
bool ReadWholeColour(const RValue* value, const char* invalidArray, float* stored)
{
    if (RValue_Kind(value) == kRValueArray)
    {
        RefDynamicArrayOfRValue* array = RValue_GetArray(value);
        if (array == nullptr || array->elements == nullptr || array->length != kEvalNodeColourChannels)
        {
            RaiseRuntimeError("%s", invalidArray);
            return false;
        }
        // Entry 0 of the script array goes to slot 3 and entries 1 to 3 go to slots 0 to 2. The
        // table names each slot once, so all four are filled.
        for (int32_t i = 0; i < kEvalNodeColourChannels; i++)
            stored[kStoredChannelOfScript[i]] = static_cast<float>(Real(&array->elements[i]));
        return true;
    }
    // The low 32 bits of the integer: a colour with alpha on top does not fit
    // a signed 32-bit number.
    const auto colour = static_cast<uint32_t>(static_cast<uint64_t>(RValue_ToInt64(value)));
    // For 0x800000FF, slot 0 takes 0xFF and becomes 1, slots 1 and 2 become 0, and slot 3 takes
    // 0x80, which is about 0.502. No reordering is needed, since the shifts are already listed in
    // stored order.
    for (int32_t i = 0; i < kEvalNodeColourChannels; i++)
        stored[i] = static_cast<float>(((colour >> kByteShiftOfStored[i]) & 0xFFu) / kByteMax);
    return true;
}

template <const ColourField* Field> void SetColour(ZkObjectBase* self, const RValue* value, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    float* stored = n->*(Field->channels);
    if (index != kWholeValueIndex)
    {
        if (index < 0 || index >= kEvalNodeColourChannels)
            RaiseRuntimeError(kColourWriteIndex, static_cast<int32_t>(index));
        else
            stored[index] = static_cast<float>(Real(value));
        return;
    }
    // The colour is read into a local first, so a refused array changes neither the node's colour
    // nor its set bits.
    float colour[kEvalNodeColourChannels];
    if (!ReadWholeColour(value, Field->invalidArray, colour))
        return;
    for (int32_t i = 0; i < kEvalNodeColourChannels; i++)
        stored[i] = colour[i];
    // Reached only after a successful read; it records that the node now holds its own value for
    // this colour parameter.
    n->setBits |= Field->setBit;
}

// ---- Assets of the track type ----------------------------------------------------------------

// The read-only asset rows: the default first (it stays when the index is
// refused), then the node's value when its track is of type `Type`.
template <int32_t Type, int32_t Default, double (*Read)(const TrackEvalNode*)>
void GetAsset(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    SeqProp_SetReal(out, Default);
    // Read may run only when the type matches, because the meaning of asset1 and asset2 depends on
    // the track: asset1 serves a sprite, an emitter, an instance, a nested sequence or a frame
    // width.
    if (SeqProp_WholeValue(index) && TypeOf(n) == Type)
        SeqProp_SetReal(out, Read(n));
}

// Shared by the spriteIndex, emitterIndex and instanceID rows; the track type given to AssetRow
// decides which of them answers for a node.
double Asset1Index(const TrackEvalNode* n)
{
    return n->asset1.index;
}
// Gives the sound of an audio track and the sequence id of a sequence track.
double Asset2Index(const TrackEvalNode* n)
{
    return n->asset2.index;
}
// A text track keeps its frame width in asset1 and its frame height in asset2, so these two
// readers are valid only behind the text type test in GetAsset.
double FrameWidth(const TrackEvalNode* n)
{
    return n->asset1.frameSize;
}
double FrameHeight(const TrackEvalNode* n)
{
    return n->asset2.frameSize;
}
double CharacterSpacing(const TrackEvalNode* n)
{
    return n->characterSpacing;
}
double LineSpacing(const TrackEvalNode* n)
{
    return n->lineSpacing;
}
double ParagraphSpacing(const TrackEvalNode* n)
{
    return n->paragraphSpacing;
}

// The nested sequence of a sequence track's node: a struct value even when
// no sequence is at the head.
void GetSequence(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    SeqProp_SetReal(out, kNoAsset);
    // The sequence comes from the pointer in asset1, while the sequenceID row reads the number in
    // asset2 of the same node.
    if (SeqProp_WholeValue(index) && TypeOf(n) == kTrackTypeSequence)
        SeqProp_SetObject(out, n->asset1.sequence);
}

// The text rows: stored only on a node of a text track, which then holds
// its own value for the parameter `Param`.
template <int32_t Param, void (*Store)(TrackEvalNode*, float)>
void SetText(ZkObjectBase* self, const RValue* value, int64_t index)
{
    TrackEvalNode* n = Node(self);
    // On a node of another track type the write is dropped without an error. The test has to come
    // before Store, since the frame sizes sit in asset1 and asset2, where other track types have
    // their assets.
    if (n == nullptr || !SeqProp_WholeValue(index) || TypeOf(n) != kTrackTypeText)
        return;
    Store(n, static_cast<float>(Real(value)));
    // The frameSizeX and frameSizeY rows pass the same parameter, so writing either one claims the
    // whole frame size for the node.
    n->setBits |= 1u << Param;
}

// A pointer to member cannot name a field inside asset1 or asset2, so the text rows take small
// store functions instead of the member pointers used by the float rows.
void StoreFrameWidth(TrackEvalNode* n, float x)
{
    n->asset1.frameSize = x;
}
void StoreFrameHeight(TrackEvalNode* n, float x)
{
    n->asset2.frameSize = x;
}
void StoreCharacterSpacing(TrackEvalNode* n, float x)
{
    n->characterSpacing = x;
}
void StoreLineSpacing(TrackEvalNode* n, float x)
{
    n->lineSpacing = x;
}
void StoreParagraphSpacing(TrackEvalNode* n, float x)
{
    n->paragraphSpacing = x;
}

// The null write function is what makes these rows read-only.
template <int32_t Type, int32_t Default, double (*Read)(const TrackEvalNode*)>
constexpr ObjectPropertyRow AssetRow(const char* name)
{
    return {name, &GetAsset<Type, Default, Read>, nullptr};
}

// Reading reuses GetAsset with the text track type, so on a node of another track a text row reads
// -1 and ignores writes.
template <double (*Read)(const TrackEvalNode*), int32_t Param, void (*Store)(TrackEvalNode*, float)>
constexpr ObjectPropertyRow TextRow(const char* name)
{
    return {name, &GetAsset<kTrackTypeText, kNoAsset, Read>, &SetText<Param, Store>};
}

// ---- The node tree ---------------------------------------------------------------------------

void GetTrack(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !SeqProp_WholeValue(index))
        return;
    // A node without a track reads as the number -1, so a script has to test the result before
    // using it as a struct.
    if (n->track != nullptr)
        SeqProp_SetObject(out, n->track);
    else
        SeqProp_SetReal(out, kNoAsset);
}

void GetParent(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !SeqProp_WholeValue(index))
        return;
    // A node without a parent reads -1, which is where a script that walks up the tree has to
    // stop.
    if (n->parent != nullptr)
        SeqProp_SetObject(out, n->parent);
    else
        SeqProp_SetReal(out, kNoAsset);
}

void GetChildren(ZkObjectBase* self, RValue* out, int64_t index)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr)
        return;
    if (index != kWholeValueIndex)
    {
        // The children form a linked list without a stored count, so one walk counts them and a
        // second one reaches the entry. Reading every child by index therefore takes quadratic
        // time; the whole array needs a single pass.
        int32_t count = 0;
        for (TrackEvalNode* child = n->firstChild; child != nullptr; child = child->next)
            count++;
        if (!SeqProp_ListIndex(index, count))
            return;
        TrackEvalNode* child = n->firstChild;
        // The index check above is what keeps this walk from following a null pointer. With 3
        // children, index 2 follows next twice and ends on the last child.
        for (int64_t i = 0; i < index; i++)
            child = child->next;
        SeqProp_SetObject(out, child);
        return;
    }
    RValue list = SeqProp_NewArray();
    // Children are listed in link order, the same order that a single index counts in. A node
    // without children gives an empty array.
    for (TrackEvalNode* child = n->firstChild; child != nullptr; child = child->next)
        SeqProp_Push(&list, ObjectValue(child));
    SeqProp_Set(out, list);
}

// The rows from posx to yorigin rebuild the matrix on a write, while those from gain to imagespeed
// only store their value and flags. The two spellings of each colour share their functions, so
// both names have to be kept in step.
const ObjectPropertyRow kNodeRows[] = {
    TransformRow<&TrackEvalNode::posx, 0>("posx"),
    TransformRow<&TrackEvalNode::posy, 0>("posy"),
    TransformRow<&TrackEvalNode::rotation, 0>("rotation"),
    TransformRow<&TrackEvalNode::scalex, 0>("scalex"),
    TransformRow<&TrackEvalNode::scaley, 0>("scaley"),
    TransformRow<&TrackEvalNode::xorigin, kEvalNodeXOriginSet>("xorigin"),
    TransformRow<&TrackEvalNode::yorigin, kEvalNodeYOriginSet>("yorigin"),
    ValueRow<&TrackEvalNode::gain, 0>("gain"),
    ValueRow<&TrackEvalNode::pitch, 0>("pitch"),
    ValueRow<&TrackEvalNode::falloff, 0>("falloff"),
    ValueRow<&TrackEvalNode::imageindex, kEvalNodeImageIndexAnimated>("imageindex"),
    ValueRow<&TrackEvalNode::imagespeed, kEvalNodeImageSpeedAnimated>("imagespeed"),
    {"matrix", &GetMatrix, &SetMatrix},
    {"colormultiply", &GetColour<&kMultiply>, &SetColour<&kMultiply>},
    {"colourmultiply", &GetColour<&kMultiply>, &SetColour<&kMultiply>},
    {"coloradd", &GetColour<&kAdd>, &SetColour<&kAdd>},
    {"colouradd", &GetColour<&kAdd>, &SetColour<&kAdd>},
    AssetRow<kTrackTypeGraphic, kNoAsset, &Asset1Index>("spriteIndex"),
    AssetRow<kTrackTypeAudio, kNoAsset, &Asset1Index>("emitterIndex"),
    AssetRow<kTrackTypeAudio, kNoAsset, &Asset2Index>("soundIndex"),
    AssetRow<kTrackTypeInstance, kNoInstance, &Asset1Index>("instanceID"),
    AssetRow<kTrackTypeSequence, kNoAsset, &Asset2Index>("sequenceID"),
    {"sequence", &GetSequence, nullptr},
    TextRow<&FrameWidth, kParamFrameSize, &StoreFrameWidth>("frameSizeX"),
    TextRow<&FrameHeight, kParamFrameSize, &StoreFrameHeight>("frameSizeY"),
    TextRow<&CharacterSpacing, kParamCharacterSpacing, &StoreCharacterSpacing>("characterSpacing"),
    TextRow<&LineSpacing, kParamLineSpacing, &StoreLineSpacing>("lineSpacing"),
    TextRow<&ParagraphSpacing, kParamParagraphSpacing, &StoreParagraphSpacing>("paragraphSpacing"),
    {"track", &GetTrack, nullptr},
    {"parent", &GetParent, nullptr},
    {"activeTracks", &GetChildren, nullptr},
};

} // namespace

SequencePropertyTable SequenceProperties_EvalNode()
{
    // The count is worked out from the size of the array itself, so a new row is included without
    // further changes; kNodeRows must stay a true array for this to hold.
    return {kNodeRows, static_cast<int32_t>(sizeof(kNodeRows) / sizeof(kNodeRows[0]))};
}
