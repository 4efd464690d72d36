/*
 * Checks how Gs1ElementStrings reads GS1 text into identifier and data pairs and writes it back.
 * Text comes in two forms, with bracketed identifiers or as a raw scan where a GS byte ends open
 * fields, and Parse brings both to the same vector of Gs1Element. Message turns that vector into
 * raw bytes, while ZintInput, Readable and LostSeparatorHint start from the text itself. Refusals
 * are PraloError exceptions, which FailureOf reduces to their message so that the tables can
 * compare plain strings.
 */
#include "barcode/Gs1ElementStrings.h"
#include "core/document/DocumentFields.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/Errors.h"

namespace daduz {
namespace {

const std::string GS = "\x1D";
const std::string kSample = "(01)04600000000008(21)ABC123(93)Ab1c";

// Gives the message of a refusal, which PraloError carries in Field() here. The two expectations
// run on each refusal, so a test that compares messages also checks the error code and the absent
// encoder status. A value that parses gives "(accepted)", which matches none of the expected
// messages.
std::string FailureOf(const std::string& value) {
    try {
        Gs1ElementStrings::Parse(value);
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "BARCODE_ENCODING");
        EXPECT_FALSE(e.EncoderStatus().has_value());
        return e.Field();
    }
    return "(accepted)";
}

TEST(Gs1ElementStrings, TheSampleReadsInBothFormsAlike) {
    const std::vector<Gs1Element> expected = {
        {"01", "04600000000008"}, {"21", "ABC123"}, {"93", "Ab1c"}};
    EXPECT_EQ(Gs1ElementStrings::Parse(kSample), expected);
    EXPECT_EQ(Gs1ElementStrings::Parse("0104600000000008"
                                       "21ABC123" +
                                       GS + "93Ab1c"),
              expected);
    // A scanner's symbology identifier and leading GS are not content.
    EXPECT_EQ(Gs1ElementStrings::Parse("]d2" + GS +
                                       "0104600000000008"
                                       "21ABC123" +
                                       GS + "93Ab1c"),
              expected);
    EXPECT_EQ(Gs1ElementStrings::ZintInput(kSample), "[01]04600000000008[21]ABC123[93]Ab1c");
    EXPECT_EQ(Gs1ElementStrings::Readable(kSample),
              "(01) 04600000000008 · (21) ABC123 · (93) Ab1c");
    // The GTIN gets no separator because 01 has a predefined length. The serial needs one, or a
    // reader would run on into 93Ab1c.
    EXPECT_EQ(Gs1ElementStrings::Message(expected),
              "0104600000000008"
              "21ABC123" +
                  GS + "93Ab1c");
}

TEST(Gs1ElementStrings, RawFixedFieldsMayCarryARedundantSeparator) {
    const std::vector<Gs1Element> expected = {{"01", "04600000000008"}, {"17", "250229"}};
    // The refusal names the date and not the separator, so the GS after the GTIN was skipped and
    // 17 was recognised. 2025 is not a leap year, so 29 February fails; 2024 below is one.
    EXPECT_EQ(FailureOf("0104600000000008" + GS + "17250229"),
              "(17) срок годности: неверная дата ГГММДД «250229»");
    EXPECT_EQ(Gs1ElementStrings::Parse("0104600000000008" + GS + "17240229"),
              (std::vector<Gs1Element>{{"01", "04600000000008"}, {"17", "240229"}}));
}

// Elements keep the order given; predefined fields are not moved to the front. Field 10 is open,
// so GS follows it, while 01 and 3103 are predefined and need none. 21 is open too but stands
// last, where Parse would refuse a trailing separator.
TEST(Gs1ElementStrings, MessagePutsSeparatorsOnlyAfterOpenFields) {
    EXPECT_EQ(Gs1ElementStrings::Message(
                  {{"10", "AB"}, {"01", "04600000000008"}, {"3103", "000150"}, {"21", "X"}}),
              "10AB" + GS +
                  "0104600000000008"
                  "3103000150"
                  "21X");
    EXPECT_EQ(Gs1ElementStrings::Message({}), "");
}

struct Valid {
    const char* value;
    size_t elements;
};

class Gs1Valid : public ::testing::TestWithParam<Valid> {};

TEST_P(Gs1Valid, Parses) {
    EXPECT_EQ(Gs1ElementStrings::Parse(GetParam().value).size(), GetParam().elements)
        << GetParam().value;
}

// A hex escape consumes all the hex digits that follow, so "\x1D" must end its literal before
// "21XYZ" or "8005". 8005 is followed by GS although its six digits are fixed, because it is not
// predefined. The closing "305" is identifier 30 with data 5, the fourth element of its row.
INSTANTIATE_TEST_SUITE_P(
    Table, Gs1Valid,
    ::testing::Values(Valid{"(00)123456789012345675", 1}, Valid{"(01)09501101530003(17)251200", 2},
                      Valid{"(01)09501101530003(17)240229", 2},
                      Valid{"(01)09501101530003(11)000101(13)991231(15)250630(16)251031", 5},
                      Valid{"(00)123456789012345675(30)12345678", 2},
                      Valid{"(01)09501101530003(3105)000123(8005)000199(240)A-1/2", 4},
                      Valid{"(91)x(92)y(93)z", 3},
                      Valid{"(01)09501101530003(10)!%&'*+,-./:;<=>?_\"", 2},
                      Valid{"0109501101530003"
                            "10ABC\x1D"
                            "21XYZ",
                            3},
                      Valid{"0109501101530003"
                            "3103000150",
                            2},
                      // Three- and four-digit identifiers found by their prefixes.
                      Valid{"0109501101530003"
                            "240A-1\x1D"
                            "8005000199\x1D"
                            "305",
                            4},
                      Valid{"]d20109501101530003", 1}));

struct Invalid {
    std::string value;
    std::string message;
};

class Gs1Invalid : public ::testing::TestWithParam<Invalid> {};

TEST_P(Gs1Invalid, IsRefusedWithItsMessage) {
    EXPECT_EQ(FailureOf(GetParam().value), GetParam().message) << GetParam().value;
}

// Several rows depend on the order of the checks: fifteen characters including an x give a length
// error, while fourteen ending in A reach the digits-only check. Positions count from 1. The raw
// GTIN field takes 16 characters, so AB stands at 17; with two separators the first is skipped and
// the second is reported at 18. Ж is two bytes in UTF-8 but is reported as one character. 3100 and
// 3103 clash as the same measure although their identifiers differ.
INSTANTIATE_TEST_SUITE_P(
    Table, Gs1Invalid,
    ::testing::Values(
        Invalid{"", "Пустое содержимое"}, Invalid{"]d2" + GS, "Пустое содержимое"},
        Invalid{std::string(2049, '1'), "Содержимое GS1 длиннее 2048 символов"},
        // 2048 characters pass the length cap and fail later.
        Invalid{"(10)" + std::string(2044, 'A'), "(10) партия: не больше 20 символов, сейчас 2044"},
        Invalid{"(01)09501101530003x(10)A", "(01) GTIN: нужно ровно 14 цифр, сейчас 15"},
        Invalid{"(01", "Не закрыта скобка идентификатора GS1"},
        Invalid{"(1)2", "Идентификатор GS1 должен состоять из 2–4 цифр: (1)"},
        Invalid{"(01A)2", "Идентификатор GS1 должен состоять из 2–4 цифр: (01A)"},
        Invalid{"(99)2", "Идентификатор GS1 (99) не поддерживается"},
        Invalid{"9912", "Идентификатор GS1, начинающийся с «9912», не поддерживается"},
        Invalid{"0109501101530003AB", "В позиции 17 ожидался идентификатор GS1, найдено «AB»"},
        Invalid{"0109501101530003" + GS + GS + "10A",
                "В позиции 18 ожидался идентификатор GS1, найдено «<GS>10A»"},
        Invalid{"01095011015300", "(01) GTIN: нужно ровно 14 символов"},
        Invalid{"0109501101530003"
                "10AB" +
                    GS,
                "Лишний разделитель GS в конце кода"},
        Invalid{"(01)09501101530003(10)A)B",
                "Скобки внутри данных (10) нельзя отличить от идентификаторов. Вставьте код "
                "целиком из сканера или файла"},
        Invalid{"(01)09501101530003(21)A(21)B", "(21) серийный номер: идентификатор повторяется"},
        Invalid{"(01)09501101530003(21)", "(21) серийный номер: нет данных"},
        Invalid{"(01)0950110153000", "(01) GTIN: нужно ровно 14 цифр, сейчас 13"},
        Invalid{"(01)09501101530003(8005)12",
                "(8005) цена за единицу: нужно ровно 6 цифр, сейчас 2"},
        Invalid{"(01)09501101530003(21)" + std::string(21, 'x'),
                "(21) серийный номер: не больше 20 символов, сейчас 21"},
        Invalid{"(01)0950110153000A", "(01) GTIN: допустимы только цифры"},
        Invalid{"(01)09501101530003(21)AB C", "(21) серийный номер: недопустимый символ « »"},
        Invalid{"(01)09501101530003(21)AB\x1D"
                "C",
                "(21) серийный номер: недопустимый символ «<GS>»"},
        Invalid{"(01)09501101530003(21)AB\x01",
                "(21) серийный номер: недопустимый символ «U+0001»"},
        Invalid{"(01)09501101530003(21)AB\xC2\x85",
                "(21) серийный номер: недопустимый символ «U+0085»"},
        Invalid{"(01)09501101530003(21)ЖX", "(21) серийный номер: недопустимый символ «Ж»"},
        Invalid{"(01)09501101530004", "(01) GTIN: неверная контрольная цифра"},
        Invalid{"(00)123456789012345670", "(00) SSCC: неверная контрольная цифра"},
        Invalid{"(01)09501101530003(17)251300",
                "(17) срок годности: неверная дата ГГММДД «251300»"},
        Invalid{"(01)09501101530003(17)250001",
                "(17) срок годности: неверная дата ГГММДД «250001»"},
        Invalid{"(01)09501101530003(17)250431",
                "(17) срок годности: неверная дата ГГММДД «250431»"},
        Invalid{"(01)09501101530003(3100)000100(3103)000150",
                "Масса нетто (310n) указана больше одного раза"},
        Invalid{"(10)AB", "(10) партия: нужен также (01)"},
        Invalid{"(30)5", "(30) количество: нужен также (00) или (01)"},
        Invalid{"(93)x(17)250101", "(17) срок годности: нужен также (01)"}));

TEST(Gs1ElementStrings, DayZeroStandsForTheWholeMonth) {
    // Zero is accepted for the day but not for the month: 250001 is refused in the table above.
    EXPECT_NO_THROW(Gs1ElementStrings::Parse("(01)09501101530003(17)250200"));
}

// The hint depends on how a raw serial ends. ABC12393Ab1c closes with 93 and four characters, so a
// GS may be missing after ABC123. 91 is treated alike, 92 is not. In the bracket form the same
// data gets no hint, as the brackets already show where the field ends.
TEST(Gs1ElementStrings, LostSeparatorIsHintedOnlyForRawSerials) {
    const std::string raw =
        "0104600000000008"
        "21ABC12393Ab1c";
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint(raw),
              "Возможно, потерян разделитель GS после (21). Вставьте код заново из файла или со "
              "сканера");
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint("0104600000000008"
                                                   "21ABC12391Ab1c"),
              Gs1ElementStrings::LostSeparatorHint(raw));
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint("0104600000000008"
                                                   "21ABC12392Ab1c"),
              std::nullopt);
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint("(01)04600000000008(21)ABC12393Ab1c"),
              std::nullopt);
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint("0104600000000008"
                                                   "21ABC123" +
                                                   GS + "93Ab1c"),
              std::nullopt);
    // Six characters are too short to have swallowed an identifier and four characters.
    EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint("0104600000000008"
                                                   "2193Ab1c"),
              std::nullopt);
    // A malformed code throws instead of giving nullopt, so a caller has to be ready for both.
    EXPECT_THROW(Gs1ElementStrings::LostSeparatorHint("9912"), PraloError);
}

// Digits before the last are weighted 3 and 1 alternately from the right. For 5901234123457 the
// first twelve add up to 83, so 7 completes the sum to 90 and 8 does not. A lone 0 holds because
// the sum before it is zero. Empty text and non-digits give false, not an exception.
TEST(Gs1ElementStrings, CheckDigits) {
    EXPECT_TRUE(Gs1ElementStrings::CheckDigitValid("04600000000008"));
    EXPECT_TRUE(Gs1ElementStrings::CheckDigitValid("5901234123457"));
    EXPECT_TRUE(Gs1ElementStrings::CheckDigitValid("0"));
    EXPECT_FALSE(Gs1ElementStrings::CheckDigitValid("5901234123458"));
    EXPECT_FALSE(Gs1ElementStrings::CheckDigitValid(""));
    EXPECT_FALSE(Gs1ElementStrings::CheckDigitValid("59012341234x7"));
}

TEST(Gs1ElementStrings, TheTableHasItsTwentyOneIdentifiers) {
    const auto& rules = Gs1ElementStrings::Rules();
    ASSERT_EQ(rules.size(), 21u);
    EXPECT_EQ(Gs1ElementStrings::Known("3104").Title, "масса нетто, кг");
    EXPECT_TRUE(Gs1ElementStrings::Known("3104").Predefined);
    EXPECT_FALSE(Gs1ElementStrings::Known("8005").Predefined);
    // The list holds alternatives: 30 beside 00, with no 01, parses in the table of valid values.
    EXPECT_EQ(Gs1ElementStrings::Known("30").Requires, (std::vector<std::string>{"00", "01"}));
    // No rule fills Excludes, so the refusal of 3100 together with 3103 does not come from it.
    for (const auto& r : rules) {
        EXPECT_TRUE(r.Excludes.empty()) << r.Ai;
    }
    try {
        Gs1ElementStrings::Known("3106");
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Field(), "Идентификатор GS1 (3106) не поддерживается");
    }
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

std::vector<std::string> MarkingCodes() {
    // Binary mode keeps the bytes as stored, since the codes are later compared byte for byte.
    // getline drops the line feed but would leave a carriage return in the code. A file that
    // cannot be opened gives an empty vector, which the size assertion below catches before
    // codes[1] is used.
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/barcode/marking-codes.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Gs1ElementStrings, MarkingCodesAsScannersDeliverThem) {
    const auto codes = MarkingCodes();
    ASSERT_EQ(codes.size(), 5u);
    for (const auto& code : codes) {
        const auto elements = Gs1ElementStrings::Parse(code);
        EXPECT_EQ(elements.front().Ai, "01") << code;
        // Written back as a raw message, the code is the same bytes.
        EXPECT_EQ(Gs1ElementStrings::Message(elements), code);
        // The bracket form reads to the same elements.
        std::string brackets;
        for (const auto& e : elements) {
            brackets += "(" + e.Ai + ")" + e.Data;
        }
        EXPECT_EQ(Gs1ElementStrings::Parse(brackets), elements) << code;
        EXPECT_EQ(Gs1ElementStrings::LostSeparatorHint(code), std::nullopt) << code;
    }
    // The dairy code with its separator lost swallows the crypto tail into the serial.
    std::string lost = codes[1];
    // The second line of the data file must contain a separator: without one, find returns npos
    // and erase throws std::out_of_range. Reordering the file therefore changes what is tested
    // here.
    lost.erase(lost.find('\x1D'), 1);
    EXPECT_TRUE(Gs1ElementStrings::LostSeparatorHint(lost).has_value());
}

}  // namespace
}  // namespace daduz

namespace {

// The preview sample of a marking code must read back as the three elements a real one has.
TEST(Gs1ElementStringsSample, HonestSampleReadsAsGtinSerialAndVerification) {
    const auto elements =
        daduz::Gs1ElementStrings::Parse(daduz::DocumentFields::HonestSample("04600000000008"));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], (daduz::Gs1Element{"01", "04600000000008"}));
    EXPECT_EQ(elements[1], (daduz::Gs1Element{"21", "0000000000000"}));
    // The verification data is left unchecked, so the sample may change it; the serial is pinned
    // to thirteen zeros.
    EXPECT_EQ(elements[2].Ai, "93");
}

}  // namespace
