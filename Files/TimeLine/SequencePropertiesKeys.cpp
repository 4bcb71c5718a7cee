// The script properties of keyframes ("SequenceKeyframe") and of every key
// data class. Every write that changes a keyframe or key data marks it
// changed, so parameter tracks rebuild their samples from the new values.
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceKeyframe.h"
#include "Files/TimeLine/SequenceManager.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr const char* kNotAChannel = "Entry %d in array passed to channels property is not an keyframe channel";
constexpr const char* kInvalidKeySequence = "Invalid sequence passed to sequence property of keyframe channel";
constexpr const char* kInvalidCurve = "Invalid curve passed to curve property of keyframe channel";
constexpr const char* kInvalidColour = "Invalid array passed to color property";
// The 4 is fixed in the text and has to change together with kColourComponents.
constexpr const char* kColourIndex = "trying to access index %d from an array with 4 elements";
constexpr const char* kEventIndex = "Trying to access entry %d in an array with %d elements";
constexpr const char* kNotAString = "Entry %d in array passed to events property is not a string";
constexpr int32_t kColourComponents = 4;

// The kind tag says that the object is a keyframe but not with which template argument, so every
// keyframe is handled as Keyframe<int> here. Null and objects of other kinds give nullptr, on
// which the callers return without touching anything.
Keyframe<int>* Frame(ZkObjectBase* self)
{
    return self != nullptr && self->kind == kObjectKindKeyframe ? static_cast<Keyframe<int>*>(self) : nullptr;
}

// Key data classes share one kind tag, so two steps are needed: the tag proves that the object is
// a CTrackKeyBase, which makes the static_cast valid, and the dynamic_cast then tests for the
// class K. A text key asked for as CRealTrackKey gives nullptr, and the property function does
// nothing.
template <typename K> K* Key(ZkObjectBase* self)
{
    if (self == nullptr || self->kind != kObjectKindTrackKey)
        return nullptr;
    return dynamic_cast<K*>(static_cast<CTrackKeyBase*>(self));
}

// ---- Keyframe ----------------------------------------------------------------------

template <typename T, T Keyframe<int>::*Field> void GetFrameField(ZkObjectBase* self, RValue* out, int64_t index)
{
    // Float and bool fields share this getter. The cast to double turns a flag into 1.0 or 0.0, so
    // scripts read stretch and disabled as numbers.
    Keyframe<int>* k = Frame(self);
    if (k != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, static_cast<double>(k->*Field));
}

template <float Keyframe<int>::*Field> void SetFrameFloat(ZkObjectBase* self, const RValue* value, int64_t index)
{
    Keyframe<int>* k = Frame(self);
    if (k == nullptr || !SeqProp_WholeValue(index))
        return;
    k->*Field = static_cast<float>(RValue_ToReal(value));
    k->MarkChanged();
}

template <bool Keyframe<int>::*Field> void SetFrameFlag(ZkObjectBase* self, const RValue* value, int64_t index)
{
    Keyframe<int>* k = Frame(self);
    if (k == nullptr || !SeqProp_WholeValue(index))
        return;
    k->*Field = RValue_ToBool(value);
    k->MarkChanged();
}

void GetChannels(ZkObjectBase* self, RValue* out, int64_t index)
{
    Keyframe<int>* k = Frame(self);
    if (k == nullptr)
        return;
    // A keyframe without a channel map counts as having 0 entries. The single-entry path relies on
    // this: the index check has to refuse every index before the map pointer is dereferenced.
    const int32_t count = k->channels != nullptr ? k->channels->count : 0;
    if (index != kWholeValueIndex)
    {
        if (!SeqProp_ListIndex(index, count))
            return;
        // The map is walked rather than addressed by position, so at counts the entries passed.
        // The post-increment compares before it counts, which makes index 0 match the first entry.
        int64_t at = 0;
        for (const auto& entry : *k->channels)
            if (at++ == index)
            {
                SeqProp_SetObject(out, entry.value);
                return;
            }
        return;
    }
    std::vector<CTrackKeyBase*> keys;
    if (k->channels != nullptr)
        for (const auto& entry : *k->channels)
            keys.push_back(entry.value);
    // Sorting by channel number gives the script an ascending list whatever order the map is
    // walked in: channels 2, 0, 1 come out as 0, 1, 2. Equal channel numbers can occur, because a
    // key's channel may be written after the key went into the map; the stable sort keeps such
    // keys in map order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
    RValue list = SeqProp_NewArray();
    for (CTrackKeyBase* key : keys)
    {
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = key;
        SeqProp_Push(&list, element);
    }
    SeqProp_Set(out, list);
}

// Key data of another key class than the keyframe's is refused like any
// other entry that is not key data.
void SetChannels(ZkObjectBase* self, const RValue* value, int64_t index)
{
    Keyframe<int>* k = Frame(self);
    if (k == nullptr || !SeqProp_WholeList(index, "channels"))
        return;
    RefDynamicArrayOfRValue* array = SeqProp_ListArray(value, "channels");
    if (array == nullptr)
        return;
    // This pass only checks and stores nothing, so a bad entry anywhere in the array raises the
    // error while the keyframe still has its old channels. The kind test must come before the cast
    // that TakesKeyData needs.
    for (int32_t i = 0; i < array->length; i++)
    {
        ZkObjectBase* object = SeqProp_ObjectOf(&array->elements[i]);
        if (object == nullptr || object->kind != kObjectKindTrackKey ||
            !k->TakesKeyData(static_cast<CTrackKeyBase*>(object)))
        {
            RaiseRuntimeError(kNotAChannel, i);
            return;
        }
    }
    // The new map starts with the capacity of the old one, or with 1 when there is none. If Create
    // returns null, the keyframe keeps its old channels and is not marked.
    KeyChannelMap* map = KeyChannelMap::Create(k->channels != nullptr ? k->channels->capacity : 1);
    if (map == nullptr)
        return;
    for (int32_t i = 0; i < array->length; i++)
    {
        // The cast needs no test of its own, because the loop above has already accepted each
        // entry as key data.
        auto* key = static_cast<CTrackKeyBase*>(SeqProp_ObjectOf(&array->elements[i]));
        // When two keys carry the same channel number, the later one wins. Keys with channels 0,
        // 1, 0 leave two entries in the map, and channel 0 holds the third key.
        if (KeyChannelMap::Entry* existing = map->Find(key->channel))
            existing->value = key;
        else
            map->Insert(key->channel, key);
    }
    // The order matters: LinkChannelData is not given the map and works on the keyframe, so the
    // new map has to be installed first. The change mark comes last, when the channels are
    // complete.
    k->ReplaceChannels(map);
    k->LinkChannelData();
    k->MarkChanged();
}

const ObjectPropertyRow kKeyframeRows[] = {
    {"frame", &GetFrameField<float, &Keyframe<int>::frame>, &SetFrameFloat<&Keyframe<int>::frame>},
    {"length", &GetFrameField<float, &Keyframe<int>::length>, &SetFrameFloat<&Keyframe<int>::length>},
    {"stretch", &GetFrameField<bool, &Keyframe<int>::stretch>, &SetFrameFlag<&Keyframe<int>::stretch>},
    {"disabled", &GetFrameField<bool, &Keyframe<int>::disabled>, &SetFrameFlag<&Keyframe<int>::disabled>},
    {"channels", &GetChannels, &SetChannels},
};

// ---- Plain key fields --------------------------------------------------------------------

template <typename K, typename T, T K::*Field> void GetKeyNumber(ZkObjectBase* self, RValue* out, int64_t index)
{
    // K decides which objects answer. With K as CTrackKeyBase the cast succeeds for key data of
    // any class, which is what lets the tables share a single channel row.
    K* key = Key<K>(self);
    if (key != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, static_cast<double>(key->*Field));
}

template <typename K, int32_t K::*Field> void SetKeyInt(ZkObjectBase* self, const RValue* value, int64_t index)
{
    K* key = Key<K>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    key->*Field = RValue_ToInt32(value);
    key->MarkChanged();
}

template <typename K, bool K::*Field> void SetKeyBool(ZkObjectBase* self, const RValue* value, int64_t index)
{
    K* key = Key<K>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    key->*Field = RValue_ToBool(value);
    key->MarkChanged();
}

template <typename K, char* K::*Field> void GetKeyText(ZkObjectBase* self, RValue* out, int64_t index)
{
    K* key = Key<K>(self);
    if (key != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetText(out, key->*Field);
}

void SetText(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CTextTrackKey>(self);
    // Evaluation stops at the first false, so the key's SetText runs only for a valid key and
    // index. Its result then decides whether the key is marked as changed.
    if (key != nullptr && SeqProp_WholeValue(index) && key->SetText(ZkGS(value, 0)))
        key->MarkChanged();
}

void SetStringValue(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CStringTrackKey>(self);
    // As with text keys, a false result from the key's SetValue means that no change is marked, so
    // tracks are not made to rebuild for it.
    if (key != nullptr && SeqProp_WholeValue(index) && key->SetValue(ZkGS(value, 0)))
        key->MarkChanged();
}

void GetAlignmentV(ZkObjectBase* self, RValue* out, int64_t index)
{
    auto* key = Key<CTextTrackKey>(self);
    // Both alignments share one integer, with the vertical part shifted up by kTextKeyAlignVShift.
    // Masking after the shift cuts the result to one byte and also removes the sign bits that a
    // negative alignment would bring down.
    if (key != nullptr && SeqProp_WholeValue(index))
        SeqProp_Set(out, RValue_MakeInt32((key->alignment >> kTextKeyAlignVShift) & 0xFF));
}

void SetAlignmentV(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CTextTrackKey>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    const int32_t v = RValue_ToInt32(value);
    // Shifting as unsigned keeps negative or very large numbers free of signed overflow, and the
    // mask drops whatever lands above bit 15.
    const uint32_t high = (static_cast<uint32_t>(v) << kTextKeyAlignVShift) & 0xFFFFu;
    // Only the horizontal bits of the old alignment are carried over, so other bits that do not
    // come from the new vertical value end up as 0.
    key->alignment = static_cast<int32_t>(high | (static_cast<uint32_t>(key->alignment) & kTextKeyAlignHMask));
    key->MarkChanged();
}

void GetAlignmentH(ZkObjectBase* self, RValue* out, int64_t index)
{
    auto* key = Key<CTextTrackKey>(self);
    if (key != nullptr && SeqProp_WholeValue(index))
        SeqProp_Set(out, RValue_MakeInt32(static_cast<int32_t>(key->alignment & kTextKeyAlignHMask)));
}

void SetAlignmentH(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CTextTrackKey>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    // The value is cut to the horizontal mask first, so a number that is too large cannot spill
    // into the vertical part.
    const uint32_t low = static_cast<uint32_t>(RValue_ToInt32(value)) & kTextKeyAlignHMask;
    // The inverted mask keeps everything but the horizontal bits, so the vertical alignment
    // survives this write.
    key->alignment = static_cast<int32_t>((static_cast<uint32_t>(key->alignment) & ~kTextKeyAlignHMask) | low);
    key->MarkChanged();
}

// ---- Sequence keys -----------------------------------------------------------------------

void GetKeySequence(ZkObjectBase* self, RValue* out, int64_t index)
{
    auto* key = Key<CSequenceTrackKey>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    // The key stores an id rather than a pointer, and the id is looked up at each read. An id for
    // which the manager has no sequence reads as -1.
    if (CSequence* s = g_SequenceManager.GetSequence(key->sequence))
        SeqProp_SetObject(out, s);
    else
        SeqProp_SetReal(out, -1.0);
}

void SetKeySequence(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CSequenceTrackKey>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    // There are three cases. A sequence object is taken directly, a value that holds no object is
    // read as a sequence id, and an object of another kind gives null without being tried as a
    // number. Null ends in the error with the key unchanged.
    ZkObjectBase* object = SeqProp_ObjectOf(value);
    CSequence* s = object != nullptr && object->kind == kObjectKindSequence
                       ? static_cast<CSequence*>(object)
                       : (object == nullptr ? g_SequenceManager.GetSequence(RValue_ToInt32(value)) : nullptr);
    if (s == nullptr)
    {
        RaiseRuntimeError("%s", kInvalidKeySequence);
        return;
    }
    key->sequence = s->id;
    // The key keeps only the id, yet the collector is still told about the link between the key
    // and the sequence.
    GC_WriteBarrier(key, s);
    key->MarkChanged();
}

// ---- Curves of real and colour keys ------------------------------------------------------

template <typename K> void DetachCurve(K* key)
{
    // The three fields must be reset together: GetCurve looks at embeddedCurve before the id, so
    // clearing only the id would leave an embedded curve in effect. The change mark is left to the
    // callers, which set it after this.
    key->curve = -1;
    key->embedded = 0;
    key->embeddedCurve = nullptr;
}

template <typename K> void GetCurve(ZkObjectBase* self, RValue* out, int64_t index)
{
    K* key = Key<K>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    // The embedded curve takes precedence, and the id is looked up only without one. SetCurve and
    // DetachCurve keep the two exclusive, setting at most one of them. When neither leads to a
    // curve, the script reads -1.
    CAnimCurve* curve = key->embeddedCurve != nullptr ? key->embeddedCurve : g_AnimCurveManager.GetCurve(key->curve);
    if (curve != nullptr)
        SeqProp_SetObject(out, curve);
    else
        SeqProp_SetReal(out, -1.0);
}

template <typename K> void SetCurve(ZkObjectBase* self, const RValue* value, int64_t index)
{
    K* key = Key<K>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    ZkObjectBase* object = SeqProp_ObjectOf(value);
    CAnimCurve* curve = nullptr;
    // Only a value without any object is read as a curve id. An object of another kind falls
    // through both branches, leaves curve null and ends in the error.
    if (object != nullptr && object->kind == kObjectKindAnimCurve)
        curve = static_cast<CAnimCurve*>(object);
    else if (object == nullptr)
        curve = g_AnimCurveManager.GetCurve(RValue_ToInt32(value));
    if (curve == nullptr)
    {
        RaiseRuntimeError("%s", kInvalidCurve);
        return;
    }
    // A curve with id -1 cannot be stored by number, so the key holds the pointer itself. A curve
    // with id 5 is stored as 5, and the pointer has to be cleared, since GetCurve would otherwise
    // go on returning the earlier embedded curve.
    if (curve->id == -1)
    {
        key->embeddedCurve = curve;
        key->embedded = 1;
        key->curve = -1;
    }
    else
    {
        key->curve = curve->id;
        key->embedded = 0;
        key->embeddedCurve = nullptr;
    }
    // This runs after both branches, so the collector also hears of a curve that the key knows
    // only by its id.
    GC_WriteBarrier(key, curve);
    key->MarkChanged();
}

void SetRealValue(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CRealTrackKey>(self);
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    key->value = static_cast<float>(RValue_ToReal(value));
    // Writing a value drops the curve, whereas SetCurve leaves the value alone. A script that
    // wants both on one key must therefore write the value first and the curve second.
    DetachCurve(key);
    key->MarkChanged();
}

// ---- Colour keys: 0xAABBGGRR read and written as (alpha, red, green, blue) ---------------

constexpr int32_t kComponentShift[kColourComponents] = {24, 0, 8, 16};

void GetColour(ZkObjectBase* self, RValue* out, int64_t index)
{
    auto* key = Key<CColorTrackKey>(self);
    if (key == nullptr)
        return;
    if (index != kWholeValueIndex)
    {
        if (index < 0 || index >= kColourComponents)
        {
            RaiseRuntimeError(kColourIndex, static_cast<int32_t>(index));
            return;
        }
        // For the colour 0xFF0080FF, index 2 has shift 8 and picks 0x80, and 128 / 255.0 gives
        // about 0.502. The divisor is a double, so the byte is not divided as an integer.
        SeqProp_SetReal(out, ((key->colour >> kComponentShift[index]) & 0xFFu) / 255.0);
        return;
    }
    // The shifts are walked in script order, so 0xFF0080FF gives the list 1, 1, 0.502, 0: alpha,
    // red, green and blue.
    RValue list = SeqProp_NewArray();
    for (int32_t shift : kComponentShift)
        SeqProp_Push(&list, RValue_MakeReal(((key->colour >> shift) & 0xFFu) / 255.0));
    SeqProp_Set(out, list);
}

void SetColour(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CColorTrackKey>(self);
    // The getter accepts a component index, but a write has to supply the whole colour.
    if (key == nullptr || !SeqProp_WholeValue(index))
        return;
    // The colour is put together in a local, so an array of the wrong length leaves both the key's
    // colour and its curve untouched.
    uint32_t colour = 0;
    if (RValue_Kind(value) == kRValueArray)
    {
        RefDynamicArrayOfRValue* array = RValue_GetArray(value);
        if (array == nullptr || array->elements == nullptr || array->length != kColourComponents)
        {
            RaiseRuntimeError("%s", kInvalidColour);
            return;
        }
        for (int32_t i = 0; i < kColourComponents; i++)
        {
            const double scaled = RValue_ToReal(&array->elements[i]) * 255.0;
            // The comparison of scaled with itself fails only for NaN. Together with the two
            // bounds it keeps the cast to int32_t defined, and a component that fails the test is
            // stored as 0.
            const uint32_t byte = scaled == scaled && scaled > -2147483648.0 && scaled < 2147483648.0
                                      ? static_cast<uint32_t>(static_cast<int32_t>(scaled))
                                      : 0u;
            // The cast truncates and the mask keeps the low byte without clamping: 0.5 becomes
            // 127.5 and is stored as 127, 1.0 is stored as 255, and 2.0 becomes 510, of which 254
            // remains.
            colour |= (byte & 0xFFu) << kComponentShift[i];
        }
    }
    else
    {
        // A value that is not an array is the packed colour itself, red in the lowest byte, so 255
        // means full red with alpha 0.
        colour = static_cast<uint32_t>(RValue_ToInt32(value));
    }
    key->colour = colour;
    DetachCurve(key);
    key->MarkChanged();
}

// ---- Message keys ------------------------------------------------------------------------

void GetEvents(ZkObjectBase* self, RValue* out, int64_t index)
{
    auto* key = Key<CMessageEventKey>(self);
    if (key == nullptr)
        return;
    if (index != kWholeValueIndex)
    {
        // A key without messages refuses every index here, since index 0 already reaches a count
        // of 0.
        if (index < 0 || index >= key->messageCount)
        {
            RaiseRuntimeError(kEventIndex, static_cast<int32_t>(index), key->messageCount);
            return;
        }
        SeqProp_SetText(out, key->messages[index]);
        return;
    }
    RValue list = SeqProp_NewArray();
    for (int32_t i = 0; i < key->messageCount; i++)
    {
        // Each message gets a fresh value that starts as undefined, so SeqProp_SetText never
        // writes over uninitialised memory or over the text of the message before.
        RValue text = RValue_MakeUndefined();
        SeqProp_SetText(&text, key->messages[i]);
        SeqProp_Push(&list, text);
    }
    SeqProp_Set(out, list);
}

void SetEvents(ZkObjectBase* self, const RValue* value, int64_t index)
{
    auto* key = Key<CMessageEventKey>(self);
    if (key == nullptr || !SeqProp_WholeList(index, "events"))
        return;
    RefDynamicArrayOfRValue* array = SeqProp_ListArray(value, "events");
    if (array == nullptr)
        return;
    // These pointers are borrowed from the strings in the script's array, so the array must stay
    // as it is until SetMessages has been called.
    std::vector<const char*> texts;
    for (int32_t i = 0; i < array->length; i++)
    {
        const RValue* element = &array->elements[i];
        // The kind is tested before the text is fetched, so a number is refused rather than
        // converted. An array of a string and a 5 reports entry 1 and leaves the key's messages as
        // they were.
        const char* text = RValue_Kind(element) == kRValueString ? ZkGS(element, 0) : nullptr;
        if (text == nullptr)
        {
            RaiseRuntimeError(kNotAString, i);
            return;
        }
        texts.push_back(text);
    }
    if (key->SetMessages(texts.data(), static_cast<int32_t>(texts.size())))
        key->MarkChanged();
}

// ---- Tables ----------------------------------------------------------------------------------

// Every key data class starts with its channel.
constexpr ObjectPropertyRow kChannelRow = {"channel", &GetKeyNumber<CTrackKeyBase, int32_t, &CTrackKeyBase::channel>,
                                           &SetKeyInt<CTrackKeyBase, &CTrackKeyBase::channel>};

const ObjectPropertyRow kMomentRows[] = {kChannelRow};
const ObjectPropertyRow kGraphicRows[] = {
    kChannelRow,
    {"spriteIndex", &GetKeyNumber<CGraphicTrackKey, int32_t, &CGraphicTrackKey::spriteIndex>,
     &SetKeyInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>},
};
const ObjectPropertyRow kInstanceRows[] = {
    kChannelRow,
    {"objectIndex", &GetKeyNumber<CInstanceTrackKey, int32_t, &CInstanceTrackKey::objectIndex>,
     &SetKeyInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>},
};
const ObjectPropertyRow kSequenceRows[] = {
    kChannelRow,
    {"sequence", &GetKeySequence, &SetKeySequence},
};
const ObjectPropertyRow kAudioRows[] = {
    kChannelRow,
    {"soundIndex", &GetKeyNumber<CAudioTrackKey, int32_t, &CAudioTrackKey::soundIndex>,
     &SetKeyInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>},
    {"emitterIndex", &GetKeyNumber<CAudioTrackKey, int32_t, &CAudioTrackKey::emitterIndex>,
     &SetKeyInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>},
    {"playbackMode", &GetKeyNumber<CAudioTrackKey, int32_t, &CAudioTrackKey::playbackMode>,
     &SetKeyInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>},
};
// The alignmentV and alignmentH rows work on separate bits of one alignment field, so each setter
// has to preserve the other's part.
const ObjectPropertyRow kTextRows[] = {
    kChannelRow,
    {"text", &GetKeyText<CTextTrackKey, &CTextTrackKey::text>, &SetText},
    {"wrap", &GetKeyNumber<CTextTrackKey, bool, &CTextTrackKey::wrap>,
     &SetKeyBool<CTextTrackKey, &CTextTrackKey::wrap>},
    {"alignmentV", &GetAlignmentV, &SetAlignmentV},
    {"alignmentH", &GetAlignmentH, &SetAlignmentH},
    {"fontIndex", &GetKeyNumber<CTextTrackKey, int32_t, &CTextTrackKey::fontIndex>,
     &SetKeyInt<CTextTrackKey, &CTextTrackKey::fontIndex>},
};
const ObjectPropertyRow kSpriteFramesRows[] = {
    kChannelRow,
    {"imageIndex", &GetKeyNumber<CSpriteFramesTrackKey, int32_t, &CSpriteFramesTrackKey::imageIndex>,
     &SetKeyInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>},
};
const ObjectPropertyRow kBoolRows[] = {
    kChannelRow,
    {"value", &GetKeyNumber<CBoolTrackKey, bool, &CBoolTrackKey::value>,
     &SetKeyBool<CBoolTrackKey, &CBoolTrackKey::value>},
};
const ObjectPropertyRow kStringRows[] = {
    kChannelRow,
    {"value", &GetKeyText<CStringTrackKey, &CStringTrackKey::value>, &SetStringValue},
};
// Both spellings use the same two functions and so reach the same field; a change to one row has
// to be made to the other.
const ObjectPropertyRow kColourRows[] = {
    kChannelRow,
    {"color", &GetColour, &SetColour},
    {"colour", &GetColour, &SetColour},
    {"curve", &GetCurve<CColorTrackKey>, &SetCurve<CColorTrackKey>},
};
// The value row reads the stored number even while a curve is attached, because GetKeyNumber does
// not look at the curve.
const ObjectPropertyRow kRealRows[] = {
    kChannelRow,
    {"value", &GetKeyNumber<CRealTrackKey, float, &CRealTrackKey::value>, &SetRealValue},
    {"curve", &GetCurve<CRealTrackKey>, &SetCurve<CRealTrackKey>},
};
const ObjectPropertyRow kMessageRows[] = {
    kChannelRow,
    {"events", &GetEvents, &SetEvents},
};

// Taking the array by reference keeps its length, so the count cannot drift from the rows. The
// result points into the array, which needs static lifetime.
template <size_t N> SequencePropertyTable TableOf(const ObjectPropertyRow (&rows)[N])
{
    return {rows, static_cast<int32_t>(N)};
}

} // namespace

SequencePropertyTable SequenceProperties_Keyframe()
{
    return TableOf(kKeyframeRows);
}

// The class number only selects the table; the functions in the rows test the object's C++ class
// again through Key. If a table were used with key data of another class, its own rows would do
// nothing and only the shared channel row would still work.
SequencePropertyTable SequenceProperties_KeyData(int32_t sequenceClass)
{
    switch (sequenceClass)
    {
    case kSequenceClassMomentEventKey:
        return TableOf(kMomentRows);
    case kSequenceClassGraphicKey:
        return TableOf(kGraphicRows);
    case kSequenceClassInstanceKey:
        return TableOf(kInstanceRows);
    case kSequenceClassSequenceKey:
        return TableOf(kSequenceRows);
    case kSequenceClassAudioKey:
        return TableOf(kAudioRows);
    case kSequenceClassTextKey:
        return TableOf(kTextRows);
    case kSequenceClassSpriteFramesKey:
        return TableOf(kSpriteFramesRows);
    case kSequenceClassBoolKey:
        return TableOf(kBoolRows);
    case kSequenceClassStringKey:
        return TableOf(kStringRows);
    case kSequenceClassColourKey:
        return TableOf(kColourRows);
    case kSequenceClassRealKey:
        return TableOf(kRealRows);
    case kSequenceClassMessageEventKey:
        return TableOf(kMessageRows);
    default:
        // An unknown class gets no rows and a count of 0, so a search bounded by the count ends
        // without touching the null pointer.
        return {nullptr, 0};
    }
}
