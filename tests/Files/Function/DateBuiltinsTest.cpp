// The date built-ins, called by name through the registry.
#include "tests/Files/Function/GameBuiltinCall.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Date.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using gamebuiltins::GameCall;

namespace
{

// Runs the date built-ins by registered name against a registry holding nothing but the date rows.
// SetUp switches field reading to UTC, so expected years, hours and seconds do not depend on the
// machine's time zone. Create makes a date as a double counted in days, and Call1 and Call2 feed
// such doubles to the readers, increments, spans and comparisons. The conversion to and from
// seconds is tested directly at the end, without this fixture.
class DateBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Clearing first makes the date rows start at id 0, which RowsAreRegisteredInTheTableOrder
        // relies on.
        Builtin_FreeAll();
        Date_RegisterBuiltins();
        g_DateUseUtc = true;
    }
    void TearDown() override
    {
        // The registry and the UTC switch are process-wide, so both are put back for the tests
        // that run after this one. The switch goes to false, not to a remembered value.
        Builtin_FreeAll();
        g_DateUseUtc = false;
    }

    static double Create(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        // Takes val straight from the result and drops no reference, which suits built-ins that
        // answer a number. For those that answer text, use Text.
        return GameCall("date_create_datetime", Args{R(y), R(mo), R(d), R(h), R(mi), R(s)}).val;
    }
    static double Call1(const char* name, double x) { return GameCall(name, Args{R(x)}).val; }
    static double Call2(const char* name, double a, double b) { return GameCall(name, Args{R(a), R(b)}).val; }
};

// Sets TZ for the test's duration.
class ScopedTimeZone
{
  public:
    // The old value is copied into a std::string before setenv runs, because the pointer from
    // getenv may stop being valid once the environment changes. tzset then makes the C library
    // take up the new zone.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one mean different things to the C library, so m_had decides
        // between restoring the text and removing the variable.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

// Takes over the caller's reference: the characters are copied out first and the reference dropped
// after, since the text may die with it. A result of another kind gives a marker text, so a failed
// comparison shows what went wrong.
std::string Text(RValue value)
{
    std::string text = RValue_Kind(&value) == kRValueString && RValue_StringText(&value) != nullptr
                           ? RValue_StringText(&value)
                           : "<not a string>";
    RValue_DropRef(&value);
    return text;
}

TEST_F(DateBuiltinsTest, CreateInUtcCountsDaysPlusHalfASecond)
{
    double date = Create(2000, 1, 1);
    // Midnight of 1 January 2000 is day 36526. The made date lies half a second past it, and the
    // second field must still read 0.
    EXPECT_NEAR(date, 36526.0 + 0.5 / 86400.0, 1e-9);
    EXPECT_EQ(Call1("date_get_second", date), 0.0);
    EXPECT_EQ(Call1("date_get_year", date), 2000.0);
    EXPECT_EQ(Call1("date_get_weekday", date), 6.0); // a Saturday

    double moment = Create(2021, 3, 14, 15, 9, 26);
    // March 14 is day 31 + 28 + 14 = 73 counted from 1, and 73 / 7 gives week 10. The of-year
    // counts use the 72 whole days already past: hour 72 * 24 + 15 = 1743, minute 1743 * 60 + 9 =
    // 104589, second 104589 * 60 + 26 = 6275366.
    const std::pair<const char*, double> fields[] = {
        {"date_get_year", 2021},
        {"date_get_month", 3},
        {"date_get_day", 14},
        {"date_get_hour", 15},
        {"date_get_minute", 9},
        {"date_get_second", 26},
        {"date_get_day_of_year", 73},
        {"date_get_week", 10},
        {"date_get_hour_of_year", 72 * 24 + 15},
        {"date_get_minute_of_year", (72 * 24 + 15) * 60 + 9},
        {"date_get_second_of_year", ((72 * 24 + 15) * 60 + 9) * 60 + 26},
    };
    for (const auto& [name, expected] : fields)
        EXPECT_EQ(Call1(name, moment), expected) << name;
}

TEST_F(DateBuiltinsTest, CreateBeforeTheEpochBoundaryIsAnError)
{
    try
    {
        // One second before the epoch in UTC, the nearest moment that must be refused. ADD_FAILURE
        // is reached when nothing is thrown.
        Create(1969, 12, 31, 23, 59, 59);
        ADD_FAILURE() << "no error";
    }
    catch (const ZkVLSException& error)
    {
        EXPECT_STREQ(error.Message(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    }
}

TEST_F(DateBuiltinsTest, ValidDateTime)
{
    struct Case
    {
        int y, mo, d, h, mi, s;
        double valid;
    };
    // Each refused row from 2021 breaks a single field: February 29 outside a leap year, April 31,
    // month 13, hour 24, minute 60, second 60 and day 0. The row of 2000 passes because a century
    // year divisible by 400 is a leap year. Years before 1970 answer 0 here, where
    // date_create_datetime raises an error.
    const Case cases[] = {
        {2000, 2, 29, 0, 0, 0, 1}, {1900, 2, 29, 0, 0, 0, 0},     {1969, 12, 31, 0, 0, 0, 0}, {2021, 2, 29, 0, 0, 0, 0},
        {2021, 4, 31, 0, 0, 0, 0}, {2021, 13, 1, 0, 0, 0, 0},     {2021, 1, 1, 24, 0, 0, 0},  {2021, 1, 1, 0, 60, 0, 0},
        {2021, 1, 1, 0, 0, 60, 0}, {2021, 12, 31, 23, 59, 59, 1}, {-5, 1, 1, 0, 0, 0, 0},     {2021, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameCall("date_valid_datetime", Args{R(c.y), R(c.mo), R(c.d), R(c.h), R(c.mi), R(c.s)}).val, c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST_F(DateBuiltinsTest, WeeksStartOnTheSeventhOfJanuary)
{
    // The week is the day of the year divided by 7 and cut down, with days counted from 1: 6 / 7
    // gives 0 and 7 / 7 gives 1. The first week is therefore six days long, whatever weekday the
    // year begins on.
    EXPECT_EQ(Call1("date_get_week", Create(2021, 1, 6)), 0.0);
    EXPECT_EQ(Call1("date_get_week", Create(2021, 1, 7)), 1.0);
    EXPECT_EQ(Call1("date_get_day_of_year", Create(2021, 1, 1)), 1.0);
}

TEST_F(DateBuiltinsTest, IncrementsNormaliseTheFields)
{
    // One month after January 31 is February 31, which rolls over by the days February lacks: 31 -
    // 28 = 3, so March 3. The day is not clamped to the end of February.
    double jan31 = Create(2021, 1, 31);
    double next = Call2("date_inc_month", jan31, 1);
    EXPECT_EQ(Call1("date_get_month", next), 3.0);
    EXPECT_EQ(Call1("date_get_day", next), 3.0);

    double base = Create(2020, 2, 29, 12, 30, 15);
    // Each row adds one unit and reads back one field. From February 29, 2020 a week later is day
    // 29 + 7 - 29 = 7 of March, and a day later is March 1.
    const struct
    {
        const char* inc;
        const char* field;
        double expected;
    } cases[] = {
        {"date_inc_year", "date_get_year", 2021},   {"date_inc_week", "date_get_day", 7},
        {"date_inc_day", "date_get_day", 1},        {"date_inc_hour", "date_get_hour", 13},
        {"date_inc_minute", "date_get_minute", 31}, {"date_inc_second", "date_get_second", 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call1(c.field, Call2(c.inc, base, 1)), c.expected) << c.inc;
    EXPECT_EQ(Call1("date_get_month", Call2("date_inc_year", base, 1)), 3.0); // 2021-02-29 is March 1
}

TEST_F(DateBuiltinsTest, SpansAreSymmetricAndNonNegative)
{
    // 2020 is a leap year, so the two dates lie 366 days apart. The half second that Create adds
    // is in both and cancels out.
    double a = Create(2020, 1, 1);
    double b = Create(2021, 1, 1);
    // Years and months are average lengths, not calendar steps: a year is 365.25 days and a month
    // a twelfth of that. The span from one New Year to the next is thus about 1.002 years, not 1.
    const std::pair<const char*, double> spans[] = {
        {"date_year_span", 366 / 365.25},    {"date_month_span", 366 * 12 / 365.25},
        {"date_week_span", 366 / 7.0},       {"date_day_span", 366},
        {"date_hour_span", 366 * 24.0},      {"date_minute_span", 366 * 1440.0},
        {"date_second_span", 366 * 86400.0},
    };
    for (const auto& [name, expected] : spans)
    {
        EXPECT_NEAR(Call2(name, a, b), expected, 1e-6) << name;
        EXPECT_EQ(Call2(name, a, b), Call2(name, b, a)) << name;
    }
}

TEST_F(DateBuiltinsTest, ComparisonsAndParts)
{
    // Plain day numbers serve as dates here. Quarters and halves are exact in binary, so these
    // results can be compared for equality.
    EXPECT_EQ(Call2("date_compare_datetime", 2.5, 2.25), 1.0);
    EXPECT_EQ(Call2("date_compare_datetime", 2.25, 2.5), -1.0);
    EXPECT_EQ(Call2("date_compare_datetime", 2.5, 2.5), 0.0);
    // 2.9 and 2.1 share the whole day 2, so their dates are equal although the moments differ.
    EXPECT_EQ(Call2("date_compare_date", 2.9, 2.1), 0.0);
    EXPECT_EQ(Call2("date_compare_date", 3.1, 2.9), 1.0);
    // Just the fractions count: 0.1 of a day comes before 0.9, although day 3 is after day 2.
    EXPECT_EQ(Call2("date_compare_time", 3.1, 2.9), -1.0);
    EXPECT_EQ(Call1("date_date_of", 36526.75), 36526.0);
    EXPECT_EQ(Call1("date_time_of", 36526.75), 0.75);
    // The fraction keeps the sign of the date, so -1.25 gives -0.25 and not 0.75.
    EXPECT_EQ(Call1("date_time_of", -1.25), -0.25);
}

TEST_F(DateBuiltinsTest, CalendarFacts)
{
    // The day of the month plays no part; the year and month of the date choose the answer.
    EXPECT_EQ(Call1("date_days_in_month", Create(2000, 2, 10)), 29.0);
    EXPECT_EQ(Call1("date_days_in_month", Create(2021, 2, 10)), 28.0);
    EXPECT_EQ(Call1("date_days_in_month", Create(2021, 4, 10)), 30.0);
    EXPECT_EQ(Call1("date_days_in_year", Create(2000, 6, 1)), 366.0);
    EXPECT_EQ(Call1("date_days_in_year", Create(2021, 6, 1)), 365.0);
    EXPECT_EQ(Call1("date_leap_year", Create(2024, 6, 1)), 1.0);
    EXPECT_EQ(Call1("date_leap_year", Create(2023, 6, 1)), 0.0);
    double now = GameCall("date_current_datetime", Args{}).val;
    EXPECT_EQ(Call1("date_is_today", now), 1.0);
    EXPECT_EQ(Call1("date_is_today", now - 2), 0.0);
}

TEST_F(DateBuiltinsTest, DatesPast2038ReadAsItsLastSecond)
{
    // Creating the date raises no error, but reading it goes through a 32-bit count of seconds
    // that stops at 2147483647. In UTC that is 2038-01-19 03:14:07, the moment the fields below
    // spell out.
    double late = Create(2040, 6, 1);
    EXPECT_EQ(Call1("date_get_year", late), 2038.0);
    EXPECT_EQ(Call1("date_get_month", late), 1.0);
    EXPECT_EQ(Call1("date_get_day", late), 19.0);
    EXPECT_EQ(Call1("date_get_hour", late), 3.0);
    EXPECT_EQ(Call1("date_get_minute", late), 14.0);
    EXPECT_EQ(Call1("date_get_second", late), 7.0);
}

TEST_F(DateBuiltinsTest, TheSwitchChangesFieldsButNotTheCurrentTime)
{
    // In the POSIX form the sign counts hours west of UTC, so a minus means east. The guard is
    // local to the test body and restores TZ before TearDown runs.
    ScopedTimeZone zone("ZZZ-5"); // five hours east of UTC, no daylight saving
    GameCall("date_set_timezone", Args{R(1)});
    EXPECT_EQ(GameCall("date_get_timezone", Args{}).val, 1.0);
    double date = Create(2021, 6, 1, 10);
    EXPECT_EQ(Call1("date_get_hour", date), 10.0);
    double utcNow = GameCall("date_current_datetime", Args{}).val;

    EXPECT_EQ(GameCall("date_set_timezone", Args{R(0)}).val, 0.0);
    EXPECT_EQ(GameCall("date_get_timezone", Args{}).val, 0.0);
    // The date value itself is unchanged. It is an instant, and just its reading moves: 10 hours
    // UTC plus 5 gives 15.
    EXPECT_EQ(Call1("date_get_hour", date), 15.0);
    double localNow = GameCall("date_current_datetime", Args{}).val;
    // Five seconds allow for the time between the two clock reads. Had the switch shifted the
    // current time, the gap would be 5 / 24, about 0.208 days.
    EXPECT_NEAR(localNow, utcNow, 5.0 / 86400.0);
    // Local fields make the same instant as the UTC ones five hours earlier.
    EXPECT_NEAR(Create(2021, 6, 1, 15), date, 1e-9);
}

TEST_F(DateBuiltinsTest, TextsLeaveTheProcessLocaleAlone)
{
    double date = Create(2021, 6, 1, 10, 20, 30);
    std::string full = Text(GameCall("date_datetime_string", Args{R(date)}));
    std::string day = Text(GameCall("date_date_string", Args{R(date)}));
    std::string time = Text(GameCall("date_time_string", Args{R(date)}));
    EXPECT_FALSE(full.empty());
    EXPECT_FALSE(day.empty());
    // The exact layout is left open; the test asks just that the minutes appear.
    EXPECT_NE(time.find("20"), std::string::npos) << time;
    // With a null second argument setlocale reports the locale without setting it. A C program
    // starts in "C", so another answer would mean that formatting had left a different locale
    // behind.
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST_F(DateBuiltinsTest, RowsAreRegisteredInTheTableOrder)
{
    // Ids run from 0 in registration order, so 43 rows end at id 42. A row added or moved in the
    // table shifts the ids after it and shows up here.
    ASSERT_EQ(Builtin_Count(), 43);
    BuiltinRecord* first = nullptr;
    BuiltinRecord* last = nullptr;
    ASSERT_TRUE(Builtin_Get(0, &first, nullptr, nullptr));
    ASSERT_TRUE(Builtin_Get(42, &last, nullptr, nullptr));
    EXPECT_STREQ(first->name, "date_current_datetime");
    EXPECT_STREQ(last->name, "date_get_timezone");
    int32_t id = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("date_get_week", &id));
    EXPECT_EQ(id, 21);
}

TEST(DateConversionTest, SecondsFormRoundTripsAndSaturates)
{
    // A day fraction such as 1 / 86400 has no exact binary form, so the way back must not lose a
    // second to rounding. 86401, one day and one second, exercises this.
    for (int64_t s : {int64_t(0), int64_t(1), int64_t(86401), int64_t(1600000000)})
        EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(s)), s) << s;
    // A billion days is far more seconds than 32 bits hold, so the result stops at the nearest
    // limit instead of wrapping.
    EXPECT_EQ(Date_ToSeconds(1e9), INT32_MAX);
    EXPECT_EQ(Date_ToSeconds(-1e9), INT32_MIN);
}

} // namespace
