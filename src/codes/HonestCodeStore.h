#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/CodeVault.h"
#include "codes/CrossProcessLock.h"
#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeData.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestExportReservation.h"
#include "codes/HonestFile.h"
#include "codes/HonestImport.h"
#include "codes/HonestProduct.h"
#include "codes/ReprintJob.h"
#include "codes/ReprintRecorder.h"
#include "core/json/Json.h"

namespace daduz {

// The marking-code store: every code this device knows, in one sealed file read and
// rewritten whole under the process-wide store monitor and the lock file beside it, with
// the previous generation kept as Path + ".previous". Read-only queries share one parsed
// snapshot as long as the file's length, time and generation are unchanged.
class HonestCodeStore : public ReprintRecorder {
  public:
    using Data = HonestCodeData;
    using Product = HonestCodeProduct;
    using Entry = HonestCodeEntry;
    using ExportReservation = HonestExportReservation;
    using DataPtr = std::shared_ptr<Data>;

    static constexpr size_t kMaxFileBytes = 167'772'160;  // 160 MiB
    static constexpr size_t kMaxJournal = 2000;
    static constexpr size_t kMaxCodes = 500'000;
    static constexpr size_t kMaxCodeFileBytes = 134'217'728;  // 128 MiB
    // Twice the codes the store holds: more lines than this are no file of codes, and each
    // line of an import costs its own judgement and problem record.
    static constexpr size_t kMaxCodeLines = 1'000'000;
    static constexpr int kMaxDepth = 8;
    static constexpr std::string_view kRelativePath = "runtime/profile/honest-codes.json";
    static constexpr std::string_view kLegacyFiles = "runtime/profile/honest-files.json";

    // The default store of this profile.
    HonestCodeStore();
    explicit HonestCodeStore(std::string path);

    const std::string& Path() const { return path_; }
    std::string Previous() const { return path_ + ".previous"; }
    std::string LegacyFilesPath() const;

    // --- the file ---------------------------------------------------------------------
    CrossProcessLock::Release Lock() const;
    // The store monitor, then the lock file, around `action`; both re-entrant.
    template <class F>
    auto WithLock(F&& action) const -> decltype(action()) {
        Hold hold(*this);
        return action();
    }
    // Under the locks, with every write of `action` held back: its reads see the held-back
    // data, and one write at the end stores it only when `action` returns true, so a change
    // made of several steps is stored whole or not at all.
    bool WithOneWrite(const std::function<bool()>& action) const;
    // The caller holds the locks. forWrite false: possibly the shared snapshot, not to be
    // changed; true: a fresh object of the caller's.
    DataPtr Read(bool forWrite) const;
    DataPtr Parse(bool& needsRewrite, bool& firstRetention) const;
    CodeVault::Tag Write(const DataPtr& data, bool purgePrevious) const;
    // The plain text the store is written as.
    static std::string Serialize(const Data& data);
    // The same text after `room` bytes left for the sealed header.
    static std::string SerializeAfter(const Data& data, size_t room);
    // Reads plain store text; `name` is the path the messages name.
    static DataPtr Deserialize(std::string_view text, const std::string& name, bool& needsRewrite,
                               bool& firstRetention);
    // The refusal of a damaged store at `path`: what to do, naming its previous copy where
    // there is one beside it.
    [[noreturn]] static void Damaged(const std::string& path);

    // --- code states ------------------------------------------------------------------
    static std::string StoredKey(std::string_view code);
    static void SetState(Data& data, Entry& entry, HonestCodeState state);
    bool Move(const std::vector<std::string>& codes, std::string_view from, std::string_view to,
              const std::string& job, const std::optional<std::string>& note = std::nullopt) const;
    bool Move(const std::vector<std::string>& codes, std::string_view from, std::string_view to,
              const std::string& job, const std::optional<std::string>& note,
              const std::optional<ExportReservation>& reservation,
              const std::optional<std::string>& replay,
              const std::optional<ReprintJob>& pendingJob) const;
    std::vector<std::pair<std::string, const Entry*>> SelectedCodes(const Data& data,
                                                                    std::string_view gtin,
                                                                    bool remark) const;
    std::vector<std::string> FreeCodes(std::string_view gtin, bool remark) const;
    std::set<std::string, std::less<>> FreeKeys(std::string_view gtin, bool remark) const;
    std::vector<std::string> Peek(std::string_view gtin, int32_t count) const;
    std::map<std::string, std::vector<std::string>> KeysByProduct() const;
    bool CanUseLiteral(std::string_view text) const;
    void Attempt(const std::string& jobId, int32_t attempt) const;
    void FinishAttempt(const std::string& jobId, int32_t count) const;
    static void SettleAttempt(Data& data, const ReprintJob& job, int32_t count);
    static void FinishPhysicalHistory(Data& data, const std::string& jobId);
    int32_t Orphans(const std::function<bool(const std::string&)>& isLive) const;
    static void Log(Data& data, std::string text);
    void Note(std::string text) const;

    // --- import, loaded files, products -----------------------------------------------
    static std::string CodeLine(std::string_view line);
    using Check = std::function<std::optional<std::string>(const std::string& code)>;
    using Refresh = std::function<void(int32_t removed, int32_t kept)>;
    HonestImport Import(const std::string& name, const std::vector<std::string>& lines,
                        std::optional<HonestFile> file = std::nullopt, const Check& check = {},
                        const Refresh& refresh = {},
                        const std::set<std::string, std::less<>>* keep = nullptr,
                        bool test = false) const;
    // As Import, the caller's check given each code as the rules read it, so that a check
    // of its parts need not read it again.
    using CodeCheck = std::function<std::optional<std::string>(const HonestCodeRules::Code& code)>;
    HonestImport ImportCodes(const std::string& name, const std::vector<std::string>& lines,
                             std::optional<HonestFile> file, const CodeCheck& check,
                             const Refresh& refresh = {},
                             const std::set<std::string, std::less<>>* keep = nullptr,
                             bool test = false) const;
    std::vector<HonestFile> AllFiles() const;
    bool RemoveLoadedFile(const HonestFile& file, bool force) const;
    int32_t ReceivedFrom(std::string_view fileId) const;
    std::vector<HonestProduct> Products() const;
    std::optional<std::string> NameOf(std::string_view gtin) const;
    void Rename(std::string_view gtin, std::string_view name) const;
    std::string MatrixKind(std::string_view gtin) const;
    std::string Organisation() const;
    void SelectOrganisation(std::string_view inn) const;
    // The lines of a code file: at most 128 MiB, as TextLines gives them. A table whose
    // codes stand in one of its columns is refused (TableProblem) before anything is stored.
    static std::vector<std::string> ReadCodeFile(const std::string& path);
    // Why the lines are a table, not a code file: the first line that is no code as a whole
    // but holds one in a column separated by a tab, ";" or ",". Such a file would be read
    // line by line as codes, every line refused and nothing loaded.
    static std::optional<std::string> TableProblem(const std::vector<std::string>& lines);
    // The lines of a text code file: a byte-order mark decides UTF-8 or UTF-16 (little or
    // big end), one leading U+FEFF goes, lines end at each line feed (a carriage return stays
    // for CodeLine). Unpaired UTF-16 halves become U+FFFD. InvalidDataError past
    // kMaxCodeLines lines.
    static std::vector<std::string> TextLines(std::string_view bytes);

    // --- reprint records --------------------------------------------------------------
    static std::vector<ReprintJob> ParseReprint(const JsonValue& array);
    static JsonValue WriteReprint(const std::vector<ReprintJob>& jobs);
    void Remember(const std::string& jobId, const std::string& title, const std::string& printer,
                  int32_t total, const std::vector<ReprintDaduz>& labels,
                  const std::optional<std::string>& owner) override;
    void RunLocked(const std::function<void()>& step) override;
    std::vector<ReprintJob> Reprints() const;
    // Snapshot files no record names and older than an hour go.
    void PruneReprintDocs(const std::optional<std::string>& folder = std::nullopt) const;

    // --- exports ----------------------------------------------------------------------
    static void ReadExports(const JsonValue& root, Data& data);
    static JsonValue WriteExports(const Data& data);
    static bool ExportId(std::string_view text);
    std::string ReplayFolder() const { return path_ + ".exports"; }
    std::string ReplayFile(std::string_view id) const;
    void SaveReplay(std::string_view id, std::string_view bytes) const;
    void DropReplay(std::string_view id) const;
    void PruneReplays(const Data& data) const;
    std::string ReadReplay(const ExportReservation& record) const;
    // True when the file exists, is at most 64 MiB and has the digest; false on any failure
    // to read it, links included.
    static bool MatchesFile(const std::string& path, const std::string& digest);
    // The record's staging file beside its target.
    static std::string StagingPath(const ExportReservation& record);
    // Whether the staging file still holds the export's bytes, whole or cut short;
    // InvalidDataError when something else is there.
    bool HasUnpublishedStage(const ExportReservation& record) const;
    // Settles the codes of one export in `data`: printed with the export's id when used,
    // free again otherwise; the caller writes the store.
    static void SettleExport(Data& data, const ExportReservation& record, bool used);
    static bool ExportSettled(const Data& data, std::string_view id);
    // Settles an export as used; true when it is (now or already). A returning export stays
    // returning. Without a counter store the profile's own is used.
    bool FinishExport(const std::string& id,
                      const std::optional<FieldCounterStore>& counters = std::nullopt) const;
    // Marks the export returning (written first), removes its stage, gives back its
    // counters and frees its codes. The caller holds the locks.
    bool ReturnExport(DataPtr& data, const ExportReservation& record,
                      const std::optional<FieldCounterStore>& counters) const;
    // Returns an export's codes; false when it has no record.
    bool CancelExport(const std::string& id,
                      const std::optional<FieldCounterStore>& counters = std::nullopt) const;
    // After a start: every interrupted export settled from its files; those the files cannot
    // tell come back undecided. A record that fails adds "<file> — <message>" to `problems`
    // and stays for the next start.
    std::vector<ExportReservation> RecoverExports(std::vector<std::string>* problems = nullptr) const;

    // --- the shared pool ---------------------------------------------------------------
    // One code as the pool service sees it.
    struct PoolEntry {
        std::string Key;
        std::string Gtin;
        std::string Text;
        std::string Owner;
        std::string File;  // the loaded code file it came from, "earlier" when unknown
        bool Remark = false;
        std::string State;  // "free", "reserved", "printed"
        std::string Flag;   // the pool mark: "", "out", "taken", "returning"
        bool operator==(const PoolEntry&) const = default;
    };
    struct DrainedCode {
        std::string Text;
        std::string Organisation;  // pool digest of the owner's INN
        bool Remark = false;
    };
    struct PoolCode {
        std::string Text;
        bool Remark = false;
    };
    // Changes the store data and its pool section; false: nothing to write.
    using PoolChange = std::function<bool(Data& data, JsonValue& pool)>;

    // base64url of SHA-256 over the decoded salt (base64url, padding optional) and the
    // text's UTF-8 bytes, first 22 characters.
    static std::string PoolDigest(std::string_view salt, std::string_view text);
    // This computer's station; a new one (queues emptied, what the old one took from the
    // pool unmarked, its free codes deleted) for another machine or when renewing.
    std::string PoolStation(const std::string& machine, bool renew) const;
    void PoolLocalFallback() const;
    bool Pooled() const;
    // Code key → layout id (32 hex digits) of the printed labels whose spend is unsent.
    std::map<std::string, std::string> PrintedLayouts() const;
    std::optional<JsonValue> PoolSnapshot() const;
    static std::vector<HonestProduct> PoolProducts(const Data& data);
    // The operations below check the station first: a missing section or another station
    // is WorkspaceFailure "STATION_MOVED". Each edit is all or nothing: a failure
    // leaves the file as it was.
    void BindPool(const std::string& station, const JsonValue& answer) const;
    std::vector<PoolEntry> PoolEntries(bool held) const;
    void PoolWrite(const std::string& station, const PoolChange& edit) const;
    void PoolEdit(const std::string& station,
                  const std::function<void(JsonValue& pool)>& edit) const;
    void Uploaded(const std::string& station, const std::vector<PoolEntry>& items) const;
    void ForgetSettledPoolJobs(const std::string& station) const;
    void QueueUnusedPoolReturns(const std::string& station,
                                std::chrono::milliseconds grace) const;
    void PoolReturned(const std::string& station,
                      const std::set<std::string, std::less<>>& ids) const;
    // Codes of an organisation the store does not know are kept in conflict (never handed
    // out), with a journal line saying how many.
    void DrainPool(const std::string& station, const std::string& salt,
                   const std::vector<DrainedCode>& codes) const;
    void StorePoolJob(const std::string& station, const std::string& job,
                      const std::string& owner, const std::vector<PoolCode>& codes) const;

    // A file name without its copy number: "Заказ 1 (2)" -> "Заказ 1"; (1), letters or no
    // parentheses leave it as it is.
    static std::string OrderBaseName(std::string_view name);
    // The version-1 upgrade from the legacy file list and the order journal in `folder`:
    // codes of sandbox orders become test codes, a code two organisations ordered a conflict.
    static void ApplyLegacySources(Data& data, const std::string& folder);
    // A store without an organisation takes the INN of the last legacy file with a source;
    // that file's codes get it as their owner, a code owned by another becomes a conflict.
    static void TakeOverOrganisation(Data& data, const std::string& folder);
    // Codes printed on marketplace label pages enter the store as printed (a label recorded
    // without codes gives those read from its page's picture); a code such a page printed
    // that another owner holds, or a job holds reserved, becomes a conflict. False when the
    // history holds no marketplace job.
    static bool AccountMarketHistory(Data& data);
    // Seven days after printing a code's entry leaves the store, its key going to the key
    // archive, and its text every file beside the store; false: nothing to write.
    // `textsExpired` tells whether a text went (the previous generation must go too).
    bool ApplyRetention(Data& data, bool firstTime, bool* textsExpired = nullptr) const;
    // Reads the store when it exists, which applies and writes any retention that is due.
    void MaintainRetention() const;
    // The line with every whole occurrence of an expired text (not inside a longer code)
    // replaced by its key.
    static std::string ReplaceWholeCodes(std::string_view line,
                                         const std::map<std::string, std::string>& expired);
    // A step of reading run instead of retention (tests); false: nothing expired.
    using Maintenance = std::function<bool(Data& data, bool firstRetention)>;
    static void SetMaintenance(Maintenance maintenance);
    // The computer's name recorded with printed codes.
    static std::string ComputerName();
    // Forgets the read snapshot (tests, and a process that knows another wrote).
    static void InvalidateSnapshot();

  private:
    class Hold {
      public:
        explicit Hold(const HonestCodeStore& store);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::unique_lock<std::recursive_mutex> monitor_;
        CrossProcessLock::Release release_;
    };
    std::string path_;
};

}  // namespace daduz
