/*
 * Implements the date built-ins on dates held as a double that counts days, the fraction being the
 * time of day. Calendar work turns the double into whole Unix seconds, lets the C library split
 * those into a struct tm, and returns either a field or a new date built from seconds. One
 * process-wide flag chooses UTC or local time for splitting, for the current fields and for
 * creating a date, while the built-ins that add to a field work in UTC regardless. Spans,
 * comparisons and the date and time parts are plain arithmetic on the doubles and never reach the
 * calendar. A table at the end binds script names to handlers, many of them template instances.
 */
#include "Files/Function/Function_Date.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <locale.h>

// False means local time. A change affects how existing dates are split into fields, not the
// stored doubles themselves.
bool g_DateUseUtc = false;

namespace
{

constexpr int32_t kTmYearBase = 1900;
constexpr int32_t kFirstValidYear = 1970;
constexpr int32_t kMonthsPerYear = 12;
constexpr int32_t kDaysPerWeek = 7;
constexpr int32_t kHoursPerDay = 24;
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerDayInt = 86400;
// The average length of a year with one leap day in four; used for spans, where no particular year
// is known.
constexpr double kDaysPerYear = 365.25;
constexpr double kMinutesPerDay = 1440.0;
// Returned by the field readers and the adding built-ins when a conversion fails.
constexpr double kDateFailed = -1.0;
constexpr int32_t kDaysInYear = 365;
constexpr int32_t kDaysInLeapYear = 366;
constexpr int kDateTextSize = 1024;
constexpr const char* kInvalidTimeText = "invalid time";
constexpr const char* kInvalidConversion = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// February is listed with 28 days; DaysInMonth supplies the 29th in leap years.
constexpr int32_t kMonthDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

// month 1..12.
int32_t DaysInMonth(int32_t year, int32_t month)
{
    // The table is indexed without a check, so callers must make sure the month is in range first.
    return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// Counts from 1. tm_mon is zero-based, so the loop adds exactly the months already completed: for
// 1 March 2024 tm_mon is 2, giving 1 + 31 + 29 = 61.
int32_t DayOfYear(const struct tm& fields)
{
    int32_t year = fields.tm_year + kTmYearBase;
    int32_t days = fields.tm_mday;
    for (int32_t month = 1; month <= fields.tm_mon; ++month)
        days += DaysInMonth(year, month);
    return days;
}

// Counts from 0, hence the day of the year less one: 2 January 01:00:00 gives 3600 + 86400 =
// 90000.
int64_t SecondOfYear(const struct tm& fields)
{
    return fields.tm_sec + int64_t(kSecondsPerMinute) * fields.tm_min + int64_t(kSecondsPerHour) * fields.tm_hour +
           int64_t(kSecondsPerDayInt) * (DayOfYear(fields) - 1);
}

void SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

// NaN fails both tests and gives 0, so a comparison involving NaN reports equality.
int Sign(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// Fields of the first argument; false when its conversion fails.
bool ArgFields(int argc, RValue* args, struct tm* fields)
{
    BuiltinArgs<1> a(argc, args);
    double dateTime = ZkGR(a, 0);
    return Date_ToFields(dateTime, fields);
}

} // namespace

// ---- Conversions ----------------------------------------------------------------------

int32_t Date_ToSeconds(double dateTime)
{
    // Drops the fraction of a second. Date_FromSeconds adds half a second for this reason, so a
    // date made from second 10 arrives here as about 10.5 and gives 10 again.
    double seconds = std::trunc((dateTime - kDateUnixEpoch) * kDateSecondsPerDay);
    // NaN has to be caught first: it would pass both range tests below and reach the cast, where
    // the result is undefined.
    if (std::isnan(seconds))
        return 0;
    // Clamps instead of casting, as converting an out-of-range double to an integer is undefined.
    // Dates beyond 19 January 2038 (UTC) therefore all read as that last second.
    if (seconds >= double(INT32_MAX))
        return INT32_MAX;
    if (seconds <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(seconds);
}

double Date_FromSeconds(int64_t seconds)
{
    // The half second keeps rounding in the division from pushing the value just below a whole
    // second, which the truncation in Date_ToSeconds would turn into the second before.
    return (double(seconds) + 0.5) / kDateSecondsPerDay + kDateUnixEpoch;
}

// The fields may be used only when this returns true. The _r functions write into the caller's
// struct rather than a shared static one, so calls on different threads do not overwrite each
// other's results.
bool Date_ToFields(double dateTime, struct tm* fields)
{
    const time_t seconds = Date_ToSeconds(dateTime);
    if (g_DateUseUtc)
        return gmtime_r(&seconds, fields) != nullptr;
    return localtime_r(&seconds, fields) != nullptr;
}

// Uses the same zone choice as Date_ToFields, so the two sets of fields can be compared directly,
// as IsToday does.
struct tm Date_NowAsTm()
{
    // Zeroed first, because the conversions below are not checked and a failed one might leave the
    // struct unwritten.
    struct tm now = {};
    const time_t seconds = time(nullptr);
    if (g_DateUseUtc)
        gmtime_r(&seconds, &now);
    else
        localtime_r(&seconds, &now);
    return now;
}

bool Date_NowAsTmInto(struct tm* out)
{
    *out = Date_NowAsTm();
    // Date_NowAsTm has no way to report failure, so this is true unconditionally.
    return true;
}

// ---- Current, creation, validity --------------------------------------------------------

void F_DateCurrentDateTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Needs no zone choice: the date is built from Unix seconds, and the zone matters only when it
    // is split into fields.
    SetReal(result, Date_FromSeconds(int64_t(time(nullptr))));
}

void F_DateCreateDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<6> a(argc, args);
    int32_t year = ZkGI32(a, 0);
    int32_t month = ZkGI32(a, 1);
    int32_t day = ZkGI32(a, 2);
    int32_t hour = ZkGI32(a, 3);
    int32_t minute = ZkGI32(a, 4);
    int32_t second = ZkGI32(a, 5);
    struct tm fields = {};
    // Years before 1900 are treated as 1900.
    fields.tm_year = year - kTmYearBase < 0 ? 0 : year - kTmYearBase;
    // Month and day are passed on without a range check, and the C library carries any excess
    // over: month 13 becomes January of the next year, and 30 February 2023 becomes 2 March.
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value makes mktime work out for itself whether daylight saving applies at that
    // local time.
    fields.tm_isdst = -1;
    const time_t seconds = g_DateUseUtc ? timegm(&fields) : mktime(&fields);
    // The library's failure value is also the real second just before 1 January 1970 UTC, so that
    // one moment is refused too. On this path the result is left unwritten.
    if (seconds == time_t(-1))
    {
        RaiseRuntimeError("%s", kInvalidConversion);
        return;
    }
    SetReal(result, Date_FromSeconds(int64_t(seconds)));
}

void F_DateValidDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<6> a(argc, args);
    int32_t year = ZkGI32(a, 0);
    int32_t month = ZkGI32(a, 1);
    int32_t day = ZkGI32(a, 2);
    int32_t hour = ZkGI32(a, 3);
    int32_t minute = ZkGI32(a, 4);
    int32_t second = ZkGI32(a, 5);
    // The month tests must stay ahead of DaysInMonth, which indexes its table by month; the
    // short-circuit keeps a bad month away from it. 29 February 2023 gives 0, 29 February 2024
    // gives 1, and a leap second (60) is refused.
    bool valid = year >= kFirstValidYear && month >= 1 && month <= kMonthsPerYear && day >= 1 &&
                 day <= DaysInMonth(year, month) && hour >= 0 && hour < kHoursPerDay && minute >= 0 &&
                 minute < kMinutesPerHour && second >= 0 && second < kSecondsPerMinute;
    SetReal(result, valid ? 1.0 : 0.0);
}

// ---- Adding to a field --------------------------------------------------------------------

namespace
{

// Adds `amount` to one UTC field (scaled by `scale`) and normalises back.
template <int std::tm::*Field, int32_t Scale> void IncField(RValue& result, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    double dateTime = ZkGR(a, 0);
    int32_t amount = ZkGI32(a, 1);
    // Any fraction of a second in the input is lost here. Since UTC has no daylight saving
    // changes, adding one day moves the date by exactly 86400 seconds.
    const time_t seconds = Date_ToSeconds(dateTime);
    struct tm fields = {};
    if (gmtime_r(&seconds, &fields) == nullptr)
    {
        SetReal(result, kDateFailed);
        return;
    }
    // Computed in 64 bits because the product can exceed an int: an amount of 400 million weeks is
    // 2.8 billion days. Sums that do not fit the int field fail below.
    int64_t field = int64_t(fields.*Field) + int64_t(amount) * Scale;
    if (field > INT_MAX || field < INT_MIN)
    {
        SetReal(result, kDateFailed);
        return;
    }
    fields.*Field = int(field);
    // Carries an out-of-range field into the larger ones: 31 January 2023 plus one month becomes
    // "31 February", which comes out as 3 March.
    const time_t moved = timegm(&fields);
    SetReal(result, moved == time_t(-1) ? kDateFailed : Date_FromSeconds(int64_t(moved)));
}

} // namespace

void F_DateIncYear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // 29 February 2024 plus one year lands on 1 March 2025, as the day is carried over rather than
    // cut to the month's end.
    IncField<&std::tm::tm_year, 1>(result, argc, args);
}
void F_DateIncMonth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    IncField<&std::tm::tm_mon, 1>(result, argc, args);
}
void F_DateIncWeek(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A week has no field of its own in struct tm, so it is added as seven days.
    IncField<&std::tm::tm_mday, kDaysPerWeek>(result, argc, args);
}
void F_DateIncDay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    IncField<&std::tm::tm_mday, 1>(result, argc, args);
}
void F_DateIncHour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    IncField<&std::tm::tm_hour, 1>(result, argc, args);
}
void F_DateIncMinute(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    IncField<&std::tm::tm_min, 1>(result, argc, args);
}
void F_DateIncSecond(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    IncField<&std::tm::tm_sec, 1>(result, argc, args);
}

// ---- Reading fields -------------------------------------------------------------------------

namespace
{

using FieldReader = double (*)(const struct tm& fields);

// One instance is made for each reader. Its signature is that of a built-in handler, so instances
// go straight into the registration table, and the readers need not deal with failed conversions.
template <FieldReader Read> void GetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    SetReal(result, ArgFields(argc, args, &fields) ? Read(fields) : kDateFailed);
}

double ReadYear(const struct tm& f)
{
    return f.tm_year + kTmYearBase;
}
double ReadMonth(const struct tm& f)
{
    return f.tm_mon + 1;
}
double ReadDay(const struct tm& f)
{
    return f.tm_mday;
}
double ReadHour(const struct tm& f)
{
    return f.tm_hour;
}
double ReadMinute(const struct tm& f)
{
    return f.tm_min;
}
double ReadSecond(const struct tm& f)
{
    return f.tm_sec;
}
double ReadWeekday(const struct tm& f)
{
    // Runs from 0 for Sunday to 6 for Saturday.
    return f.tm_wday;
}
double ReadDayOfYear(const struct tm& f)
{
    return DayOfYear(f);
}
double ReadSecondOfYear(const struct tm& f)
{
    return double(SecondOfYear(f));
}
double ReadMinuteOfYear(const struct tm& f)
{
    // Integer division counts completed minutes: 1 January 00:01:59 gives 1.
    return double(SecondOfYear(f) / kSecondsPerMinute);
}
double ReadHourOfYear(const struct tm& f)
{
    return double(SecondOfYear(f) / kSecondsPerHour);
}
double ReadWeek(const struct tm& f)
{
    // Integer division of a day number that starts at 1: days 1 to 6 give week 0, day 7 gives week
    // 1 and day 365 gives week 52. The weekday plays no part.
    return DayOfYear(f) / kDaysPerWeek;
}

// ---- Spans and comparisons ------------------------------------------------------------------

template <double Scale(double)> void Span(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    double first = ZkGR(a, 0);
    double second = ZkGR(a, 1);
    // The absolute difference makes the argument order irrelevant. Fractions are kept, so 36 hours
    // is 1.5 days.
    SetReal(result, Scale(std::fabs(first - second)));
}

double YearSpan(double days)
{
    return days / kDaysPerYear;
}
double MonthSpan(double days)
{
    // Takes a month as 365.25 / 12 = 30.4375 days, whichever months the span really covers.
    return days * kMonthsPerYear / kDaysPerYear;
}
double WeekSpan(double days)
{
    return days / kDaysPerWeek;
}
double DaySpan(double days)
{
    return days;
}
double HourSpan(double days)
{
    return days * kHoursPerDay;
}
double MinuteSpan(double days)
{
    return days * kMinutesPerDay;
}
double SecondSpan(double days)
{
    return days * kDateSecondsPerDay;
}

template <double Part(double)> void Compare(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    double first = ZkGR(a, 0);
    double second = ZkGR(a, 1);
    // Gives 1 when the first date is later, -1 when it is earlier and 0 when they are equal. The
    // doubles are compared exactly, with no tolerance.
    SetReal(result, Sign(Part(first) - Part(second)));
}

template <double Part(double)> void PartOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    double dateTime = ZkGR(a, 0);
    SetReal(result, Part(dateTime));
}

double Whole(double x)
{
    return x;
}
double DatePart(double x)
{
    // Cuts towards zero, so with TimePart 45000.75 splits into 45000 and 0.75, and -1.25 into -1
    // and -0.25. The two parts add up to the original.
    return std::trunc(x);
}
double TimePart(double x)
{
    return x - std::trunc(x);
}

// ---- Texts ------------------------------------------------------------------------------------

// Formats with the environment's locale for this call alone; the process
// locale is never changed (other threads format numbers meanwhile).
template <const char* const* Format> void DateText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    if (!ArgFields(argc, args, &fields))
    {
        RValue_SetString(&result, kInvalidTimeText);
        return;
    }
    // Zeroed so that the result is an empty string if no locale can be made and the formatting is
    // skipped.
    char text[kDateTextSize] = {};
    // The empty name selects the locale set in the environment. That fails when the named locale
    // is not installed, so the "C" locale is tried next.
    locale_t environment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (environment == static_cast<locale_t>(nullptr))
        environment = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (environment != static_cast<locale_t>(nullptr))
    {
        strftime_l(text, sizeof(text), *Format, &fields, environment);
        freelocale(environment);
    }
    RValue_SetString(&result, text);
}

// Named constants because a string literal cannot be a template argument; DateText takes the
// address of one of these pointers instead.
constexpr const char* kFormatDateTime = "%c";
constexpr const char* kFormatDate = "%x";
constexpr const char* kFormatTime = "%X";

// ---- Calendar facts ---------------------------------------------------------------------------

void DaysInMonthOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    if (!ArgFields(argc, args, &fields))
    {
        // A failed conversion gives 0 here, not the -1 of the field readers.
        SetReal(result, 0.0);
        return;
    }
    SetReal(result, DaysInMonth(fields.tm_year + kTmYearBase, fields.tm_mon + 1));
}

void DaysInYearOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    // The short-circuit keeps unfilled fields from being read; a failed conversion counts as an
    // ordinary year and gives 365.
    bool leap = ArgFields(argc, args, &fields) && IsLeapYear(fields.tm_year + kTmYearBase);
    SetReal(result, leap ? kDaysInLeapYear : kDaysInYear);
}

void LeapYearOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    bool leap = ArgFields(argc, args, &fields) && IsLeapYear(fields.tm_year + kTmYearBase);
    SetReal(result, leap ? 1.0 : 0.0);
}

void IsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    struct tm fields = {};
    if (!ArgFields(argc, args, &fields))
    {
        SetReal(result, 0.0);
        return;
    }
    const struct tm now = Date_NowAsTm();
    // Compares calendar days, not elapsed time: 23:59 yesterday is not today even at 00:01.
    bool today = fields.tm_year == now.tm_year && fields.tm_mon == now.tm_mon && fields.tm_mday == now.tm_mday;
    SetReal(result, today ? 1.0 : 0.0);
}

} // namespace

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    // Any non-zero value selects UTC, and the getter reports it back as 1.
    g_DateUseUtc = ZkGI32(a, 0) != 0;
    SetReal(result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, g_DateUseUtc ? 1.0 : 0.0);
}

// ---- Registration -----------------------------------------------------------------------------

namespace
{

// The misc family's date rows, in registration order.
constexpr BuiltinRow kDateRows[] = {
    {"date_current_datetime", F_DateCurrentDateTime, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", GetField<ReadYear>, 1},
    {"date_get_month", GetField<ReadMonth>, 1},
    {"date_get_day", GetField<ReadDay>, 1},
    {"date_get_hour", GetField<ReadHour>, 1},
    {"date_get_minute", GetField<ReadMinute>, 1},
    {"date_get_second", GetField<ReadSecond>, 1},
    {"date_get_weekday", GetField<ReadWeekday>, 1},
    {"date_get_day_of_year", GetField<ReadDayOfYear>, 1},
    {"date_get_second_of_year", GetField<ReadSecondOfYear>, 1},
    {"date_get_minute_of_year", GetField<ReadMinuteOfYear>, 1},
    {"date_get_hour_of_year", GetField<ReadHourOfYear>, 1},
    {"date_get_week", GetField<ReadWeek>, 1},
    {"date_year_span", Span<YearSpan>, 2},
    {"date_month_span", Span<MonthSpan>, 2},
    {"date_week_span", Span<WeekSpan>, 2},
    {"date_day_span", Span<DaySpan>, 2},
    {"date_hour_span", Span<HourSpan>, 2},
    {"date_minute_span", Span<MinuteSpan>, 2},
    {"date_second_span", Span<SecondSpan>, 2},
    {"date_compare_datetime", Compare<Whole>, 2},
    {"date_compare_date", Compare<DatePart>, 2},
    {"date_compare_time", Compare<TimePart>, 2},
    {"date_date_of", PartOf<DatePart>, 1},
    {"date_time_of", PartOf<TimePart>, 1},
    {"date_datetime_string", DateText<&kFormatDateTime>, 1},
    {"date_date_string", DateText<&kFormatDate>, 1},
    {"date_time_string", DateText<&kFormatTime>, 1},
    {"date_days_in_month", DaysInMonthOf, 1},
    {"date_days_in_year", DaysInYearOf, 1},
    {"date_leap_year", LeapYearOf, 1},
    {"date_is_today", IsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

// Stops the build when a row is added or removed without updating the count.
static_assert(sizeof(kDateRows) / sizeof(kDateRows[0]) == 43, "the misc family registers 43 date rows");

} // namespace

void Date_RegisterBuiltins()
{
    Builtin_RegisterRows(kDateRows);
}
