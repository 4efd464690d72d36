#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// What the writer of exported label files asks of one run's numbering: numbering the
// document, and reserving, settling or giving back the numbers and codes an exported file
// uses, under the numbering's export lock.
class ExportNumbering {
  public:
    virtual ~ExportNumbering() = default;

    // The document needs numbering (counters or marking codes).
    virtual bool Needed(const JsonValue& document) const = 0;
    // Checks the placement of every marking-code matrix; fails with its own message.
    virtual void ValidateMarkPlacement(const JsonValue& document) const = 0;
    // The document numbered, or none when it needs no numbering (the document itself).
    virtual std::optional<JsonValue> Number(const JsonValue& document) = 0;
    virtual void RememberSelectedLayout(const JsonValue& layout, const JsonValue& document,
                                        const JsonValue& element) = 0;

    // The run numbers any counter or fills any marking code.
    virtual bool Any() const = 0;
    // The reservations go through the marking-code store.
    virtual bool CarriesMarks() const = 0;

    // Records the export (target, staging file, digest of the bytes) and reserves what it
    // uses; fails with a message when another print took the numbers.
    virtual void ReserveExport(const std::string& file, const std::string& stage,
                               std::string_view bytes) = 0;
    // The same for a run that carries no marking codes, its bytes known by their SHA-256
    // (upper-case hexadecimal): a long file is reserved without being held whole.
    virtual void ReserveDigestedExport(const std::string& file, const std::string& stage,
                                       const std::string& digest) = 0;
    // After the target was replaced: whether the export was settled as used.
    virtual bool FinishExport() = 0;
    // After a failed export: gives the numbers and codes back, removing the staging file.
    virtual void CancelFileExport() = 0;
    virtual int WithExportLock(const std::function<int()>& action) = 0;
};

}  // namespace daduz
