/*
 * Supplies what a connector does when its service does not override a method. Optional requests
 * refuse with an IntegrationProblem naming the service, while optional descriptions and
 * suggestions come back empty. It also keeps the note under a mutex and checks for empty required
 * fields through the subclass's own Fields.
 */
#include "integrations/base/IntegrationConnector.h"

#include "integrations/base/IntegrationProblem.h"

namespace daduz {

std::string IntegrationConnector::KeyDetails() const { return {}; }

bool IntegrationConnector::HasShipments() const { return true; }

// An ordinary function, not a coroutine: with no co_return in it, the exception leaves the call
// itself instead of waiting in a task. The other refusing requests work the same way.
Task<std::vector<IntegrationProduct>> IntegrationConnector::Products(IntegrationKeys,
                                                                     std::stop_token) {
    throw IntegrationProblem(Title() + " не выдаёт список товаров.");
}

Task<std::vector<IntegrationShipment>> IntegrationConnector::Shipments(IntegrationKeys,
                                                                       std::stop_token) {
    throw IntegrationProblem(Title() + " не выдаёт отправления.");
}

Task<IntegrationDaduzFile> IntegrationConnector::Labels(IntegrationKeys, std::vector<std::string>,
                                                        std::string, std::stop_token) {
    throw IntegrationProblem(Title() + " не выдаёт этикетки.");
}

std::vector<IntegrationOption> IntegrationConnector::ExtraKinds() const { return {}; }

Task<std::vector<IntegrationShipment>> IntegrationConnector::Items(std::string, IntegrationKeys,
                                                                   std::stop_token) {
    throw IntegrationProblem(Title() + " не выдаёт такие этикетки.");
}

Task<IntegrationDaduzFile> IntegrationConnector::ItemLabels(std::string, IntegrationKeys,
                                                            std::vector<std::string>,
                                                            std::stop_token) {
    throw IntegrationProblem(Title() + " не выдаёт такие этикетки.");
}

// A coroutine, unlike the refusals above: having no suggestions is a normal, empty result.
Task<std::map<std::string, std::string>> IntegrationConnector::Suggestions(std::stop_token) {
    co_return std::map<std::string, std::string>{};
}

// Returns a copy made under the lock, so a SetLastNote on another thread cannot change the text
// while the caller reads it.
std::string IntegrationConnector::LastNote() const {
    const std::lock_guard<std::mutex> hold(noteLock_);
    return lastNote_;
}

void IntegrationConnector::SetLastNote(std::string note) {
    const std::lock_guard<std::mutex> hold(noteLock_);
    lastNote_ = std::move(note);
}

std::string IntegrationConnector::Missing(const IntegrationKeys& keys) const {
    std::string titles;
    for (const IntegrationField& field : Fields()) {
        if (!field.Options && keys[field.Key].empty()) {
            // The separator goes before every title but the first: empty fields titled A and B
            // give "Заполните: A, B."
            titles += (titles.empty() ? "" : ", ") + field.Title;
        }
    }
    return titles.empty() ? std::string() : "Заполните: " + titles + ".";
}

// Throws in the caller's own thread of control, so a request that calls it first stops before
// sending anything.
void IntegrationConnector::RequireKeys(const IntegrationKeys& keys) const {
    if (std::string missing = Missing(keys); !missing.empty()) {
        throw IntegrationProblem(missing);
    }
}

}  // namespace daduz
