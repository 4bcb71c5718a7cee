// zip_unzip: extracts an archive of the save or bundle area into a
// directory of the save area (see Files/IO/Zip.h).
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

// Longest destination path.
constexpr int kZipDestinationCapacity = 1024;

void F_ZipUnzip(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// interface settled
