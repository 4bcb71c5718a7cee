// Script functions over the one open INI file. The INI object reads the file
// from the save area (else the bundle area) and writes it back to the save
// area when it has changed and is closed. Main thread only.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

#define ZK_INI_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_INI_HANDLER(F_IniOpenFromString);
ZK_INI_HANDLER(F_IniOpen);
ZK_INI_HANDLER(F_IniClose);
ZK_INI_HANDLER(F_IniReadString);
ZK_INI_HANDLER(F_IniReadReal);
ZK_INI_HANDLER(F_IniWriteString);
ZK_INI_HANDLER(F_IniWriteReal);
ZK_INI_HANDLER(F_IniKeyExists);
ZK_INI_HANDLER(F_IniSectionExists);
ZK_INI_HANDLER(F_IniKeyDelete);
ZK_INI_HANDLER(F_IniSectionDelete);

#undef ZK_INI_HANDLER

// The family's names in binding order: X(name, handler, argument count).
// The file registrar expands it at its place.
#define ZK_INI_BUILTINS(X)                                                                                             \
    X(ini_open_from_string, F_IniOpenFromString, 1)                                                                    \
    X(ini_open, F_IniOpen, 1)                                                                                          \
    X(ini_close, F_IniClose, 0)                                                                                        \
    X(ini_read_string, F_IniReadString, 3)                                                                             \
    X(ini_read_real, F_IniReadReal, 3)                                                                                 \
    X(ini_write_string, F_IniWriteString, 3)                                                                           \
    X(ini_write_real, F_IniWriteReal, 3)                                                                               \
    X(ini_key_exists, F_IniKeyExists, 2)                                                                               \
    X(ini_section_exists, F_IniSectionExists, 1)                                                                       \
    X(ini_key_delete, F_IniKeyDelete, 2)                                                                               \
    X(ini_section_delete, F_IniSectionDelete, 1)

// Destroys the open INI without writing it (tests, and a game restart).
void Ini_Discard();

// interface settled
