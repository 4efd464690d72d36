#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/jobs/DaduzPrinterBinding.h"

namespace daduz {

// One JSON line for every raw label job that reached the dispatcher: which job, printer and
// profile, how many labels and bytes, their SHA-256 and what came of it. Past 1 MiB the file
// keeps the later half of its lines.
class PrintJournal {
  public:
    static constexpr size_t kLimit = 1'048'576;
    static constexpr size_t kDetailUnits = 300;  // UTF-16 code units of the detail kept
    static constexpr int kMaxRecent = 5'000;
    static constexpr const char* kFile = "runtime/profile/print-journal.jsonl";

    explicit PrintJournal(std::string path) : path_(std::move(path)) {}
    // The journal of the data root's profile, which every dispatcher of the program shares.
    static PrintJournal InProfile();
    const std::string& Path() const { return path_; }

    // Appends the entry (at `time`, else now). Appends and trims of every journal are
    // serialised in the process, and across processes by the lock file beside the journal.
    // The file system's failures and the path rules' PraloError (SYMLINK_REFUSED) reach
    // the caller.
    void Record(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                const DaduzPrintOutcome& outcome,
                std::optional<std::chrono::system_clock::time_point> time = {}) const;
    // The same for a job whose bytes went on without it: `bytes` is how many they were.
    void Record(const DaduzPrintJob& job, size_t bytes, const DaduzPrinterBinding& binding,
                const DaduzPrintOutcome& outcome,
                std::optional<std::chrono::system_clock::time_point> time = {}) const;

    // The entries among the last n lines (n clamped to 1..5,000), oldest first; lines that
    // are not JSON objects are skipped. Empty when the journal does not exist.
    std::vector<JsonValue> Recent(int n) const;

    // The entry's line without its line end: "time", "job", "printer", "profile",
    // "revision", "language", "copies", "bytes", "sha256", "state", "detail".
    static std::string Line(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                            const DaduzPrintOutcome& outcome,
                            std::chrono::system_clock::time_point time);
    static std::string Line(const DaduzPrintJob& job, size_t bytes,
                            const DaduzPrinterBinding& binding, const DaduzPrintOutcome& outcome,
                            std::chrono::system_clock::time_point time);
    // The journal's text after a trim: the later half of its lines, and more dropped from
    // the front while it is still past the limit (a line longer than the journal's limit
    // was never written by us and would stop every later append).
    static std::string Trimmed(std::string_view text);

  private:
    std::string path_;
};

}  // namespace daduz
