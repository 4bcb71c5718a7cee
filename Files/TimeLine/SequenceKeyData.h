// Keyframe data: what one channel of a keyframe holds. A keyframe keeps one
// key data object per channel in its channel map; the key data objects are
// collected objects of their own, kept alive by the keyframes (and scripts)
// that refer to them.
//
// Texts of key data are owned copies in the engine allocator: a key frees its
// text when the text is replaced and when the key is destroyed.
#pragma once

#include "Files/TimeLine/SequenceBase.h"
#include "Files/TimeLine/SequenceTypes.h"

#include <cstdint>

class CAnimCurve;

// Channel of a new key, before anything assigns it one.
constexpr int32_t kTrackKeyNoChannel = -1;
// Colour of a new colour key: every bit set (opaque white).
constexpr uint32_t kTrackKeyWhite = 0xFFFFFFFFu;
// Value of a moment key's "event" member until a function is bound to it.
constexpr double kMomentKeyUnbound = -1.0;

// The base of every key data class (object kind 16).
class CTrackKeyBase : public CSequenceBaseClass
{
  public:
    // Gives the object its script class: "SequenceKeyframeData" here; every
    // key class but the moment key has a class of its own. Each concrete
    // constructor calls it once its fields are set.
    virtual void InitScriptClass();

    int32_t channel;

  protected:
    CTrackKeyBase();
};

class CGraphicTrackKey final : public CTrackKeyBase
{
  public:
    CGraphicTrackKey();
    void InitScriptClass() override;

    int32_t spriteIndex;
};

class CInstanceTrackKey final : public CTrackKeyBase
{
  public:
    CInstanceTrackKey();
    void InitScriptClass() override;

    int32_t objectIndex;
};

class CSequenceTrackKey final : public CTrackKeyBase
{
  public:
    CSequenceTrackKey();
    void InitScriptClass() override;

    int32_t sequence; // sequence id
};

class CAudioTrackKey final : public CTrackKeyBase
{
  public:
    CAudioTrackKey();
    void InitScriptClass() override;

    int32_t soundIndex;
    int32_t emitterIndex;
    int32_t playbackMode;
};

// Bits of the text key's alignment word.
constexpr uint32_t kTextKeyAlignHMask = 0xFFu;
constexpr int32_t kTextKeyAlignVShift = 8;

class CTextTrackKey final : public CTrackKeyBase
{
  public:
    CTextTrackKey();
    ~CTextTrackKey() override;
    void InitScriptClass() override;

    // Replaces the text with a copy of `value` (null for none); false, with
    // the old text kept, when the copy could not be made.
    bool SetText(const char* value);

    char* text; // owned
    bool wrap;
    int32_t alignment; // bits 0-7 horizontal, 8-15 vertical
    int32_t fontIndex;
};

class CSpriteFramesTrackKey final : public CTrackKeyBase
{
  public:
    CSpriteFramesTrackKey();
    void InitScriptClass() override;

    int32_t imageIndex;
};

class CBoolTrackKey final : public CTrackKeyBase
{
  public:
    CBoolTrackKey();
    void InitScriptClass() override;

    bool value;
};

class CStringTrackKey final : public CTrackKeyBase
{
  public:
    CStringTrackKey();
    ~CStringTrackKey() override;
    void InitScriptClass() override;

    // As CTextTrackKey::SetText.
    bool SetValue(const char* text);

    char* value; // owned
};

// The curve that gives a real or colour key's course across its keyframe:
// the embedded curve when the embedded flag is set and there is one, else the
// curve-table entry of the curve id, else none.
CAnimCurve* TrackKey_ResolveCurve(int32_t embedded, int32_t curve, CAnimCurve* embeddedCurve);

class CRealTrackKey final : public CTrackKeyBase
{
  public:
    CRealTrackKey();
    void InitScriptClass() override;
    // Keeps its table curve and its embedded curve alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    CAnimCurve* GetCurve() const { return TrackKey_ResolveCurve(embedded, curve, embeddedCurve); }
    // Whether the key asks for a curve at all (an id or an embedded curve).
    bool HasCurve() const { return curve != -1 || embeddedCurve != nullptr; }

    float value;
    int32_t embedded; // used as a bool
    int32_t curve;    // curve id, -1 for none
    CAnimCurve* embeddedCurve;
};

class CColorTrackKey final : public CTrackKeyBase
{
  public:
    CColorTrackKey();
    void InitScriptClass() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    CAnimCurve* GetCurve() const { return TrackKey_ResolveCurve(embedded, curve, embeddedCurve); }
    bool HasCurve() const { return curve != -1 || embeddedCurve != nullptr; }

    uint32_t colour; // red in the low byte, then green, blue, alpha on top
    int32_t embedded;
    int32_t curve;
    CAnimCurve* embeddedCurve;
};

class CMessageEventKey final : public CTrackKeyBase
{
  public:
    CMessageEventKey();
    ~CMessageEventKey() override;
    void InitScriptClass() override;

    // Replaces the messages with copies of `count` texts of `list` (null
    // entries stay null); false, with the old messages kept, when a copy
    // could not be made or the count is negative.
    bool SetMessages(const char* const* list, int32_t count);

    int32_t messageCount;
    char** messages; // owned array of owned texts
};

class CMomentEventKey final : public CTrackKeyBase
{
  public:
    // Also sets the member "event" to -1 (no function bound yet).
    CMomentEventKey();
    ~CMomentEventKey() override;

    // As CTextTrackKey::SetText; null frees the name (done once the function
    // is bound).
    bool SetFunctionName(const char* name);

    char* functionName; // owned; held from loading until the binding
};

// The twelve key classes by the type number that selects them (with their
// keyframe and keyframe-store classes): X(type, key class).
#define SEQUENCE_KEY_CLASSES(X)                                                                                        \
    X(kTrackTypeGraphic, CGraphicTrackKey)                                                                             \
    X(kTrackTypeAudio, CAudioTrackKey)                                                                                 \
    X(kTrackTypeReal, CRealTrackKey)                                                                                   \
    X(kTrackTypeColour, CColorTrackKey)                                                                                \
    X(kTrackTypeBool, CBoolTrackKey)                                                                                   \
    X(kTrackTypeString, CStringTrackKey)                                                                               \
    X(kTrackTypeSequence, CSequenceTrackKey)                                                                           \
    X(kTrackTypeSpriteFrames, CSpriteFramesTrackKey)                                                                   \
    X(kTrackTypeInstance, CInstanceTrackKey)                                                                           \
    X(kKeyTypeMessageEvent, CMessageEventKey)                                                                          \
    X(kKeyTypeMomentEvent, CMomentEventKey)                                                                            \
    X(kTrackTypeText, CTextTrackKey)

// A new key data object of the key class that a track or key type selects;
// null for a type without keys (0, 8 to 12, and anything unknown).
CTrackKeyBase* TrackKey_New(int32_t type);

// interface settled
