/*
 * Pins how FailureLine::Choose turns a caught exception into a line for the user and two flags,
 * one for releasing memory and one for remembering the failure. The main test throws a series of
 * exception types, captures each as an exception_ptr and compares the choice with its table row.
 * The other two tests cover a null failure and the built-in texts.
 */
#include "authoring/FailureLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/base/Errors.h"
#include "core/base/ObjectDisposedError.h"

namespace daduz {
namespace {

// Passing these texts in keeps the table independent of the shipped wording. A program error's
// code is looked up behind "error.", so SIZE_LIMIT finds its own entry, while NO_SUCH has none and
// gets the general text without its detail.
const Catalogue kTexts = {
    {"error.general", "Общий текст"},
    {"error.file", "Файловый текст"},
    {"error.json", "Текст JSON"},
    {"error.SIZE_LIMIT", "Слишком большой размер"},
};

// A kind of invalid data (as a damaged sealed file is).
class DamagedSeal : public InvalidDataError {
  public:
    using InvalidDataError::InvalidDataError;
};

struct Case {
    const char* name;
    // Throws the failure when called instead of holding it as a value, so that one table can mix
    // unrelated types, even a plain int.
    std::function<void()> fail;
    std::string text;
    // In the table exactly one of the two flags is true per row. Both are false only when there is
    // no failure.
    bool release;
    bool remember;
};

TEST(FailureLineTest, ChoosesTheTextAndWhereTheFailureGoes) {
    const std::string path = "/home/seller/Документы/этикетка.qx";
    const std::vector<Case> cases = {
        {"invalid data, Russian", [] { throw InvalidDataError("Картинка слишком большая"); },
         "Картинка слишком большая", true, false},
        {"invalid operation, Russian", [] { throw std::logic_error("Сначала откройте этикетку"); },
         "Сначала откройте этикетку", false, true},
        {"invalid operation, Latin only", [] { throw std::logic_error("Sequence is empty"); },
         "Общий текст", false, true},
        {"disposed object (an invalid operation), Latin", [] { throw ObjectDisposedError("x"); },
         "Общий текст", false, true},
        {"argument error, Russian", [] { throw std::invalid_argument("Неверный аргумент"); },
         "Общий текст", false, true},
        {"file access, Russian message with a path",
         [path] { throw IoError("Не удалось прочитать файл: " + path); }, "Файловый текст", false,
         true},
        {"access refused, Russian message with a path",
         [path] { throw AccessError("Нет доступа: " + path); }, "Файловый текст", false, true},
        {"program's own error with a Russian detail",
         [] { throw PraloError("SIZE_LIMIT", "ширина больше 1000 мм"); },
         "Слишком большой размер · ширина больше 1000 мм", true, false},
        {"program's own error, unknown code", [] { throw PraloError("NO_SUCH", "width"); },
         "Общий текст", true, false},
        // Only invalid data of exactly that kind shows its own message; its kinds still
        // count as invalid data for the memory release.
        {"a kind of invalid data, Russian", [] { throw DamagedSeal("Файл кодов повреждён"); },
         "Общий текст", true, false},
        {"damaged JSON", [] { throw JsonFormatError("Unexpected token", 3); }, "Текст JSON", false,
         true},
        {"out of memory", [] { throw std::bad_alloc(); }, "Общий текст", false, true},
        {"not a std::exception", [] { throw 42; }, "Общий текст", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row whose function returned without throwing would leave this null and be judged as
        // "no failure". The captured pointer keeps the exception and its real type alive after the
        // handler ends.
        std::exception_ptr failure;
        try {
            c.fail();
        } catch (...) {
            failure = std::current_exception();
        }
        const FailureLineChoice choice = FailureLine::Choose(failure, kTexts);
        EXPECT_EQ(choice.Text, c.text);
        EXPECT_EQ(choice.ReleaseMemory, c.release);
        EXPECT_EQ(choice.Remember, c.remember);
        // Checked for every row, though just the two file rows put the path in their message: both
        // must show the fixed file text instead.
        EXPECT_EQ(choice.Text.find("/home/seller"), std::string::npos);
    }
}

TEST(FailureLineTest, NoFailureGivesTheGeneralTextAndFilesNothing) {
    // A null exception_ptr may not be rethrown, so this input has to be answered before the type
    // of the failure is examined.
    const FailureLineChoice choice = FailureLine::Choose(std::exception_ptr(), kTexts);
    EXPECT_EQ(choice.Text, "Общий текст");
    EXPECT_FALSE(choice.Remember);
    EXPECT_FALSE(choice.ReleaseMemory);
}

TEST(FailureLineTest, ShippedTextsNameFileFailuresWithoutThePath) {
    const FailureLineChoice choice =
        FailureLine::Choose(IoError("Не удалось записать файл: /tmp/секрет/метка.qx"));
    EXPECT_EQ(choice.Text, "Не удалось прочитать или записать файл");
}

}  // namespace
}  // namespace daduz
