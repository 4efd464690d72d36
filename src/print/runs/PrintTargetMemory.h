#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Which printer the user chose for a label size, remembered in "print-targets.json" of the
// profile. The file's "labels" and "sizes" (and any other member) belong to other parts of
// the program and are written back as read. Reading never fails: a damaged, oversized or
// missing file reads as empty and is replaced by the next Store.
class PrintTargetMemory {
  public:
    static constexpr const char* kFile = "runtime/profile/print-targets.json";
    static constexpr size_t kReadLimit = 262'144;  // a file this long or longer is ignored
    static constexpr size_t kWriteLimit = 1'048'576;
    static constexpr const char* kSheets = "@a4";

    explicit PrintTargetMemory(JsonValue root) : root_(std::move(root)) {}

    static PrintTargetMemory Read();
    // "58x40": each side rounded to one decimal (halves to even), shortest invariant form.
    static std::string SizeKey(double widthMm, double heightMm);
    // The queue remembered for the size (on A4 sheets: the key with "@a4"), or none.
    static std::optional<std::string> Size(const PrintTargetMemory& memory, bool onSheets,
                                           double widthMm, double heightMm);
    // Every remembered choice in file order, those without a queue left out.
    static std::vector<std::pair<std::string, std::string>> All(const PrintTargetMemory& memory);
    // Remembers (or, without a queue, forgets) one choice and rewrites the file under its
    // lock. Never fails: a failure is written to faults.log and nothing is stored.
    static void Store(const std::string& key, const std::optional<std::string>& queue);

    const JsonValue& Root() const { return root_; }

  private:
    JsonValue root_;
};

}  // namespace daduz
