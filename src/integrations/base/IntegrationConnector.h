#pragma once

#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "integrations/base/IntegrationDaduzFile.h"
#include "integrations/base/IntegrationKeys.h"
#include "integrations/base/IntegrationRecords.h"

namespace daduz {

// One outside service the program talks to (a marketplace, the marking system): what it
// is, what its connect form asks, and its requests. The windows, the data panel and the
// print queue use services only through this interface, so a new service is one subclass.
//
// Every request observes `cancel` (OperationCancelled) and fails with IntegrationProblem.
// The requests a service does not offer throw their IntegrationProblem when called, before
// any task exists.
class IntegrationConnector {
  public:
    virtual ~IntegrationConnector() = default;

    virtual std::string Key() const = 0;
    virtual std::string Title() const = 0;
    // One line: what the connection offers.
    virtual std::string Abilities() const = 0;
    // In the order of the connect form.
    virtual std::vector<IntegrationField> Fields() const = 0;
    virtual std::vector<IntegrationDaduzSize> DaduzSizes() const = 0;
    // Where the key is obtained; KeyDetails a longer text, empty by default.
    virtual std::string KeyHelp() const = 0;
    virtual std::string KeyDetails() const;
    // Checks the keys against the service and describes the account.
    virtual Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) = 0;
    virtual bool HasShipments() const;
    virtual Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys,
                                                           std::stop_token cancel);
    // The shipments that wait to be shipped.
    virtual Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys,
                                                             std::stop_token cancel);
    // The labels of the shipments `ids` in the size whose key is `size`.
    virtual Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                              std::string size, std::stop_token cancel);
    // Further kinds of items with labels (supply boxes): (kind, title).
    virtual std::vector<IntegrationOption> ExtraKinds() const;
    virtual Task<std::vector<IntegrationShipment>> Items(std::string kind, IntegrationKeys keys,
                                                         std::stop_token cancel);
    virtual Task<IntegrationDaduzFile> ItemLabels(std::string kind, IntegrationKeys keys,
                                                  std::vector<std::string> ids,
                                                  std::stop_token cancel);
    // Field key → a value the connect form fills in. Empty by default.
    virtual Task<std::map<std::string, std::string>> Suggestions(std::stop_token cancel);

    // A remark of the last product load for the user, empty until one is left. Each object
    // has its own; a cabinet's load leaves it on the service's connector.
    std::string LastNote() const;
    void SetLastNote(std::string note);

    // "Заполните: " + the titles of the empty required fields (in Fields order) + ".", or
    // empty. A field with options is never missing; a value of spaces is empty.
    std::string Missing(const IntegrationKeys& keys) const;
    // IntegrationProblem with Missing's text when it is not empty: nothing is sent with an
    // empty required field.
    void RequireKeys(const IntegrationKeys& keys) const;

  protected:
    IntegrationConnector() = default;

  private:
    mutable std::mutex noteLock_;
    std::string lastNote_;
};

}  // namespace daduz
