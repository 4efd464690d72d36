#include "output/OutputPreflight.h"

#include <algorithm>
#include <atomic>
#include <deque>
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

// Slices under way at once, the one being read among them.
constexpr size_t kSlicesAhead = 4;

void AddOnce(std::vector<std::string>& lines, std::string line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(std::move(line));
}

bool IsError(const BarcodeIssue& issue) {
    return issue.Level == "error";
}

// One label's issues, or what making or looking at it raised; the label itself is kept only
// when it has issues, for their lines.
struct Found {
    std::vector<BarcodeIssue> Issues;
    std::exception_ptr Failure;
    JsonValue Document;
};

// Labels [from, to) made and looked at on the worker pool, a part a thread (a label may fill
// its row in and take its numbers), each let go on the thread that made it: the calling
// thread only reads their issues, in label order. Shared with the pool's parts, which may
// outlive a flow that was dropped. A stop ends the wait with OperationCancelled and the parts
// make no further label.
struct CheckedSlice {
    OutputPreflight::DocumentOf DocumentOf;
    OutputPreflight::Issues Issues;
    int32_t Dpi = 0;
    std::vector<Found> Labels;
    std::atomic<size_t> Left{0};
    CompletionSource<> Done;
};

// Posts the parts at once, so that a slice is looked at while the one before it is read.
std::shared_ptr<CheckedSlice> Launch(const OutputPreflight::DocumentOf& documentOf,
                                     const OutputPreflight::Issues& issues, int32_t dpi,
                                     size_t from, size_t to, std::stop_token stop) {
    auto slice = std::make_shared<CheckedSlice>();
    slice->DocumentOf = documentOf;
    slice->Issues = issues;
    slice->Dpi = dpi;
    slice->Labels.resize(to - from);
    const size_t parts = std::clamp<size_t>(Executor::PoolThreads(), 1, std::max<size_t>(to - from, 1));
    slice->Left = parts;
    for (size_t k = 0; k < parts; ++k) {
        const size_t begin = (to - from) * k / parts;
        const size_t end = (to - from) * (k + 1) / parts;
        Executor::Pool().Post([slice, from, begin, end, stop] {
            for (size_t i = begin; i < end && !stop.stop_requested(); ++i) {
                Found& found = slice->Labels[i];
                try {
                    JsonValue document = slice->DocumentOf(from + i);
                    found.Issues = slice->Issues(document, slice->Dpi);
                    if (!found.Issues.empty())
                        found.Document = std::move(document);
                } catch (...) {
                    found.Failure = std::current_exception();
                }
            }
            if (--slice->Left == 0)
                slice->Done.SetResult();
        });
    }
    return slice;
}

Task<std::shared_ptr<CheckedSlice>> Checked(std::shared_ptr<CheckedSlice> slice, std::stop_token stop) {
    auto all = slice->Done.Wait(stop);
    co_await std::move(all);
    // The parts may all have ended, stopped, before the wait saw the stop: what they left
    // unmade is no label.
    if (stop.stop_requested())
        throw OperationCancelled();
    co_return slice;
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
    // A slice of labels is looked at at once on the worker pool, then read in label order up
    // to the first with an error: the lines one label after another would give.
    const size_t slice = std::max<size_t>(Executor::PoolThreads() * 16, 1);
    bool failed = false;
    // The slices after this one are looked at while it is read, several of them: with only
    // the next one under way, threads done with their part of it waited for the read of
    // this one. Those an error makes needless are only let go.
    std::deque<std::shared_ptr<CheckedSlice>> ahead;
    size_t launched = 0;
    for (size_t first = 0; first < count && !failed; first += slice) {
        if (flow.Cancelled())
            throw OperationCancelled();
        while (launched < count && ahead.size() < kSlicesAhead) {
            const size_t end = std::min(count, launched + slice);
            ahead.push_back(Launch(documentOf, issues, resolution, launched, end, flow.Stop()));
            launched = end;
        }
        std::shared_ptr<CheckedSlice> current = std::move(ahead.front());
        ahead.pop_front();
        Task<std::shared_ptr<CheckedSlice>> checking = Checked(std::move(current), flow.Stop());
        std::shared_ptr<CheckedSlice> checked = co_await std::move(checking);
        for (size_t i = 0; i < checked->Labels.size() && !failed; ++i) {
            const Found& found = checked->Labels[i];
            if (found.Failure)
                std::rethrow_exception(found.Failure);
            failed = !lines.Add(found.Document, found.Issues);
        }
        // Let go on a worker, as they were made.
        Executor::Pool().Post([checked = std::move(checked)] {});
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
    // Looked at on the pool from a copy of its own; the lines read the document here.
    auto held = std::make_shared<const JsonValue>(document);
    std::function<std::vector<BarcodeIssue>()> work = [issues, held, resolution = settings.Resolve(dpi)] {
        return issues(*held, resolution);
    };
    Task<std::vector<BarcodeIssue>> reading = Background(std::move(work));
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
