#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/PrintMoment.h"

namespace daduz {

// The texts of a source's card in the data panel: its title and the lines under it, the
// times they show, and the caption of its refresh button. Names and failure texts come
// from outside: they are made plain lines here, the screen cuts them to its width.
class SourceCards {
  public:
    static constexpr const char* kUnreadable = "Не читается — подключите заново";
    static constexpr const char* kUndescribed = "Не читается: ";
    static constexpr const char* kMissingFile = "Файл не найден: ";
    static constexpr const char* kUpdated = "Обновлено\u00A0";
    static constexpr const char* kFromMarket = "Обновить с маркетплейса";
    static constexpr const char* kFromGoogle = "Обновить из Google Таблицы";
    static constexpr const char* kFromFile = "Обновить из файла";
    // What a name or a problem keeps of an outside text before the screen cuts it: a
    // data-set name of 10,000 characters is not laid out whole on every rebuild.
    static constexpr size_t kTextLimit = 512;

    struct Card {
        std::string Title;
        std::vector<std::string> Lines;
        bool operator==(const Card&) const = default;
    };

    // "N0" of ru-RU: digit groups parted by a no-break space.
    static std::string Thousands(int64_t value);
    // "13.03 в" + U+00A0 + "09:12".
    static std::string Stamp(const PrintMoment& at);
    // "в 09:12" on the day of `now`, else "13.03 в 09:12".
    static std::string When(const PrintMoment& at, const PrintMoment& now);
    // A name, file name or failure text as the panel shows it.
    static std::string Plain(std::string_view text);

    // A stored table: "3 строки · обновлено в 09:12".
    static Card Table(std::string_view name, int64_t rows, const PrintMoment& updated,
                      const PrintMoment& now);
    // A stored table that could not be described: "Не читается: " + the failure text.
    static Card Undescribed(std::string_view name, std::string_view failure);
    // The chosen table whose joined read failed.
    static Card Unreadable(std::string_view name);
    // A marketplace goods source: the update stamp when known, then the chosen products
    // of all when their count is known.
    static Card Market(std::string_view name, const std::optional<PrintMoment>& updated,
                       std::optional<int64_t> products, int64_t switchedOff);

    // "Файл не найден: " + the file's name.
    static std::string MissingFile(std::string_view path);
    // The refresh button's caption; none for a table with neither a link nor a file.
    static std::optional<std::string> RefreshCaption(bool market, bool google, bool filePath);
    static std::string Icon(bool market) { return market ? "source-market" : "source-file"; }
};

}  // namespace daduz
