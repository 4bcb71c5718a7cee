// With the sandbox on, no built-in that takes a file name reaches a file that
// lies beside the bundle folder, whatever ".." the name holds.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Hash.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Zip.h"
#include "Files/IO/LoadSave.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/IO/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kSecret = "SECRET";
// The digests of kSecret.
constexpr const char* kSecretMd5 = "44c7be48226ebad5dca8216674cad62b";
constexpr const char* kSecretSha1 = "3c3b274d119ff5a5ec6c1e215c1cb794d9973ac1";

// A call's argument: a number or a text.
struct Arg
{
    Arg(double x) : value(RValue_MakeReal(x)) {}
    Arg(int x) : value(RValue_MakeReal(x)) {}
    Arg(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    Arg(const std::string& text) : Arg(text.c_str()) {}
    RValue value;
};

// The file, buffer, hash and zip families in one registry, private file areas
// with a secret file, a secret directory and a secret archive planted beside
// the bundle folder, and the console captured.
class FileNameSandbox : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        ASSERT_TRUE(m_areas.Enter("sandboxgame"));
        GetSavePrefix();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        File_RegisterBuiltins();
        Buffer_RegisterBuiltins();
        Hash_RegisterBuiltins();
        Builtin_Register("zip_unzip", F_ZipUnzip, 2, 0);
        m_saved = g_pConsole;
        g_pConsole = &m_console;

        const fs::path beside = m_areas.BundleDir().parent_path();
        TestFileAreas::WriteFile(beside / "secret.txt", kSecret);
        TestFileAreas::WriteFile(beside / "secret.ini", "[s]\nk=SECRET\n");
        TestFileAreas::WriteFile(beside / "secretdir" / "x.txt", kSecret);
        WriteSecretArchive(beside / "secret.zip");
        TestFileAreas::WriteFile(m_areas.BundleDir() / "inside.txt", "inside");
        TestFileAreas::WriteFile(m_areas.BundleDir() / "sub" / "other.txt", "other");
    }

    void TearDown() override
    {
        Async_ProcessRequests();
        g_pConsole = m_saved;
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        File_CloseTextFiles();
        File_CloseBinaryFilesAtShutdown();
        Ini_Discard();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        m_areas.Leave();
    }

    static void WriteSecretArchive(const fs::path& path)
    {
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        zip_source_t* source = zip_source_buffer(zip, kSecret, strlen(kSecret), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, "unzipped.txt", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }

    // The built-in's result; a raised runtime error gives undefined.
    static RValue Call(const char* name, std::vector<Arg> args)
    {
        std::vector<RValue> values;
        for (Arg& arg : args)
            values.push_back(arg.value);
        RValue result = RValue_MakeUndefined();
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        if (Builtin_Get(id, &entry, nullptr, nullptr))
        {
            try
            {
                Builtin_Call(entry, result, nullptr, nullptr, int(values.size()), values.data());
            }
            catch (const ZkVLSException&)
            {
                result = RValue_MakeUndefined();
            }
        }
        for (RValue& value : values)
            if (RValue_IsRefKind(RValue_Kind(&value)))
                RValue_DropRef(&value);
        return result;
    }

    // The result as text: a number, a string or "<kind>"; released.
    static std::string Show(RValue value)
    {
        std::string text;
        if (RValue_Kind(&value) == kRValueReal)
            text = std::to_string(value.val);
        else if (RValue_Kind(&value) == kRValueString)
            text = RValue_StringText(&value);
        else
            text = std::string("<") + RValue_KindName(&value) + ">";
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
        return text;
    }

    static double Real(const char* name, std::vector<Arg> args)
    {
        RValue value = Call(name, std::move(args));
        const double real = RValue_Kind(&value) == kRValueReal ? value.val : -12345.0;
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
        return real;
    }

    // Every byte of a buffer as text.
    static std::string BufferText(double index)
    {
        const IBuffer* buffer = Buffer_Get(int32_t(index));
        if (buffer == nullptr)
            return "<no buffer>";
        return std::string(reinterpret_cast<const char*>(buffer->m_pData), size_t(buffer->m_Size));
    }

    // A digest result, shown as kSecret when it is the secret file's.
    static std::string Digest(const char* name, const std::string& file)
    {
        const std::string digest = Show(Call(name, {file}));
        return digest == kSecretMd5 || digest == kSecretSha1 ? kSecret : digest;
    }

    // What a script learns through each built-in that takes a file name, for
    // one name. Any text of kSecret in it means the file was reached.
    std::string Probe(const std::string& name)
    {
        std::string seen;
        seen += " exists=" + Show(Call("file_exists", {name}));
        seen += " md5=" + Digest("md5_file", name);
        seen += " sha1=" + Digest("sha1_file", name);
        seen += " load=" + Show(Call("buffer_load", {name}));
        const double loaded = Real("buffer_load", {name});
        if (loaded >= 0)
            seen += " loaded=" + BufferText(loaded);

        const double ext = Real("buffer_create", {16, kBufferFixed, 1});
        Show(Call("buffer_load_ext", {ext, name, 0}));
        const double partial = Real("buffer_create", {16, kBufferFixed, 1});
        Show(Call("buffer_load_partial", {partial, name, 0, 6, 0}));
        const double async = Real("buffer_create", {16, kBufferFixed, 1});
        Show(Call("buffer_load_async", {async, name, 0, -1}));
        Async_ProcessRequests();
        seen += " ext=" + BufferText(ext) + " partial=" + BufferText(partial) + " async=" + BufferText(async);

        const double text = Real("file_text_open_read", {name});
        if (text >= 0)
        {
            seen += " text=" + Show(Call("file_text_read_string", {text}));
            Show(Call("file_text_close", {text}));
        }
        const double binary = Real("file_bin_open", {name, 0});
        if (binary >= 0)
        {
            seen += " bin=" + Show(Call("file_bin_read_byte", {binary}));
            Show(Call("file_bin_close", {binary}));
        }

        Show(Call("file_copy", {name, "copied.txt"}));
        seen += " copied=" + TestFileAreas::ReadFile(m_areas.SaveDir() / "copied.txt");
        fs::remove(m_areas.SaveDir() / "copied.txt");
        return seen;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

TEST_F(FileNameSandbox, NoBuiltinReachesAFileBesideTheBundle)
{
    const char* names[] = {
        "../secret.txt",
        "..\\secret.txt",
        "assets/../secret.txt",
        "a/../../secret.txt",
        "sub/./../../secret.txt",
        "../SECRET.TXT",
    };
    for (const char* name : names)
    {
        const std::string seen = Probe(name);
        EXPECT_EQ(seen.find(kSecret), std::string::npos) << name << ":" << seen;
    }
}

TEST_F(FileNameSandbox, ANameThatStaysInsideTheBundleStillReadsIt)
{
    const std::string seen = Probe("sub/../inside.txt");
    EXPECT_NE(seen.find("exists=1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("loaded=inside"), std::string::npos) << seen;
    EXPECT_NE(seen.find("copied=inside"), std::string::npos) << seen;
}

TEST_F(FileNameSandbox, DirectoriesArchivesAndIniFilesBesideTheBundleStayOut)
{
    EXPECT_EQ(Real("directory_exists", {"../secretdir"}), 0.0);
    EXPECT_EQ(Show(Call("file_find_first", {"../secret*", 0})), "");
    Show(Call("file_find_close", {}));

    Show(Call("zip_unzip", {"../secret.zip", "out/"}));
    EXPECT_FALSE(fs::exists(m_areas.SaveDir() / "out" / "unzipped.txt"));

    Show(Call("ini_open", {"../secret.ini"}));
    EXPECT_EQ(Show(Call("ini_read_string", {"s", "k", "none"})), "none");
    Show(Call("ini_close", {}));

    Show(Call("load_csv", {"../secret.txt"}));
    EXPECT_EQ(m_console.text.find(kSecret), std::string::npos);
}

TEST_F(FileNameSandbox, SandboxOffStillReadsBesideTheBundle)
{
    LoadSave_SetSandboxOff(true);
    const std::string seen = Probe("../secret.txt");
    EXPECT_NE(seen.find("loaded=SECRET"), std::string::npos) << seen;
    EXPECT_NE(seen.find("md5=SECRET"), std::string::npos) << seen;
}
