// The writer's EXTN chunk word by word: the package table, then each package
// followed by its files, each file followed by its functions, every text and
// record given by its file offset.
#include <gtest/gtest.h>

#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataExtensionEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Builds one extension package and follows its offsets down: package table to package, package to
// file, file to function. Each level is checked twice, once for its field values and once for its
// position directly behind the table or record before it. Empty slots and missing texts are
// expected as offset 0.
constexpr uint32_t kChunkHead = 8;

TEST(ExtensionWriter, PackagesFilesAndFunctionsFollowTheirTables)
{
    GameDataExtensionFunction function;
    function.name = "ext_add";
    function.externalName = "native_add";
    function.id = 7;
    function.kind = 11;
    function.returnType = 1;
    // argCount is left unset here, so the count of 2 expected in the record comes from this list.
    function.argTypes = {2, 1};
    GameDataExtensionFunction any;
    any.name = "ext_any";
    // An explicit count stands even though no argument types are given.
    any.argCount = -1;
    GameDataExtensionFile file;
    file.fileName = "libext.so";
    file.finalFunction = "ext_final";
    file.kind = 3;
    file.functions = {function, any};
    GameDataExtensionPackage package;
    package.name = "Ext";
    package.thirdText = "third";
    package.files = {std::nullopt, file};
    CGameDataWriter writer;
    writer.SetExtensions({std::nullopt, package});
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t data = writer.ChunkOffset("EXTN") + kChunkHead;
    ASSERT_EQ(ImageU32(image, data), 2u);
    EXPECT_EQ(ImageU32(image, data + 4), 0u);
    const uint32_t p = ImageU32(image, data + 8);
    // The count and two slots take 12 bytes, so the empty first slot still has its place in the
    // table.
    EXPECT_EQ(p, data + 12) << "the package follows the table";
    EXPECT_EQ(ImageText(image, ImageU32(image, p)), "Ext");
    EXPECT_EQ(ImageU32(image, p + 4), 0u) << "no second text";
    EXPECT_EQ(ImageText(image, ImageU32(image, p + 8)), "third");
    ASSERT_EQ(ImageU32(image, p + 12), 2u);
    EXPECT_EQ(ImageU32(image, p + 16), 0u);
    const uint32_t f = ImageU32(image, p + 20);
    // The two file slots follow the package head and take 8 bytes, one of them for the empty slot.
    EXPECT_EQ(f, p + kGameDataExtensionPackageHead + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, f)), "libext.so");
    EXPECT_EQ(ImageText(image, ImageU32(image, f + 4)), "ext_final");
    EXPECT_EQ(ImageU32(image, f + 8), 0u) << "no initialisation function";
    EXPECT_EQ(ImageI32(image, f + 12), 3);
    ASSERT_EQ(ImageU32(image, f + 16), 2u);
    const uint32_t g = ImageU32(image, f + 20);
    EXPECT_EQ(g, f + kGameDataExtensionFileHead + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, g)), "ext_add");
    EXPECT_EQ(ImageI32(image, g + 4), 7);
    EXPECT_EQ(ImageI32(image, g + 8), 11);
    EXPECT_EQ(ImageI32(image, g + 12), 1);
    EXPECT_EQ(ImageText(image, ImageU32(image, g + 16)), "native_add");
    EXPECT_EQ(ImageI32(image, g + 20), 2);
    EXPECT_EQ(ImageI32(image, g + 24), 2);
    EXPECT_EQ(ImageI32(image, g + 28), 1);
    const uint32_t h = ImageU32(image, f + 24);
    // The first function has two argument words of 4 bytes after its head, so the second one
    // starts 8 bytes beyond it.
    EXPECT_EQ(h, g + kGameDataExtensionFunctionHead + 8);
    EXPECT_EQ(ImageI32(image, h + 20), -1) << "a given count is written as it is";
    EXPECT_EQ(ImageU32(image, h + 16), 0u) << "no external name";
}

} // namespace
