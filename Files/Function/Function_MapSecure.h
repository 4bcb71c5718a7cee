// The machine-bound secure forms of a ds_map: ds_map_secure_save,
// ds_map_secure_load, ds_map_secure_save_buffer and
// ds_map_secure_load_buffer.
//
// Layout of the secure text, in a file or a buffer: an 80-character machine
// tag (lower-case hexadecimal), then the base64 of the map's JSON text with
// its terminating zero byte; nothing after the base64 text.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

constexpr int kMapSecureTagLength = 80;
// JSON text saved for a handle that names no map.
constexpr const char* kMapSecureEmptyJson = "{ }";
// Longest save-area path of a secure file.
constexpr int kMapSecurePathCapacity = 1024;

// Writes the tag of a machine identity text into `out` (kMapSecureTagLength
// characters and a NUL): two chained SHA-1 digests of the text rendered as
// eight hex digits per 32-bit word. The same text always gives the same tag.
void DsMap_SecureTagOf(const char* identity, char* out);
// The tag of this machine: DsMap_SecureTagOf of the identity source below.
void DsMap_SecureTag(char* out);

// Where the machine identity text comes from: a new engine-allocated text
// the caller frees. The default source reads the device id of the platform;
// tests install a stand-in to play another machine. Null restores the
// default.
using MapSecureIdentityFn = char* (*)();
void DsMap_SetSecureIdentitySource(MapSecureIdentityFn source);

#define ZK_MAP_SECURE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_MAP_SECURE_HANDLER(F_DsMapSecureSave);
ZK_MAP_SECURE_HANDLER(F_DsMapSecureLoad);
ZK_MAP_SECURE_HANDLER(F_DsMapSecureSaveBuffer);
ZK_MAP_SECURE_HANDLER(F_DsMapSecureLoadBuffer);
#undef ZK_MAP_SECURE_HANDLER

// interface settled
