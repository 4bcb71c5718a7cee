// The nine-slice built-ins: a sprite's nine-slice object, attaching or
// detaching one, and making a new one.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Reads, attaches, detaches and creates the nine-slice object of a sprite. Results start at -1 and
// become an object value only in the get and create handlers. A wrong argument count raises a
// runtime error, while an unknown sprite or an unusable second argument only prints to the console
// and lets the game go on.
constexpr double kDefaultResult = -1.0;
constexpr int32_t kDetach = -1;
constexpr int kArgSprite = 0;
constexpr int kArgNineSlice = 1;
constexpr const char* kSpriteNotFound = "Sprite id %d not found\n";
constexpr const char* kGetArgumentCount =
    "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument";
constexpr const char* kSetArgumentCount =
    "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments";
constexpr const char* kNotANineSlice =
    "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n";

// The kind is set first because that assignment replaces the whole value; a pointer stored earlier
// would be lost.
void SetObject(RValue& result, ZkObjectBase* object)
{
    result = RValue_MakeKind(kRValueObject);
    result.ptr = object;
}

} // namespace

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObject(result, new CNineSliceData());
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kDefaultResult);
    // The count must match exactly, so extra arguments are an error as well, unlike with
    // ResourceBuiltin_Need.
    if (argc != 1)
    {
        RaiseRuntimeError("%s", kGetArgumentCount);
        return;
    }
    const int32_t index = ZkGI32(args, kArgSprite);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        g_pConsole->Output(kSpriteNotFound, index);
        return;
    }
    // Asking can change the sprite: one without a nine-slice is given a new one, so a script gets
    // an object it can edit rather than an empty answer.
    if (sprite->nineSlice == nullptr)
        sprite->SetNineSlice(new CNineSliceData());
    SetObject(result, sprite->nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kDefaultResult);
    if (argc != 2)
    {
        RaiseRuntimeError("%s", kSetArgumentCount);
        return;
    }
    const int32_t index = ZkGI32(args, kArgSprite);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
    {
        g_pConsole->Output(kSpriteNotFound, index);
        return;
    }
    const RValue* value = &args[kArgNineSlice];
    // The pointer is used only after the kind check. An object of another type skips the number
    // test and ends at the message below; a number detaches only when it converts to -1, so 5
    // prints the message too.
    if (RValue_Kind(value) == kRValueObject)
    {
        if (CNineSliceData* data = NineSlice_Cast(static_cast<ZkObjectBase*>(value->ptr)))
        {
            // Success also leaves -1 in the result, so a script cannot tell it from failure by the
            // return value.
            sprite->SetNineSlice(data);
            return;
        }
    }
    else if (RValue_ToInt32(value) == kDetach)
    {
        sprite->SetNineSlice(nullptr);
        return;
    }
    g_pConsole->Output("%s", kNotANineSlice);
}
