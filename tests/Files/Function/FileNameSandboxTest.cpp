// With the sandbox on, no built-in that takes a file name reaches a file that
// lies beside the bundle folder, whatever ".." the name holds.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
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
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Planted as the whole of secret.txt and of the archive's entry, and as the value of k in
// secret.ini, so a leak through any route shows up as this text. Its six characters match the 6
// that Probe passes to buffer_load_partial and fit in a probe buffer with zeros to spare.
constexpr const char* kSecret = "SECRET";
// The digests of kSecret.
constexpr const char* kSecretMd5 = "4429f4957975726cf7a2a77bfdf40e07";
constexpr const char* kSecretSha1 = "3c67d6ecc811922b4a43a1235751581ed9ac17dc";
// Size of the fixed buffers buffer_load_ext, buffer_load_partial and
// buffer_load_async load into.
constexpr int kProbeBufferSize = 16;

// A call's argument: a number or a text.
struct Arg
{
    // The constructors are implicit so that a braced list such as {ext, name, 0} turns into a
    // vector of Arg.
    Arg(double x) : value(RValue_MakeReal(x)) {}
    // A literal 0 is an int and also a null pointer constant. Without this exact match, it would
    // be ambiguous between double and const char*.
    Arg(int x) : value(RValue_MakeReal(x)) {}
    // The string's reference is dropped by Call once the built-in has run.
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
        // A failed assertion leaves SetUp at once, before a file is planted or the console
        // swapped.
        ASSERT_TRUE(m_areas.Enter("sandboxgame"));
        GetSavePrefix();
        Buffer_DeleteAll();
        // Emptying the registry first means the names Call looks up can only find what the next
        // lines register.
        Builtin_FreeAll();
        File_RegisterBuiltins();
        Buffer_RegisterBuiltins();
        Hash_RegisterBuiltins();
        Builtin_Register("zip_unzip", F_ZipUnzip, 2, 0);
        // m_console is a member and dies with the fixture, so the previous console is kept for
        // TearDown to put back.
        m_saved = g_pConsole;
        g_pConsole = &m_console;

        // One level above the bundle folder, so a plain "../secret.txt" taken from the bundle
        // names the planted file exactly.
        const fs::path beside = m_areas.BundleDir().parent_path();
        TestFileAreas::WriteFile(beside / "secret.txt", kSecret);
        // Section s and key k are what the ini test asks for; its default is "none", so the two
        // answers can't be confused.
        TestFileAreas::WriteFile(beside / "secret.ini", "[s]\nk=SECRET\n");
        TestFileAreas::WriteFile(beside / "secretdir" / "x.txt", kSecret);
        WriteSecretArchive(beside / "secret.zip");
        TestFileAreas::WriteFile(m_areas.BundleDir() / "inside.txt", "inside");
        // Gives the bundle a real sub folder, so names that go through "sub/.." pass through a
        // directory that exists.
        TestFileAreas::WriteFile(m_areas.BundleDir() / "sub" / "other.txt", "other");
    }

    void TearDown() override
    {
        // Outstanding loads are processed while their target buffers still exist; Buffer_DeleteAll
        // comes later.
        Async_ProcessRequests();
        g_pConsole = m_saved;
        // Both error flags are global, so they are cleared here to keep a raised error out of the
        // next test.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        File_CloseTextFiles();
        File_CloseBinaryFilesAtShutdown();
        Ini_Discard();
        Ds_FreeAll();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        // Comes last, after text files, binary files and the ini have been let go of, since those
        // may lie in the private areas.
        m_areas.Leave();
    }

    // Returns void because the ASSERT macros need it. A failure here ends this helper but not
    // SetUp, which carries on.
    static void WriteSecretArchive(const fs::path& path)
    {
        int error = 0;
        // Creates the archive if it is missing and empties it if it exists, so the result holds
        // one entry.
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        // The final 0 tells libzip not to free the data. It reads the bytes as late as zip_close,
        // which is fine for a string literal that lives as long as the program.
        zip_source_t* source = zip_source_buffer(zip, kSecret, strlen(kSecret), 0);
        ASSERT_NE(source, nullptr);
        // On success the archive takes over the source, so it isn't freed here.
        ASSERT_GE(zip_file_add(zip, "unzipped.txt", source, ZIP_FL_ENC_UTF_8), 0);
        // The file reaches the disk at this point; the earlier calls only queue the change.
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
        // An EXPECT, since ASSERT can't be used in a function that returns a value. With an
        // unknown name the test fails but runs on, and when Builtin_Get finds no record the caller
        // gets undefined.
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        if (Builtin_Get(id, &entry, nullptr, nullptr))
        {
            try
            {
                Builtin_Call(entry, result, nullptr, nullptr, int(values.size()), values.data());
            }
            catch (const ZkVLSException&)
            {
                // Discards whatever the handler may have stored before it threw, so an error has
                // one fixed outcome.
                result = RValue_MakeUndefined();
            }
        }
        // Runs after a normal return and after a caught runtime error alike, so string arguments
        // are released either way.
        for (RValue& value : values)
            if (RValue_IsRefKind(RValue_Kind(&value)))
                RValue_DropRef(&value);
        return result;
    }

    // The result as text: a number, a string or "<kind>"; released.
    static std::string Show(RValue value)
    {
        std::string text;
        // std::to_string prints six decimals, so -1 becomes "-1.000000" and a number can't be
        // mistaken for an empty string.
        if (RValue_Kind(&value) == kRValueReal)
            text = std::to_string(value.val);
        else if (RValue_Kind(&value) == kRValueString)
            text = RValue_StringText(&value);
        else
            text = std::string("<") + RValue_KindName(&value) + ">";
        // The text has been copied by now; dropping the reference earlier could free the string it
        // is read from.
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
        return text;
    }

    static double Real(const char* name, std::vector<Arg> args)
    {
        RValue value = Call(name, std::move(args));
        // -12345 marks a result that isn't a real. It differs from the -1, 0 and 1 the tests
        // expect, and being negative it also keeps Probe from using it as a handle.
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
        // Takes m_Size bytes and doesn't stop at a zero, so a 16-byte probe buffer gives 16
        // characters even when it is blank.
        return std::string(reinterpret_cast<const char*>(buffer->m_pData), size_t(buffer->m_Size));
    }

    // A digest result, shown as kSecret when it is the secret file's.
    static std::string Digest(const char* name, const std::string& file)
    {
        const std::string digest = Show(Call(name, {file}));
        // Either digest is replaced by kSecret, so a leak reads plainly in a failure message;
        // other results, such as the empty one for a missing file, pass through.
        return digest == kSecretMd5 || digest == kSecretSha1 ? kSecret : digest;
    }

    // What each built-in that takes a file name gave for one name.
    struct Reach
    {
        double exists = 0;
        std::string md5;
        std::string sha1;
        double loaded = -1; // buffer_load's buffer
        std::string loadedBytes;
        std::string ext; // the bytes of the buffers the other loads wrote into
        std::string partial;
        std::string async;
        double text = -1; // file_text_open_read's file
        std::string textRead;
        double binary = -1; // file_bin_open's file
        double binaryByte = -1;
        double copy = -1; // file_copy's result
        std::string copied;
        double csv = -1; // load_csv's grid
        std::string csvCell;

        // Every result, for a failure message.
        std::string Text() const
        {
            std::ostringstream out;
            out << "exists=" << exists << " md5=" << md5 << " sha1=" << sha1 << " load=" << loaded
                << " loaded=" << loadedBytes << " ext=" << ext << " partial=" << partial << " async=" << async
                << " text=" << text << " read=" << textRead << " bin=" << binary << " byte=" << binaryByte
                << " copy=" << copy << " copied=" << copied << " csv=" << csv << " cell=" << csvCell;
            return out.str();
        }
    };

    // Calls every built-in that takes a file name with the name.
    Reach Probe(const std::string& name)
    {
        Reach reach;
        reach.exists = Real("file_exists", {name});
        reach.md5 = Digest("md5_file", name);
        reach.sha1 = Digest("sha1_file", name);
        reach.loaded = Real("buffer_load", {name});
        if (reach.loaded >= 0)
            reach.loadedBytes = BufferText(reach.loaded);

        // Each load gets a buffer of its own, so one that leaks can't hide behind another that
        // doesn't.
        const double ext = Real("buffer_create", {kProbeBufferSize, kBufferFixed, 1});
        Show(Call("buffer_load_ext", {ext, name, 0}));
        const double partial = Real("buffer_create", {kProbeBufferSize, kBufferFixed, 1});
        Show(Call("buffer_load_partial", {partial, name, 0, 6, 0}));
        const double async = Real("buffer_create", {kProbeBufferSize, kBufferFixed, 1});
        Show(Call("buffer_load_async", {async, name, 0, -1}));
        // The asynchronous load is completed here, so its buffer must not be read before this
        // call.
        Async_ProcessRequests();
        reach.ext = BufferText(ext);
        reach.partial = BufferText(partial);
        reach.async = BufferText(async);

        reach.text = Real("file_text_open_read", {name});
        // A handle of 0 is valid and a failed open gives -1. Closing inside the branch keeps
        // handles from piling up over the names of one test.
        if (reach.text >= 0)
        {
            reach.textRead = Show(Call("file_text_read_string", {reach.text}));
            Show(Call("file_text_close", {reach.text}));
        }
        reach.binary = Real("file_bin_open", {name, 0});
        if (reach.binary >= 0)
        {
            reach.binaryByte = Real("file_bin_read_byte", {reach.binary});
            Show(Call("file_bin_close", {reach.binary}));
        }

        reach.copy = Real("file_copy", {name, "copied.txt"});
        reach.copied = TestFileAreas::ReadFile(m_areas.SaveDir() / "copied.txt");
        // Removes the copy so the next name starts without one. fs::remove just returns false when
        // the file isn't there.
        fs::remove(m_areas.SaveDir() / "copied.txt");

        reach.csv = Real("load_csv", {name});
        // The planted texts hold no comma or line break, so the first cell carries the whole file.
        // The grid stays alive until Ds_FreeAll in TearDown.
        if (reach.csv >= 0)
            reach.csvCell = GridCell(reach.csv);
        return reach;
    }

    // The first cell of a grid as text.
    static std::string GridCell(double grid)
    {
        RValue cell = RValue_MakeUndefined();
        DsGrid_GetValue(&cell, int32_t(grid), 0, 0);
        return Show(cell);
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

// Each built-in answers as for a missing file: not there, no digest, no
// buffer, nothing loaded, no file handle, no copy and no grid.
TEST_F(FileNameSandbox, NoBuiltinReachesAFileBesideTheBundle)
{
    // The names vary separator, depth and case. For example, "a/../../secret.txt" goes one down
    // and two up, ending one level above its start, and "sub/./../../secret.txt" does the same
    // because "." moves nowhere.
    const char* names[] = {
        "../secret.txt",      "..\\secret.txt",         "assets/../secret.txt",
        "a/../../secret.txt", "sub/./../../secret.txt", "../SECRET.TXT",
    };
    // Sixteen zero bytes: a load that wrote even one character of the secret would break the
    // match.
    const std::string untouched(kProbeBufferSize, '\0');
    for (const char* name : names)
    {
        const Reach reach = Probe(name);
        // Placed after Probe so the trace can include its results; it is attached to failures up
        // to the end of this pass.
        SCOPED_TRACE(std::string(name) + ": " + reach.Text());
        EXPECT_EQ(reach.exists, 0.0);
        EXPECT_EQ(reach.md5, "");
        EXPECT_EQ(reach.sha1, "");
        EXPECT_EQ(reach.loaded, -1.0);
        EXPECT_EQ(reach.ext, untouched);
        EXPECT_EQ(reach.partial, untouched);
        EXPECT_EQ(reach.async, untouched);
        EXPECT_EQ(reach.text, -1.0);
        EXPECT_EQ(reach.binary, -1.0);
        EXPECT_EQ(reach.copy, -1.0);
        EXPECT_EQ(reach.copied, "");
        EXPECT_EQ(reach.csv, -1.0);
    }
}

TEST_F(FileNameSandbox, ANameThatStaysInsideTheBundleStillReadsIt)
{
    // Going into sub and back out leaves inside.txt in the bundle, so a check that refused every
    // ".." would fail here.
    const Reach reach = Probe("sub/../inside.txt");
    SCOPED_TRACE(reach.Text());
    EXPECT_EQ(reach.exists, 1.0);
    EXPECT_EQ(reach.loadedBytes, "inside");
    EXPECT_EQ(reach.textRead, "inside");
    EXPECT_EQ(reach.binaryByte, double('i'));
    // file_copy answers 0 for success and -1 for failure, unlike file_exists, where 0 means no.
    EXPECT_EQ(reach.copy, 0.0);
    EXPECT_EQ(reach.copied, "inside");
    EXPECT_EQ(reach.csvCell, "inside");
}

TEST_F(FileNameSandbox, DirectoriesArchivesAndIniFilesBesideTheBundleStayOut)
{
    EXPECT_EQ(Real("directory_exists", {"../secretdir"}), 0.0);
    // The pattern fits secret.txt, secret.ini, secret.zip and secretdir, so an empty answer means
    // none of the four was listed.
    EXPECT_EQ(Show(Call("file_find_first", {"../secret*", 0})), "");
    Show(Call("file_find_close", {}));

    Show(Call("zip_unzip", {"../secret.zip", "out/"}));
    // Looks for the archive's entry under the requested output folder rather than at the
    // built-in's result.
    EXPECT_FALSE(fs::exists(m_areas.SaveDir() / "out" / "unzipped.txt"));

    Show(Call("ini_open", {"../secret.ini"}));
    // The default comes back because no ini was loaded; reading the planted file would give
    // SECRET.
    EXPECT_EQ(Show(Call("ini_read_string", {"s", "k", "none"})), "none");
    Show(Call("ini_close", {}));
}

TEST_F(FileNameSandbox, SandboxOffStillReadsBesideTheBundle)
{
    // The counterpart of the tests above: with the same files planted, the name now works, which
    // shows that the misses come from the sandbox and not from a misplaced secret.txt.
    LoadSave_SetSandboxOff(true);
    const Reach reach = Probe("../secret.txt");
    SCOPED_TRACE(reach.Text());
    EXPECT_EQ(reach.exists, 1.0);
    EXPECT_EQ(reach.loadedBytes, kSecret);
    EXPECT_EQ(reach.md5, kSecret);
    EXPECT_EQ(reach.csvCell, kSecret);
}
