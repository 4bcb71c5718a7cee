// The message and input dialog built-ins of the interaction family
// (show_message, show_question, get_string, get_integer, get_login_async and
// their relatives), over the dialogs of Files/Debug/InputQuery.h.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

constexpr const char* kShowInfoUnsupportedText = "show_info(str) not supported\n";
constexpr const char* kLoadInfoUnsupportedText = "load_info(str) not supported\n";

// The interaction family's registration calls these in its order: first the
// title copy (from the game's display name), then the message rows
// (show_message .. load_info), later the input rows (get_integer ..
// get_login_async).
void Dialog_CopyTitle();
void Dialog_RegisterMessageBuiltins();
void Dialog_RegisterInputBuiltins();

#define ZK_DIALOG_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_DIALOG_HANDLER(F_ShowMessage);
ZK_DIALOG_HANDLER(F_ShowQuestion);
ZK_DIALOG_HANDLER(F_ShowMessageAsync);
ZK_DIALOG_HANDLER(F_ShowQuestionAsync);
ZK_DIALOG_HANDLER(F_ShowError);
ZK_DIALOG_HANDLER(F_ShowInfo);
ZK_DIALOG_HANDLER(F_LoadInfo);
ZK_DIALOG_HANDLER(F_GetInteger);
ZK_DIALOG_HANDLER(F_GetIntegerAsync);
ZK_DIALOG_HANDLER(F_GetString);
ZK_DIALOG_HANDLER(F_GetStringAsync);
ZK_DIALOG_HANDLER(F_GetLoginAsync);
#undef ZK_DIALOG_HANDLER
