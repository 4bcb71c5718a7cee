// Built-ins called by name from a test game's units, as compiled code calls
// them:
//
//   const double sprite = Number("sprite_add", {"strip.png", 4.0, 0.0, 0.0, 0.0, 0.0});
//   Call("draw_text", {10.0, 40.0, "Hello"});
//
// A name with no built-in logs "<log name>: no built-in <name>" (the log
// name the game gave TestGame_FillLinkRecord) and gives undefined.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

#include <initializer_list>
#include <string>
#include <vector>

// An argument: a number, a text or a value held by the caller.
struct Arg
{
    Arg(double number);
    Arg(const char* text);
    Arg(const RValue& held);
    RValue value;
};

// The start of the lines the calls log; "game" until set.
void ScriptCalls_SetLogName(const char* name);
const char* ScriptCalls_LogName();

// Calls the built-in of that name; its result, which the caller drops
// (undefined when no built-in has the name). Text arguments are dropped
// after the call; held values stay the caller's.
RValue Call(const char* name, std::initializer_list<Arg> arguments);
// The same with an argument list built at run time.
RValue Call(const char* name, const std::vector<Arg>& arguments);
// The same with `self` (and other) the given instance, for built-ins that
// work on the calling instance.
RValue CallAs(CInstance* self, const char* name, std::initializer_list<Arg> arguments);
RValue CallAs(CInstance* self, const char* name, const std::vector<Arg>& arguments);
// The call's result as a number; -1 for undefined or a text.
double Number(const char* name, std::initializer_list<Arg> arguments);
double NumberAs(CInstance* self, const char* name, std::initializer_list<Arg> arguments);
// The call's result as a text; "(not a text)" for anything else.
std::string Text(const char* name, std::initializer_list<Arg> arguments);
// The numbers of an array value, space separated ("" when empty).
std::string NumbersOf(const RValue& array);
// The numbers of the array the call returns.
std::string ArrayOf(const char* name, std::initializer_list<Arg> arguments);

// Ends the game with that exit code.
void EndGame(double code);
// Saves the window as "screen.png" in the save area, logs
// "<log name>: saved the screen" and ends the game with 0.
void SaveScreenAndEnd();
