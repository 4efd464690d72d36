#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/RecoveryFiles.h"

namespace daduz {

class SessionRecovery;

// A recorded tab ready to come back: its tree has passed the document rules.
struct RestoredTab {
    std::string Id;
    JsonValue Tree;
    std::optional<std::string> Location;
    bool Dirty = false;
    std::optional<std::string> BoundHash;
};

// A recorded tab the window could not make into a document.
struct LeftOutTab {
    std::string Id;
    std::string Message;
};

// What the offer needs of the window: its dialogs, its lines and its tabs.
class IOfferHost {
  public:
    using Choices = std::vector<std::pair<std::string, std::string>>;
    virtual ~IOfferHost() = default;
    // The picked key; "" when closed.
    virtual Task<std::string> Choose(std::string id, std::string title, std::string text,
                                     Choices choices) = 0;
    virtual Task<bool> Confirm(std::string id, std::string title, std::string text,
                               std::string button, bool destructive) = 0;
    virtual Task<void> Message(std::string title, std::string text, std::string button) = 0;
    virtual void Status(const std::string& text) = 0;
    virtual void Error(std::exception_ptr failure) = 0;
    virtual bool IsOpen(const std::string& id) const = 0;
    // Makes the documents and appends them as tabs, the active one (else the first)
    // current. A tab that cannot be drawn stays out and is answered with its reason; the
    // others come. A failure to append them passes on.
    virtual Task<std::vector<LeftOutTab>> Place(std::vector<RestoredTab> tabs,
                                                std::optional<std::string> active) = 0;
    virtual std::optional<std::string> LastAutosave() const = 0;
};

// The offer at start: restore, ask, start afresh or keep away from the files of another
// running copy, as the exit marker and the recovery record of the last run say.
class SessionOffer {
  public:
    static Task<void> Run(SessionRecovery& recovery, IOfferHost& host, bool force);
    // "preserve", "previous" or "cancel" over the captured files (none when there were none).
    static void Apply(SessionRecovery& recovery, IOfferHost& host, const std::string& choice,
                      const std::optional<RecoveryFiles>& captured);
};

}  // namespace daduz
