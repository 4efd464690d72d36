/*
 * Prints a label file once per data row, by quantity and copies, with nobody at the screen.
 * PrintFile runs the steps in order: CheckFiles looks at the paths and copies, both files are
 * read, Check turns them into a Plan, and AutoPrintFiles::RunBoundJob gets the plan's keys with a
 * callback into PrintRemaining. That coroutine prints what earlier attempts have not handed over,
 * under a time limit and with dialogs that answer themselves. The texts those dialogs collect
 * become the message when a run ends without printing, and the result's code is chosen from the
 * wording of that message.
 */
#include "output/AutoPrintFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/SafeFiles.h"
#include "editor/EditableDocument.h"
#include "output/AutoData.h"
#include "output/IOutputOwner.h"
#include "output/OutputRows.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/PrintDialogs.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz {

namespace {

// Compared with headers already trimmed and lower-cased, so an entry with a capital letter would
// not match.
constexpr std::string_view kQuantityNames[] = {"количество", "кол-во", "копий",
                                               "копии",      "qty",    "quantity"};

// A refusal made before printing: no labels, and false where a failed print passes whether labels
// may have reached the printer.
AutoPrintResult Refuse(int32_t code, std::string message) {
    return AutoPrintResult(code, std::move(message), 0, false);
}

// A folder counts as existing too; it fails later, when it is read. A path that stat cannot reach
// for lack of rights counts as missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string Labels(int64_t n) {
    return std::to_string(n) + " " + std::string(CountWords::Word(n, "этикетка", "этикетки", "этикеток"));
}

std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' ||
                             text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// A message for the print client's one line: the list a dialog puts after U+001F and its
// line breaks joined with blanks, and a control character from the data (the client
// refuses a result that holds one) shown as U+FFFD.
std::string OneLine(const std::string& text) {
    return TextForms::PlainLine(
        TextForms::TrimWhiteSpace(TextForms::ReplaceAll(TextForms::ReplaceAll(text, "\x1F", " "), "\n", " ")),
        std::string::npos);
}

// Digits only, at most 100000; none for anything else.
std::optional<int64_t> Quantity(std::string_view text) {
    // A sign, a blank inside or a decimal point makes the text no quantity, and so does an empty
    // text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) return 0;
    // Leading zeros do not count: "0000012" is 12. Seven significant digits are refused before
    // stoll, so it cannot overflow; "100001" has six and fails the comparison below.
    if (text.size() - first > 6) return std::nullopt;
    const int64_t n = std::stoll(std::string(text.substr(first)));
    return n <= AutoPrintFile::kMaxQuantity ? std::optional(n) : std::nullopt;
}

// The dialogs of an unattended run: nothing is shown, each text goes to the run's list and
// the answer is "cancel" (yes for the output warnings, which the run accepts).
class QuietPrintDialogs final : public PrintDialogs {
  public:
    explicit QuietPrintDialogs(std::shared_ptr<QuietList> texts) : texts_(std::move(texts)) {}

    Task<void> Message(FlowContext, Owner, std::string text, std::optional<std::string>,
                       std::string) override {
        // PrintRemaining takes the last text added here as the reason when the run returns without
        // having printed.
        texts_->Add(std::move(text));
        co_return;
    }
    Task<std::string> Choice(FlowContext, Owner, std::string id, std::string, std::string text,
                             Choices) override {
        texts_->Add(std::move(text));
        // The id decides, not the text: a new question that an unattended run should accept has to
        // be named here and in Confirm.
        co_return id == "output-warnings" ? std::string("yes") : std::string("cancel");
    }
    Task<bool> Confirm(FlowContext, Owner, std::string id, std::string text, std::string) override {
        texts_->Add(std::move(text));
        co_return id == "output-warnings";
    }
    bool Visible(Owner) override { return false; }
    class Silent final : public Progress {
      public:
        void Status(std::string) override {}
        void Close() override {}
    };
    std::unique_ptr<Progress> ShowProgress(Owner, std::string, std::string, std::string,
                                           std::function<void()>) override {
        return std::make_unique<Silent>();
    }
    void OpenPrinters(Owner) override {}

  private:
    std::shared_ptr<QuietList> texts_;
};

// Stops the print once its time is up; ends (without stopping it) when dropped.
class Deadline {
  public:
    // The limit counts from construction. Dropping the object makes the jthread request its own
    // stop and join, which wakes the wait at once, so a finished print does not sit out the rest
    // of the time.
    explicit Deadline(std::chrono::milliseconds limit)
        : watch_([this, limit](std::stop_token ended) {
              std::mutex lock;
              std::condition_variable_any wake;
              std::unique_lock<std::mutex> hold(lock);
              // The predicate is constantly false, so wait_for returns false both when time runs
              // out and when the wait is ended; the stop token tells the two apart.
              if (!wake.wait_for(hold, ended, limit, [] { return false; }) && !ended.stop_requested()) {
                  source_.request_stop();
              }
          }) {}
    std::stop_token Token() const { return source_.get_token(); }

  private:
    // Declared before the thread that uses it: members are built in this order and destroyed in
    // reverse, so the source exists before the thread starts and outlives its join.
    std::stop_source source_;
    std::jthread watch_;
};

// What the bound job needs once it starts. The callback and the coroutine share it by pointer, so
// the document, table and counts live as long as either does.
struct Remaining {
    PrintRun::Context Context;
    std::shared_ptr<const JsonValue> Document;
    std::shared_ptr<const TableData> Table;
    std::vector<int32_t> Counts;
    int64_t Total = 0;
    std::optional<PrintTarget> Target;
};

// Prints the labels after the first `handed` ones. Success, a thrown failure and a run that ended
// without printing each become a result; attempt and confirm carry the progress back to the job's
// records.
Task<AutoPrintResult> PrintRemaining(std::shared_ptr<Remaining> job, int32_t handed,
                                     AutoPrintFiles::Progress attempt,
                                     AutoPrintFiles::Progress confirm) {
    std::vector<PrintRow> rows;
    int64_t skip = handed;
    const std::optional<std::string> title = EditableDocumentBase::RootText(job->Document.get(), "title");
    for (size_t i = 0; i < job->Counts.size(); ++i) {
        const int64_t c = job->Counts[i];
        // Labels already handed over are taken off row by row. With Counts 3, 2, 4 and handed 4,
        // row one is skipped whole, row two prints 1 and row three 4, so 5 of 9 remain. Rows with
        // a quantity of 0 drop out here as well.
        const int64_t s = std::min(c, skip);
        skip -= s;
        if (c - s >= 1) {
            rows.push_back({std::make_shared<const JsonValue>(
                                OutputRows::OutputRow(*job->Document, *job->Table, int32_t(i))),
                            title.value_or(""), int32_t(c - s)});
        }
    }
    auto texts = std::make_shared<QuietList>();
    auto dialogs = std::make_shared<QuietPrintDialogs>(texts);
    // Passes confirmations on and keeps its own tally, which the failure results below read.
    auto totals = std::make_shared<DirectPrintProgress::Handed>(confirm);
    DirectPrintProgress::Ui ui = job->Context.Ui;
    // A plain pointer: the shared_ptr above has to stay in this frame until the run has returned.
    ui.Dialogs = dialogs.get();
    ui.Totals = totals;
    // The result is final when the run returns: no watch outlives the quiet dialogs above.
    ui.Watch = false;
    PrintRun::Context context{job->Context.Owner, job->Context.State, ui,
                              FlowContext().WithQuietList(texts)};
    // The clock starts here, after the rows are built, and stops when this coroutine ends.
    Deadline deadline(std::chrono::duration_cast<std::chrono::milliseconds>(AutoPrintFile::kLimit));
    const std::string printer = job->Target ? job->Target->Printer.DisplayName : "";
    std::exception_ptr failure;
    bool printed = false;
    try {
        Task<bool> printing = PrintRun::PrintGenerated(context, std::move(rows), deadline.Token(),
                                                       [] { return true; }, job->Target, std::nullopt,
                                                       std::nullopt, std::nullopt, nullptr, attempt);
        printed = co_await std::move(printing);
    } catch (const std::bad_alloc&) {
        // Lack of memory and logic errors go on to the caller; other exceptions are kept and
        // turned into a result after the try.
        throw;
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string text = OneLine(R::Error(failure));
        const bool reached = totals->MayHaveReached();
        // The text says that printing did not start only when nothing can have reached the
        // printer. Without a report the last argument is true, so the number sent is not taken as
        // known.
        co_return AutoPrintResult(
            AutoPrintFile::PrinterProblem(text) ? 4 : 3,
            reached ? TrimEnd(DaduzPrinterRoute::Explain(text)) : "Печать не начата: " + text, 0,
            reached, std::nullopt, std::nullopt, totals->Sent(),
            totals->Reported() ? totals->Unknown() : true);
    }
    // Total covers the whole job, including labels handed over by earlier attempts, not just the
    // ones printed now.
    if (printed) {
        co_return AutoPrintResult(0,
                                  "Отправлено на печать: " + Labels(job->Total) + ". Принтер: «" +
                                      printer + "».",
                                  int32_t(job->Total), false);
    }
    const std::vector<std::string> shown = texts->Texts();
    // No exception, yet not printed: the run gave its reason through a dialog, and the last one
    // shown is taken as the cause.
    std::string message = shown.empty() ? std::string("Печать не начата.") : OneLine(shown.back());
    co_return AutoPrintResult(AutoPrintFile::FailureCode(message), message, 0,
                              totals->MayHaveReached(), std::nullopt, std::nullopt, totals->Sent(),
                              totals->Unknown());
}

}  // namespace

std::optional<AutoPrintResult> AutoPrintFile::CheckFiles(const std::string& label,
                                                         const std::string& data, int32_t copies) {
    // Label, data and copies are tested in this order, and the first fault decides: code 2 for a
    // file, 1 for the copies.
    if (label.empty()) {
        return Refuse(2, "Не выбран файл этикетки. Выберите этикетку в «Настройках».");
    }
    if (!Exists(label)) {
        return Refuse(2, "Нет файла этикетки «" + SafeFiles::Name(label) + "». Проверьте путь.");
    }
    if (!Exists(data)) {
        return Refuse(2, "Нет файла данных «" + SafeFiles::Name(data) + "». Проверьте путь.");
    }
    if (copies < 1 || copies > kMaxCopies) return Refuse(1, "Копий — от 1 до 1000.");
    return std::nullopt;
}

std::optional<size_t> AutoPrintFile::QuantityColumn(const std::vector<std::string>& columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        // A header such as " Кол-во " becomes "кол-во" and matches. When several columns match,
        // the leftmost is used.
        const std::string name = TextForms::LowerInvariant(TextForms::TrimWhiteSpace(columns[i]));
        if (std::find(std::begin(kQuantityNames), std::end(kQuantityNames), name) !=
            std::end(kQuantityNames)) {
            return i;
        }
    }
    return std::nullopt;
}

std::variant<AutoPrintResult, AutoPrintFile::Plan> AutoPrintFile::Check(
    const JsonValue& document, const TableData& table, const std::vector<PrintTarget>& targets,
    const std::string& printer, int32_t copies) {
    if (table.Rows().empty()) return Refuse(3, "В файле данных нет строк.");
    std::vector<std::string> needed;
    for (const JsonValue* variable : DocumentFields::List(document)) {
        // Only column variables that the document really uses make a column necessary; a leftover
        // variable does not block the print.
        if (!DocumentFields::IsColumn(*variable)) continue;
        const JsonValue* name = variable->Find("name");
        if (name == nullptr || !name->IsString() || !DocumentFields::Uses(document, name->AsString())) continue;
        const JsonValue* column = variable->Find("column");
        if (column == nullptr || !column->IsString() || column->AsString().empty()) continue;
        if (std::find(needed.begin(), needed.end(), column->AsString()) == needed.end()) {
            needed.push_back(column->AsString());
        }
    }
    for (const std::string& column : needed) {
        // Compared exactly, unlike the quantity header: a difference in case or a blank at the end
        // makes the column missing.
        if (std::find(table.Columns().begin(), table.Columns().end(), column) == table.Columns().end()) {
            return Refuse(3, "Нет столбца «" + column + "».");
        }
    }
    Plan plan;
    // Queue names are tried over the whole list before display names, so a printer whose display
    // name equals another's queue cannot take its place.
    for (const PrintTarget& target : targets) {
        if (target.Printer.Queue == printer) {
            plan.Target = target;
            break;
        }
    }
    if (!plan.Target) {
        for (const PrintTarget& target : targets) {
            if (target.Printer.DisplayName == printer) {
                plan.Target = target;
                break;
            }
        }
    }
    if (!plan.Target) {
        // Kept in the plan rather than returned, so that faults in the quantities are still
        // reported first and the bound job receives the refusal together with its keys.
        plan.Refusal = Refuse(4, "Принтер «" + printer + "» не найден. Выберите принтер этикеток.");
    } else if (!plan.Target->Direct) {
        plan.Refusal = Refuse(4, "Принтер «" + plan.Target->Printer.DisplayName +
                                     "» не настроен как принтер этикеток. Выберите принтер этикеток в «Принтерах».");
    }
    const std::optional<size_t> quantity = QuantityColumn(table.Columns());
    for (size_t i = 0; i < table.Rows().size(); ++i) {
        // Without a quantity column each row gives one label per copy.
        int64_t n = 1;
        if (quantity) {
            const TableData::Row& row = table.Rows()[i];
            // A row shorter than the header reads as an empty cell, which is refused like any
            // other text that is not a number.
            const std::string cell = *quantity < row.size() ? TextForms::TrimWhiteSpace(row[*quantity]) : "";
            const std::optional<int64_t> parsed = Quantity(cell);
            if (!parsed) {
                return Refuse(3, "Строка " + std::to_string(i + 1) +
                                     ": в «Количество» должно быть целое число от 0 до 100000, сейчас «" +
                                     cell + "».");
            }
            n = *parsed;
        }
        // Quantity 3 with 2 copies gives 6. The largest product, 100,000 times the 1000 copies
        // CheckFiles allows, is 100,000,000 and fits int32_t; the total is summed in 64 bits and
        // limited after the loop.
        plan.Counts.push_back(int32_t(n * copies));
        plan.Total += n * copies;
    }
    // Single rows may be 0; only a file with nothing at all to print is refused.
    if (plan.Total == 0) return Refuse(3, "Количество во всех строках — 0.");
    if (plan.Total > kMaxLabels) return Refuse(3, "Больше 100 000 этикеток в одном файле. Разделите файл.");
    // With no printer found, the requested name stands in for the queue, so a refused plan has a
    // key too.
    const std::string queue = plan.Target ? plan.Target->Printer.Queue : printer;
    plan.InputKey = AutoPrintFiles::InputKey(document, table.Columns(), table.Rows(), copies, queue);
    // Only a printer found by its display name gets here: the second key is the one the same input
    // has under the name as requested.
    if (plan.Target && queue != printer) {
        plan.RequestedKey = AutoPrintFiles::InputKey(document, table.Columns(), table.Rows(), copies, printer);
    }
    return plan;
}

// The first letter is left out of the search so that "Принтер" and "принтер" both match without
// changing case, as do their inflected forms. Rewording a message can therefore change its result
// code.
bool AutoPrintFile::PrinterProblem(std::string_view message) {
    // A stopped print queue is the printer being off as far as the user can tell: the
    // file waits for it like for a printer that does not answer.
    return message.find("ринтер") != std::string_view::npos ||
           message.find("Очередь печати") != std::string_view::npos;
}

int32_t AutoPrintFile::FailureCode(std::string_view message) {
    // Tested before the printer, so a message that begins this way and also mentions a printer
    // gives 6, not 4.
    if (message.starts_with("Нужно ")) return 6;
    return PrinterProblem(message) ? 4 : 3;
}

std::string AutoPrintFile::ResultText(int32_t code, const std::optional<std::string>& message,
                                      int32_t labels) {
    const auto text = [&](const std::optional<std::string>& m) {
        JsonValue result = JsonValue::MakeObject();
        result.Set("code", JsonValue::Integer(code));
        result.Set("message", m ? JsonValue::String(*m) : JsonValue::Null());
        result.Set("labels", JsonValue::Integer(labels));
        return JsonWriter::Compact(result);
    };
    // The limit applies to the finished JSON, not the message: escaping can make a text longer, so
    // lengths are measured on the written result.
    std::string whole = text(message);
    if (whole.size() <= kMaxResultBytes || !message) return whole;
    // The longest prefix of whole characters that fits with "…" after it.
    std::vector<size_t> ends;
    for (size_t pos = 0; pos < message->size();) {
        char32_t c;
        const size_t n = Utf8::Decode(*message, pos, c);
        // A byte that does not decode still moves the position by one, or the loop would not end.
        // ends[i] is the byte offset after character i + 1, so a cut falls between characters.
        pos += n == 0 ? 1 : n;
        ends.push_back(pos);
    }
    size_t low = 0, high = ends.size();  // prefixes of `low` characters fit
    while (low < high) {
        // Rounded up: with low 3 and high 4 the middle is 4, so either branch narrows the range.
        // Rounded down it would stay 3 and the loop could run forever.
        const size_t mid = (low + high + 1) / 2;
        if (text(message->substr(0, ends[mid - 1]) + "…").size() <= kMaxResultBytes) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // When not even one character fits, the message is "…" alone.
    return text((low == 0 ? std::string() : message->substr(0, ends[low - 1])) + "…");
}

Task<AutoPrintResult> AutoPrintFile::PrintFile(PrintRun::Context context, std::string label,
                                               std::string data, std::string printer,
                                               int32_t copies, std::optional<std::string> jobId) {
    if (std::optional<AutoPrintResult> refused = CheckFiles(label, data, copies)) co_return *refused;
    std::shared_ptr<const JsonValue> document;
    std::shared_ptr<const TableData> table;
    std::exception_ptr unreadable;
    // Failures of these four kinds, from either file, become one result with code 2; any other
    // exception leaves the coroutine.
    try {
        document = EditableDocumentBase::Capture(Paths::Selection::Make(label, false)).Document;
        if (!document) throw InvalidDataError("Пустой файл этикетки.");
        // The background task captures its own copy of the path, so it does not depend on this
        // frame.
        std::string path = data;
        Task<TableData> reading = Background([path] { return AutoData::Read(path); });
        table = std::make_shared<const TableData>(co_await std::move(reading));
    } catch (const IoError&) {
        unreadable = std::current_exception();
    } catch (const InvalidDataError&) {
        unreadable = std::current_exception();
    } catch (const PraloError&) {
        unreadable = std::current_exception();
    } catch (const JsonFormatError&) {
        unreadable = std::current_exception();
    }
    if (unreadable) co_return Refuse(2, "Файл не читается: " + R::Error(unreadable));

    // The list of printers is taken after the files are read, so it is as it stands just before
    // the job is bound.
    std::variant<AutoPrintResult, Plan> checked =
        Check(*document, *table, PrintAdapters::Targets(), printer, copies);
    if (AutoPrintResult* refused = std::get_if<AutoPrintResult>(&checked)) co_return *refused;
    Plan plan = std::get<Plan>(std::move(checked));

    // The job gets copies of the counts, total and target; the plan itself is still needed for the
    // call below.
    auto job = std::make_shared<Remaining>(
        Remaining{context, document, table, plan.Counts, plan.Total, plan.Target});
    // Without an id the call gets a new one and counts as a job of its own; a caller that may ask
    // again has to pass the same id.
    std::string id = jobId ? *jobId : Guid::New().Hex();
    // The total fits int32_t because Check refused more than kMaxLabels. The callback's start is
    // the number of labels PrintRemaining passes over.
    Task<AutoPrintResult> bound = AutoPrintFiles::RunBoundJob(
        std::move(id), plan.InputKey, plan.RequestedKey, int32_t(plan.Total), plan.Refusal,
        [job](int32_t start, AutoPrintFiles::Progress attempt, AutoPrintFiles::Progress confirm) {
            return PrintRemaining(job, start, std::move(attempt), std::move(confirm));
        });
    co_return co_await std::move(bound);
}

}  // namespace daduz
