#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class IOutputData;
class UiContext;
class UiWindow;

// The check of the data tables every output shares: which sources the labels use, their
// version key, the watch passes while a file is still being written, and the question
// whether to output the saved values of a source whose file has a problem.
class OutputTables {
  public:
    static constexpr const char* kSavedTableId = "print-saved-table";
    static constexpr const char* kSavedTableQuestion =
        "Использовать сохранённые значения для вывода?";
    static constexpr const char* kUse = "Использовать";
    // Three passes at most: a file still being written after them is asked about.
    static constexpr int kMostPasses = 3;

    // Whether an export reads the tables: always for a whole label; for one barcode only
    // when a column binding names it or its value holds a column or marking-code field.
    static bool UsesTables(const JsonValue& document, bool barcodeOnly,
                           const std::optional<std::string>& selectedId);
    // The sorted distinct ids of the labels' main and extra data sets.
    static std::vector<std::string> OutputSourceIds(IOutputData& data,
                                                    const std::vector<JsonValue>& documents);
    // "id:sha256" of each id joined with "|" ("id:" for an id the library lacks).
    static std::string OutputVersion(IOutputData& data, const std::vector<std::string>& ids);
    static bool Waiting(IOutputData& data, const std::vector<std::string>& ids);
    // Watch passes while a source's file is still being written: none, one, or three.
    static Task<void> PollOutputFiles(IOutputData& data, std::vector<std::string> ids);

    // The sources' acceptance keys ("sha256|problem") the user accepted while the print
    // screen owned the question; none when another window asks (nothing is remembered).
    using Accepted = std::map<std::string, std::string>;

    // Brings the tables of the documents up to date before output: false to stop. The
    // question counts as no when `stillCurrent` fails, or the sources' versions or problems
    // changed, while it was open.
    static Task<bool> RefreshOutputTables(FlowContext flow, UiContext& context, UiWindow& owner,
                                          IOutputData& data, std::function<bool()> stillCurrent,
                                          std::vector<JsonValue> documents, Accepted* accepted);
};

}  // namespace daduz
