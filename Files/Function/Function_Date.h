// The date built-ins. Scripts keep a date and time as one real, the
// date-time number: days since 1899-12-30 00:00 UTC, the fraction being the
// time of day. It always names an instant in UTC; the timezone switch only
// decides whether fields are read and written in local time or in UTC.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>
#include <ctime>

class CInstance;

// 1970-01-01 00:00 UTC as a date-time number.
constexpr double kDateUnixEpoch = 25569.0;
constexpr double kDateSecondsPerDay = 86400.0;

// The switch: false local time (the start value), true UTC.
extern bool g_DateUseUtc;

// Seconds form: the signed 32-bit seconds since 1970, saturating.
int32_t Date_ToSeconds(double dateTime);
// The date-time number of a seconds count (the half second makes the round
// trip back exact).
double Date_FromSeconds(int64_t seconds);
// Fields of a date-time in the switch's setting; false when the conversion
// fails.
bool Date_ToFields(double dateTime, struct tm* fields);
// The current time as fields, in local time or UTC by the switch.
struct tm Date_NowAsTm();
// The same in the form of the game variables' clock hook
// (GameVariableServices::nowAsTm); always true.
bool Date_NowAsTmInto(struct tm* out);

#define ZK_DATE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_DATE_HANDLER(F_DateCurrentDateTime);
ZK_DATE_HANDLER(F_DateCreateDateTime);
ZK_DATE_HANDLER(F_DateValidDateTime);
ZK_DATE_HANDLER(F_DateIncYear);
ZK_DATE_HANDLER(F_DateIncMonth);
ZK_DATE_HANDLER(F_DateIncWeek);
ZK_DATE_HANDLER(F_DateIncDay);
ZK_DATE_HANDLER(F_DateIncHour);
ZK_DATE_HANDLER(F_DateIncMinute);
ZK_DATE_HANDLER(F_DateIncSecond);
ZK_DATE_HANDLER(F_DateSetTimezone);
ZK_DATE_HANDLER(F_DateGetTimezone);

#undef ZK_DATE_HANDLER

// Registers the 43 date rows, date_current_datetime to date_get_timezone, in
// the misc family's order (its tenth group, after the clipboard rows).
void Date_RegisterBuiltins();

// interface settled
