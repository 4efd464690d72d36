#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "barcode/BarcodeIssue.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class UiContext;
class UiWindow;

// The check every label passes before it is printed or exported: the barcode issues at the
// output resolution, errors stopping the output with their list, warnings asked about once
// when the user wants output warnings.
class OutputPreflight {
  public:
    static constexpr const char* kStopped =
        "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.";
    static constexpr const char* kUnderstood = "Понятно";
    static constexpr const char* kWarningsId = "output-warnings";
    static constexpr const char* kWarnings = "Есть замечания к этикетке.\nПродолжить?";
    static constexpr const char* kGoOn = "Продолжить";

    struct Settings {
        int32_t QualityDpi = 0;  // the "qualityDPI" setting; 0: automatic
        int32_t AutomaticDpi = 203;
        bool OutputWarnings = true;
        // The given resolution, else the setting, else the automatic one.
        int32_t Resolve(std::optional<int32_t> dpi) const;
    };
    // The issues of one document at a resolution; runs on the worker pool, several at once.
    using Issues = std::function<std::vector<BarcodeIssue>(const JsonValue& document, int32_t dpi)>;
    // The warnings a running queue has accepted already; none outside a queue run.
    using Accepted = std::set<std::string>;

    // "«name»: message" for the element the issue is about (named, else its kind's title),
    // the bare message when no element has its id.
    static std::string IssueText(const JsonValue& document, const BarcodeIssue& issue);

    // The lines of a walk over many documents: errors and warnings without repeats, error
    // lines numbered by label when asked.
    class Lines {
      public:
        explicit Lines(bool labelNumbers) : numbers_(labelNumbers) {}
        // One more document's issues; false when it had an error: the walk stops there.
        bool Add(const JsonValue& document, const std::vector<BarcodeIssue>& issues);
        const std::vector<std::string>& Errors() const { return errors_; }
        const std::vector<std::string>& Warnings() const { return warnings_; }

      private:
        bool numbers_;
        int32_t label_ = 0;
        std::vector<std::string> errors_;
        std::vector<std::string> warnings_;
    };

    static Task<bool> Many(FlowContext flow, UiContext& context, UiWindow& owner,
                           std::vector<JsonValue> documents, std::optional<int32_t> dpi,
                           bool labelNumbers, Settings settings, Issues issues, Accepted* accepted);
    // The same over `count` documents made one slice at a time by `documentOf`, so that a
    // long run never holds a copy of every label. `documentOf` runs on the worker pool,
    // several at once, each label looked at on the thread that made it.
    using DocumentOf = std::function<JsonValue(size_t index)>;
    static Task<bool> Many(FlowContext flow, UiContext& context, UiWindow& owner, size_t count,
                           DocumentOf documentOf, std::optional<int32_t> dpi, bool labelNumbers,
                           Settings settings, Issues issues, Accepted* accepted);
    static Task<bool> One(FlowContext flow, UiContext& context, UiWindow& owner, JsonValue document,
                          bool askWarnings, std::optional<int32_t> dpi, Settings settings,
                          Issues issues);
};

}  // namespace daduz
