// The version-1 upgrade: test marks from sandbox orders and conflicts from codes two
// organisations ordered, taken once from the legacy file list and the order journal.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "codes/HonestCodeStore.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "codes/HonestOrders.h"
#include "codes/MarketPageCodes.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"

namespace daduz {

std::string HonestCodeStore::OrderBaseName(std::string_view name) {
    const size_t open = name.rfind(" (");
    if (!name.ends_with(")") || open == std::string_view::npos) {
        return std::string(name);
    }
    std::string_view inside = name.substr(open + 2, name.size() - open - 3);
    while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.front()))) {
        inside.remove_prefix(1);
    }
    while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.back()))) {
        inside.remove_suffix(1);
    }
    if (!inside.empty() && (inside.front() == '+' || inside.front() == '-')) {
        if (inside.front() == '-') {
            return std::string(name);  // negative: not a copy number
        }
        inside.remove_prefix(1);
    }
    if (inside.empty() || inside.size() > 9 ||
        !std::all_of(inside.begin(), inside.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::string(name);
    }
    return std::stoi(std::string(inside)) > 1 ? std::string(name.substr(0, open))
                                              : std::string(name);
}

void HonestCodeStore::ApplyLegacySources(Data& data, const std::string& folder) {
    const auto [files, unreadable] =
        HonestFiles::Read((std::filesystem::path(folder) / "honest-files.json").string());
    if (unreadable) {
        throw InvalidDataError("Список файлов кодов не читается");
    }
    if (files.empty()) {
        return;
    }
    const auto [orders, readable] = HonestOrders::Read(
        (std::filesystem::path(folder) / std::string(HonestOrders::kFileName)).string());
    if (!readable) {
        throw InvalidDataError("Журнал заказов кодов не читается");
    }
    std::map<std::string, std::vector<const HonestOrders::Order*>> byName;
    for (const HonestOrders::Order& order : orders) {
        std::set<std::string> names{OrderBaseName(order.File), HonestOrders::FileName(order)};
        for (const std::string& name : names) {
            byName[name].push_back(&order);
        }
    }
    std::map<std::string, std::string> firstInn;
    for (const HonestFile& file : files) {
        if (!file.Source.empty()) {
            continue;
        }
        const auto found = byName.find(OrderBaseName(file.Name));
        if (found == byName.end()) {
            continue;
        }
        bool sandbox = false;
        std::vector<std::string> inns;
        for (const HonestOrders::Order* order : found->second) {
            sandbox = sandbox || (order->Stand && *order->Stand != "work");
            if (order->Inn && !order->Inn->empty() &&
                std::find(inns.begin(), inns.end(), *order->Inn) == inns.end()) {
                inns.push_back(*order->Inn);
            }
        }
        for (const auto& [gtin, keys] : file.Keys) {
            Product* product = data.FindProduct(gtin);
            if (product == nullptr) {
                continue;
            }
            for (const std::string& key : keys) {
                Entry* entry = product->Find(key);
                if (entry == nullptr) {
                    continue;
                }
                entry->Test = entry->Test || sandbox;
                for (const std::string& inn : inns) {
                    const auto [seen, first] = firstInn.emplace(key, inn);
                    if (!first && seen->second != inn) {
                        entry->Conflict = true;
                    }
                }
            }
        }
    }
}

}  // namespace daduz

namespace daduz {

void HonestCodeStore::TakeOverOrganisation(Data& data, const std::string& folder) {
    const std::string legacy = (std::filesystem::path(folder) / "honest-files.json").string();
    const auto [files, unreadable] = HonestFiles::Read(legacy);
    if (unreadable) {
        throw InvalidDataError("Файл кодов повреждён: " + legacy +
                               ". В той же папке есть предыдущая версия — honest-files.json"
                               ".previous. Сохраните оба файла и обратитесь в поддержку для "
                               "восстановления.");
    }
    for (const HonestFile& file : files) {
        if (file.Source.empty()) {
            continue;
        }
        std::string inn = HonestFiles::ManualInn(file.Organisation);
        if (inn.empty()) {
            inn = file.Organisation;
        }
        if (inn.empty()) {
            continue;
        }
        data.Organisation = inn;
        const uint32_t owner = data.Texts.Intern(inn);
        for (const auto& [gtin, keys] : file.Keys) {
            Product* product = data.FindProduct(gtin);
            if (product == nullptr) {
                continue;
            }
            for (const std::string& key : keys) {
                if (Entry* entry = product->Find(key)) {
                    if (entry->Owner != 0 && entry->Owner != owner) {
                        entry->Conflict = true;
                    }
                    entry->Owner = owner;
                }
            }
        }
    }
}

namespace {

// The codes on a marketplace label's page; none when its snapshot is gone or its picture
// does not read, so one unreadable old page never locks the user out of the store. Two
// texts under one key are a store that changed under the page: that fails the read.
std::map<std::string, std::string> PageCodesOf(const std::string& doc) {
    const std::optional<JsonValue> page = ReprintDocs::Load(doc);
    if (!page) {
        return {};
    }
    try {
        return MarketPageCodes::Read(*page, true);
    } catch (const InvalidDataError& e) {
        if (std::string_view(e.what()) == "Данные изменились. Повторите действие") {
            throw;
        }
    } catch (const PraloError&) {
    }
    return {};
}

}  // namespace

bool HonestCodeStore::AccountMarketHistory(Data& data) {
    const std::string computer = ComputerName();
    bool any = false;
    for (ReprintJob& job : data.Reprint) {
        if (job.Id.size() <= 6 || !job.Id.starts_with("market-")) {
            continue;
        }
        any = true;
        const uint32_t owner = data.Texts.Intern(job.Owner.value_or(""));
        for (ReprintDaduz& label : job.Labels) {
            if (label.Codes.empty()) {
                label.Codes = PageCodesOf(label.Doc);
            }
            for (const auto& [id, text] : label.Codes) {
                HonestCodeRules::Result parsed = HonestCodeRules::Parse(text, false);
                if (!parsed) {
                    continue;
                }
                Product& product = data.ProductFor(parsed.Value->Gtin);
                Entry* entry = product.Find(parsed.Value->Key());
                if (entry == nullptr || entry->Removed) {
                    Entry added;
                    added.Code = text;
                    added.Key = parsed.Value->Key();
                    added.Owner = owner;
                    if (entry != nullptr) {
                        *entry = std::move(added);
                    } else {
                        product.Add(std::move(added));
                        entry = product.Find(parsed.Value->Key());
                    }
                }
                if (entry->Owner != owner || entry->Code != text ||
                    entry->State == HonestCodeState::Reserved) {
                    entry->Conflict = true;
                }
                if (entry->State == HonestCodeState::Free) {
                    entry->State = HonestCodeState::Printed;
                    entry->PrintedAt = label.At;
                    entry->PrintedJob = data.Texts.Intern(job.Id);
                    entry->Computer = data.Texts.Intern(computer);
                    const int64_t expiry = label.At.UtcTicks() + HonestCodeData::kRetentionTicks;
                    if (expiry < data.NextExpiry.UtcTicks()) {
                        data.NextExpiry = HonestCodeData::FromUtcTicks(expiry);
                    }
                }
            }
        }
    }
    return any;
}

}  // namespace daduz
