// Unpacking a zip archive into a directory of the save area.
//
// Entry names come from the archive and are not trusted: a name that is
// absolute, holds a ".." component, or otherwise resolves outside the
// destination is logged and skipped; the other entries are still written.
#pragma once

#include <cstdint>

// Longest output path ("%s/%s" of destination and entry name) kept.
constexpr int kZipPathCapacity = 1024;

constexpr const char* kZipOpenFailed = "Unable to open %s for decompression\n";
constexpr const char* kZipReadUnderflow = "read underflow detected";
constexpr const char* kZipWriteFailed = "UNZIP: Failed to write compressed file entry :o";
constexpr const char* kZipUnsafeEntry = "UNZIP: Skipped entry with an unsafe name: %s\n";

// Extracts every entry of the archive at `archivePath` (a full path) into
// `destination` (a save-area path) and returns the archive's entry count, 0
// when it cannot be opened. Entries of size 0 (directories) are not written;
// an entry whose output path ("%s/%s") does not fit kZipPathCapacity is
// skipped like an unsafe name rather than cut short.
// When `nameCapacity` is above 0 the output paths of the first entries are
// written into `names`, one every `nameStride` bytes (at most stride - 1
// characters each; a skipped entry's slot holds the empty text).
int32_t Command_ZipExtract(const char* archivePath, const char* destination, int32_t nameCapacity, int32_t nameStride,
                           char* names);
// Command_ZipExtract without a name list.
int32_t Zip_Extract(const char* archivePath, const char* destination);

// True when `entryName` joined onto a destination stays inside it: not
// empty, not absolute, no '\\', no "." or ".." component.
bool Zip_EntryNameIsSafe(const char* entryName);

// interface settled
