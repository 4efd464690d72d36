#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/culture/DateTimeOffset.h"

namespace daduz {

// The texts of the reprint history: its dates, counts and the journal line of a reprint.
// Titles, product and printer names come from labels, code files and other computers:
// they are shown as one plain line each.
class ReprintTexts {
  public:
    static constexpr int32_t kShownLabels = 1000;
    static constexpr size_t kLongest = 200;  // characters of a shown name
    static constexpr std::string_view kSystemPrinter = "\x01system";
    // The label list's columns: check mark, position, product, serials, time and, with the
    // shared pool, the computer that printed the code.
    static constexpr std::string_view kColumnsId = "reprint-labels";
    static constexpr std::string_view kColumns = "16!,44,*,140,52";
    static constexpr std::string_view kPoolColumnsId = "reprint-pool-labels";
    static constexpr std::string_view kPoolColumns = "16!,44,*,100,52,112";
    static std::vector<std::string> ColumnTitles(bool pooled);

    // "dd.MM в HH:mm" in local time.
    static std::string Short(const DateTimeOffset& at);
    // "этикетка", "этикетки", "этикеток".
    static std::string_view LabelsWord(int64_t n);
    // A name from outside as one plain line.
    static std::string Plain(std::string_view text);
    // "Показаны первые 1 000 этикеток. …" (a no-break space in the number).
    static std::string MoreNote();
    // "Выбрано n из N".
    static std::string Summary(size_t chosen, int32_t count);
    // The serial numbers of the codes, each empty when a code cannot be read, with ", ".
    static std::string Serials(const std::vector<std::string>& codes);
    // Every code of a label, field after field.
    static std::vector<std::string> CodesOf(const ReprintDaduz& label);
    // The journal line of a reprint of `labels` of `job`.
    static std::string Noted(const ReprintJob& job, const std::vector<ReprintDaduz>& labels);
    // The message when a chosen printer has no route.
    static std::string Unavailable(std::string_view printer);
    // The message when the chosen printer holds labels of another size than the job's.
    static std::string OtherSize(std::string_view printer, double width, double height, double printerWidth,
                                 double printerHeight);
};

}  // namespace daduz
