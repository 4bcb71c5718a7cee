// The buffer built-ins for files, base64, digests and compression, and the
// registration order of the buffer family.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "support/FileAreaSandbox.h"

#include "BuiltinArgs.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The tests reach each built-in the way a script would: Call finds the name in the function table,
// fetches its record and runs the handler with an Args list and a Result to fill. Real and ErrorOf
// wrap Call for a numeric result and for an error message. Make, Get and Content go round the
// built-ins and touch the buffer's fields directly, so a test can set up or inspect bytes on its
// own. The buffer table, the function table, the console pointer and the error flags are global,
// so SetUp and TearDown reset them around each test.
constexpr const char* kNone = "<none>";

// A built-in's result, released when it goes.
struct Result
{
    RValue value = RValue_MakeUndefined();
    // A handler may leave a string here, which holds a reference to drop. A real or an undefined
    // value holds none, hence the kind test.
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    double Real() const { return RValue_ToReal(&value); }
    std::string Text() const { return RValue_StringText(&value); }
};

// Private file areas, an empty buffer table with only the buffer built-ins
// registered, and the console captured.
class BufferStorageBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("bufferbuiltins"));
        GetSavePrefix();
        Buffer_DeleteAll();
        // The function table must be empty before the buffer family registers, so that its ids
        // start at 0. FamilyRegistersInItsOrder compares ids with row positions and depends on
        // this.
        Builtin_FreeAll();
        Buffer_RegisterBuiltins();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        // The capturing console is a member of the fixture and dies with it, so the global pointer
        // has to be put back before then.
        g_pConsole = m_saved;
        // Both flags outlive the test. A test that leaves early after suppressing errors would
        // otherwise change how the next one sees them.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Buffer_DeleteAll();
        Builtin_FreeAll();
        m_areas.Leave();
    }

    // Returns void and fills a reference because the ASSERT macros can only leave a void function.
    // A failed lookup ends Call but not its caller, which goes on with an undefined result. A
    // wrong argument count is reported and the handler still runs. Handlers that set no result
    // leave the value undefined, which several tests check for.
    static void Call(const char* name, Result& result, Args& args)
    {
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Function_FindByName(name, &id)) << name;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        EXPECT_EQ(entry->argumentCount, args.Count()) << name;
        Builtin_Call(entry, result.value, nullptr, nullptr, args.Count(), args.Data());
    }

    // For numeric results: the number is taken out before the Result releases its value. A test
    // that needs the text or the kind of a result uses Call with its own Result.
    static double Real(const char* name, Args&& args)
    {
        Result result;
        Call(name, result, args);
        return result.Real();
    }

    // The Result lives inside the try block, so it is released on both paths. A call that raises
    // nothing gives the marker text, which makes a failed comparison easy to read.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            Result result;
            Call(name, result, args);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return kNone;
    }

    static IBuffer* Get(double index) { return Buffer_Get(int32_t(index)); }

    // A buffer of the type holding the bytes, all counted as content.
    static double Make(const std::string& bytes, int type = kBufferFixed, int size = -1, int alignment = 1)
    {
        // A negative size means as long as the bytes: Make("ab") creates 2 bytes. A size given by
        // the caller must be at least the length of the bytes, because the copy below has no bound
        // of its own.
        const double index = Real("buffer_create", {R(size < 0 ? double(bytes.size()) : size), R(type), R(alignment)});
        IBuffer* buffer = Get(index);
        memcpy(buffer->m_pData, bytes.data(), bytes.size());
        // The copy bypasses the buffer's write functions, so the used size is set by hand.
        // Digests, encoding and compression called with a size of -1 would otherwise not see the
        // content.
        buffer->m_UsedSize = int32_t(bytes.size());
        return index;
    }

    // Returns the whole storage, m_Size bytes, rather than the used part. Comparing it with a
    // literal therefore also proves that the buffer has no spare bytes at the end.
    static std::string Content(double index)
    {
        const IBuffer* buffer = Get(index);
        return std::string(reinterpret_cast<const char*>(buffer->m_pData), size_t(buffer->m_Size));
    }

    std::string Saved(const char* name) const { return TestFileAreas::ReadFile(m_areas.SaveDir() / name); }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

// A row's position is the id expected for its name, so a built-in inserted in the middle shifts
// the ids after it and fails here. The count is asserted first, which also catches an extra one at
// the end.
TEST_F(BufferStorageBuiltins, FamilyRegistersInItsOrder)
{
    struct Row
    {
        const char* name;
        int32_t argumentCount;
    };
    const Row rows[] = {
        {"buffer_create", 3},
        {"buffer_delete", 1},
        {"buffer_write", 3},
        {"buffer_read", 2},
        {"buffer_poke", 4},
        {"buffer_peek", 3},
        {"buffer_seek", 3},
        {"buffer_save", 2},
        {"buffer_save_ext", 4},
        {"buffer_load", 1},
        {"buffer_load_ext", 3},
        {"buffer_load_partial", 5},
        {"buffer_save_async", 4},
        {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1},
        {"buffer_async_group_end", 0},
        {"buffer_async_group_option", 2},
        {"buffer_copy", 5},
        {"buffer_exists", 1},
        {"buffer_get_type", 1},
        {"buffer_get_alignment", 1},
        {"buffer_fill", 5},
        {"buffer_get_size", 1},
        {"buffer_tell", 1},
        {"buffer_resize", 2},
        {"buffer_md5", 3},
        {"buffer_sha1", 3},
        {"buffer_crc32", 3},
        {"buffer_base64_encode", 3},
        {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1},
        {"buffer_get_address", 1},
        {"buffer_get_surface", 3},
        {"buffer_set_surface", 3},
        {"buffer_set_used_size", 2},
        {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5},
        {"buffer_copy_from_vertex_buffer", 5},
        {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(rows)));
    for (int32_t id = 0; id < int32_t(std::size(rows)); ++id)
    {
        int32_t found = kFunctionIdNone;
        ASSERT_TRUE(Function_FindByName(rows[id].name, &found)) << rows[id].name;
        EXPECT_EQ(found, id) << rows[id].name;
        EXPECT_EQ(Builtin_GetArgCount(id), rows[id].argumentCount) << rows[id].name;
    }
}

TEST_F(BufferStorageBuiltins, SaveWritesTheUsedContent)
{
    // 64 bytes are allocated and 10 are used, so the two sizes can be told apart: the saved file
    // must hold 10 bytes, not 64.
    const double b = Real("buffer_create", {R(64), R(kBufferGrow), R(1)});
    IBuffer* buffer = Get(b);
    memcpy(buffer->m_pData, "0123456789", 10);
    buffer->m_UsedSize = 10;
    {
        Result result;
        Args args{R(b), S("all.bin")};
        Call("buffer_save", result, args);
        EXPECT_EQ(RValue_Kind(&result.value), kRValueReal);
        EXPECT_EQ(result.Real(), 0.0);
    }
    EXPECT_EQ(Saved("all.bin"), "0123456789");
    {
        Result result;
        // Offset 20 with length 5 lies inside the 64 allocated bytes but past the 10 used ones.
        // The expected file is the single byte at offset 9, so the range is held to the used
        // content: start 9, length 1.
        Args args{R(b), S("sub/ext.bin"), R(20), R(5)};
        Call("buffer_save_ext", result, args);
        EXPECT_EQ(RValue_Kind(&result.value), kRValueUndefined);
    }
    EXPECT_EQ(Saved("sub/ext.bin"), "9");
    EXPECT_EQ(Real("buffer_save", {R(b), S("")}), 0.0) << "a failed save is not reported";
}

TEST_F(BufferStorageBuiltins, LoadMakesAGrowBufferOfTheFile)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "five.bin", "12345");
    const double b = Real("buffer_load", {S("five.bin")});
    ASSERT_GE(b, 0.0);
    IBuffer* buffer = Get(b);
    EXPECT_EQ(buffer->m_Type, kBufferGrow);
    EXPECT_EQ(buffer->m_Size, 5);
    EXPECT_EQ(buffer->m_UsedSize, 5);
    EXPECT_EQ(buffer->m_Position, 0);
    EXPECT_EQ(buffer->m_Alignment, 1);
    EXPECT_EQ(Content(b), "12345");
    EXPECT_EQ(m_console.text, "");

    // Counted after the successful load, so the baseline includes that buffer and the failed loads
    // must add nothing to it.
    const int32_t live = Buffer_CountLive(nullptr);
    // five.bin exists in the save area, so the two names with a web scheme show that the prefix is
    // not stripped to find a local file.
    for (const char* name : {"missing.bin", "http://five.bin", "https://five.bin"})
    {
        m_console.text.clear();
        EXPECT_EQ(Real("buffer_load", {S(name)}), -1.0) << name;
        EXPECT_EQ(m_console.text, std::string("ERROR!!! :: Failed to open file: ") + name + " for buffer_load()\n");
    }
    EXPECT_EQ(Buffer_CountLive(nullptr), live) << "a failed load keeps no slot";
}

TEST_F(BufferStorageBuiltins, LoadExtAndPartialCopyIntoABuffer)
{
    // The file is put in the bundle area here, while the buffer_load test uses the save area, so
    // between them both places are read.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "ten.bin", "0123456789");
    const double fixed = Make(std::string(4, '.'));
    const double grow = Make(std::string(4, '.'), kBufferGrow);
    Result ignored;
    // From offset 2 the fixed buffer has room for 2 of the 10 bytes, and the rest is cut off. The
    // grow buffer in the next call extends to 2 + 10 = 12 bytes and takes the whole file.
    Args ext1{R(fixed), S("ten.bin"), R(2)};
    Call("buffer_load_ext", ignored, ext1);
    EXPECT_EQ(Content(fixed), "..01");
    Args ext2{R(grow), S("ten.bin"), R(2)};
    Call("buffer_load_ext", ignored, ext2);
    EXPECT_EQ(Content(grow), "..0123456789");
    EXPECT_EQ(Get(grow)->m_Position, 0);
    // The numbers are the file offset, the length and the buffer offset: "56" is read from offset
    // 5 and lands at offset 1. The buffer held "..01", so its last byte, 1, is left from the
    // earlier load and the result is ".561".
    Args partial{R(fixed), S("ten.bin"), R(5), R(2), R(1)};
    Call("buffer_load_partial", ignored, partial);
    EXPECT_EQ(Content(fixed), ".561");
    EXPECT_EQ(RValue_Kind(&ignored.value), kRValueUndefined);
}

TEST_F(BufferStorageBuiltins, Base64BuiltIns)
{
    const double ab = Make("ab");
    Result encoded;
    // A size of -1 stands for the rest of the content, here both bytes.
    Args encodeArgs{R(ab), R(0), R(-1)};
    Call("buffer_base64_encode", encoded, encodeArgs);
    EXPECT_EQ(encoded.Text(), "YWI=");

    const double decoded = Real("buffer_base64_decode", {S("YWI=")});
    ASSERT_GE(decoded, 0.0);
    EXPECT_EQ(Get(decoded)->m_Type, kBufferGrow);
    EXPECT_EQ(Content(decoded), "ab");
    const int32_t live = Buffer_CountLive(nullptr);
    EXPECT_EQ(Real("buffer_base64_decode", {S("")}), -1.0);
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
    EXPECT_EQ(m_console.text, "");

    // "YWJj" decodes to the three bytes abc, which go to offsets 2 to 4. The dots on both sides
    // show that nothing else is written.
    const double target = Make("......");
    Result ignored;
    Args ext{R(target), S("YWJj"), R(2)};
    Call("buffer_base64_decode_ext", ignored, ext);
    EXPECT_EQ(Content(target), "..abc.");
}

TEST_F(BufferStorageBuiltins, DigestBuiltIns)
{
    const double abc = Make("abc");
    // The expected value is the bitwise complement of the usual CRC-32 of abc, 891568578, since
    // the built-in's result lacks the final inversion. A value from a standard CRC tool will not
    // match. It is also above the signed 32-bit range, so it must reach the script as an unsigned
    // number.
    EXPECT_EQ(Real("buffer_crc32", {R(abc), R(0), R(-1)}), 3403398717.0);
    Result md5;
    Args md5Args{R(abc), R(0), R(3)};
    Call("buffer_md5", md5, md5Args);
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");
    Result sha1;
    Args sha1Args{R(abc), R(0), R(3)};
    Call("buffer_sha1", sha1, sha1Args);
    EXPECT_EQ(sha1.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // With no bytes to digest the two differ: buffer_md5 leaves its result undefined, while
    // buffer_sha1 returns the digest of zero bytes. Each call has a fresh Result, so an undefined
    // value cannot be left over from another.
    const double empty = Real("buffer_create", {R(0), R(kBufferFixed), R(1)});
    Result unchanged;
    Args emptyArgs{R(empty), R(0), R(-1)};
    Call("buffer_md5", unchanged, emptyArgs);
    EXPECT_EQ(RValue_Kind(&unchanged.value), kRValueUndefined);
    Result nothing;
    Args nothingArgs{R(empty), R(0), R(-1)};
    Call("buffer_sha1", nothing, nothingArgs);
    EXPECT_EQ(nothing.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(BufferStorageBuiltins, CompressAndDecompressMakeBuffersOfTheSourceKind)
{
    const std::string text = "compress me, compress me, compress me";
    for (int type : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferFast})
    {
        // The source has 64 bytes and alignment 4, and the text fills 37. Unpacking must give
        // exactly 37 bytes, so a size of -1 ends at the used content and not at the allocated
        // size.
        const double source = Real("buffer_create", {R(64), R(type), R(4)});
        ASSERT_EQ(Buffer_WriteBytesAt(int32_t(source), text.data(), int(text.size())), kBufferOk);
        const double packed = Real("buffer_compress", {R(source), R(0), R(-1)});
        ASSERT_GE(packed, 0.0) << type;
        EXPECT_EQ(Get(packed)->m_Type, type);
        EXPECT_EQ(Get(packed)->m_Alignment, 4);
        const double unpacked = Real("buffer_decompress", {R(packed)});
        ASSERT_GE(unpacked, 0.0) << type;
        EXPECT_EQ(Get(unpacked)->m_Type, type);
        EXPECT_EQ(Get(unpacked)->m_Alignment, 4);
        EXPECT_EQ(Get(unpacked)->m_UsedSize, int32_t(text.size()));
        EXPECT_EQ(Content(unpacked), text) << type;
        EXPECT_EQ(Get(source)->m_UsedSize, int32_t(text.size())) << "the source is not changed";
    }

    // A zlib stream starts with two bytes that, read as a big-endian number, divide by 31. "th" is
    // 29800, which leaves 9, so inflate stops at the header with its data error, -3.
    const double garbage = Make("this is not zlib");
    const int32_t live = Buffer_CountLive(nullptr);
    EXPECT_EQ(Real("buffer_decompress", {R(garbage)}), -1.0);
    EXPECT_EQ(m_console.text, "inflate failed with error:-3 incorrect header check\n");
    const double empty = Real("buffer_create", {R(8), R(kBufferGrow), R(1)});
    EXPECT_EQ(Real("buffer_compress", {R(empty), R(0), R(-1)}), -1.0);
    // The one extra buffer is the empty source created after the count, so neither the failed
    // decompress nor the failed compress keeps a slot.
    EXPECT_EQ(Buffer_CountLive(nullptr), live + 1);
}

// SetUp empties the buffer table and this test creates no buffer, so index 7 names none. The
// compress and decompress messages differ from the others: they name the function and leave out
// the index.
TEST_F(BufferStorageBuiltins, IndexNamingNoBufferRaises)
{
    struct Case
    {
        const char* name;
        std::initializer_list<RValue> args;
        const char* error;
    };
    const Case cases[] = {
        {"buffer_save", {R(7), S("x.bin")}, "Illegal Buffer Index 7"},
        {"buffer_save_ext", {R(7), S("x.bin"), R(0), R(1)}, "Illegal Buffer Index 7"},
        {"buffer_load_ext", {R(7), S("x.bin"), R(0)}, "Illegal Buffer Index 7"},
        {"buffer_load_partial", {R(7), S("x.bin"), R(0), R(1), R(0)}, "Illegal Buffer Index 7"},
        {"buffer_md5", {R(7), R(0), R(1)}, "Illegal Buffer Index 7"},
        {"buffer_sha1", {R(7), R(0), R(1)}, "Illegal Buffer Index 7"},
        {"buffer_crc32", {R(7), R(0), R(1)}, "Illegal Buffer Index 7"},
        {"buffer_base64_encode", {R(7), R(0), R(1)}, "Illegal Buffer Index 7"},
        {"buffer_base64_decode_ext", {R(7), S("YQ=="), R(0)}, "Illegal Buffer Index 7"},
        {"buffer_compress", {R(7), R(0), R(1)}, "Error in buffer_compress(): Illegal Buffer Index"},
        {"buffer_decompress", {R(7)}, "Error in buffer_decompress(): Illegal Buffer Index"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.name, Args(c.args)), c.error) << c.name;
    // With errors suppressed the same calls must return instead of throwing; Real has no catch, so
    // an exception would fail the test. Each built-in then gives its own fallback, -1 for
    // buffer_compress and 0 for buffer_save.
    Error_SetSuppressed(true);
    EXPECT_EQ(Real("buffer_compress", {R(7), R(0), R(1)}), -1.0);
    EXPECT_EQ(Real("buffer_save", {R(7), S("x.bin")}), 0.0);
    Error_SetSuppressed(false);
}
