#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/culture/DateTimeOffset.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationKeys.h"
#include "integrations/base/IntegrationRecords.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

// What the integrations window and its connect dialog decide without a toolkit: the state
// line of a connection, which keys are checked and saved, when a key is already connected,
// and how texts that came from a service are shown.
class IntegrationsView {
  public:
    static constexpr std::string_view kKindKey = "ключ";
    static constexpr std::string_view kKindSignature = "подпись";
    // Shop names, certificate owners and service messages are cut to this many characters.
    static constexpr size_t kTextLimit = 200;

    struct ServiceState {
        std::string Text;
        std::string Tone;  // "OkIcon", "WarnIcon", "ErrorIcon" or "Grey"
        bool operator==(const ServiceState&) const = default;
    };

    // The state of a connection; `kind` is kKindKey or kKindSignature. The date is
    // ExpiresAt in local time, "dd.MM.yyyy".
    static ServiceState State(const std::optional<IntegrationStatus>& status, std::string_view kind,
                              const std::optional<std::string>& problem, const DateTimeOffset& now);
    // A problem saying the service refused the key rather than failed to answer.
    static bool KeyRefused(std::string_view message);
    // The first character in upper case.
    static std::string Capital(std::string_view text);
    // The kind word of a connection: the marking system signs, the marketplaces have keys.
    static std::string_view KindWord(bool marking);

    // When the stored keys are present and every field of `connector` holds the same
    // trimmed value in both, and the connection has a status: `keys` with that status's
    // shop as the known one. Otherwise `keys` as they are.
    static IntegrationKeys WithKnownShop(const IntegrationConnector& connector,
                                         const IntegrationKeys& keys,
                                         const std::optional<IntegrationKeys>& stored,
                                         const std::map<std::string, IntegrationStatus>& statuses);
    // Every field of the connector trimmed equal in both (a missing value is empty).
    static bool SameKeys(const IntegrationConnector& connector, const IntegrationKeys& a,
                         const IntegrationKeys& b);
    // The keys a save stores: the verified ones, with the account's choice set to the chosen
    // option when there is one.
    static IntegrationKeys KeysToSave(const IntegrationKeys& verified,
                                      const IntegrationAccount& account, std::string_view chosen);
    // Whether another connection of the same service, whose stored keys are `other`,
    // already holds these keys: every free-text field equal to `typed`; with an account
    // choice, the other side's choice value empty or equal to the one being saved (a
    // different non-empty value makes this a further cabinet).
    static bool AlreadyConnected(const IntegrationConnector& connector,
                                 const IntegrationKeys& other, const IntegrationKeys& typed,
                                 const IntegrationAccount& account, const IntegrationKeys& toSave);
    // "Ключ уже подключён: «" + the other connection's shop, else its title + "»".
    static std::string DuplicateText(std::string_view shop, std::string_view title);

    // A text from outside (shop, certificate owner, service message) as one plain line.
    static std::string Plain(std::string_view text, size_t limit = kTextLimit);
    // A service message as plain lines: each line made plain, line feeds kept.
    static std::string PlainLines(std::string_view text, size_t limit = kTextLimit);
    // The row's name cell: the service title, " · " and the shop when there is one.
    static std::string RowTitle(std::string_view title, std::string_view shop);
    // "source-honest" for the marking system's rows, "source-market" for the others.
    static std::string_view RowIcon(std::string_view title);
    // The state label's tip: the state, then the shop on a line of its own.
    static std::string StateTip(std::string_view state, std::string_view shop);
    // "Подключить" for a connection without a status, else "Настроить".
    static std::string_view SetupCaption(bool connected);
    // The connect dialog's title.
    static std::string DialogTitle(bool isNew, std::string_view title);
    // "Ключ " + title + " не найден в хранилище. Подключите сервис заново."
    static std::string KeyNotStored(std::string_view title);
    // "Ключ действителен. Кабинет: " + shop, then the account's lines, one per note; empty
    // lines left out.
    static std::vector<std::string> AccountNotes(const IntegrationAccount& account);
    // "Действует до dd.MM.yyyy." in local time, empty without an expiry.
    static std::string ValidUntil(const IntegrationAccount& account);
    // The option to show for a choice: `saved` trimmed when it is one of the options, else
    // the first option's key; empty without options.
    static std::string ChosenOption(const IntegrationOptions& options, std::string_view saved);
    // The title of the option whose key is `key`, else of the first option.
    static std::string OptionTitle(const IntegrationOptions& options, std::string_view key);
    // The dd.MM.yyyy local date of a moment.
    static std::string LocalDate(const DateTimeOffset& moment);
};

}  // namespace daduz
