/*
 * Saves a map as text bound to one machine and loads it back, through a save file or a buffer.
 * Saving joins a tag, derived from the machine identity, to the base64 of the map's JSON. Loading
 * recomputes the tag, compares it with the first 80 characters and decodes the rest into a new
 * map; a mismatch ends the load with the no-handle result. Both storage forms share SecureText,
 * TagMatches and MapFromEncoded, so they stay interchangeable. The one piece of shared state is
 * the identity source, and changing it between save and load changes the expected tag.
 */
#include "Files/Function/Function_MapSecure.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Function_OS.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Each digest word is written as this many hex digits.
constexpr int kTagDigitsPerWord = 8;
constexpr int kTagDigestCount = 2;
// Ties the layout constants together: 2 digests of 5 words at 8 digits each give 80 characters.
static_assert(kTagDigestCount * kSHA1StateWords * kTagDigitsPerWord == kMapSecureTagLength);
// Salts of the two chained digests, so the tag is not a bare SHA-1 of the
// machine id that other programs could reproduce by accident.
constexpr const char kTagSaltFirst[] = "ds_map secure tag, part one";
constexpr const char kTagSaltSecond[] = "ds_map secure tag, part two";

// Null selects the platform's device id.
MapSecureIdentityFn s_IdentitySource = nullptr;

// Owns a block of the engine allocator.
class Block
{
  public:
    explicit Block(void* block) : m_block(block) {}
    ~Block() { ZK_FREE(m_block); }
    // A copy would free the same block twice.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    char* Text() const { return static_cast<char*>(m_block); }
    uint8_t* Bytes() const { return static_cast<uint8_t*>(m_block); }

  private:
    void* m_block;
};

// Writes 40 hex digits and a NUL, so `out` needs 41 bytes.
void AppendDigest(const char* salt, const char* first, const char* second, char* out)
{
    SHA1Context context;
    SHA1_Init(&context);
    // The salt's NUL is hashed too and separates it from the text that follows.
    SHA1_Update(&context, salt, strlen(salt) + 1);
    SHA1_Update(&context, first, strlen(first));
    SHA1_Update(&context, second, strlen(second));
    SHA1_Final(&context);
    // Each snprintf ends with a NUL that the next word overwrites: word 0 fills offsets 0 to 7 and
    // its NUL at 8 becomes the first digit of word 1.
    for (int i = 0; i < kSHA1StateWords; ++i)
        snprintf(out + i * kTagDigitsPerWord, kTagDigitsPerWord + 1, "%08x", context.state[i]);
}

// The secure text of a map: the tag, then the base64 of its JSON text with
// the terminating zero byte.
std::string SecureText(int32_t mapIndex)
{
    char tag[kMapSecureTagLength + 1];
    DsMap_SecureTag(tag);
    char* json = nullptr;
    Json_EncodeDsMap(mapIndex, &json);
    // Frees the JSON on return; `text` may point into it, so it must outlive the encoding.
    Block owned(json);
    const char* text = json != nullptr ? json : kMapSecureEmptyJson;
    const size_t length = strlen(text) + 1;
    Block encoded(ZK_ALLOC(Base64_EncodedCapacity(length)));
    Base64_Encode(text, length, encoded.Text());
    return std::string(tag) + encoded.Text();
}

// A new map from the base64 text that follows the tag; -1 when it is not
// JSON.
int32_t MapFromEncoded(const char* encoded, int64_t available)
{
    // Room for three bytes per four characters, plus slack. For 16 characters this is 17 * 3 / 4 +
    // 4 = 16 bytes, enough for the 12 decoded.
    const int64_t capacity = (available + 1) * 3 / 4 + 4;
    Block decoded(ZK_ALLOC_ZEROED(size_t(capacity)));
    if (decoded.Bytes() == nullptr)
        return kDsNoHandle;
    // The limit is one below the capacity, so the last zeroed byte remains as the terminator the
    // JSON reader needs.
    Base64_Decode(encoded, size_t(capacity) - 1, decoded.Bytes(), true);
    return Json_DecodeIntoDsMap(decoded.Text(), kDsNoHandle);
}

// Reads 80 bytes without a length check; callers must supply that many.
bool TagMatches(const char* bytes)
{
    char tag[kMapSecureTagLength + 1];
    DsMap_SecureTag(tag);
    return memcmp(bytes, tag, kMapSecureTagLength) == 0;
}

} // namespace

void DsMap_SecureTagOf(const char* identity, char* out)
{
    const char* text = identity != nullptr ? identity : "";
    char first[kSHA1StateWords * kTagDigitsPerWord + 1];
    AppendDigest(kTagSaltFirst, text, "", first);
    // Copies 41 bytes; the NUL at offset 40 is then overwritten by the second digest, which also
    // covers the first one's digits.
    memcpy(out, first, sizeof(first));
    AppendDigest(kTagSaltSecond, first, text, out + kSHA1StateWords * kTagDigitsPerWord);
    out[kMapSecureTagLength] = '\0';
}

void DsMap_SecureTag(char* out)
{
    // Either source hands over a text that is freed below. A null identity is hashed as an empty
    // text.
    char* identity = s_IdentitySource != nullptr ? s_IdentitySource() : Platform_GetDeviceId();
    DsMap_SecureTagOf(identity, out);
    ZK_FREE(identity);
}

void DsMap_SetSecureIdentitySource(MapSecureIdentityFn source)
{
    s_IdentitySource = source;
}

void F_DsMapSecureSave(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<2> given(argc, args);
    result = RValue_MakeReal(0.0);
    const int32_t mapIndex = ZkGI32(given, 0);
    const char* name = ZkGS(given, 1);
    const std::string text = SecureText(mapIndex);
    LoadSave_WriteSaveFile(name, text.data(), int(text.size()));
}

void F_DsMapSecureLoad(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<1> given(argc, args);
    result = RValue_MakeReal(kDsNoHandle);
    const char* name = ZkGS(given, 0);
    char path[kMapSecurePathCapacity];
    if (!LoadSave_MakeSavePath(path, sizeof(path), name))
        return;
    int length = 0;
    Block file(LoadSave_ReadFile(path, &length));
    // The length test precedes TagMatches so that a short file is not read past its end.
    if (file.Text() == nullptr || length < kMapSecureTagLength || !TagMatches(file.Text()))
        return;
    result = RValue_MakeReal(MapFromEncoded(file.Text() + kMapSecureTagLength, length - kMapSecureTagLength));
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<2> given(argc, args);
    const int32_t mapIndex = ZkGI32(given, 0);
    const int32_t bufferIndex = ZkGI32(given, 1);
    HeldValue text;
    RValue_InitString(&text.value, SecureText(mapIndex).c_str());
    result = RValue_MakeReal(double(Buffer_WriteValue(bufferIndex, kBufferText, &text.value)));
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<1> given(argc, args);
    result = RValue_MakeReal(kDsNoHandle);
    IBuffer* buffer = Buffer_Get(ZkGI32(given, 0));
    if (buffer == nullptr)
        return;
    // Zeroed so that a short read leaves zero bytes, which match no hex digit and fail the
    // comparison.
    char tag[kMapSecureTagLength] = {};
    buffer->ReadBlock(tag, 1, kMapSecureTagLength);
    if (!TagMatches(tag))
        return;
    const int64_t rest = int64_t(buffer->m_Size) - (kMapSecureTagLength - 1);
    if (rest <= 0)
        return;
    // The extra zeroed byte keeps the text terminated even when the read fills all the requested
    // bytes.
    Block encoded(ZK_ALLOC_ZEROED(size_t(rest) + 1));
    if (encoded.Text() == nullptr)
        return;
    const int got = buffer->ReadBlock(encoded.Text(), 1, rest);
    result = RValue_MakeReal(MapFromEncoded(encoded.Text(), got));
}
