/*
 * Signs in to the marking service with a certificate's signature, keeps the resulting token in
 * memory and checks that the order station answers for the configured OMS ID. The task methods at
 * the end wrap blocking counterparts whose names end in Now. Token serves a cached pass while it
 * lasts and signs in otherwise; SignIn and Check always sign in anew and replace the cached pass.
 * The cache is shared by the whole process and guarded by one mutex, which Now() takes as well, so
 * the time has to be read before the cache is locked.
 */
#include "marking/HonestSignConnector.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "codes/HonestOrders.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/PrintClock.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"
#include "marking/CryptoProSigner.h"

namespace daduz {

namespace {

// The token is usable strictly before Until; at that very moment it already counts as expired.
struct Pass {
    std::string Token;
    std::chrono::system_clock::time_point Until;
};

// The process-wide token cache: memory only, nothing of it on disk.
struct Passes {
    // Guards the entries and the clock alike. It is not recursive, so code that holds it must not
    // call Now().
    std::mutex Lock;
    std::map<HonestSignConnector::Station, Pass> Entries;
    // Empty means the system clock.
    HonestSignConnector::Clock Clock;
};

// A local static is built on first use, and the language makes that safe when several threads
// arrive at once.
Passes& Cache() {
    static Passes passes;
    return passes;
}

// Trailing slashes go so that the joined address has exactly one: "host//" with "/auth/key" gives
// "host/auth/key". A host made only of slashes ends up empty and is reported as not configured.
std::string Base(std::string_view host, std::string_view path) {
    while (!host.empty() && host.back() == '/') {
        host.remove_suffix(1);
    }
    if (host.empty()) {
        throw IntegrationProblem("Адрес сервиса " + std::string(HonestSignConnector::kService) +
                                 " не задан в настройках.");
    }
    return std::string(host) + std::string(path);
}

// "dd.MM.yyyy" of a UTC moment in local time; the UTC date when local time leaves the
// calendar (year 1 west of Greenwich).
std::string LocalDate(const DateTimeOffset& utc) {
    constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    // Ticks are 100 ns long and counted from year 1, so the epoch is subtracted and 10,000,000
    // ticks make a second: 20,000,000 ticks past the epoch become 2.
    const int64_t seconds = (utc.UtcTicks() - kUnixEpochTicks) / 10'000'000;
    // Set before the attempt, so that a failed conversion leaves the UTC date in place.
    PrintMoment local = utc.Moment;
    try {
        local = PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    } catch (const std::exception&) {
    }
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.Day, local.Month, local.Year);
    return date;
}

// The reverse scale: one second is 1,000,000,000 ns, hence 10,000,000 ticks. It lets the current
// time be compared directly with a certificate's end date.
int64_t Ticks(std::chrono::system_clock::time_point at) {
    constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    return kUnixEpochTicks +
           std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100;
}

}  // namespace

std::string HonestSignConnector::Key() const { return std::string(kKey); }
std::string HonestSignConnector::Title() const { return std::string(kService); }
std::string HonestSignConnector::Abilities() const { return "Вход по подписи, станция заказов"; }

// The first text of each field is the key under which Work, StationOf, Validate and the sign-in
// read the value, so renaming one here means renaming it there too. Only "stand" offers a fixed
// choice.
std::vector<IntegrationField> HonestSignConnector::Fields() const {
    return {
        {"stand", "Сервер", false, "",
         MakeIntegrationOptions({{"sandbox", "Тестовый стенд"}, {"work", "Рабочий"}})},
        {"omsId", "OMS ID", false, "Управление заказами → Устройства, справа вверху.", nullptr},
        {"connection", "ID соединения", false,
         "Управление заказами → Устройства → столбец «Идентификатор соединения».", nullptr},
        {"certificate", "Сертификат подписи (отпечаток)", false,
         "Заполняется автоматически, если подпись одна.", nullptr},
    };
}

std::vector<IntegrationDaduzSize> HonestSignConnector::DaduzSizes() const { return {}; }

std::string HonestSignConnector::KeyHelp() const {
    return "Требуются КриптоПро CSP и электронная подпись. OMS ID и ID соединения — в «Управление "
           "заказами → Устройства». Вход действует 10 часов.";
}

bool HonestSignConnector::HasShipments() const { return false; }

// Any value but "work", an empty one included, selects the test stand, so the working servers are
// reached only by an explicit choice.
bool HonestSignConnector::Work(const IntegrationKeys& keys) { return keys["stand"] == "work"; }

// The hosts are read on each call, so a change of the configured addresses applies from the next
// request.
std::string HonestSignConnector::TrueApi(const IntegrationKeys& keys) {
    const IntegrationHosts hosts = IntegrationHosts::Current();
    return Base(Work(keys) ? hosts.TrueApi : hosts.TrueApiTest, "/api/v3/true-api");
}

// The empty path still sends the host through Base, which trims it and rejects an empty one;
// callers append a path that begins with a slash.
std::string HonestSignConnector::Suz(const IntegrationKeys& keys) {
    const IntegrationHosts hosts = IntegrationHosts::Current();
    return Base(Work(keys) ? hosts.OrderStation : hosts.OrderStationTest, "");
}

// The cache key. Upper case makes "ab12" and "AB12" share one pass, while another stand,
// connection, OMS ID or certificate gets its own. The stand is compared as written.
HonestSignConnector::Station HonestSignConnector::StationOf(const IntegrationKeys& keys) {
    return Station{keys["stand"], TextForms::UpperInvariant(keys["connection"]),
                   TextForms::UpperInvariant(keys["omsId"]),
                   TextForms::UpperInvariant(keys["certificate"])};
}

bool HonestSignConnector::Identifier(std::string_view text) { return HonestOrders::StationId(text); }

// Exactly 40 hexadecimal digits in either case; a thumbprint pasted with spaces between its pairs
// fails.
bool HonestSignConnector::Thumbprint(std::string_view text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Percent-encodes text for use in an address, byte by byte: a space becomes %20, and a letter that
// takes two bytes in UTF-8 becomes two escapes.
std::string HonestSignConnector::Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and index outside the digit
        // table; as unsigned, 0xD0 gives D and 0.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out += {'%', kHex[b >> 4], kHex[b & 15]};
        }
    }
    return out;
}

// Throws at the first value that does not fit, so the user sees one problem at a time. Only the
// form is tested here; whether the certificate exists is found out in CheckNow.
void HonestSignConnector::Validate(const IntegrationKeys& keys) const {
    RequireKeys(keys);
    if (!Identifier(keys["omsId"])) {
        throw IntegrationProblem("OMS ID должен выглядеть так: 8-4-4-4-12 знаков через дефис. "
                                 "Скопируйте его из «Устройств».");
    }
    if (!Identifier(keys["connection"])) {
        throw IntegrationProblem("ID соединения должен выглядеть так: 8-4-4-4-12 знаков через "
                                 "дефис. Скопируйте его из «Устройств».");
    }
    if (!Thumbprint(keys["certificate"])) {
        throw IntegrationProblem("Отпечаток сертификата — 40 знаков 0–9 и a–f.");
    }
}

// Takes the cache's mutex and runs a replaced clock while holding it, so such a clock must not
// call back into the cache.
std::chrono::system_clock::time_point HonestSignConnector::Now() {
    Passes& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    return cache.Clock ? cache.Clock() : std::chrono::system_clock::now();
}

// Passing an empty clock brings the system time back.
void HonestSignConnector::SetClockForTesting(Clock clock) {
    Passes& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    cache.Clock = std::move(clock);
}

void HonestSignConnector::ForgetTokensForTesting() {
    Passes& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    cache.Entries.clear();
}

// Swaps the general advice about a key for advice that suits this connection and keeps the
// service's own answer in between. The general wording is recognised by its exact beginning, so it
// has to stay identical to the text the request code produces; any other message comes back
// unchanged.
std::string HonestSignConnector::Refusal(std::string_view message, std::string_view service,
                                         std::string_view advice) {
    const std::string refused = std::string(service) + " отказал в запросе.";
    const std::string keyAdvice =
        refused + " Проверьте ключ и его права в кабинете продавца и попробуйте ещё раз.";
    if (!message.starts_with(keyAdvice)) {
        return std::string(message);
    }
    // What follows is the service's own answer (" Ответ сервиса: «…».") or nothing.
    return refused + std::string(message.substr(keyAdvice.size())) + " " + std::string(advice);
}

namespace {

// A request of the sign-in, its refusals worded for this connection.
JsonValue SignInJson(const std::string& method, const std::string& address,
                     const IntegrationHeaderAction& headers, const std::optional<JsonValue>& body,
                     std::stop_token cancel) {
    const std::string service(HonestSignConnector::kService);
    try {
        return IntegrationHttp::JsonWithin(method, address, service, headers, body, std::move(cancel));
    } catch (const IntegrationProblem& problem) {
        std::string text = HonestSignConnector::Refusal(problem.what(), service, HonestSignConnector::kSignInAdvice);
        // An unchanged text means the problem was not a refusal, and the bare throw passes on the
        // original exception.
        if (text == problem.what()) {
            throw;
        }
        // The original exception travels along as the cause of the reworded one.
        throw IntegrationProblem(std::move(text), std::current_exception());
    }
}

}  // namespace

// The time is read before the lock because Now() locks the same mutex. An earlier pass of the same
// station is overwritten.
void HonestSignConnector::RememberPass(const IntegrationKeys& keys, const std::string& token) {
    const auto until = Now() + kTokenLife;
    Passes& cache = Cache();
    const std::lock_guard<std::mutex> hold(cache.Lock);
    cache.Entries.insert_or_assign(StationOf(keys), Pass{token, until});
}

// Fetches a challenge, has the certificate sign it and trades the signature for a token. It
// neither looks into the cache nor validates the keys; TokenNow and CheckNow do the latter
// beforehand.
std::string HonestSignConnector::SignInNow(const IntegrationKeys& keys, std::stop_token cancel) {
    const std::string base = TrueApi(keys);
    const JsonValue challenge = SignInJson("GET", base + "/auth/key", {}, std::nullopt, cancel);
    const std::string uuid = IntegrationHttp::Text(challenge.Find("uuid"));
    const std::string data = IntegrationHttp::Text(challenge.Find("data"));
    const size_t length = Utf8::Utf16Length(data);
    // Checked before signing, so the user's key is never applied to an empty or oversized text.
    // The length is counted in UTF-16 units, not in bytes.
    if (!Identifier(uuid) || length < 1 || length > kMaxChallenge) {
        throw IntegrationProblem("Честный знак прислал неверные данные для подписи.");
    }
    const std::string signature = CryptoProSigner::SignAttachedNow(data, keys["certificate"], cancel);
    JsonValue body = JsonValue::MakeObject();
    body.Set("uuid", JsonValue::String(uuid));
    // The signature takes the place of the challenge under the same name, "data", while the uuid
    // goes back unchanged to tie the two requests together.
    body.Set("data", JsonValue::String(signature));
    const JsonValue answer =
        SignInJson("POST", base + "/auth/simpleSignIn/" + Escaped(keys["connection"]), {}, body, cancel);
    const std::string token = IntegrationHttp::Text(answer.Find("token"));
    // A reply can arrive without a token; its "error_message" is then shown, or "description" when
    // the former is absent.
    if (token.empty()) {
        const JsonValue* why = answer.Find("error_message");
        const std::string text = IntegrationHttp::Text(why != nullptr ? why : answer.Find("description"));
        throw IntegrationProblem("Честный знак не выдал пропуск" + (text.empty() ? "." : ": " + text));
    }
    RememberPass(keys, token);
    return token;
}

// Returns the cached pass of the station or signs in when there is none or it has run out.
std::string HonestSignConnector::TokenNow(const IntegrationKeys& keys, std::stop_token cancel) {
    Validate(keys);
    {
        const auto now = Now();
        Passes& cache = Cache();
        const std::lock_guard<std::mutex> hold(cache.Lock);
        const auto found = cache.Entries.find(StationOf(keys));
        // The token is copied while the lock is held. The inner block then ends before the
        // sign-in, which takes the same lock to remember its pass and would otherwise block on it.
        if (found != cache.Entries.end() && now < found->second.Until) {
            return found->second.Token;
        }
    }
    return SignInNow(keys, std::move(cancel));
}

// Proposes a certificate only when exactly one has a private key and has not expired. With none or
// several the result is empty, and the choice stays with the user.
std::map<std::string, std::string> HonestSignConnector::SuggestionsNow(std::stop_token cancel) {
    const int64_t now = Ticks(Now());
    std::vector<CryptoProSigner::Certificate> usable;
    for (CryptoProSigner::Certificate& c : CryptoProSigner::CertificatesNow(std::move(cancel))) {
        if (c.HasKey && c.NotAfter.UtcTicks() > now) {
            usable.push_back(std::move(c));
        }
    }
    if (usable.size() != 1) {
        return {};
    }
    return {{"certificate", usable.front().Thumbprint}};
}

// The certificate is looked up before any request, so a missing carrier or private key gets a
// message of its own and not a failed sign-in.
IntegrationAccount HonestSignConnector::CheckNow(const IntegrationKeys& keys, std::stop_token cancel) {
    Validate(keys);
    const std::string thumbprint = keys["certificate"];
    const std::vector<CryptoProSigner::Certificate> certificates = CryptoProSigner::CertificatesNow(cancel);
    const auto found = std::find_if(certificates.begin(), certificates.end(), [&](const auto& c) {
        return TextForms::EqualsIgnoreCase(c.Thumbprint, thumbprint);
    });
    if (found == certificates.end()) {
        throw IntegrationProblem("Сертификат с таким отпечатком не найден в КриптоПро. Вставьте "
                                 "носитель подписи и проверьте отпечаток.");
    }
    if (!found->HasKey) {
        throw IntegrationProblem("У сертификата «" + found->Owner +
                                 "» не найден закрытый ключ. Вставьте носитель подписи.");
    }
    // A cached token would show only that an earlier sign-in worked; a new one proves the
    // signature now, and it refreshes the cache on the way.
    const std::string token = SignInNow(keys, cancel);
    const std::string oms = keys["omsId"];
    const JsonValue ping = SignInJson(
        "GET", Suz(keys) + "/api/v3/ping?omsId=" + Escaped(oms),
        [&](IntegrationHeaders& headers) { headers.Add("clientToken", token); }, std::nullopt, cancel);
    // The station repeats the OMS ID it was asked about; a different or missing one means the
    // token works but the number does not belong to it.
    if (!TextForms::EqualsIgnoreCase(IntegrationHttp::Text(ping.Find("omsId")), oms)) {
        throw IntegrationProblem("Станция заказов ответила, но с другим OMS ID. Проверьте номер.");
    }
    IntegrationAccount account;
    account.Shop = found->Owner;
    account.Lines = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "Подпись действует до " + LocalDate(found->NotAfter) + ".",
        "Вход по подписи выполняется автоматически"});
    account.ExpiresAt = found->NotAfter;
    account.Test = !Work(keys);
    account.Inn = found->Inn;
    return account;
}

// The task holds its own copies of the keys and the stop token but a plain pointer to the
// connector, which therefore has to outlive it. The same goes for the three methods below.
Task<IntegrationAccount> HonestSignConnector::Check(IntegrationKeys keys, std::stop_token cancel) {
    return Background([this, keys = std::move(keys), cancel = std::move(cancel)] { return CheckNow(keys, cancel); });
}

Task<std::map<std::string, std::string>> HonestSignConnector::Suggestions(std::stop_token cancel) {
    return Background([this, cancel = std::move(cancel)] { return SuggestionsNow(cancel); });
}

Task<std::string> HonestSignConnector::Token(IntegrationKeys keys, std::stop_token cancel) {
    return Background([this, keys = std::move(keys), cancel = std::move(cancel)] { return TokenNow(keys, cancel); });
}

// Meant for a caller whose cached pass is of no use: it skips the cache lookup and the validation
// and puts the new pass in place of the old.
Task<std::string> HonestSignConnector::SignIn(IntegrationKeys keys, std::stop_token cancel) {
    return Background([this, keys = std::move(keys), cancel = std::move(cancel)] { return SignInNow(keys, cancel); });
}

}  // namespace daduz
