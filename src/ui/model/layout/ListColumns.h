#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// One column definition shared by a list's header and all its rows, with resizable columns
// whose widths the user sets and the program remembers in runtime/profile/list-columns.json
// by the list's key. The toolkit layer makes the rows and handles; this keeps the widths,
// applies a new width to every row, and reads and writes the file (one process-wide cache
// and lock).
class ListColumns {
  public:
    static constexpr double kMinWidth = 40;
    static constexpr double kMaxWidth = 900;
    static constexpr double kHandleHeight = 22;
    static constexpr size_t kFileLimit = 1'048'576;
    static constexpr const char* kFile = "runtime/profile/list-columns.json";

    // A grid row that takes the list's columns (the header and every data row).
    class Grid {
      public:
        virtual ~Grid() = default;
        // Still in a window's visual tree.
        virtual bool InTree() const = 0;
        virtual size_t ColumnCount() const = 0;
        virtual void SetColumnWidth(size_t column, double pixels) = 0;
    };

    // The column-resize handle of one resizable column in the header.
    struct Handle {
        size_t Column = 0;
        std::string Id;
        // On the column's left edge (the column lies at or after the first star column):
        // the handle's value is the negated width, so dragging right narrows the column.
        bool LeftEdge = false;
        // The outer margin on the handle's edge, negative: it straddles the column line.
        double Margin = 0;
        double Value = 0;
        double Minimum = kMinWidth;
        bool operator==(const Handle&) const = default;
    };

    // `definition`: items separated by commas, each a star ("*", "2*"), a fixed width
    // ("16!") or a resizable width ("130"); anything else is refused with GridSpecError
    // (std::invalid_argument). Remembered widths of the key replace the resizable ones.
    ListColumns(std::string key, std::string_view definition, double spacing);

    const std::string& Key() const { return key_; }
    const std::vector<std::string>& Specifications() const { return specs_; }
    const std::vector<double>& Widths() const { return widths_; }
    double Spacing() const { return spacing_; }

    bool Resizable(size_t column) const;
    // The first star column, or -1.
    int FirstStar() const;
    // The grid text: star columns as written, the others as their current widths.
    std::string Definition() const;
    // Records a row, which gets every later width; held weakly, so a row that is gone is
    // simply dropped.
    void Row(const std::shared_ptr<Grid>& row);
    // The handles of the header, for columns in order.
    std::vector<Handle> Header(std::string_view idPrefix) const;
    // The width a handle's value stands for.
    static double FromHandle(const Handle& handle, double value) {
        return handle.LeftEdge ? -value : value;
    }

    // The width, rounded half to even and clamped to 40..900, goes to every row still in a
    // tree that has the column, and into the file when `remember` is set. A width that is
    // no number changes nothing.
    void Set(size_t column, bool remember, double width);

    static std::optional<std::vector<double>> Remembered(std::string_view key);
    // Replaces the key's widths and writes the whole file; a failing write is ignored and
    // tried again by the next one.
    static void Remember(std::string_view key, const std::vector<double>& widths);
    static double OneWidth(std::string_view key, double defaultWidth);
    static void RememberOne(std::string_view key, double width);

    // Round half to even, clamp to 40..900; none for NaN.
    static std::optional<double> Clamped(double width);
    // Forgets the cache, so the next use reads the file again (tests).
    static void ResetForTesting();

  private:
    std::string key_;
    std::vector<std::string> specs_;
    std::vector<double> widths_;
    double spacing_;
    std::vector<std::weak_ptr<Grid>> rows_;
};

}  // namespace daduz
