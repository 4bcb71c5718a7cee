/*
 * Constructs the key data objects, manages the texts that some of them own, and marks the curves
 * and sequences they refer to for the collector. A concrete constructor first sets its fields and
 * then applies its script class through ApplyClass, and TrackKey_New picks the constructor by type
 * number. The text setters build their copies before they release anything, so a failed allocation
 * leaves the key as it was. Curves and sequences are referred to by id or pointer, and the
 * destructors here free texts only.
 */
#include "Files/TimeLine/SequenceKeyData.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Platform/MemoryManager.h"

namespace
{

// The class gives the name, the shared prototype with the class's
// properties and the plain members.
void ApplyClass(ZkObjectBase* key, SequenceClass cls)
{
    const SequencePropertyTable table = SequenceProperties_KeyData(cls);
    SequenceClass_Apply(key, cls, table.rows, table.count);
}

// Replaces an owned text; false, with the old text kept, when the copy could
// not be made.
bool ReplaceText(char** slot, const char* text)
{
    // Copying before freeing also lets the new text point into the old one. A null text skips the
    // copy, so the slot ends up null and the call succeeds.
    char* copy = nullptr;
    if (text != nullptr)
    {
        copy = MemoryManager_CopyText(text);
        if (copy == nullptr)
            return false;
    }
    if (*slot != nullptr)
        ZK_FREE(*slot);
    *slot = copy;
    return true;
}

// The slot is nulled after the free, so a second call on it does nothing.
void FreeText(char** slot)
{
    if (*slot != nullptr)
        ZK_FREE(*slot);
    *slot = nullptr;
}

// The count must be the length the array was allocated with. Null entries are passed over, so a
// partly filled array can be released here too.
void FreeMessages(char** messages, int32_t count)
{
    if (messages == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        FreeText(&messages[i]);
    ZK_FREE(messages);
}

} // namespace

// ---- Base -----------------------------------------------------------------------------

CTrackKeyBase::CTrackKeyBase() : channel(kTrackKeyNoChannel)
{
    // All key classes share this object kind; code that needs the exact class has to use
    // dynamic_cast or the script class.
    kind = kObjectKindTrackKey;
}

void CTrackKeyBase::InitScriptClass()
{
    ApplyClass(this, kSequenceClassMomentEventKey);
}

// ---- Plain keys ---------------------------------------------------------------------------

CGraphicTrackKey::CGraphicTrackKey() : spriteIndex(-1)
{
    // While a constructor runs, a virtual call reaches no further than that constructor's own
    // class. The base constructor could therefore not make this call on behalf of the key classes,
    // and each one makes it itself.
    InitScriptClass();
}

void CGraphicTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassGraphicKey);
}

CInstanceTrackKey::CInstanceTrackKey() : objectIndex(-1)
{
    InitScriptClass();
}

void CInstanceTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassInstanceKey);
}

CSequenceTrackKey::CSequenceTrackKey() : sequence(-1)
{
    InitScriptClass();
}

void CSequenceTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassSequenceKey);
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // A false from the base ends the marking before the sequence is looked up.
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // The key stores only an id, so the sequence is looked up anew at each marking and a changed
    // id needs no other bookkeeping.
    MarkChild(g_SequenceManager.GetSequence(sequence));
    return true;
}

CAudioTrackKey::CAudioTrackKey() : soundIndex(-1), emitterIndex(-1), playbackMode(0)
{
    InitScriptClass();
}

void CAudioTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassAudioKey);
}

CSpriteFramesTrackKey::CSpriteFramesTrackKey() : imageIndex(0)
{
    InitScriptClass();
}

void CSpriteFramesTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassSpriteFramesKey);
}

CBoolTrackKey::CBoolTrackKey() : value(false)
{
    InitScriptClass();
}

void CBoolTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassBoolKey);
}

// ---- Keys owning texts ------------------------------------------------------------------

CTextTrackKey::CTextTrackKey() : text(nullptr), wrap(false), alignment(0), fontIndex(-1)
{
    InitScriptClass();
}

CTextTrackKey::~CTextTrackKey()
{
    FreeText(&text);
}

void CTextTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassTextKey);
}

bool CTextTrackKey::SetText(const char* value)
{
    return ReplaceText(&text, value);
}

CStringTrackKey::CStringTrackKey() : value(nullptr)
{
    InitScriptClass();
}

CStringTrackKey::~CStringTrackKey()
{
    FreeText(&value);
}

void CStringTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassStringKey);
}

bool CStringTrackKey::SetValue(const char* text)
{
    return ReplaceText(&value, text);
}

CMessageEventKey::CMessageEventKey() : messageCount(0), messages(nullptr)
{
    InitScriptClass();
}

CMessageEventKey::~CMessageEventKey()
{
    // The array goes first, because freeing it needs the count that is reset below.
    FreeMessages(messages, messageCount);
    messages = nullptr;
    messageCount = 0;
}

void CMessageEventKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassMessageEventKey);
}

bool CMessageEventKey::SetMessages(const char* const* list, int32_t count)
{
    // A null list is accepted with a count of 0, which clears the messages.
    if (count < 0 || (count > 0 && list == nullptr))
        return false;
    char** copies = nullptr;
    if (count > 0)
    {
        // Zeroed memory is needed twice: ReplaceText frees whatever a slot already holds, and the
        // failure path frees slots that were never filled.
        copies = static_cast<char**>(ZK_ALLOC_ZEROED(sizeof(char*) * size_t(count)));
        if (copies == nullptr)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (list[i] != nullptr && !ReplaceText(&copies[i], list[i]))
            {
                // If the third of three copies fails, the first two are freed, the third slot is
                // still null and is skipped, and the key's present messages are untouched.
                FreeMessages(copies, count);
                return false;
            }
        }
    }
    // The old messages go only once all copies exist, so the list may even be the key's own array.
    FreeMessages(messages, messageCount);
    messages = copies;
    messageCount = count;
    return true;
}

CMomentEventKey::CMomentEventKey() : functionName(nullptr)
{
    // The base class's script class; "event" is this class's own member.
    CTrackKeyBase::InitScriptClass();
}

CMomentEventKey::~CMomentEventKey()
{
    FreeText(&functionName);
}

bool CMomentEventKey::SetFunctionName(const char* name)
{
    return ReplaceText(&functionName, name);
}

// ---- Keys with a curve ---------------------------------------------------------------

CAnimCurve* TrackKey_ResolveCurve(int32_t embedded, int32_t curve, CAnimCurve* embeddedCurve)
{
    if (embedded != 0 && embeddedCurve != nullptr)
        return embeddedCurve;
    return g_AnimCurveManager.GetCurve(curve);
}

namespace
{

// Both curves are marked whatever the embedded flag says. TrackKey_ResolveCurve can return either
// one, and a later change of the flag must not lead to a curve that has been collected.
void MarkCurves(int32_t curve, CAnimCurve* embeddedCurve)
{
    if (CAnimCurve* assigned = g_AnimCurveManager.GetCurve(curve))
        GC_MarkObject(assigned, false);
    if (embeddedCurve != nullptr)
        GC_MarkObject(embeddedCurve, false);
}

} // namespace

CRealTrackKey::CRealTrackKey() : value(0.0f), embedded(0), curve(-1), embeddedCurve(nullptr)
{
    InitScriptClass();
}

void CRealTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassRealKey);
}

bool CRealTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // Reached only when the base call returned true, as in the other key classes that mark
    // something.
    MarkCurves(curve, embeddedCurve);
    return true;
}

CColorTrackKey::CColorTrackKey() : colour(kTrackKeyWhite), embedded(0), curve(-1), embeddedCurve(nullptr)
{
    InitScriptClass();
}

void CColorTrackKey::InitScriptClass()
{
    ApplyClass(this, kSequenceClassColourKey);
}

bool CColorTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    MarkCurves(curve, embeddedCurve);
    return true;
}

// ---- Construction by type --------------------------------------------------------------

CTrackKeyBase* TrackKey_New(int32_t type)
{
    // The cases come from SEQUENCE_KEY_CLASSES, which Keyframe_New expands as well, so an entry
    // added to that list extends both functions. A type number listed twice would not compile.
    switch (type)
    {
#define ZK_NEW_KEY(type, Key)                                                                                          \
    case type:                                                                                                         \
        return new Key();
        SEQUENCE_KEY_CLASSES(ZK_NEW_KEY)
#undef ZK_NEW_KEY
    default:
        return nullptr;
    }
}
