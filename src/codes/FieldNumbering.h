#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "codes/ExportNumbering.h"
#include "codes/FieldCounterStore.h"

namespace daduz {

// The numbering of one output run: every label, in label order, takes the counter numbers
// it prints, baked into a copy of its document; the counter store is not touched until the
// run reserves them. Counters only so far: a document that carries marking codes is refused
// until the marking-code store exists.
class FieldNumbering final : public ExportNumbering {
  public:
    explicit FieldNumbering(FieldCounterStore counters);

    const std::string& JobId() const { return jobId_; }
    int32_t Count() const { return count_; }
    // The numbers of one more label: counter id -> number.
    std::map<std::string, int64_t> Take(const JsonValue& document);
    // The document with these numbers baked in.
    JsonValue Apply(const JsonValue& document, const std::map<std::string, int64_t>& numbers) const;
    // The number after the run's last label of a counter the run uses.
    int64_t End(const std::string& id) const;

    bool Needed(const JsonValue& document) const override;
    void ValidateMarkPlacement(const JsonValue& document) const override;
    std::optional<JsonValue> Number(const JsonValue& document) override;
    void RememberSelectedLayout(const JsonValue& layout, const JsonValue& document,
                                const JsonValue& element) override;
    bool Any() const override { return !counters_.empty(); }
    bool CarriesMarks() const override { return false; }
    void ReserveExport(const std::string& file, const std::string& stage,
                       std::string_view bytes) override;
    bool FinishExport() override;
    void CancelFileExport() override;
    int WithExportLock(const std::function<int()>& action) override;

    static constexpr std::string_view kTaken =
        "Номера счётчика заняты другой печатью. Повторите печать";
    static constexpr std::string_view kMarksUnsupported =
        "Этикетку с кодами «Честного знака» эта версия не экспортирует: коды выдаёт хранилище "
        "кодов, которого в ней ещё нет.";

  private:
    struct Counter {
        JsonValue Field;
        int64_t First = 0;
        int64_t Counted = 0;
    };

    FieldCounterStore store_;
    std::string jobId_;
    int32_t count_ = 0;
    std::map<std::string, Counter> counters_;
};

}  // namespace daduz
