#pragma once

#include <memory>

#include "integrations/base/IntegrationConnector.h"

namespace daduz {

// A further seller account ("cabinet") of a service already connected: everything is the
// service's own, but the key is the cabinet key and the title names the shop. Cheap and
// stateless; made anew wherever a cabinet key is met.
class CabinetConnector final : public IntegrationConnector {
  public:
    CabinetConnector(std::shared_ptr<IntegrationConnector> service, std::string key,
                     std::string shop);

    const std::shared_ptr<IntegrationConnector>& Service() const { return service_; }

    std::string Key() const override { return key_; }
    // The service's title, with " · " and the shop when there is one.
    std::string Title() const override;
    std::string Abilities() const override { return service_->Abilities(); }
    std::vector<IntegrationField> Fields() const override { return service_->Fields(); }
    std::vector<IntegrationDaduzSize> DaduzSizes() const override {
        return service_->DaduzSizes();
    }
    std::string KeyHelp() const override { return service_->KeyHelp(); }
    std::string KeyDetails() const override { return service_->KeyDetails(); }
    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) override {
        return service_->Check(std::move(keys), std::move(cancel));
    }
    bool HasShipments() const override { return service_->HasShipments(); }
    // The service's products, each with this cabinet's title as its Service.
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys,
                                                   std::stop_token cancel) override;
    Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys,
                                                     std::stop_token cancel) override {
        return service_->Shipments(std::move(keys), std::move(cancel));
    }
    Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                      std::string size, std::stop_token cancel) override {
        return service_->Labels(std::move(keys), std::move(ids), std::move(size),
                                std::move(cancel));
    }
    std::vector<IntegrationOption> ExtraKinds() const override { return service_->ExtraKinds(); }
    Task<std::vector<IntegrationShipment>> Items(std::string kind, IntegrationKeys keys,
                                                 std::stop_token cancel) override {
        return service_->Items(std::move(kind), std::move(keys), std::move(cancel));
    }
    Task<IntegrationDaduzFile> ItemLabels(std::string kind, IntegrationKeys keys,
                                          std::vector<std::string> ids,
                                          std::stop_token cancel) override {
        return service_->ItemLabels(std::move(kind), std::move(keys), std::move(ids),
                                    std::move(cancel));
    }
    Task<std::map<std::string, std::string>> Suggestions(std::stop_token cancel) override {
        return service_->Suggestions(std::move(cancel));
    }

  private:
    std::shared_ptr<IntegrationConnector> service_;
    std::string key_;
    std::string shop_;
};

}  // namespace daduz
