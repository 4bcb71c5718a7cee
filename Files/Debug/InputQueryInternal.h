// What the modal dialogs share with the asynchronous requests.
#pragma once

// The text field's buffer (kDialogEditBufferSize bytes).
char* InputQuery_EditBuffer();
// Copies `text` into the edit buffer, cut to fit.
void InputQuery_CopyToEditBuffer(const char* text);
// After a modal dialog: the oldest waiting request, when not answered yet,
// takes the dialog window back.
void InputQuery_ShowOldestAgain();
