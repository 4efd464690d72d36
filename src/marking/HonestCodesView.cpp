/*
 * Turns stored connection statuses, code files and products into what the marking-codes window
 * shows, and checks names and file sizes given to it. Organise builds the choice of organisations;
 * ConnectionOf and FilesOf lead from a chosen key back to a connection and to its files. They rely
 * on one shared key: a connection's INN, or its connection key when the INN is empty. Nothing is
 * kept between calls, so a changed selection goes back to the caller through Save.
 */
#include "marking/HonestCodesView.h"

#include "codes/HonestCodeStore.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

// The linear search keeps entries in the order they were added, which matters because Organise
// falls back to the first one. With replace false, an existing label wins.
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


}  // namespace

bool HonestCodesView::Marking(std::string_view connectionKey) {
    // Without a "~", find gives npos and substr takes the whole text: "honest-sign" and
    // "honest-sign~2" match, "honest-sign2" does not.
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
    // Files go last and without replacing, so an owner that already has a connection keeps the
    // label with its shop and INN.
    for (const HonestFile& file : files) {
        SetEntry(out.List, file.Owner(), TextForms::PlainLine(file.Organisation, 120), false);
    }
    // With nothing to offer, the stored key is passed back and Save stays false, so the remembered
    // choice is not overwritten.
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
        // This must pick the same key as Organise. When two connections share an INN, the first in
        // map order is returned, though the label comes from the later one.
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
    // The length is taken after trimming and in UTF-16 code units, so a character that needs a
    // surrogate pair counts as two: 60 of them fit, 61 do not.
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
    return HonestCodeStore::TextLines(bytes);
}

std::string HonestCodesView::RemoveQuestion(std::string_view name) {
    return "Убрать файл «" + TextForms::PlainLine(name, 120) + "»?";
}

}  // namespace daduz
