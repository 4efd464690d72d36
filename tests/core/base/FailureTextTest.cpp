/*
 * Turns failures of several types into text and compares it: the full type name, the short name
 * cut from it, and the whole text with messages and causes. Failures travel as std::exception_ptr,
 * so a thrown int and an empty pointer go the same way as exceptions. A cause comes either through
 * the constructor or nested by the standard library, and both must give the same " ---> " chain.
 */
#include "core/base/FailureText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/base/Errors.h"

using namespace daduz;

namespace {

template <class E>
std::exception_ptr Thrown(E error) {
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(FailureText, TypeNamesAndShortNames) {
    struct Case {
        std::exception_ptr failure;
        const char* type;
        const char* shortName;
    } cases[] = {
        {Thrown(IoError("x")), "daduz::IoError", "IoError"},
        {Thrown(PraloError("CODE", "")), "daduz::PraloError", "PraloError"},
        {Thrown(std::runtime_error("x")), "std::runtime_error", "runtime_error"},
        {Thrown(42), "int", "int"},
        {nullptr, "none", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureText::TypeName(c.failure), c.type);
        EXPECT_EQ(FailureText::ShortName(FailureText::TypeName(c.failure)), c.shortName);
    }
    // The standard library may put an inline namespace into this name, so only the short name is
    // compared.
    const std::string fsError =
        FailureText::TypeName(Thrown(std::filesystem::filesystem_error("x", std::error_code())));
    EXPECT_EQ(FailureText::ShortName(fsError), "filesystem_error");
    // The cut is made at the "::" before the template arguments; those inside < > stay.
    EXPECT_EQ(FailureText::ShortName("a::b<c::d, e::f>"), "b<c::d, e::f>");
}

TEST(FailureText, FullTextCarriesTheCauses) {
    const auto cause = Thrown(AccessError("нет доступа"));
    EXPECT_EQ(FailureText::Full(Thrown(IoError("не записан", cause))),
              "daduz::IoError: не записан\n ---> daduz::AccessError: нет доступа");
    EXPECT_EQ(FailureText::Full(Thrown(PraloError("HUNG_COPY", ""))),
              "daduz::PraloError: HUNG_COPY: ");
    EXPECT_EQ(FailureText::Full(Thrown(7)), "int");
    // A failure thrown with its cause nested is named by its own type.
    std::exception_ptr nested;
    try {
        try {
            throw InvalidDataError("причина");
        } catch (...) {
            // std::throw_with_nested throws a type of the library's own, derived from PraloError
            // and std::nested_exception; that type's name must not show in the text.
            std::throw_with_nested(PraloError("INTERFACE_ICON_DAMAGED", "dark/a.svg"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_EQ(FailureText::TypeName(nested), "daduz::PraloError");
    EXPECT_EQ(FailureText::Full(nested),
              "daduz::PraloError: INTERFACE_ICON_DAMAGED: dark/a.svg\n ---> "
              "daduz::InvalidDataError: причина");
}

}  // namespace
