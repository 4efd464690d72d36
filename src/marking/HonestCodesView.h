#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "codes/HonestProduct.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

// What the marking-codes window decides without a toolkit: which organisations it offers,
// the summary line, the rules of a product's name and of a code file, and how the text of a
// code file becomes lines.
class HonestCodesView {
  public:
    static constexpr int64_t kMaxFileBytes = 67'108'864;  // 64 MiB
    static constexpr size_t kMaxName = 120;              // UTF-16 code units
    static constexpr std::string_view kTooLarge = "Файл кодов больше 64 МБ";
    static constexpr std::string_view kNameRule = "Введите название — не длиннее 120 символов.";
    static constexpr std::string_view kNoConnection =
        "Для этой организации нет подключения к «Честному знаку». Подключите его в окне "
        "«Интеграции» и нажмите «Повторить».";
    static constexpr std::string_view kPoolFailed =
        "Не удалось убрать файл: нет связи с сервером.\nПроверьте подключение к интернету и "
        "повторите.";
    static constexpr std::string_view kEmptyTitle = "Коды не загружены";
    static constexpr std::string_view kEmptyText =
        "Загрузите файл из личного кабинета «Честного знака» или получите коды заказа.";

    // The organisations in the order offered: (key, label); keys are INNs where one is
    // known, else marking-system connection keys.
    struct Organisations {
        std::vector<std::pair<std::string, std::string>> List;
        std::string Selected;   // empty when the list is
        bool Save = false;      // the selection changed and goes back to the store
        bool ShowRow() const { return List.size() >= 2; }
    };

    // A connection of the marking system: its key before the first "~" is "honest-sign".
    static bool Marking(std::string_view connectionKey);
    // The marking-system connections with an INN by INN ("shop, ИНН inn"), the others by
    // key (a later one replaces an earlier label), then the files' owners not listed yet;
    // `stored` stays selected when listed, else the first entry is.
    static Organisations Organise(const std::map<std::string, IntegrationStatus>& statuses,
                                  const std::vector<HonestFile>& files, std::string_view stored);
    // The first marking-system connection whose INN (its key when it has none) is the
    // organisation; none when there is no such connection.
    static std::optional<std::string> ConnectionOf(
        const std::map<std::string, IntegrationStatus>& statuses, std::string_view organisation);
    // The files the window lists for one organisation.
    static std::vector<HonestFile> FilesOf(const std::vector<HonestFile>& files,
                                           std::string_view organisation);

    // "Товаров: n · свободных кодов: m", m grouped the Russian way.
    static std::string Summary(const std::vector<HonestProduct>& products);
    // A count of codes as the table shows it.
    static std::string Count(int64_t value);
    // kNameRule when the trimmed name is not 1 to 120 characters long; none when it is.
    static std::optional<std::string> NameProblem(std::string_view name);
    // kTooLarge for a file over 64 MiB.
    static std::optional<std::string> SizeProblem(int64_t bytes);
    // The lines of a text code file: a byte-order mark decides UTF-8 or UTF-16 (little or
    // big end), one leading U+FEFF goes, lines end at each line feed (a carriage return stays
    // for the import). Unpaired UTF-16 halves become U+FFFD.
    static std::vector<std::string> TextLines(std::string_view bytes);
    // "Убрать файл «" + name + "»?"
    static std::string RemoveQuestion(std::string_view name);
};

}  // namespace daduz
