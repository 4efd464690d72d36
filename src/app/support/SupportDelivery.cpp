/*
 * Keeps the ids of unconfirmed deliveries and holds the address, client and answer rules that
 * reports and feedback share. A sender hashes its content with Key, asks IdFor for an id, posts,
 * checks the answer with Accepted and then calls Delivered. The table of pending ids is shared by
 * all threads, so it is touched under PendingLock, and it is lost when the program ends.
 */
#include "app/support/SupportDelivery.h"

#include <map>
#include <mutex>

#include "app/support/MakerServerSettings.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"

namespace daduz {

namespace {

std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}
// Maps a kind to "fingerprint|id", one entry per kind. The transparent comparison lets find take a
// string_view without making a string.
std::map<std::string, std::string, std::less<>>& Pending() {
    static std::map<std::string, std::string, std::less<>> table;
    return table;
}

}  // namespace

std::string SupportDelivery::Version() {
    return std::string(Program::kDisplayVersion) + " (" + std::to_string(Program::kBuildNumber) + ")";
}

SupportClient SupportDelivery::NewClient(std::chrono::milliseconds timeout) {
    // An empty Trust leaves the client on the system's certificate store.
    return SupportClient({timeout, MakerServerSettings::Current().Trust});
}

const SupportClient& SupportDelivery::ReportClient() {
    static const SupportClient client = NewClient(kReportTimeout);
    return client;
}

const SupportClient& SupportDelivery::FeedbackClient() {
    static const SupportClient client = NewClient(kFeedbackTimeout);
    return client;
}

std::string SupportDelivery::Key(const std::vector<std::string>& parts) {
    Sha256 hash;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // The separator keeps the parts apart: {"ab", "c"} and {"a", "bc"} would otherwise
            // hash alike.
            hash.Update("\x01");
        }
        hash.Update(parts[i]);
    }
    return hash.HexDigest(HexText::Case::Upper);
}

std::string SupportDelivery::IdFor(std::string_view kind, const std::string& fingerprint) {
    std::lock_guard guard(PendingLock());
    auto& table = Pending();
    const std::string prefix = fingerprint + "|";
    const auto it = table.find(kind);
    // Content that changed since the last try fails this test and gets a new id, which replaces
    // the old one. Going back to the earlier content then gives a third id, not the first.
    if (it != table.end() && it->second.starts_with(prefix)) {
        return it->second.substr(prefix.size());
    }
    const std::string id = Guid::New().Hyphenated();
    table.insert_or_assign(std::string(kind), prefix + id);
    return id;
}

void SupportDelivery::Delivered(std::string_view kind, const std::string& fingerprint) {
    std::lock_guard guard(PendingLock());
    auto& table = Pending();
    const auto it = table.find(kind);
    // The fingerprint is compared so that a late success for older content does not erase the id
    // of newer content still pending.
    if (it != table.end() && it->second.starts_with(fingerprint + "|")) {
        table.erase(it);
    }
}

bool SupportDelivery::Accepted(std::string_view body, std::string_view id) {
    JsonValue root;
    try {
        root = JsonReader::Parse(body);
    } catch (const std::exception&) {
        return false;
    }
    if (!root.IsObject()) {
        return false;
    }
    const JsonValue* received = root.Find("received");
    if (!received || !received->IsBool() || !received->AsBool()) {
        return false;
    }
    const JsonValue* sent = root.Find("id");
    return sent && sent->IsString() && sent->AsString() == id;
}

std::string SupportDelivery::Address(std::string_view base, std::string_view path) {
    if (!MakerServerSettings::SafeBase(base, true)) {
        return {};
    }
    // The paths appended begin with "/", so "/api/v1/" plus "/support/reports" must not give a
    // double slash.
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    return std::string(base) + std::string(path);
}

std::string SupportDelivery::ConsentPage(std::string_view anchor, const std::string* base) {
    const std::string api = BaseOr(base);
    if (!MakerServerSettings::SafeBase(api, true)) {
        return {};
    }
    // SafeBase has required the path "/api/v1", so the search has something to find. Searching
    // from the end cuts at that path and keeps the scheme, host and port before it.
    return api.substr(0, api.rfind("/api/")) + "/legal/consent/#" + std::string(anchor);
}

bool SupportDelivery::Offered() {
    return MakerServerSettings::SafeBase(MakerServerSettings::Current().Api, true);
}

std::string SupportDelivery::BaseOr(const std::string* base) {
    return base ? *base : MakerServerSettings::Current().Api;
}

void SupportDelivery::ResetForTesting() {
    std::lock_guard guard(PendingLock());
    Pending().clear();
}

}  // namespace daduz
