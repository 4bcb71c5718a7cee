// Texture-page entries and the handles that scripts hold for them.
//
// A texture-page entry is the 22-byte TPAG record that says where one sprite
// frame, background or font page lies on a texture page: eleven signed 16-bit
// little-endian fields, read and written in place inside the loaded game-data
// image (or in a record its owner allocated, for entries made at run time).
// The record has alignment 1 because the image gives no alignment guarantee.
//
// Handles. A script texture value is a pointer value that holds a texture id,
// -1 for none, or a reference to an entry. Such a reference is never the
// entry's address: every entry that scripts may see is registered in one
// table, and its script value is kTPEHandleBase + its index in that table.
// TPE_FromHandle turns a value back into the entry only when the value lies
// in the handle range and names a live registration; any other value, forged
// or stale, names nothing and no memory is read through it. Handle numbers
// are never reused, not even after TPE_ResetTable, so a handle whose entry
// was unregistered or reset stays dead.
//
// What scripts can observe is kept: every handle is above 16384 and above any
// possible texture-slot count (slots are separate heap records, far fewer
// than 2^30), so each family's rule for telling texture ids from entries
// (the TextureValue_* helpers below) still sorts every value the same way,
// and -1 is still none. Handles fit in 31 bits, so a texture value kept in a
// signed 32-bit field survives unchanged.
//
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "entries are read in place as little-endian");

struct __attribute__((packed)) TexturePageEntry
{
    int16_t x;           // left of the stored region on the page
    int16_t y;           // top of the stored region on the page
    int16_t width;       // size of the stored region on the page
    int16_t height;
    int16_t xOffset;     // where the stored region lies inside the untrimmed frame
    int16_t yOffset;
    int16_t drawnWidth;  // size the stored region occupies when drawn unscaled
    int16_t drawnHeight;
    int16_t frameWidth;  // size of the untrimmed frame
    int16_t frameHeight;
    int16_t texturePage; // page index in the file; the page's texture id once loaded
};
static_assert(sizeof(TexturePageEntry) == 22);
static_assert(alignof(TexturePageEntry) == 1);

// ---- Texture values ---------------------------------------------------------------

constexpr int64_t kTextureValueNone = -1;
// The primitive drawer takes values above this as entries.
constexpr int64_t kTextureValueEntryAbove = 16384;
// Handle values are kTPEHandleBase + registration number (counted over the
// whole run, so about a billion registrations fit).
constexpr int64_t kTPEHandleBase = 0x40000000;
constexpr int64_t kTPEHandleLimit = 0x7FFFFFFF; // last value a handle can take
constexpr int64_t kTPEMaxRegistrations = kTPEHandleLimit - kTPEHandleBase + 1;

// ---- The handle table ---------------------------------------------------------------

// Registers an entry (TPAG entries at load, EMBI entries, entries of sprites
// and fonts made at run time) and returns its handle value; registering the
// same entry again returns a new handle. -1 for a null entry or when the
// table cannot grow.
int64_t TPE_Register(TexturePageEntry* entry);
// Forgets a registration: its handle names nothing from now on. The entry's
// owner calls it before freeing an entry it registered. Values that name no
// live registration are ignored.
void TPE_Unregister(int64_t handle);
// The entry a value names, or null when the value names no live registration.
TexturePageEntry* TPE_FromHandle(int64_t value);
// Whether the value lies in the handle range (live or not).
bool TPE_IsHandleValue(int64_t value);
// The handle of an entry's first live registration, or -1.
int64_t TPE_HandleOf(const TexturePageEntry* entry);
// Live registrations.
int32_t TPE_RegisteredCount();
// Forgets every registration and frees the table (a new game-data load, and
// shutdown). Entries are not touched.
void TPE_ResetTable();

// ---- Telling texture ids from entries --------------------------------------------------

// How one family reads a texture value.
enum class TextureValueKind
{
    None,      // -1, or (shader family) a value below the slot count that names no slot in use
    TextureId, // the value is a texture id (valid or not: callers check)
    Entry      // the value refers to an entry; resolve it with TPE_FromHandle
};

// Primitive drawer, in order: a value naming a slot in use is a texture id;
// -1 is none; above 16384 an entry; anything else a texture id that names
// no slot (the drawer raises its "Illegal texture supplied." for it).
TextureValueKind TextureValue_ClassifyForPrimitives(int64_t value, bool namesSlotInUse);
// Texture built-ins: -1, or a value not above the slot count, is a texture
// id; anything else an entry.
TextureValueKind TextureValue_ClassifyForTextureBuiltins(int64_t value, int32_t slotCount);
// Shader and vertex-buffer built-ins, in order: a value naming a slot in use
// is a texture id; -1 is none; a value below the slot count (compared as
// unsigned) is none; anything else an entry.
TextureValueKind TextureValue_ClassifyForShaders(int64_t value, int32_t slotCount, bool namesSlotInUse);

// interface settled
