#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/OperationAccounting.h"
#include "core/storage/Paths.h"
#include "data/TableData.h"

namespace daduz {

// An XLSX book (transitional Office Open XML, ECMA-376) opened for reading its sheets. The
// ZIP directory is checked before anything is inflated (entry count, unsafe names and
// links, declared sizes, duplicates), inflated bytes are counted again while reading,
// whatever the directory said, and every XML part goes through the accounted reader.
class Workbook {
  public:
    struct Sheet {
        std::string Name;
        std::string Path;  // the part below "xl/"
        bool operator==(const Sheet&) const = default;
    };

    static constexpr int64_t kMaxFileBytes = 67'108'864;
    static constexpr size_t kMaxEntries = 4'096;
    static constexpr int64_t kMaxPartBytes = 67'108'864;
    static constexpr int64_t kMaxBookBytes = 268'435'456;

    // Opens the book or raises an InvalidDataError with the reason.
    explicit Workbook(const Paths::Selection& selection, std::stop_token stop = {});
    // A book already held in memory, under the same checks.
    static std::unique_ptr<Workbook> FromBytes(std::string bytes);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const std::vector<Sheet>& Sheets() const;
    bool Date1904() const;

    // One listed sheet (by its part path) as a validated table with Import and ErrorCells.
    TableData Read(const std::string& sheetPath, std::stop_token stop = {},
                   OperationAccounting* budget = nullptr, bool header = true,
                   int32_t firstRow = 1);
    void Dispose();

    // A relationship target of the book to its part path.
    static std::string Resolve(std::string_view target);

  private:
    Workbook();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace daduz
