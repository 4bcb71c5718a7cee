// Not built yet: the gamepad devices and pad records.
#include <cstdlib>

#include "Files/IO/Gamepad.h"

// Gives the CGamepad members and the pad table functions bodies that link but end the process
// through std::abort when called. Functions that promise a value need no return statement, because
// std::abort does not return. The constructor aborts as well, so no pad can be completed with
// these bodies. A program may hold only one definition of each function, so a body here has to go
// once a working one is linked in.
CGamepad::CGamepad()
{
    std::abort();
}
CGamepad::~CGamepad()
{
    std::abort();
}
void CGamepad::SetConnected(bool)
{
    std::abort();
}
void CGamepad::SetGuid(const uint8_t*)
{
    std::abort();
}
void CGamepad::SetDescription(const char*)
{
    std::abort();
}
void CGamepad::Resize(int, int, int)
{
    std::abort();
}
void CGamepad::Update(const float*, const float*, const int*)
{
    std::abort();
}
void CGamepad::ClearState()
{
    std::abort();
}
bool CGamepad::ButtonDown(int) const
{
    std::abort();
}
bool CGamepad::ButtonPressed(int) const
{
    std::abort();
}
bool CGamepad::ButtonReleased(int) const
{
    std::abort();
}
float CGamepad::ButtonValue(int) const
{
    std::abort();
}
float CGamepad::AxisValue(int) const
{
    std::abort();
}
int CGamepad::HatValue(int) const
{
    std::abort();
}
void CGamepad::SetVibration(float, float)
{
    std::abort();
}
int CGamepad::FindOption(const char*) const
{
    std::abort();
}
bool CGamepad::SetOption(const char*, const RValue&)
{
    std::abort();
}
void CGamepad::SetMapping(GamepadMapping*)
{
    std::abort();
}
float CGamepad::ControlValue(const float*, const float*, int) const
{
    std::abort();
}
int Gamepad_Count()
{
    std::abort();
}
CGamepad* Gamepad_Get(int)
{
    std::abort();
}
int Gamepad_IndexOf(const CGamepad*)
{
    std::abort();
}
void Gamepad_Init()
{
    std::abort();
}
void Gamepad_Poll()
{
    std::abort();
}
void Gamepad_ReportConnected()
{
    std::abort();
}
void Gamepad_Shutdown()
{
    std::abort();
}
