/*
 * Checks the text shown for a stored spreadsheet value under its number format, in Russian
 * conventions such as the decimal comma and day.month.year dates. ShowAll runs the shared table
 * kCases through SpreadsheetFormat::Show; one test compares the result with the expected texts,
 * and another repeats the run under several process locales and expects identical bytes. The last
 * test looks at the smaller steps: the built-in codes, the splitting into sections and the
 * translation of a section into a pattern.
 */
#include "data/SpreadsheetFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

namespace daduz {
namespace {

// One stored value with its format and the text expected for it. Rows with a built-in id leave the
// code unset; rows with their own code use id 164, the first number that spreadsheets give to
// custom formats.
struct Case {
    // The text as the file holds it, with a dot as decimal mark; it may also be no number at all
    // and is then shown unchanged.
    const char* stored;
    int32_t id;
    std::optional<std::string> code;
    // Chooses the day count: true makes serial 0 the first of January 1904, false makes serial 1
    // the first of January 1900. The same 45292 is 01.01.2024 in one and 02.01.2028 in the other.
    bool date1904;
    const char* shown;
};

// In the 1900 system serial 60 is a 29 February that did not exist, so 59 and 60 both show
// 28.02.1900 and 61 is 1 March. Numbers round half away from zero (2.5 gives 3), but clock parts
// are cut: 0.999999 of a day is 23:59, not 24:00. A format that is not rendered, such as a
// condition or a fraction, falls back to the general form "12,5", while a text format returns the
// stored "12.5" with its dot. Long whole numbers keep their digits; 123456789012345.6 is rounded
// to 15.
const Case kCases[] = {
    // serial dates in both systems
    {"45292", 14, std::nullopt, false, "01.01.2024"},
    {"45292", 14, std::nullopt, true, "02.01.2028"},  // 1,462 days later
    {"0", 14, std::nullopt, false, "31.12.1899"},
    {"59", 14, std::nullopt, false, "28.02.1900"},
    {"60", 14, std::nullopt, false, "28.02.1900"},
    {"61", 14, std::nullopt, false, "01.03.1900"},
    {"0", 14, std::nullopt, true, "01.01.1904"},
    {"2958465", 14, std::nullopt, false, "31.12.9999"},
    {"2958466", 14, std::nullopt, false, "2958466"},  // past the last day: a number
    {"-1", 14, std::nullopt, false, "-1"},
    {"45292", 15, std::nullopt, false, "01.01.2024"},
    {"45292.5", 18, std::nullopt, false, "12:00"},
    {"0.5", 20, std::nullopt, false, "12:00"},
    {"0.5", 18, std::nullopt, false, "12:00"},  // AM/PM ignored: 24-hour form
    {"45292.75", 22, std::nullopt, false, "01.01.2024 18:00"},
    {"0.58333333333333326", 20, std::nullopt, false, "14:00"},  // a hair under two o'clock
    {"0.999999", 20, std::nullopt, false, "23:59"},            // minutes truncated
    {"0.000011574", 21, std::nullopt, false, "0:00:01"},
    {"0.000011574", 47, std::nullopt, false, "00:01,0"},
    {"0.5", 19, std::nullopt, false, "12:00:00"},
    {"45292.5", 164, std::string("dd.mm.yyyy hh:mm:ss"), false,
     "01.01.2024 12:00:00"},
    // elapsed times
    {"1.5", 46, std::nullopt, false, "36:00:00"},
    {"1.5", 164, std::string("[mm]:ss"), false, "2160:00"},
    {"-1.5", 46, std::nullopt, false, "-36:00:00"},
    {"0.0000057870", 164, std::string("[ss].00"), false, "00,50"},
    {"1.5", 164, std::string("[H]:MM"), false, "36:00"},
    // literal clocks: quoted words between the parts
    {"0.5208449074", 164, std::string("h \"ч\" mm \"мин\" ss \"с\""), false, "12 ч 30 мин 01 с"},
    {"45292.5", 164, std::string("d mmmm yyyy \"г.\" hh:mm:ss"), false,
     "1 января 2024 г. 12:00:00"},
    {"45352.5", 164, std::string("dd mmm yy\\ hh:mm:ss"), false, "01 мар. 24 12:00:00"},
    {"45292.5", 164, std::string("mmmm yyyy \"в\" hh:mm:ss"), false, "январь 2024 в 12:00:00"},
    // numbers in Russian conventions
    {"1234567.891", 4, std::nullopt, false, "1 234 567,89"},
    {"1234567.891", 3, std::nullopt, false, "1 234 568"},
    {"1234567.891", 2, std::nullopt, false, "1234567,89"},
    {"0.1234", 10, std::nullopt, false, "12,34%"},
    {"0.5", 9, std::nullopt, false, "50%"},
    {"1234567.891", 11, std::nullopt, false, "1,23E+06"},
    {"0.00012", 11, std::nullopt, false, "1,20E-04"},
    {"-1234.5", 39, std::nullopt, false, "(1 234,50)"},
    {"1234.5", 37, std::nullopt, false, "1 235"},
    {"2.5", 1, std::nullopt, false, "3"},  // half away from zero
    {"-2.5", 1, std::nullopt, false, "-3"},
    {"-0.001", 2, std::nullopt, false, "0,00"},
    {"1234.5", 164, std::string("#,##0.00 [$₽-419]"), false, "1 234,50 ₽"},
    {"1234.5", 164, std::string("[Red]0.00"), false, "1234,50"},
    {"1234.5", 164, std::string("0.00;[Red]-0.00"), false, "1234,50"},
    {"-1234.5", 164, std::string("0.00;[Red]\\-0.00"), false, "-1234,50"},
    {"0", 164, std::string("0.00;-0.00;\"ноль\""), false, "ноль"},
    {"1234567", 164, std::string("0,"), false, "1235"},
    {"1234567", 164, std::string("#,##0.0,,\" млн\""), false, "1,2 млн"},
    {"12.5", 164, std::string("0.00_);(0.00)"), false, "12,50"},
    {"5", 164, std::string("000"), false, "005"},
    {"0.5", 164, std::string("#.##"), false, ",5"},
    {"12", 164, std::string("0.##"), false, "12"},
    {"12.5", 164, std::string("0.00 \"шт\""), false, "12,50 шт"},
    {"12.5", 164, std::string("General"), false, "12,5"},
    {"12.5", 164, std::string("0.00;General"), false, "12,50"},
    // what is not rendered: conditions, fractions, text
    {"12.5", 164, std::string("[>100]0.00;0"), false, "12,5"},
    {"12.5", 164, std::string("# ?/?"), false, "12,5"},
    {"12.5", 164, std::string("@"), false, "12.5"},
    {"12.5", 49, std::nullopt, false, "12.5"},
    {"12.5", 164, std::string("0.00;0.00;0;@"), false, "12,50"},
    // the general form
    {"12345678901234567890", 0, std::nullopt, false, "12345678901234567890"},
    {"-12345678901234567890", 0, std::nullopt, false, "-12345678901234567890"},
    {"0.1", 0, std::nullopt, false, "0,1"},
    {"0.5", 0, std::nullopt, false, "0,5"},
    {"1E-20", 0, std::nullopt, false, "1E-20"},
    {"1.5E+20", 0, std::nullopt, false, "1.5E+20"},
    {"0.30000000000000004", 0, std::nullopt, false, "0,3"},
    {"123456789012345.6", 0, std::nullopt, false, "123456789012346"},
    {" 12 ", 0, std::nullopt, false, "12"},
    {"1e3", 2, std::nullopt, false, "1000,00"},
    {"1e400", 2, std::nullopt, false, "1e400"},  // not finite
    {"abc", 14, std::nullopt, false, "abc"},
    {"", 14, std::nullopt, false, ""},
    {"12,5", 2, std::nullopt, false, "12,5"},  // not a stored number: group marks refused
    {"0x10", 2, std::nullopt, false, "0x10"},
};

// Renders the table afresh under whatever locale is in force at the time of the call. The order is
// that of kCases, so an index into the result also finds the case.
std::vector<std::string> ShowAll() {
    std::vector<std::string> out;
    for (const Case& c : kCases)
        out.push_back(SpreadsheetFormat::Show(std::string_view(c.stored), c.id, c.code, c.date1904));
    return out;
}

TEST(SpreadsheetFormatTest, TheTable) {
    const std::vector<std::string> shown = ShowAll();
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], kCases[i].shown)
            << kCases[i].stored << " id " << kCases[i].id << " code "
            << kCases[i].code.value_or("-") << (kCases[i].date1904 ? " 1904" : "");
}

// Stored cell texts (and so barcodes) must not follow the process locale. The locales are
// compiled into a private folder, so the test does not depend on what the machine has.
TEST(SpreadsheetFormatTest, TheSameBytesWhateverTheLocale) {
    // Taken before any locale is changed, so the later runs have something to be compared with.
    const std::vector<std::string> reference = ShowAll();
    const std::string folder = ::testing::TempDir() + "/data-locales";
    std::system(("mkdir -p '" + folder + "'").c_str());
    int compiled = 0;
    for (const char* source : {"en_US", "ru_RU", "de_DE"}) {
        // The quotes keep a folder path with spaces in one piece for the shell. A locale counts as
        // compiled when localedef exits with 0.
        const std::string command = "localedef -i " + std::string(source) + " -f UTF-8 '" +
                                    folder + "/" + source + ".UTF-8' >/dev/null 2>&1";
        compiled += std::system(command.c_str()) == 0 ? 1 : 0;
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH, set just above, makes glibc look for locales in that folder, so it must be set
    // before the first setlocale.
    int tried = 0;
    for (const char* name : {"C", "C.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
        ::setenv("LANG", name, 1);
        // A null result means that the locale is not available; it is passed over and does not
        // count as tried.
        if (!std::setlocale(LC_ALL, name))
            continue;
        ++tried;
        // setlocale steers C functions such as strtod and printf, std::locale::global steers newly
        // made streams, so both are switched. If the C++ library refuses the name, the comparison
        // still runs under the C locale.
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
        }
        // In German or Russian the decimal mark is a comma, so a parser that followed the locale
        // would stop at the dot of "45292.5" and lose the half day.
        EXPECT_EQ(ShowAll(), reference) << name;
    }
    // Both are process-wide and would otherwise carry over into the tests that run later.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    ::unsetenv("LOCPATH");
    // C and C.UTF-8 are expected to exist without being compiled, hence the 2. The next check
    // keeps the test from passing with those two alone, where the decimal mark is a dot anyway.
    EXPECT_EQ(tried, 2 + compiled);
    EXPECT_GE(compiled, 1) << "localedef could not compile en_US.UTF-8";
}

TEST(SpreadsheetFormatTest, BuiltinsAndSections) {
    EXPECT_EQ(SpreadsheetFormat::Builtin(0), "General");
    EXPECT_EQ(SpreadsheetFormat::Builtin(38), "#,##0 ;(#,##0)");
    // An id without a code of its own falls back to General.
    EXPECT_EQ(SpreadsheetFormat::Builtin(50), "General");
    // A semicolon ends a section unless it stands in quotes, in square brackets or after a
    // backslash, so the seven here make just three cuts.
    EXPECT_EQ(SpreadsheetFormat::Sections("0;\"a;b\";[<0;]x;\\;y"),
              (std::vector<std::string>{"0", "\"a;b\"", "[<0;]x", "\\;y"}));
    // A currency bracket becomes a quoted literal, while a bracket with nothing but a locale
    // disappears.
    EXPECT_EQ(SpreadsheetFormat::Pattern("#,##0.00 [$₽-419]"), "#,##0.00 \"₽\"");
    EXPECT_EQ(SpreadsheetFormat::Pattern("[$-419]0.0"), "0.0");
    // An unclosed quote gives no pattern, and neither does a code of 256 characters.
    EXPECT_EQ(SpreadsheetFormat::Pattern("0.0 \"open"), std::nullopt);
    EXPECT_EQ(SpreadsheetFormat::Pattern(std::string(256, '0')), std::nullopt);
    // An absent value stays absent instead of turning into an empty text.
    EXPECT_EQ(SpreadsheetFormat::Show(std::optional<std::string>(), 14, std::nullopt, false),
              std::nullopt);
}

}  // namespace
}  // namespace daduz
