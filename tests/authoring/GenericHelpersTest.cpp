/*
 * Checks two helpers. Safe runs a reader and turns failures of a store into an empty value, while
 * faults of the program pass through. AskBeforeResend takes items with flags for those already
 * sent, asks what to do when some were, and returns the list to send or nullopt. The tests reach
 * it through Ask, which computes the flags, supplies a ready answer and runs the task to its end.
 */
#include "authoring/GenericHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Executor.h"

namespace daduz {
namespace {

TEST(GenericHelpersTest, SafeGivesTheEmptyValueForDamagedOrUnreachableStores) {
    // The return type is spelled out because a lambda that only throws would deduce void, and Safe
    // would then have no value to return.
    const std::vector<std::pair<const char*, std::function<int()>>> swallowed = {
        {"invalid data", []() -> int { throw InvalidDataError("повреждён"); }},
        {"damaged JSON", []() -> int { throw JsonFormatError("Unexpected", 0); }},
        {"I/O", []() -> int { throw IoError("Не удалось прочитать файл"); }},
        {"access", []() -> int { throw AccessError("Нет доступа"); }},
        {"own refusal", []() -> int { throw PraloError("SYMLINK_REFUSED", "/x"); }},
        {"file system",
         []() -> int {
             throw std::filesystem::filesystem_error("x",
                                                     std::make_error_code(std::errc::io_error));
         }},
    };
    for (const auto& [name, read] : swallowed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GenericHelpers::Safe(read), 0);
    }
    EXPECT_EQ(GenericHelpers::Safe([] { return 7; }), 7);
    EXPECT_EQ(
        GenericHelpers::Safe([]() -> std::optional<std::string> { throw InvalidDataError("x"); }),
        std::nullopt);
    EXPECT_EQ(GenericHelpers::Safe([]() -> std::shared_ptr<int> { throw IoError("x"); }), nullptr);
    EXPECT_FALSE(GenericHelpers::Safe([]() -> bool { throw IoError("x"); }));
    // A void reader has no empty value to compare, so the test can only show that nothing escapes.
    EXPECT_NO_THROW(GenericHelpers::Safe([] { throw InvalidDataError("x"); }));
}

TEST(GenericHelpersTest, SafeLetsFaultsThrough) {
    // Swallowing these would make a programming error or exhausted memory look like an empty
    // store.
    EXPECT_THROW(GenericHelpers::Safe([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_THROW(GenericHelpers::Safe([]() -> int { throw std::logic_error("bug"); }),
                 std::logic_error);
    EXPECT_THROW(GenericHelpers::Safe([]() -> int { throw std::out_of_range("i"); }),
                 std::out_of_range);
}

struct Row {
    std::string key;
    // Equality covers both fields, so rows with the same key can still differ. There is no
    // std::hash for this type, hence removing duplicates must work with == alone.
    int copy;
    bool operator==(const Row&) const = default;
};

using States = std::map<std::string, std::string, std::less<>>;

// Runs AskBeforeResend with a canned answer; records what was asked.
struct Asked {
    int calls = 0;
    // -1 cannot be mistaken for a real count of zero.
    int64_t sent = -1;
    int64_t notSent = -1;
};

template <class T>
std::optional<std::vector<T>> Ask(std::vector<T> items, States states, std::string answer,
                                  Asked& asked) {
    WorkQueue queue;
    // A lambda coroutine reads its captures through the lambda object. Here that object is a local
    // that lives until RunToEnd has returned.
    auto ask = [&asked, answer](int64_t sent, int64_t notSent) -> Task<std::string> {
        ++asked.calls;
        asked.sent = sent;
        asked.notSent = notSent;
        co_return answer;
    };
    auto key = [](const T& item) {
        // The branch not taken is discarded for the given T; with a plain if, item.key would fail
        // to compile for strings.
        if constexpr (std::is_same_v<T, Row>)
            return item.key;
        else
            return item;
    };
    // The flags are computed before the call that moves the items. Inside that call the order of
    // the arguments is unspecified, and the vector could already be empty.
    std::vector<bool> sent = GenericHelpers::SentFlags(items, key, states);
    return RunToEnd(queue, GenericHelpers::AskBeforeResend(std::move(items), std::move(sent), ask));
}

TEST(GenericHelpersTest, NothingSentIsSentAtOnceWithoutAsking) {
    Asked asked;
    const std::vector<std::string> items = {"a", "b"};
    // "Sent" with a capital letter does not count as sent. The prepared answer "cancel" would give
    // nullopt, so getting the items back also shows that it was not used.
    EXPECT_EQ(Ask(items, {{"a", "failed"}, {"b", "Sent"}}, "cancel", asked), items);
    EXPECT_EQ(asked.calls, 0);
}

TEST(GenericHelpersTest, AnswersDecideWhatIsSent) {
    // "a" and "c" are sent, which makes 2; both "b" entries and "d" make 3 unsent, duplicates
    // included. The answer "rest" then drops the second "b", while "all" returns the five items as
    // they came.
    const std::vector<std::string> items = {"a", "b", "c", "b", "d"};
    const States states = {{"a", "sent"}, {"c", "sent"}, {"d", "error"}};
    const struct {
        const char* answer;
        std::optional<std::vector<std::string>> result;
    } cases[] = {
        {"cancel", std::nullopt},
        {"rest", std::vector<std::string>{"b", "d"}},
        {"all", items},
        {"", items},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Asked asked;
        EXPECT_EQ(Ask(items, states, c.answer, asked), c.result);
        EXPECT_EQ(asked.calls, 1);
        EXPECT_EQ(asked.sent, 2);
        EXPECT_EQ(asked.notSent, 3);
    }
}

TEST(GenericHelpersTest, EverythingSentAndTheRestIsAnEmptyList) {
    Asked asked;
    // The element type is named because it cannot be deduced from a braced list. The result is a
    // present but empty list, which callers can tell from the nullopt of a cancelled question.
    const auto result = Ask<std::string>({"a", "b"}, {{"a", "sent"}, {"b", "sent"}}, "rest", asked);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
}

TEST(GenericHelpersTest, RowsWithoutAHashAreComparedByValue) {
    Asked asked;
    // Of the three unsent rows the two equal ones collapse, but {"k2", 2} stays: duplicates are
    // judged by the whole row, not by its key.
    const std::vector<Row> rows = {{"k1", 1}, {"k2", 1}, {"k2", 1}, {"k2", 2}};
    const auto result = Ask(rows, {{"k1", "sent"}}, "rest", asked);
    EXPECT_EQ(result, (std::vector<Row>{{"k2", 1}, {"k2", 2}}));
}

}  // namespace
}  // namespace daduz
