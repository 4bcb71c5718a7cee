#include "Files/Function/Function_Hash.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{

// Digest texts: 32 or 40 hex digits and the terminator.
constexpr size_t kMD5TextSize = 2 * kMD5DigestSize + 1;
constexpr size_t kSHA1WordDigits = 8;
constexpr size_t kSHA1TextSize = kSHA1WordDigits * kSHA1StateWords + 1;
// A save-area file is fed to the digest in pieces of at most this size.
constexpr size_t kFilePieceSize = 2048;
constexpr int kBitsPerByte = 8;
constexpr uint16_t kByteMask = 0xFF;
// base64 blocks: the encoder's output and the decoder's output hold this much
// beyond their computed size.
constexpr size_t kBase64Slack = 4;

struct MD5Digest
{
    MD5Context context;
    MD5Digest() { MD5_Init(&context); }
    void Update(const void* bytes, size_t length) { MD5_Update(&context, bytes, length); }
    void Store(RValue& result)
    {
        MD5_Final(&context);
        char* text = static_cast<char*>(ZK_ALLOC_ZEROED(kMD5TextSize));
        if (text == nullptr)
            return;
        for (int i = 0; i < kMD5DigestSize; ++i)
            std::snprintf(text + 2 * i, kMD5TextSize - size_t(2 * i), "%02x", context.digest[i]);
        RValue_SetString(&result, text);
        ZK_FREE(text);
    }
};

struct SHA1Digest
{
    SHA1Context context;
    SHA1Digest() { SHA1_Init(&context); }
    void Update(const void* bytes, size_t length) { SHA1_Update(&context, bytes, length); }
    void Store(RValue& result)
    {
        SHA1_Final(&context);
        char* text = static_cast<char*>(ZK_ALLOC_ZEROED(kSHA1TextSize));
        if (text == nullptr)
            return;
        for (size_t i = 0; i < size_t(kSHA1StateWords); ++i)
            std::snprintf(text + kSHA1WordDigits * i, kSHA1TextSize - kSHA1WordDigits * i, "%08x", context.state[i]);
        RValue_SetString(&result, text);
        ZK_FREE(text);
    }
};

template <typename Digest> void HashUtf8(RValue& result, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    Digest digest;
    digest.Update(text, std::strlen(text));
    digest.Store(result);
}

// Hashes the text's 16-bit form, two little-endian bytes per unit, without
// the terminating unit.
template <typename Digest> void HashUnits16(RValue& result, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    const size_t units = size_t(Utf8_CountUnits16(text));
    const size_t bytes = 2 * units;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(bytes + 2));
    if (block == nullptr)
        return;
    auto* form = static_cast<uint16_t*>(ZK_ALLOC(sizeof(uint16_t) * (units + 1)));
    if (form == nullptr)
    {
        ZK_FREE(block);
        return;
    }
    Utf8_ToUnits16(text, form);
    for (size_t i = 0; i < units; ++i)
    {
        block[2 * i] = static_cast<uint8_t>(form[i] & kByteMask);
        block[2 * i + 1] = static_cast<uint8_t>((form[i] >> kBitsPerByte) & kByteMask);
    }
    ZK_FREE(form);
    Digest digest;
    digest.Update(block, bytes);
    ZK_FREE(block);
    digest.Store(result);
}

// Feeds the save-area file at `path` to the digest, in pieces, as many bytes
// as its length when opened. False when it cannot be opened as a file.
template <typename Digest> bool DigestSaveFile(Digest& digest, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat info;
    // A directory "exists" too but holds no bytes to hash.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        std::fclose(file);
        return false;
    }
    uint8_t piece[kFilePieceSize];
    int64_t left = info.st_size;
    while (left > 0)
    {
        const size_t want = left < int64_t(kFilePieceSize) ? size_t(left) : kFilePieceSize;
        const size_t got = std::fread(piece, 1, want, file);
        if (got == 0)
            break;
        digest.Update(piece, got);
        left -= int64_t(got);
    }
    std::fclose(file);
    return true;
}

// The digest of a game file, the save area before the bundle area; the empty
// string when the file is in neither or cannot be opened.
template <typename Digest> void HashFile(RValue& result, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    Digest digest;
    if (LoadSave_SaveFileExists(name))
    {
        char path[kLoadSavePathSize];
        if (!LoadSave_MakeSavePath(path, sizeof(path), name) || !DigestSaveFile(digest, path))
        {
            RValue_SetString(&result, "");
            return;
        }
        digest.Store(result);
        return;
    }
    if (!LoadSave_BundleFileExists(name))
    {
        RValue_SetString(&result, "");
        return;
    }
    int length = 0;
    char* bytes = LoadSave_ReadBundleFile(name, &length);
    if (bytes == nullptr)
    {
        RValue_SetString(&result, "");
        return;
    }
    digest.Update(bytes, size_t(length > 0 ? length : 0));
    ZK_FREE(bytes);
    digest.Store(result);
}

} // namespace

void F_Md5StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashUtf8<MD5Digest>(result, argc, args);
}

void F_Sha1StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashUtf8<SHA1Digest>(result, argc, args);
}

void F_Md5StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashUnits16<MD5Digest>(result, argc, args);
}

void F_Sha1StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashUnits16<SHA1Digest>(result, argc, args);
}

void F_Md5File(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashFile<MD5Digest>(result, argc, args);
}

void F_Sha1File(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HashFile<SHA1Digest>(result, argc, args);
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    const size_t length = std::strlen(text);
    // A third more than the input plus four covers the padded groups and the
    // terminator; never less than the encoder's own figure.
    size_t size = length + length / 3 + kBase64Slack;
    if (size < Base64_EncodedCapacity(length))
        size = Base64_EncodedCapacity(length);
    char* out = static_cast<char*>(ZK_ALLOC_ZEROED(size));
    if (out == nullptr)
        return;
    Base64_Encode(text, length, out);
    RValue_SetString(&result, out);
    ZK_FREE(out);
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* text = ZkGS(a, 0);
    const size_t capacity = std::strlen(text) * 3 / 4 + kBase64Slack;
    auto* out = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(capacity));
    if (out == nullptr)
        return;
    // The block is zero-filled and holds more than the decoded bytes, so the
    // result ends at the first zero byte among them or right after them.
    Base64_Decode(text, capacity - 1, out, true);
    RValue_SetString(&result, reinterpret_cast<const char*>(out));
    ZK_FREE(out);
}

namespace
{

constexpr int32_t kHashArgumentCount = 1;

// The rows in their fixed order; every one takes one argument.
constexpr BuiltinRow kHashRows[] = {
    {"base64_encode", F_Base64Encode, kHashArgumentCount},
    {"base64_decode", F_Base64Decode, kHashArgumentCount},
    {"md5_string_unicode", F_Md5StringUnicode, kHashArgumentCount},
    {"md5_string_utf8", F_Md5StringUtf8, kHashArgumentCount},
    {"md5_file", F_Md5File, kHashArgumentCount},
    {"sha1_string_unicode", F_Sha1StringUnicode, kHashArgumentCount},
    {"sha1_string_utf8", F_Sha1StringUtf8, kHashArgumentCount},
    {"sha1_file", F_Sha1File, kHashArgumentCount},
};

} // namespace

void Hash_RegisterBuiltins()
{
    Builtin_RegisterRows(kHashRows);
}
