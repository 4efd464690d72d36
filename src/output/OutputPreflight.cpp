#include "output/OutputPreflight.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stop_token>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "output/OutputJson.h"
#include "render/build/BarcodePolicy.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

using output::TextOf;

void AddOnce(std::vector<std::string>& lines, std::string line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(std::move(line));
}

bool IsError(const BarcodeIssue& issue) {
    return issue.Level == "error";
}

// One label's issues, or what finding them raised.
struct Found {
    std::vector<BarcodeIssue> Issues;
    std::exception_ptr Failure;
};

// Finds one label's issues into its slot; the last of a window to end completes it.
Task<void> FindInto(OutputPreflight::Issues issues, JsonValue* document, int32_t dpi,
                    Found* slot, std::shared_ptr<size_t> left, CompletionSource<> done) {
    try {
        Task<std::vector<BarcodeIssue>> reading = issues(std::move(*document), dpi);
        slot->Issues = co_await std::move(reading);
    } catch (...) {
        slot->Failure = std::current_exception();
    }
    if (--*left == 0)
        done.SetResult();
}

// Labels [from, to) made on the worker pool, a part a thread (a label may fill its row in
// and take its numbers), in label order, each with a copy for its check made there too:
// copied on the calling thread, a long run's labels queued behind one another. The first
// failure in label order is rethrown. Shared with the pool's parts, which may outlive a
// flow that was dropped. A stop ends the wait with OperationCancelled and the parts make no
// further label.
struct MadeLabels {
    std::vector<JsonValue> Documents;
    std::vector<JsonValue> Checked;
};

struct MadeSlice {
    OutputPreflight::DocumentOf DocumentOf;
    MadeLabels Labels;
    std::vector<std::exception_ptr> Failures;
    std::atomic<size_t> Left{0};
    CompletionSource<> Done;
};

// Posts the parts at once, so that a slice is made while the one before it is checked.
std::shared_ptr<MadeSlice> LaunchMade(const OutputPreflight::DocumentOf& documentOf, size_t from, size_t to,
                                      std::stop_token stop) {
    auto made = std::make_shared<MadeSlice>();
    made->DocumentOf = documentOf;
    made->Labels.Documents.resize(to - from);
    made->Labels.Checked.resize(to - from);
    const size_t parts = std::clamp<size_t>(Executor::PoolThreads(), 1, std::max<size_t>(to - from, 1));
    made->Failures.resize(parts);
    made->Left = parts;
    for (size_t k = 0; k < parts; ++k) {
        const size_t begin = (to - from) * k / parts;
        const size_t end = (to - from) * (k + 1) / parts;
        Executor::Pool().Post([made, from, begin, end, k, stop] {
            try {
                for (size_t i = begin; i < end && !stop.stop_requested(); ++i) {
                    made->Labels.Documents[i] = made->DocumentOf(from + i);
                    made->Labels.Checked[i] = made->Labels.Documents[i];
                }
            } catch (...) {
                made->Failures[k] = std::current_exception();
            }
            if (--made->Left == 0)
                made->Done.SetResult();
        });
    }
    return made;
}

Task<MadeLabels> MadeOnPool(std::shared_ptr<MadeSlice> made, std::stop_token stop) {
    auto all = made->Done.Wait(stop);
    co_await std::move(all);
    // The parts may all have ended, stopped, before the wait saw the stop: what they left
    // unmade is no label.
    if (stop.stop_requested())
        throw OperationCancelled();
    for (const std::exception_ptr& failure : made->Failures)
        if (failure)
            std::rethrow_exception(failure);
    co_return std::move(made->Labels);
}

}  // namespace

int32_t OutputPreflight::Settings::Resolve(std::optional<int32_t> dpi) const {
    if (dpi)
        return *dpi;
    return QualityDpi != 0 ? QualityDpi : AutomaticDpi;
}

std::string OutputPreflight::IssueText(const JsonValue& document, const BarcodeIssue& issue) {
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (!elements || !elements->IsArray())
        return issue.Message;
    for (const JsonValue& element : elements->Items()) {
        if (!element.IsObject() || TextOf(element, "id") != issue.ElementId)
            continue;
        std::string name = TextOf(element, "name");
        if (name.empty()) {
            try {
                name = BarcodePolicy::Title(TextOf(element, "kind"));
            } catch (const PraloError&) {
                // A kind the language table lacks has no title to show.
            }
        }
        return name.empty() ? issue.Message : "«" + name + "»: " + issue.Message;
    }
    return issue.Message;
}

bool OutputPreflight::Lines::Add(const JsonValue& document,
                                 const std::vector<BarcodeIssue>& issues) {
    ++label_;
    bool failed = false;
    for (const BarcodeIssue& issue : issues) {
        const std::string text = IssueText(document, issue);
        if (IsError(issue)) {
            failed = true;
            AddOnce(errors_, numbers_ ? "Этикетка " + std::to_string(label_) + ": " + text : text);
        } else {
            AddOnce(warnings_, text);
        }
    }
    return !failed;
}

Task<bool> OutputPreflight::Many(FlowContext flow, UiContext& context, UiWindow& owner,
                                 std::vector<JsonValue> documents, std::optional<int32_t> dpi,
                                 bool labelNumbers, Settings settings, Issues issues,
                                 Accepted* accepted) {
    auto held = std::make_shared<std::vector<JsonValue>>(std::move(documents));
    const size_t count = held->size();
    Task<bool> walking = Many(
        std::move(flow), context, owner, count, [held](size_t i) { return std::move((*held)[i]); }, dpi,
        labelNumbers, std::move(settings), std::move(issues), accepted);
    co_return co_await std::move(walking);
}

Task<bool> OutputPreflight::Many(FlowContext flow, UiContext& context, UiWindow& owner, size_t count,
                                 DocumentOf documentOf, std::optional<int32_t> dpi, bool labelNumbers,
                                 Settings settings, Issues issues, Accepted* accepted) {
    Lines lines(labelNumbers);
    const int32_t resolution = settings.Resolve(dpi);
    // A slice of labels is looked at at once (the reader runs them on the worker pool), then
    // taken in label order up to the first with an error: the lines one label after another
    // would give. Every reading of a slice ends before its documents go.
    const size_t slice = std::max<size_t>(Executor::PoolThreads() * 8, 1);
    bool failed = false;
    std::shared_ptr<MadeSlice> ahead;
    for (size_t first = 0; first < count && !failed; first += slice) {
        if (flow.Cancelled())
            throw OperationCancelled();
        const size_t end = std::min(count, first + slice);
        std::shared_ptr<MadeSlice> current = ahead ? std::move(ahead) : LaunchMade(documentOf, first, end, flow.Stop());
        // The next slice is made while this one is checked; one that an error makes
        // needless is only let go.
        if (end < count)
            ahead = LaunchMade(documentOf, end, std::min(count, end + slice), flow.Stop());
        Task<MadeLabels> making = MadeOnPool(std::move(current), flow.Stop());
        auto made = std::make_shared<MadeLabels>(co_await std::move(making));
        std::vector<JsonValue>& documents = made->Documents;
        std::vector<Found> found(documents.size());
        auto left = std::make_shared<size_t>(documents.size());
        CompletionSource<> done;
        auto all = done.Wait();
        for (size_t i = 0; i < documents.size(); ++i)
            Start(FindInto(issues, &made->Checked[i], resolution, &found[i], left, done));
        co_await std::move(all);
        for (size_t i = 0; i < documents.size() && !failed; ++i) {
            if (found[i].Failure)
                std::rethrow_exception(found[i].Failure);
            failed = !lines.Add(documents[i], found[i].Issues);
        }
        // Let go on a worker, as they were made.
        Executor::Pool().Post([made = std::move(made)] {});
    }
    if (!lines.Errors().empty()) {
        std::string text = Dialogs::WithList(kStopped, lines.Errors());
        Task<void> shown =
            Dialogs::Message(flow, context, owner, std::move(text), std::nullopt, kUnderstood);
        co_await std::move(shown);
        co_return false;
    }
    std::vector<std::string> warnings;
    for (const std::string& line : lines.Warnings())
        if (!accepted || !accepted->count(line))
            warnings.push_back(line);
    if (!settings.OutputWarnings || warnings.empty())
        co_return true;
    std::string text = Dialogs::WithList(kWarnings, warnings);
    Task<bool> asking = Dialogs::Confirm(flow, context, owner, kWarningsId, std::move(text), kGoOn,
                                         false, std::nullopt);
    const bool yes = co_await std::move(asking);
    if (yes && accepted)
        accepted->insert(warnings.begin(), warnings.end());
    co_return yes;
}

Task<bool> OutputPreflight::One(FlowContext flow, UiContext& context, UiWindow& owner,
                                JsonValue document, bool askWarnings, std::optional<int32_t> dpi,
                                Settings settings, Issues issues) {
    Task<std::vector<BarcodeIssue>> reading = issues(document, settings.Resolve(dpi));
    const std::vector<BarcodeIssue> found = co_await std::move(reading);
    std::vector<std::string> errors;
    std::vector<std::string> all;
    for (const BarcodeIssue& issue : found) {
        std::string text = IssueText(document, issue);
        if (IsError(issue))
            errors.push_back(text);
        all.push_back(std::move(text));
    }
    if (!errors.empty()) {
        std::string text = Dialogs::WithList(kStopped, errors);
        Task<void> shown =
            Dialogs::Message(flow, context, owner, std::move(text), std::nullopt, kUnderstood);
        co_await std::move(shown);
        co_return false;
    }
    if (!askWarnings || !settings.OutputWarnings || all.empty())
        co_return true;
    std::string text = Dialogs::WithList(kWarnings, all);
    Task<bool> asking = Dialogs::Confirm(flow, context, owner, kWarningsId, std::move(text), kGoOn,
                                         false, std::nullopt);
    co_return co_await std::move(asking);
}

}  // namespace daduz
