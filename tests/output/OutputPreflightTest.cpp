#include "output/OutputPreflight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "output/ScriptedDialogs.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

BarcodeIssue Issue(std::string element, std::string level, std::string message) {
    BarcodeIssue issue;
    issue.ElementId = std::move(element);
    issue.Level = std::move(level);
    issue.Message = std::move(message);
    return issue;
}

// A label with a named barcode, an unnamed one and a text.
JsonValue Label(int number = 0) {
    return JsonReader::Parse(R"({"id":"L)" + std::to_string(number) +
                             R"(","elements":[)"
                             R"({"id":"named","kind":"code128","name":"Артикул"},)"
                             R"({"id":"bare","kind":"qr","name":""}]})");
}

class OutputPreflightTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        context_->SetDialogHost(&dialogs_);
        editor_ = Editor();
    }
    void TearDown() override {
        editor_.reset();
        WindowTest::TearDown();
    }
    // What the walks asked about, label "@" resolution. Written on the pool, where a slice
    // looked at ahead of an error may still be asking when its walk has ended: held apart
    // from the fixture, so that it outlives the case.
    struct AskedLog {
        std::mutex lock;
        std::vector<std::string> labels;
    };
    // Each document's issues come from `found` by its number (the "id" after "L"); asked on
    // the pool, several at once.
    OutputPreflight::Issues From(std::map<int, std::vector<BarcodeIssue>> found) {
        return [log = asked_, found](const JsonValue& document, int32_t dpi) {
            {
                std::lock_guard guard(log->lock);
                log->labels.push_back(document.Find("id")->AsString() + "@" + std::to_string(dpi));
            }
            const int n = std::stoi(document.Find("id")->AsString().substr(1));
            const auto it = found.find(n);
            return it == found.end() ? std::vector<BarcodeIssue>{} : it->second;
        };
    }
    std::vector<std::string> Asked() const {
        std::lock_guard guard(asked_->lock);
        return asked_->labels;
    }
    bool Asked(const std::string& label) const {
        const std::vector<std::string> asked = Asked();
        return std::find(asked.begin(), asked.end(), label) != asked.end();
    }
    void ForgetAsked() {
        std::lock_guard guard(asked_->lock);
        asked_->labels.clear();
    }

    bool Many(int count, std::map<int, std::vector<BarcodeIssue>> found, bool numbers = true,
              OutputPreflight::Accepted* accepted = nullptr, std::optional<int32_t> dpi = 300) {
        std::vector<JsonValue> documents;
        for (int i = 1; i <= count; ++i)
            documents.push_back(Label(i));
        return RunToEnd(queue_,
                        OutputPreflight::Many(FlowContext(), *context_, *editor_, documents, dpi,
                                              numbers, settings_, From(found), accepted));
    }

    ScriptedDialogs dialogs_;
    std::unique_ptr<UiWindow> editor_;
    OutputPreflight::Settings settings_;
    std::shared_ptr<AskedLog> asked_ = std::make_shared<AskedLog>();
};

TEST_F(OutputPreflightTest, AnIssueNamesItsElement) {
    const JsonValue label = Label();
    EXPECT_EQ(OutputPreflight::IssueText(label, Issue("named", "error", "Пустое значение")),
              "«Артикул»: Пустое значение");
    EXPECT_EQ(OutputPreflight::IssueText(label, Issue("bare", "warning", "Мелкий модуль")),
              "«QR-код»: Мелкий модуль");
    EXPECT_EQ(OutputPreflight::IssueText(label, Issue("gone", "error", "Нет места")), "Нет места");
    EXPECT_EQ(OutputPreflight::IssueText(JsonReader::Parse("{}"), Issue("x", "error", "Нет места")),
              "Нет места");
}

TEST_F(OutputPreflightTest, ErrorsStopTheWalkAndAreNumberedByLabel) {
    const std::vector<BarcodeIssue> failing = {Issue("named", "error", "Пустое значение"),
                                               Issue("bare", "warning", "Мелкий модуль")};
    EXPECT_FALSE(Many(5, {{2, failing}, {3, failing}}));
    // Labels are looked at a slice at a time on the pool; what those after the first
    // error found (label three's error too) says nothing.
    EXPECT_TRUE(Asked("L1@300") && Asked("L2@300"));
    ASSERT_EQ(dialogs_.Ids(), (std::vector<std::string>{"message"}));
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.\x1F"
              "Этикетка 2: «Артикул»: Пустое значение");

    // A long walk stops within the slice of its first error.
    ForgetAsked();
    dialogs_.shown.clear();
    EXPECT_FALSE(Many(2000, {{2, failing}}));
    EXPECT_LT(Asked().size(), 2000u);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.\x1F"
              "Этикетка 2: «Артикул»: Пустое значение");

    OutputPreflight::Lines lines(true);
    EXPECT_TRUE(lines.Add(Label(1), {Issue("bare", "warning", "Мелкий модуль")}));
    EXPECT_TRUE(lines.Add(Label(2), {}));
    EXPECT_FALSE(lines.Add(Label(3), failing));
    EXPECT_EQ(lines.Errors(), (std::vector<std::string>{"Этикетка 3: «Артикул»: Пустое значение"}));
    // Warnings never carry the number, and repeat once.
    EXPECT_EQ(lines.Warnings(), (std::vector<std::string>{"«QR-код»: Мелкий модуль"}));
}

// Found on the pool, later labels of a window before earlier ones: the lines still come in
// label order, and only the first error counts.
TEST_F(OutputPreflightTest, LabelsLookedAtOnThePoolGiveTheirLinesInLabelOrder) {
    const auto issues = [](const JsonValue& document, int32_t) {
        const int n = std::stoi(document.Find("id")->AsString().substr(1));
        std::this_thread::sleep_for(std::chrono::microseconds(20 * (300 - n % 64)));
        if (n == 250 || n == 260)
            return std::vector<BarcodeIssue>{Issue("named", "error", "Пустое значение")};
        return std::vector<BarcodeIssue>{Issue("bare", "warning", "Мелкий модуль " + std::to_string(n))};
    };
    const auto run = [&](int count) {
        std::vector<JsonValue> documents;
        for (int i = 1; i <= count; ++i)
            documents.push_back(Label(i));
        return RunToEnd(queue_, OutputPreflight::Many(FlowContext(), *context_, *editor_, documents,
                                                      300, true, settings_, issues, nullptr));
    };
    dialogs_.answers["output-warnings"] = "yes";
    EXPECT_TRUE(run(200));
    std::string warned = "Есть замечания к этикетке.\nПродолжить?\x1F";
    for (int n = 1; n <= 200; ++n)
        warned += std::string(n > 1 ? "\n" : "") + "«QR-код»: Мелкий модуль " + std::to_string(n);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].Text, warned);
    EXPECT_FALSE(run(300));
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[1].Text,
              "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.\x1F"
              "Этикетка 250: «Артикул»: Пустое значение");
}

// A stop while the pool makes the labels ends the walk as cancelled: the labels still
// waiting are never made, and nothing is asked.
TEST_F(OutputPreflightTest, AStopWhileTheLabelsAreMadeEndsTheWalk) {
    constexpr size_t kCount = 1'000'000;
    std::stop_source stop;
    // Shared with the pool's parts: one may still be making its label as the walk ends.
    auto made = std::make_shared<std::atomic<size_t>>(0);
    const OutputPreflight::DocumentOf documentOf = [stop, made](size_t i) {
        if (++*made == 3)
            stop.request_stop();
        return Label(int(i + 1));
    };
    EXPECT_THROW(RunToEnd(queue_, OutputPreflight::Many(FlowContext(false, stop.get_token()), *context_,
                                                        *editor_, kCount, documentOf, 300, true, settings_,
                                                        From({}), nullptr)),
                 OperationCancelled);
    // Each pool thread may finish the label it had begun.
    EXPECT_LE(made->load(), 3 + Executor::PoolThreads());
    EXPECT_TRUE(dialogs_.shown.empty());
}

// A label that cannot be made fails the walk where it stands: after an earlier label's
// error it is never reached, before one its failure is what the walk ends with.
TEST_F(OutputPreflightTest, ALabelThatCannotBeMadeCountsInLabelOrder) {
    const auto walk = [&](size_t unmade, std::map<int, std::vector<BarcodeIssue>> found) {
        const OutputPreflight::DocumentOf documentOf = [unmade](size_t i) {
            if (i + 1 == unmade)
                throw InvalidDataError("Строка не читается");
            return Label(int(i + 1));
        };
        return RunToEnd(queue_, OutputPreflight::Many(FlowContext(), *context_, *editor_, 500, documentOf,
                                                      300, true, settings_, From(found), nullptr));
    };
    const std::vector<BarcodeIssue> failing = {Issue("named", "error", "Пустое значение")};
    EXPECT_FALSE(walk(305, {{300, failing}}));
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.\x1F"
              "Этикетка 300: «Артикул»: Пустое значение");
    EXPECT_THROW(walk(300, {{400, failing}}), InvalidDataError);
    EXPECT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(OutputPreflightTest, TheSameWarningOfTenLabelsIsAskedOnce) {
    std::map<int, std::vector<BarcodeIssue>> found;
    for (int i = 1; i <= 10; ++i)
        found[i] = {Issue("bare", "warning", "Мелкий модуль")};
    dialogs_.answers["output-warnings"] = "yes";
    OutputPreflight::Accepted accepted;
    EXPECT_TRUE(Many(10, found, true, &accepted));
    ASSERT_EQ(dialogs_.Ids(), (std::vector<std::string>{"output-warnings"}));
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Есть замечания к этикетке.\nПродолжить?\x1F«QR-код»: Мелкий модуль");
    EXPECT_EQ(dialogs_.shown[0].Plan.Buttons.back().Action.Caption, "Продолжить");
    // A running queue does not ask the same warning again.
    EXPECT_TRUE(Many(10, found, true, &accepted));
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    // Declined, or asked for no more.
    dialogs_.answers["output-warnings"] = "cancel";
    EXPECT_FALSE(Many(10, found));
    settings_.OutputWarnings = false;
    EXPECT_TRUE(Many(10, found));
    EXPECT_EQ(dialogs_.shown.size(), 2u);
}

TEST_F(OutputPreflightTest, TheResolutionIsTheSettingWhenNoneIsGiven) {
    settings_.QualityDpi = 600;
    EXPECT_TRUE(Many(1, {}, true, nullptr, std::nullopt));
    settings_.QualityDpi = 0;
    settings_.AutomaticDpi = 203;
    EXPECT_TRUE(Many(1, {}, true, nullptr, std::nullopt));
    EXPECT_EQ(Asked(), (std::vector<std::string>{"L1@600", "L1@203"}));
}

TEST_F(OutputPreflightTest, OneLabelListsEveryIssueInItsQuestion) {
    const auto one = [&](std::vector<BarcodeIssue> issues, bool ask) {
        return RunToEnd(queue_, OutputPreflight::One(FlowContext(), *context_, *editor_, Label(1),
                                                     ask, 300, settings_, From({{1, issues}})));
    };
    dialogs_.answers["output-warnings"] = "yes";
    EXPECT_TRUE(
        one({Issue("named", "warning", "Низкие штрихи"), Issue("bare", "warning", "Мелкий модуль")},
            true));
    EXPECT_EQ(dialogs_.shown.back().Text,
              "Есть замечания к этикетке.\nПродолжить?\x1F"
              "«Артикул»: Низкие штрихи\n«QR-код»: Мелкий модуль");
    EXPECT_TRUE(one({Issue("named", "warning", "Низкие штрихи")}, false));
    EXPECT_FALSE(one({Issue("named", "error", "Пустое значение")}, false));
    EXPECT_EQ(dialogs_.Ids(), (std::vector<std::string>{"output-warnings", "message"}));
    // Unattended, warnings are accepted and the error still stops.
    const auto quiet = std::make_shared<QuietList>();
    EXPECT_TRUE(RunToEnd(
        queue_,
        OutputPreflight::One(FlowContext().WithQuietList(quiet), *context_, *editor_, Label(1),
                             true, 300, settings_, From({{1, {Issue("bare", "warning", "x")}}}))));
    EXPECT_EQ(dialogs_.shown.size(), 2u);
}

}  // namespace
}  // namespace daduz::testing
