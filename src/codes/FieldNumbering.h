#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codes/ExportNumbering.h"
#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestCodeRules.h"
#include "core/base/Task.h"

namespace daduz {

// The shared code pool as a run short of codes sees it. The pool's own client sets the
// default service while the store works with the pool.
class HonestPoolService {
  public:
    // How many codes of a product (re-marking or not) a job needs.
    struct Item {
        std::string Gtin;
        bool Remark = false;
        int32_t Count = 0;
        bool operator==(const Item&) const = default;
    };
    struct JobResult {
        std::string Job;
        std::optional<JsonValue> Short;  // products still short, none when none is
        bool Refused = false;
    };
    virtual ~HonestPoolService() = default;
    // Runs on a worker. With neither a shortage nor a refusal, the requested codes (and the
    // written-in ones) are free codes of the store when it returns.
    virtual JobResult Prepare(const std::vector<Item>& needs, const std::vector<std::string>& literals,
                              std::stop_token cancellation, const std::string& jobId) = 0;

    static HonestPoolService* Default();
    static void SetDefault(HonestPoolService* service);
};

// The numbering of one output run: every label, in label order, takes the counter numbers
// and marking codes it prints, baked into a copy of its document; neither store is touched
// until the run reserves them.
class FieldNumbering final : public ExportNumbering {
  public:
    explicit FieldNumbering(FieldCounterStore counters);
    FieldNumbering(FieldCounterStore counters, HonestCodeStore codes);
    // A reprint of a recorded job: its codes again, over the profile's own stores.
    explicit FieldNumbering(ReprintJob job);

    const std::string& JobId() const { return jobId_; }
    int32_t Count() const { return count_; }
    // The numbers of one more label: counter id -> number.
    std::map<std::string, int64_t> Take(const JsonValue& document);
    // Take of each label's document in turn, each label's numbers handed to `taken`: the
    // same numbers, but what a document's fields number is looked at once for all its
    // labels. The documents live through the call.
    void TakeEach(std::span<const JsonValue* const> labels,
                  const std::function<void(std::map<std::string, int64_t>&&)>& taken);
    // The document with these numbers baked in.
    JsonValue Apply(const JsonValue& document, const std::map<std::string, int64_t>& numbers) const;
    // As Apply, made from `copy` (equal to `document`) where Apply would make it from the
    // document itself: a drawing thread's own copy, which it copies without waiting on
    // other threads (JsonOwnCopy).
    JsonValue Apply(const JsonValue& document, const JsonValue& copy,
                    const std::map<std::string, int64_t>& numbers) const;
    // The number after the run's last label of a counter the run uses.
    int64_t End(const std::string& id) const;

    // Before output: the run's codes free -> reserved (with the written-in codes taken into
    // the store in the same write), then the counters advanced; nothing stays reserved when
    // either is refused.
    void Reserve(std::optional<std::string_view> bytes = std::nullopt);
    // After output: `printed` tells per field how many labels went out; the rest goes back.
    // False when another print advanced a counter meanwhile (its numbers stay used).
    bool Release(const std::function<int64_t(const std::string& id)>& printed = {});
    bool Printed();
    void Attempt(int32_t number);
    // The same store work on the worker pool, the caller's flow continuing on its own
    // executor: on a store of 500,000 codes each call reads and rewrites about 90 MB, which
    // the interface thread must not wait for. The run must outlive the awaited call.
    Task<void> Prefetch(const JsonValue& document);
    Task<void> ReserveAsync(std::optional<std::string> bytes = std::nullopt);
    Task<void> AttemptAsync(int32_t number);
    Task<bool> ReleaseAsync(std::function<int64_t(const std::string& id)> printed = {});
    Task<bool> PrintedAsync();
    std::string Summary() const;
    static std::string ShortageText(int32_t needed, int32_t available);
    static std::string Labels(int64_t count);
    std::vector<std::string> AllCodes() const;
    // How many of the run's codes the first `labels` labels carry: what a run cut short
    // counts as printed.
    size_t CodesOfFirst(int64_t labels) const;
    std::string ShortageProduct() const;
    static void ReplaceSample(JsonValue& node, const std::string& sample, const std::string& code);
    bool ExportsMarks() const { return job_.has_value() || !codes_.empty(); }
    int32_t LastAttempt() const { return lastAttempt_; }
    const std::map<std::string, int32_t>& Shortage() const { return shortage_; }
    void SetPrinter(std::string printer) { printer_ = std::move(printer); }
    void SetPhysical(bool physical) { physical_ = physical; }
    // A sheet job: its print options (their JSON form), kept with every label, and each
    // label's cell on its sheet (element i for the label of ordinal i + 1).
    void SetSheet(JsonValue options, std::vector<int32_t> cells) {
        sheet_ = std::move(options);
        cells_ = std::move(cells);
    }
    void SetAttemptObserver(std::function<void(int32_t)> observer) {
        attemptObserver_ = std::move(observer);
    }
    // The code source the user chose: when it answers a set of stored keys for a template and
    // product, only free codes under those keys are taken. Asked again at the reservation,
    // which is refused when a taken code is no longer allowed.
    using KeySet = std::set<std::string, std::less<>>;
    using Selection = std::function<std::optional<KeySet>(const JsonValue& templ, const std::string& gtin)>;
    void SetSelection(Selection selection) { selection_ = std::move(selection); }
    // Stored keys taken under the code source, per template design and product.
    std::vector<std::string> Chosen(const JsonValue& templ, const std::string& gtin) const;
    // Asks the pool (the default one when none is given) for the codes the run is short of
    // and fills them in; nothing for a reprint, a run short of nothing or a store that does
    // not work with the pool. The pool is waited for on a worker.
    Task<void> CoverFromPool(HonestPoolService* pool, std::stop_token cancellation);

    // One code a label is short of, shown as its product's sample until Refill.
    struct ShortageItem {
        std::string Variable;
        std::string Gtin;
        std::optional<std::string> Literal;  // the code written into the design, if any
        std::vector<std::pair<std::string, std::string>> Matrices;  // kind, value
        std::string Token;
        int32_t Index = 0;
        bool Remark = false;
        bool operator==(const ShortageItem&) const = default;
    };
    const std::vector<ShortageItem>& Missing() const { return missing_; }
    // As Apply, the document kept by the run too, so that Refill can put codes that arrive
    // later in place of its samples.
    std::shared_ptr<JsonValue> ApplyKept(const JsonValue& document,
                                         const std::map<std::string, int64_t>& numbers);
    // After codes arrived in the store: every missing code that can now be had replaces its
    // sample in the kept documents; what still cannot stays short.
    void Refill();

    // A marking code written into the design: the DataMatrix element that shows it, or the
    // image element or document whose picture carries it.
    struct WrittenCode {
        const JsonValue* Object = nullptr;
        HonestCodeRules::Code Code;
    };
    // Texts of the DataMatrix symbols of a picture's bytes (PNG or JPEG that passed the
    // image gates); the DataMatrix reader unless a test puts another in.
    using PictureReader = std::function<std::vector<std::string>(std::span<const uint8_t>)>;

    // Whether the document carries marking codes: a marking-code variable, a written-in code,
    // or a DataMatrix that its variables' values at this moment make a code.
    static bool HasMarks(const JsonValue& document);
    // Whether a visible DataMatrix shows a variable other than a marking-code one.
    static bool VariableMatrix(const JsonValue& document);
    // The visible DataMatrix elements that print `variable`; InvalidDataError kNoMatrix when
    // it is bound only to hidden elements, to an element that is no DataMatrix, or to none
    // while it requires a matrix.
    static std::vector<const JsonValue*> VisibleMatrices(const JsonValue& document,
                                                         const JsonValue& variable);
    // The written-in codes in document order (background, then visible elements); `visit`
    // returns false to stop early. Returns whether it stopped.
    static bool MatrixValues(const JsonValue& document,
                             const std::function<bool(const WrittenCode&)>& visit);
    static std::vector<WrittenCode> MatrixValues(const JsonValue& document);
    // The marking codes inside a base64 picture, read once per picture text for the life of
    // the process.
    static std::vector<HonestCodeRules::Code> ImageMarks(const JsonValue& base64);
    static void SetPictureReader(PictureReader reader);
    // How many pictures were actually decoded (the cache's misses).
    static int64_t PictureReads();
    // The document with its written-in codes turned into marking-code variables; the
    // document itself when it has none. Cached per run by the document's identity.
    const JsonValue& Template(const JsonValue& document);
    // The code a template's variable stands for; none for other variables.
    std::optional<std::string> Literal(const JsonValue& templ, const std::string& id) const;

    bool Needed(const JsonValue& document) const override;
    void ValidateMarkPlacement(const JsonValue& document) const override;
    std::optional<JsonValue> Number(const JsonValue& document) override;
    void RememberSelectedLayout(const JsonValue& layout, const JsonValue& document,
                                const JsonValue& element) override;
    bool Any() const override { return !counters_.empty() || ExportsMarks(); }
    bool CarriesMarks() const override { return ExportsMarks(); }
    void ReserveExport(const std::string& file, const std::string& stage,
                       std::string_view bytes) override;
    void ReserveDigestedExport(const std::string& file, const std::string& stage,
                               const std::string& digest) override;
    bool FinishExport() override;
    void CancelFileExport() override;
    int WithExportLock(const std::function<int()>& action) override;

    static constexpr std::string_view kTaken =
        "Номера счётчика заняты другой печатью. Повторите печать";
    static constexpr std::string_view kNoMatrix = "На этикетке нет видимой матрицы для маркировки";
    static constexpr std::string_view kWrongMatrix = "Неверный тип матрицы этикетки";
    static constexpr std::string_view kPictureUnread = "Страница PDF не прочитана.";
    static constexpr std::string_view kNotBase64 = "Картинка этикетки не в кодировке base64";
    static constexpr int64_t kPictureSide = 4096;
    static constexpr int64_t kPictureBytes = 16 * 1024 * 1024;
    static constexpr std::string_view kMatrixMismatch = "Неверный тип или значение матрицы этикетки";
    static constexpr std::string_view kChanged = "Данные изменились. Повторите действие";

    // The numbers key under which a label whose matrix was built of other variables keeps
    // its own template; no variable has an empty id.
    static constexpr std::string_view kTemplateKey = "";

  private:
    struct Counter {
        JsonValue Field;
        int64_t First = 0;
        int64_t Counted = 0;
    };

    struct VariableCodes {
        JsonValue Field;
        std::vector<std::string> List;
    };
    struct FreeList {
        std::vector<std::string> Codes;
        size_t Next = 0;
    };
    struct TakenLabel {
        std::shared_ptr<const JsonValue> Template;  // shared by labels of one design
        std::map<std::string, int64_t> Numbers;
        int32_t Ordinal = 0;
    };
    HonestCodeStore& CodeStore();
    JsonValue ApplyTo(const JsonValue& source, const std::map<std::string, int64_t>& numbers) const;
    // The document with its written-in codes turned into variables, none when it has none.
    std::unique_ptr<JsonValue> MakeTemplate(const JsonValue& document);
    std::shared_ptr<const JsonValue> Shared(const JsonValue& templ);
    // List key -> (GTIN, re-marking) of the document's free lists not read yet.
    std::map<std::string, std::pair<std::string, bool>> UnreadLists(const JsonValue& document);
    void TakeCodes(const JsonValue& document, std::map<std::string, int64_t>& numbers);
    // The next number of a counter field; `stored` is the counter store, read when the
    // first counter not met before needs it.
    void TakeCounter(const JsonValue& field, std::map<std::string, int64_t>& numbers,
                     std::optional<std::map<std::string, int64_t>>& stored);
    // The counter fields of a document that takes nothing else (no code, no matrix made
    // of variables or written in); none for any other.
    static std::optional<std::vector<const JsonValue*>> OnlyCounters(const JsonValue& document);
  public:
    // The run's reprint record: every taken label whose codes `covered` counts in (variable
    // id -> how many of its codes the record covers), its document saved as a snapshot (the
    // layout instead when one is given).
    ReprintJob ReprintRecord(const std::function<size_t(const std::string& id)>& covered,
                             const std::optional<JsonValue>& layout) const;
    // A sheet job's label: the sheet without its other cells, recorded with the label.
    void RememberPlacement(int64_t ordinal, const JsonValue& sheet, const std::string& cell);
    const std::optional<JsonValue>& Layout() const { return layout_; }
    const std::optional<HonestCodeStore::ExportReservation>& Export() const { return export_; }

  private:
    ReprintJob FullRecord() const;
    // Free -> reserved for the run, the written-in codes taken into the store in the same
    // write; `record` is the pending print job, none for a file export.
    void ReserveCodes(const std::optional<ReprintJob>& record,
                      const std::optional<std::string_view>& replay = std::nullopt);
    void ExchangeCounters(const std::optional<std::string>& job,
                          const std::optional<FieldCounterStore::Output>& output);
    std::vector<std::string> WrittenInCodes() const;

    FieldCounterStore store_;
    std::optional<HonestCodeStore> codeStore_;
    std::optional<std::string> owner_;
    std::map<std::string, VariableCodes> codes_;
    std::map<std::string, FreeList> freeLists_;
    std::map<std::string, int32_t> demand_;
    std::map<std::string, int32_t> shortage_;
    std::set<std::string, std::less<>> used_;
    std::vector<TakenLabel> taken_;
    std::string printer_;
    bool physical_ = false;
    int32_t lastAttempt_ = 0;
    std::function<void(int32_t)> attemptObserver_;
    std::string jobId_;
    int32_t count_ = 0;
    std::map<std::string, Counter> counters_;
    std::unordered_map<const JsonValue*, std::unique_ptr<JsonValue>> templates_;
    std::shared_ptr<const JsonValue> lastTemplate_;
    std::optional<JsonValue> layout_;
    std::map<int64_t, JsonValue> placements_;
    std::optional<HonestCodeStore::ExportReservation> export_;
    std::optional<ReprintJob> job_;
    std::vector<ShortageItem> missing_;
    std::map<std::pair<std::string, int32_t>, std::vector<std::weak_ptr<JsonValue>>> samples_;
    std::map<std::pair<const JsonValue*, std::string>, std::string> literals_;
    std::vector<std::unique_ptr<JsonValue>> labelTemplates_;
    std::optional<JsonValue> sheet_;
    std::vector<int32_t> cells_;
    Selection selection_;
    struct ChosenKeys {
        std::shared_ptr<const JsonValue> Template;
        std::vector<std::string> Keys;
    };
    std::map<std::pair<const JsonValue*, std::string>, ChosenKeys> chosen_;
};

}  // namespace daduz
