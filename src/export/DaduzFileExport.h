#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codes/ExportNumbering.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"

namespace daduz {

class TextShaper;

// The one writer every exported label file passes through. It prepares a label for export
// (drops hidden and unused parts, numbers counters and marking codes, or cuts the label down
// to one selected barcode) and publishes the bytes atomically under the numbering's export
// lock, so that the numbers a file uses are reserved while it is written and settled only
// once it exists.
class DaduzFileExport {
  public:
    static constexpr size_t kMaxBytes = 67'108'864;  // 64 MiB

    // 0 no file chosen, 1 written and settled, 2 written but settling failed.
    static constexpr int kNotChosen = 0;
    static constexpr int kWritten = 1;
    static constexpr int kUnsettled = 2;

    // The document to export; none when it is the given document unchanged.
    static std::optional<JsonValue> Prepare(const JsonValue& document,
                                            const std::optional<std::string>& barcodeId,
                                            ExportNumbering& numbering, TextShaper* shaper);
    // A new label holding only the barcode, sized to its protected area and its frame.
    static JsonValue BarcodeDocument(const JsonValue& element, const JsonValue& document,
                                     TextShaper* shaper, const std::optional<std::string>& value);

    using Chooser = std::function<Task<std::optional<Paths::Selection>>()>;
    using Producer = std::function<std::string()>;
    static Task<int> Write(ExportNumbering& numbering, Chooser chooser, Producer producer);
    static int WritePrepared(ExportNumbering& numbering, const Paths::Selection& selection,
                             std::string_view bytes);
    static int Publish(ExportNumbering& numbering, const std::string& path, std::string_view bytes);
    // As WritePrepared, the bytes being the first `size` of the open file `fd` (a finished
    // temporary file), hashed and copied in pieces so that a long PDF is never held whole;
    // an export that seals its bytes with its marking codes reads them whole.
    static int WritePreparedFile(ExportNumbering& numbering, const Paths::Selection& selection,
                                 int fd, int64_t size);
    static int FinishAccounting(ExportNumbering& numbering);

  private:
    // Publishes `size` bytes that `write` puts into the staging file, `reserve` recording
    // the export for the staging file's path first.
    static int PublishWith(ExportNumbering& numbering, const std::string& path, size_t size,
                           const std::function<void(const std::string& stage)>& reserve,
                           const Paths::Writer& write);
};

}  // namespace daduz
