// The sprite record's life (construction, Clear, textures and owned entries)
// and the sprite table with its name map.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Files/Animation/Skeleton.h"
#include "Files/Code/GC.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteProxy.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "Platform/Assert.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace
{

using SpriteNameMap = HashMap<const char*, int32_t, HashStringKey>;
constexpr int32_t kSpriteNameMapCapacity = 64;

// The two arrays run in parallel, with one element per slot. The count is the number of slots, not
// of sprites: a deleted sprite leaves a null in place so that the other indexes keep their
// meaning.
struct SpriteTable
{
    int32_t count;
    CSprite** sprites;
    char** names;
    // Maps a name to its slot index. The keys are the texts held in names, so an entry has to go
    // before or together with the text it points to.
    SpriteNameMap nameMap;
};
SpriteTable s_Table = {};

// Starts with no callbacks set, which is why users of these services test a pointer before calling
// it.
SpriteServices s_Services = {};

// The table owns the names; the map only refers to them.
void ForgetName(const char**, SpriteNameMap::Entry*) {}

// The map is set up on first use. Its delete callback is replaced by one that does nothing,
// because freeing a key here would free a text that the names array still holds.
SpriteNameMap& NameMap()
{
    if (s_Table.nameMap.entries == nullptr)
    {
        s_Table.nameMap.Init(kSpriteNameMapCapacity);
        s_Table.nameMap.deleteCallback = ForgetName;
    }
    return s_Table.nameMap;
}

// Takes the new total, not the number of slots to add. Each reallocated pointer is stored at once,
// since the old block may already be gone. If the second array fails, the count stays as it was
// and the first array is merely longer than needed.
bool GrowTable(int32_t count)
{
    const size_t bytes = static_cast<size_t>(count) * sizeof(void*);
    auto* sprites = static_cast<CSprite**>(ZK_REALLOC(s_Table.sprites, bytes));
    if (sprites == nullptr)
        return false;
    s_Table.sprites = sprites;
    auto* names = static_cast<char**>(ZK_REALLOC(s_Table.names, bytes));
    if (names == nullptr)
        return false;
    s_Table.names = names;
    // Only the added slots are emptied: growing from 3 to 5 clears slots 3 and 4.
    for (int32_t i = s_Table.count; i < count; i++)
    {
        s_Table.sprites[i] = nullptr;
        s_Table.names[i] = nullptr;
    }
    s_Table.count = count;
    return true;
}

// Removes the map entry of slot `index` named `name`, leaving an entry that
// names another slot of the same name alone (its key is not this text).
void RemoveName(int32_t index, const char* name)
{
    // The key is compared as a pointer, not as text. An entry whose key is this very text must go
    // even if its value is another slot, because the callers free the text right afterwards.
    SpriteNameMap::Entry* entry = NameMap().Find(name);
    if (entry != nullptr && (entry->value == index || entry->key == name))
        NameMap().Remove(name);
}

void DeleteSprite(int32_t index)
{
    // Leaves the slot's name and the table's count to the caller. An already empty slot is
    // allowed, as deleting null does nothing.
    ZK_ASSERT(index >= 0 && index < s_Table.count);
    delete s_Table.sprites[index];
    s_Table.sprites[index] = nullptr;
}

} // namespace

const char* Sprite_NameOf(int32_t index)
{
    // Gives null for an empty slot, where Sprite_GetName gives a placeholder text.
    return Sprite_IsValid(index) ? s_Table.names[index] : nullptr;
}

bool Sprite_Describe(int32_t index, BuiltinSpriteInfo* out)
{
    // When the slot is empty or out of range, the output is left untouched.
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return false;
    out->width = sprite->width;
    out->height = sprite->height;
    out->xOrigin = sprite->xOrigin;
    out->yOrigin = sprite->yOrigin;
    out->frameCount = sprite->frameCount;
    out->skeletal = sprite->spriteType == kSpriteTypeSkeleton;
    return true;
}

// ---- CSprite ----------------------------------------------------------------------------

CSprite::CSprite()
{
    // Every count and pointer starts zero; Clear sets the reset values.
    unpackedMaskCount = 0;
    unpackedMasks = nullptr;
    bitmapCount = 0;
    bitmaps = nullptr;
    textureCount = 0;
    textures = nullptr;
    frames = nullptr;
    skeleton = nullptr;
    packedMasks = nullptr;
    name = nullptr;
    vectorItems = nullptr;
    vectorFrames = nullptr;
    sequence = nullptr;
    nineSlice = nullptr;
    proxy = nullptr;
    vectorItemCount = 0;
    vectorEntryCount = 0;
    ownedEntryCount = 0;
    packedMaskCount = 0;
    // Clear does not reset the playback speed and its type, rotatedBox or separateMasks, so these
    // values outlast a Clear of the sprite.
    playbackSpeed = kSpriteDefaultPlaybackSpeed;
    playbackSpeedType = 0;
    vector = false;
    rotatedBox = false;
    masksUnpacked = false;
    separateMasks = true;
    framesOwned = false;
    // Clear frees what the fields point to, so the pointers and counts above have to be set before
    // this call.
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::FreeOwnedEntries()
{
    if (!framesOwned)
        return;
    for (int32_t i = 0; i < ownedEntryCount; i++)
    {
        if (frames[i] == nullptr)
            continue;
        // The handle is derived from the entry, so it has to be unregistered while the entry still
        // exists.
        TPE_Unregister(TPE_HandleOf(frames[i]));
        ZK_FREE(frames[i]);
    }
    ZK_FREE(frames);
    frames = nullptr;
    ownedEntryCount = 0;
    framesOwned = false;
}

void CSprite::FreeUnpackedMasks()
{
    // The array is freed only when masksUnpacked is set; otherwise the pointer is just dropped.
    if (masksUnpacked && unpackedMasks != nullptr)
        CollisionMask_FreeArray(unpackedMasks, unpackedMaskCount);
    unpackedMasks = nullptr;
    unpackedMaskCount = 0;
    masksUnpacked = false;
}

// Releases what the sprite holds and returns it to an empty 1 x 1 bitmap sprite. The constructor
// and destructor both use it, and it can run repeatedly because each released pointer is set to
// null.
void CSprite::Clear()
{
    const SpriteServices& services = Sprite_Services();
    // Runs while the type and the vector pointers are still in place, as the callback receives the
    // whole sprite; both are reset further down.
    if (spriteType == kSpriteTypeVector && services.freeVectorData != nullptr)
        services.freeVectorData(this);
    vectorItems = nullptr;
    vectorFrames = nullptr;
    vectorItemCount = 0;
    vectorEntryCount = 0;
    if (skeleton != nullptr && services.freeSkeleton != nullptr)
        services.freeSkeleton(skeleton);
    skeleton = nullptr;
    // Owned entries go first. That call nulls the array and drops the ownership flag, so the test
    // below finds an array only for a sprite whose entries belong to someone else.
    FreeOwnedEntries();
    if (!framesOwned && frames != nullptr)
    {
        // A data sprite's array is its own; the entries are the image's.
        ZK_FREE(frames);
        frames = nullptr;
    }
    for (int32_t i = 0; i < bitmapCount; i++)
    {
        if (bitmaps[i] != nullptr)
        {
            ZK_FREE(bitmaps[i]->pixels);
            ZK_FREE(bitmaps[i]);
        }
    }
    if (sequence != nullptr && services.freeSequence != nullptr)
        services.freeSequence(sequence);
    sequence = nullptr;
    Sprite_GCProxy_Detach(proxy);
    proxy = nullptr;
    // With the collector on, the settings are the collector's to free.
    if (!GC_IsEnabled())
        delete nineSlice;
    nineSlice = nullptr;
    // Needs the id array and its count, so it comes before both are released below.
    FreeTextures();
    ZK_FREE(bitmaps);
    bitmaps = nullptr;
    bitmapCount = 0;
    ZK_FREE(textures);
    textures = nullptr;
    textureCount = 0;
    FreeUnpackedMasks();
    packedMasks = nullptr;
    packedMaskCount = 0;

    width = 1;
    height = 1;
    transparent = true;
    preload = true;
    precise = true;
    smooth = false;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0.0f;
    bboxMode = kSpriteBBoxAutomatic;
    xOrigin = 0;
    yOrigin = 0;
    frameCount = 0;
    cullRadius = 0;
    // A sprite cleared while it sits in the table loses its name and index here. Sprite_EnterName
    // puts both back, which is why the run-time loaders call it after loading.
    name = nullptr;
    index = 0;
    spriteType = kSpriteTypeBitmap;
    vector = false;
}

int32_t CSprite::WrapFrame(int32_t frame) const
{
    if (frameCount <= 0)
        return 0;
    // The remainder takes the sign of the frame, so a negative one is shifted up: with 4 frames, 9
    // gives 1, and -1 gives -1 and then 3.
    int32_t wrapped = frame % frameCount;
    if (wrapped < 0)
        wrapped += frameCount;
    return wrapped;
}

TexturePageEntry* CSprite::GetFrameEntry(int32_t frame) const
{
    if (frames == nullptr || frameCount <= 0)
        return nullptr;
    const int32_t at = WrapFrame(frame);
    // Run-time sprites may hold fewer entries than frames while rebuilding.
    if (framesOwned && at >= ownedEntryCount)
        return nullptr;
    return frames[at];
}

int32_t CSprite::GetFrameTextureId(int32_t frame) const
{
    if (textures == nullptr || frameCount <= 0)
        return -1;
    // There may be fewer textures than frames; a frame beyond them gives -1.
    const int32_t at = WrapFrame(frame);
    return at < textureCount ? textures[at] : -1;
}

// The value has two forms: a handle of the frame's page entry when the sprite has entries,
// otherwise the plain texture id. Vector sprites and sprites without frames give
// kTextureValueNone.
int64_t CSprite::GetFrameTexture(int32_t frame) const
{
    if (spriteType == kSpriteTypeVector || frameCount <= 0)
        return kTextureValueNone;
    if (frames != nullptr)
    {
        TexturePageEntry* entry = GetFrameEntry(frame);
        return entry == nullptr ? kTextureValueNone : TPE_HandleOf(entry);
    }
    return GetFrameTextureId(frame);
}

// Keeps the array and its count and marks each id as -1. A second call therefore deletes nothing
// twice, and CreateTextures can refill the same array.
void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; i++)
    {
        if (textures[i] != -1)
            Texture_Delete(textures[i]);
        textures[i] = -1;
    }
}

void CSprite::CreateTextures()
{
    FreeTextures();
    // A data sprite draws from shared texture pages and needs no textures of its own.
    if (frames != nullptr && !framesOwned)
        return;
    // Only bitmap sprites have frames made from bitmaps; a skeleton sprite's
    // frame count (0x7FFFFFFF) is no size for an array.
    if (spriteType != kSpriteTypeBitmap)
        return;
    // The array grows but does not shrink. Going from 2 to 5 frames sets ids 2 to 4 to -1, so they
    // are not taken for real textures if no bitmap fills them.
    if (frameCount > textureCount)
    {
        auto* grown = static_cast<int32_t*>(ZK_REALLOC(textures, static_cast<size_t>(frameCount) * sizeof(int32_t)));
        if (grown == nullptr)
            return;
        textures = grown;
        for (int32_t i = textureCount; i < frameCount; i++)
            textures[i] = -1;
        textureCount = frameCount;
    }
    for (int32_t i = 0; i < bitmapCount && i < textureCount; i++)
    {
        const SpriteBitmap* bitmap = bitmaps[i];
        if (bitmap == nullptr)
            continue;
        // Four bytes a pixel: a 64 x 32 bitmap takes 8192 bytes.
        const uint32_t size = static_cast<uint32_t>(bitmap->width) * static_cast<uint32_t>(bitmap->height) * 4u;
        textures[i] = Texture_CreateFromPixels(bitmap->width, bitmap->height, bitmap->pixels, size);
        if (preload && textures[i] != -1)
            Texture_Preload(textures[i]);
    }
}

// Gives each bitmap an entry that covers its whole texture; position and offsets stay 0 from the
// zeroed allocation. The entries copy the texture ids, so CreateTextures has to run first.
void CSprite::BuildFrameEntries()
{
    if (frames != nullptr && !framesOwned)
        return;
    FreeOwnedEntries();
    if (bitmapCount <= 0)
        return;
    frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(static_cast<size_t>(bitmapCount) * sizeof(void*)));
    if (frames == nullptr)
        return;
    for (int32_t i = 0; i < bitmapCount; i++)
    {
        const SpriteBitmap* bitmap = bitmaps[i];
        auto* entry = static_cast<TexturePageEntry*>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry)));
        // The slot stays null; GetFrameEntry hands that null on and FreeOwnedEntries skips it.
        if (entry == nullptr)
            continue;
        const auto w = static_cast<int16_t>(bitmap != nullptr ? bitmap->width : 0);
        const auto h = static_cast<int16_t>(bitmap != nullptr ? bitmap->height : 0);
        entry->width = entry->drawnWidth = entry->frameWidth = w;
        entry->height = entry->drawnHeight = entry->frameHeight = h;
        entry->texturePage = static_cast<int16_t>(i < textureCount ? textures[i] : -1);
        TPE_Register(entry);
        frames[i] = entry;
    }
    // From here FreeOwnedEntries is responsible for the array and its entries, and GetFrameEntry
    // checks frames against this count.
    ownedEntryCount = bitmapCount;
    framesOwned = true;
}

void CSprite::RebuildFromBitmaps()
{
    // Textures come before entries, because the entries store their ids.
    CreateTextures();
    BuildFrameEntries();
    ComputeBounds();
    BuildMasksFromAlpha();
}

// Ownership depends on the collector. With it off, the sprite owns the settings and deletes the
// old ones; with it on, the collector frees them and a proxy object stands for the sprite as the
// holder of the reference.
void CSprite::SetNineSlice(CNineSliceData* data)
{
    if (!GC_IsEnabled())
    {
        // Setting the same settings again must not delete them, or the sprite would keep a
        // dangling pointer.
        if (nineSlice != data)
            delete nineSlice;
        nineSlice = data;
        return;
    }
    nineSlice = data;
    if (data != nullptr)
    {
        // The proxy is made when first needed. The barrier then tells the collector that the proxy
        // refers to the new settings.
        if (proxy == nullptr)
            proxy = new Sprite_GCProxy(this);
        GC_WriteBarrier(proxy, data);
        return;
    }
    Sprite_GCProxy_Detach(proxy);
    proxy = nullptr;
}

bool CSprite::NineSliceEnabled() const
{
    return nineSlice != nullptr && nineSlice->enabled;
}

uint32_t Sprite_PackedMaskSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // One bit a pixel, with each row padded to whole bytes: 17 x 10 takes (17 + 7) / 8 = 3 bytes a
    // row, 30 in all. The 64-bit arithmetic keeps large sizes from wrapping before the clamp.
    const int64_t rowBytes = (static_cast<int64_t>(width) + 7) / 8;
    const int64_t bytes = rowBytes * height;
    // Larger than any image: the loader's range check refuses it.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// A remainder that is not negative for a positive b: -30 and 360 give -30, then 330. The outer
// fmod brings values that were already positive back into range: 370 gives 10, then 370, then 10
// again.
float PositiveFmod(float a, float b)
{
    if (b <= 0.0f)
        return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

// ---- The table ------------------------------------------------------------------------------

CSprite* Sprite_Get(int32_t index)
{
    // Null stands both for an index outside the table and for an empty slot, so callers need one
    // test for the two.
    if (index < 0 || index >= s_Table.count)
        return nullptr;
    return s_Table.sprites[index];
}

bool Sprite_IsValid(int32_t index)
{
    return Sprite_Get(index) != nullptr;
}

bool Sprite_PlaybackSpeed(int32_t index, float* speed, int32_t* speedType)
{
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return false;
    *speed = sprite->playbackSpeed;
    *speedType = sprite->playbackSpeedType;
    return true;
}

const char* Sprite_GetName(int32_t index)
{
    if (!Sprite_IsValid(index) || s_Table.names[index] == nullptr)
        return kSpriteUndefinedName;
    return s_Table.names[index];
}

int32_t Sprite_Lookup(const char* name)
{
    if (name == nullptr)
        return -1;
    const SpriteNameMap::Entry* entry = NameMap().Find(name);
    return entry == nullptr ? -1 : entry->value;
}

int32_t Sprite_Count()
{
    // Counts empty slots too, so it is the bound for indexes; Sprite_CountUsed counts the sprites.
    return s_Table.count;
}

int32_t Sprite_CountUsed()
{
    int32_t used = 0;
    for (int32_t i = 0; i < s_Table.count; i++)
        if (s_Table.sprites[i] != nullptr)
            used++;
    return used;
}

// Stores a sprite and its name (already the table's copy) in slot `index`.
static void Sprite_StoreSlot(int32_t index, CSprite* sprite, char* name)
{
    ZK_ASSERT(index >= 0 && index < s_Table.count && sprite != nullptr);
    NameMap().Insert(name, index);
    // Sprite_EnterName passes the slot's own text back in, and freeing it then would leave the
    // slot, the map and the sprite pointing at freed memory. A sprite already in the slot is
    // replaced without being deleted, so that is up to the caller.
    if (s_Table.names[index] != nullptr && s_Table.names[index] != name)
        ZK_FREE(s_Table.names[index]);
    s_Table.names[index] = name;
    s_Table.sprites[index] = sprite;
    sprite->index = index;
    sprite->name = name;
}

// Unlike Sprite_AddUnnamed, this maps the generated name straight away, so the slot can be found
// by name before anything is loaded into it.
int32_t Sprite_AddEmpty()
{
    const int32_t index = s_Table.count;
    if (!GrowTable(index + 1))
        return -1;
    char buffer[kSpriteNewNameSize];
    snprintf(buffer, sizeof(buffer), kSpriteNewNameFormat, index);
    Sprite_StoreSlot(index, new CSprite(), String_Duplicate(buffer));
    return index;
}

int32_t Sprite_AddUnnamed()
{
    const int32_t index = s_Table.count;
    if (!GrowTable(index + 1))
        return -1;
    char buffer[kSpriteNewNameSize];
    snprintf(buffer, sizeof(buffer), kSpriteNewNameFormat, index);
    s_Table.names[index] = String_Duplicate(buffer);
    s_Table.sprites[index] = new CSprite();
    s_Table.sprites[index]->index = index;
    // The sprite borrows the slot's text and does not free it.
    s_Table.sprites[index]->name = s_Table.names[index];
    return index;
}

void Sprite_RemoveLast()
{
    const int32_t index = s_Table.count - 1;
    if (index < 0)
        return;
    DeleteSprite(index);
    if (s_Table.names[index] != nullptr)
    {
        // Has to precede the free, as the map entry's key may be this same text.
        RemoveName(index, s_Table.names[index]);
        ZK_FREE(s_Table.names[index]);
        s_Table.names[index] = nullptr;
    }
    // The arrays keep their size; the next GrowTable resizes them and clears this slot again.
    s_Table.count = index;
}

void Sprite_EnterName(int32_t index)
{
    if (!Sprite_IsValid(index))
        return;
    char* name = s_Table.names[index];
    if (name == nullptr)
    {
        // A deleted slot lost its name: it takes a generated one again.
        char buffer[kSpriteNewNameSize];
        snprintf(buffer, sizeof(buffer), kSpriteNewNameFormat, index);
        name = String_Duplicate(buffer);
    }
    Sprite_StoreSlot(index, s_Table.sprites[index], name);
}

CSprite* Sprite_FillSlot(int32_t index)
{
    if (index < 0 || index >= s_Table.count)
        return nullptr;
    // A new sprite made here has index 0 and no name until Sprite_EnterName is called.
    if (s_Table.sprites[index] == nullptr)
        s_Table.sprites[index] = new CSprite();
    return s_Table.sprites[index];
}

// Empties the slot but keeps it, so the indexes of later sprites do not shift. Returns 1 when a
// sprite was deleted and 0 when there was none.
int32_t Sprite_Delete(int32_t index)
{
    if (!Sprite_IsValid(index))
        return 0;
    DeleteSprite(index);
    if (s_Table.names[index] != nullptr)
    {
        RemoveName(index, s_Table.names[index]);
        ZK_FREE(s_Table.names[index]);
        s_Table.names[index] = nullptr;
    }
    return 1;
}

void Sprite_Init()
{
    for (int32_t i = 0; i < s_Table.count; i++)
    {
        DeleteSprite(i);
        ZK_FREE(s_Table.names[i]);
    }
    ZK_FREE(s_Table.sprites);
    ZK_FREE(s_Table.names);
    s_Table.sprites = nullptr;
    s_Table.names = nullptr;
    s_Table.count = 0;
    // The keys pointed at the names just freed, so the entries must not outlive this call.
    NameMap().Clear();
    Skeleton_InstallKitHooks();
}

// Sizes the table for a chunk of `count` records (every slot empty).
bool Sprite_ResizeForLoad(int32_t count)
{
    Sprite_Init();
    // Zero is handled apart because reallocating to no bytes may return null, which GrowTable
    // would report as a failure.
    return count == 0 || GrowTable(count);
}

// Gives slot `index` its loaded sprite and a copy of the record's name.
void Sprite_SetLoaded(int32_t index, CSprite* sprite, const char* recordName)
{
    const char* text = recordName != nullptr ? recordName : "";
    const size_t length = strlen(text);
    // The slot needs a text of its own that ZK_FREE can release later, so the record's name is
    // copied, terminator included.
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    Sprite_StoreSlot(index, sprite, copy);
}

// Data sprites pass through unchanged, since both calls return early for them. For the others, the
// textures must exist before the entries copy their ids.
void Sprite_InitTextures()
{
    for (int32_t i = 0; i < s_Table.count; i++)
    {
        if (s_Table.sprites[i] == nullptr)
            continue;
        s_Table.sprites[i]->CreateTextures();
        s_Table.sprites[i]->BuildFrameEntries();
    }
}

// The sprites and their bitmaps stay, so Sprite_InitTextures can create the textures again.
void Sprite_FreeTextures()
{
    for (int32_t i = 0; i < s_Table.count; i++)
        if (s_Table.sprites[i] != nullptr)
            s_Table.sprites[i]->FreeTextures();
}

void Sprite_Shutdown()
{
    for (int32_t i = 0; i < s_Table.count; i++)
        ZK_FREE(s_Table.names[i]);
    ZK_FREE(s_Table.names);
    s_Table.names = nullptr;
    Sprite_FreeTextures();
    // The count is reset only after this loop, because DeleteSprite asserts that the index is
    // below it. The destructor frees textures once more but finds the ids already at -1.
    for (int32_t i = 0; i < s_Table.count; i++)
        DeleteSprite(i);
    s_Table.count = 0;
    ZK_FREE(s_Table.sprites);
    s_Table.sprites = nullptr;
    // The names the map referred to are gone.
    NameMap().Clear();
}

void Sprite_DeleteAll()
{
    // The names go with their slots: a table grown again later starts from
    // empty name slots and would lose them otherwise.
    Sprite_Init();
}

void Sprite_SetServices(const SpriteServices* services)
{
    // The callbacks are copied, so the caller's struct need not stay alive; null removes them all.
    s_Services = services != nullptr ? *services : SpriteServices{};
}

const SpriteServices& Sprite_Services()
{
    return s_Services;
}
