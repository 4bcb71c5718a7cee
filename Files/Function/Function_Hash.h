// Hash and encoding built-ins: MD5 and SHA-1 digests of texts (over their
// UTF-8 bytes or their 16-bit form) and of game files, and base64 of texts.
// The platform family registers the rows.
#pragma once

#include "Files/Code/FunctionRegistry.h"

// Registers base64_encode, base64_decode, md5_string_unicode,
// md5_string_utf8, md5_file, sha1_string_unicode, sha1_string_utf8, sha1_file
// (1 argument each) in that order.
void Hash_RegisterBuiltins();

void F_Base64Encode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Base64Decode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Md5StringUnicode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Md5StringUtf8(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Md5File(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sha1StringUnicode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sha1StringUtf8(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sha1File(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// interface settled
