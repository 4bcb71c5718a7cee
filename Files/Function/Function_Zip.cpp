#include "Files/Function/Function_Zip.h"

#include "Files/Code/ArgReaders.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Zip.h"

namespace
{

// The archive as found: the save area first, then the bundle area, else the
// save-area path (which then does not open).
void ArchivePath(const char* name, char* out, size_t size)
{
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name))
        LoadSave_MakeBundlePath(out, size, name);
    else
        LoadSave_MakeSavePath(out, size, name);
}

} // namespace

void F_ZipUnzip(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, RValue* args)
{
    BuiltinArgs<2> given(argc, args);
    result = RValue_MakeReal(0.0);
    const char* archiveName = ZkGS(given, 0);
    char archive[kLoadSavePathSize];
    ArchivePath(archiveName, archive, sizeof(archive));
    const char* destinationName = ZkGS(given, 1);
    char destination[kZipDestinationCapacity];
    // A destination the save area refuses extracts nothing: joined onto the
    // empty text every entry would become an absolute path.
    if (!LoadSave_MakeSavePath(destination, sizeof(destination), destinationName))
        return;
    result = RValue_MakeReal(double(Zip_Extract(archive, destination)));
}
