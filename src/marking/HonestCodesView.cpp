#include "marking/HonestCodesView.h"

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

void SetEntry(std::vector<std::pair<std::string, std::string>>& list, const std::string& key,
              std::string label, bool replace) {
    for (auto& entry : list) {
        if (entry.first == key) {
            if (replace) {
                entry.second = std::move(label);
            }
            return;
        }
    }
    list.emplace_back(key, std::move(label));
}

std::string FromUtf16(std::string_view bytes, bool little) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b)));
    }
    if (bytes.size() % 2 != 0) {
        units.push_back(u'\uFFFD');  // a file cut in the middle of a character
    }
    return Utf8::FromUtf16(units);
}

}  // namespace

bool HonestCodesView::Marking(std::string_view connectionKey) {
    return connectionKey.substr(0, connectionKey.find('~')) == "honest-sign";
}

HonestCodesView::Organisations HonestCodesView::Organise(
    const std::map<std::string, IntegrationStatus>& statuses, const std::vector<HonestFile>& files,
    std::string_view stored) {
    Organisations out;
    for (const auto& [key, status] : statuses) {
        if (!Marking(key)) {
            continue;
        }
        const std::string shop = TextForms::PlainLine(status.Shop, 120);
        if (!status.Inn.empty()) {
            SetEntry(out.List, status.Inn, shop + ", ИНН " + TextForms::PlainLine(status.Inn, 20), true);
        } else {
            SetEntry(out.List, key, shop, true);
        }
    }
    for (const HonestFile& file : files) {
        SetEntry(out.List, file.Owner(), TextForms::PlainLine(file.Organisation, 120), false);
    }
    if (out.List.empty()) {
        out.Selected = std::string(stored);
        return out;
    }
    for (const auto& entry : out.List) {
        if (entry.first == stored) {
            out.Selected = entry.first;
            return out;
        }
    }
    out.Selected = out.List.front().first;
    out.Save = true;
    return out;
}

std::optional<std::string> HonestCodesView::ConnectionOf(
    const std::map<std::string, IntegrationStatus>& statuses, std::string_view organisation) {
    for (const auto& [key, status] : statuses) {
        if (Marking(key) && (status.Inn.empty() ? key : status.Inn) == organisation) {
            return key;
        }
    }
    return std::nullopt;
}

std::vector<HonestFile> HonestCodesView::FilesOf(const std::vector<HonestFile>& files,
                                                 std::string_view organisation) {
    std::vector<HonestFile> out;
    for (const HonestFile& file : files) {
        if (file.Owner() == organisation) {
            out.push_back(file);
        }
    }
    return out;
}

std::string HonestCodesView::Summary(const std::vector<HonestProduct>& products) {
    int64_t free = 0;
    for (const HonestProduct& product : products) {
        free += product.Free;
    }
    return "Товаров: " + std::to_string(products.size()) + " · свободных кодов: " + Count(free);
}

std::string HonestCodesView::Count(int64_t value) {
    return RussianCulture::Grouped(value);
}

std::optional<std::string> HonestCodesView::NameProblem(std::string_view name) {
    const size_t length = Utf8::Utf16Length(TextForms::TrimWhiteSpace(name));
    if (length < 1 || length > kMaxName) {
        return std::string(kNameRule);
    }
    return std::nullopt;
}

std::optional<std::string> HonestCodesView::SizeProblem(int64_t bytes) {
    if (bytes > kMaxFileBytes) {
        return std::string(kTooLarge);
    }
    return std::nullopt;
}

std::vector<std::string> HonestCodesView::TextLines(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = FromUtf16(bytes.substr(2), true);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        text = FromUtf16(bytes.substr(2), false);
    } else {
        text = std::string(bytes);
    }
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = rest.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(rest.substr(start));
            break;
        }
        lines.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string HonestCodesView::RemoveQuestion(std::string_view name) {
    return "Убрать файл «" + TextForms::PlainLine(name, 120) + "»?";
}

}  // namespace daduz
