// The shipments tab's decisions: which connection and kind a fill shows, the words of a
// kind, the title of a print, the id cell, the suggested file name and the notes.
#include "integrations/registry/ShipmentsView.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

// A connector cut down to what the shipments view asks about: a key, a title, sizes and a list of
// extra kinds that a test can set. The other overrides return empty values.
class Offering : public IntegrationConnector {
  public:
    Offering(std::string key, std::string title, std::vector<IntegrationOption> kinds = {})
        : key_(std::move(key)), title_(std::move(title)), kinds_(std::move(kinds)) {}
    std::string Key() const override { return key_; }
    std::string Title() const override { return title_; }
    std::string Abilities() const override { return ""; }
    std::vector<IntegrationField> Fields() const override { return {}; }
    // standard comes first, which makes it the size Settle falls back to.
    std::vector<IntegrationDaduzSize> DaduzSizes() const override {
        return {{"standard", "Обычная"}, {"small", "Маленькая"}};
    }
    std::string KeyHelp() const override { return ""; }
    Task<IntegrationAccount> Check(IntegrationKeys, std::stop_token) override {
        co_return IntegrationAccount{"", nullptr, std::nullopt, false, "", std::nullopt};
    }
    bool HasShipments() const override { return true; }
    // When this is empty, shipments is the one kind a connection can settle on.
    std::vector<IntegrationOption> ExtraKinds() const override { return kinds_; }

  private:
    std::string key_;
    std::string title_;
    std::vector<IntegrationOption> kinds_;
};

// Only the id is filled in, since titles and ticked lists are built from ids.
IntegrationShipment Shipment(std::string id) {
    IntegrationShipment s;
    s.Id = std::move(id);
    return s;
}

TEST(ShipmentsViewTest, SettlesOnWhatCanBeShown) {
    const Offering ozon("ozon", "Ozon", {{"boxes", "Короба FBO"}});
    const Offering wb("wildberries", "Wildberries");
    // Each part of the state is settled separately. A vanished connection gives way to the first
    // one in the list, yet the size small survives because that connection offers it. wildberries
    // has no boxes, so the kind returns to shipments, and the unknown size nope becomes standard.
    struct Case {
        const char* Name;
        std::string Connection, Kind, Size;
        std::string WantConnection, WantKind, WantSize;
    } cases[] = {
        {"nothing chosen", "", "shipments", "", "ozon", "shipments", "standard"},
        {"a vanished connection", "yandex-market", "shipments", "small", "ozon", "shipments", "small"},
        {"a kind the connection offers", "ozon", "boxes", "small", "ozon", "boxes", "small"},
        {"a kind it lacks", "wildberries", "boxes", "nope", "wildberries", "shipments", "standard"},
    };
    for (const Case& c : cases) {
        ShipmentsView::State state;
        state.Connection = c.Connection;
        state.Kind = c.Kind;
        state.Size = c.Size;
        // Settle corrects the state in place, and its result says whether there is a connection to
        // show.
        ASSERT_TRUE(ShipmentsView::Settle(state, {&ozon, &wb})) << c.Name;
        EXPECT_EQ(state.Connection, c.WantConnection) << c.Name;
        EXPECT_EQ(state.Kind, c.WantKind) << c.Name;
        EXPECT_EQ(state.Size, c.WantSize) << c.Name;
    }
    ShipmentsView::State state;
    // With no connections there is nothing to fall back to.
    EXPECT_FALSE(ShipmentsView::Settle(state, {}));
}

TEST(ShipmentsViewTest, TitleOfTheTickedIdsInListOrder) {
    const Offering ozon("ozon", "Ozon");
    ShipmentsView::State state;
    // Lists are stored under the connection key and the kind, joined by a bar.
    state.Loaded["ozon|shipments"] = {Shipment("0001-1"), Shipment("0002-1"), Shipment("0003-1")};
    // Named out of list order and with an id that was never loaded. The results follow the loaded
    // list, 0001-1 before 0003-1, and drop the stray id.
    state.Selected = {"0003-1", "0001-1", "elsewhere"};
    std::map<std::string, IntegrationStatus> statuses;
    EXPECT_EQ(ShipmentsView::Title(state, ozon, statuses, "shipments"), "Ozon · 0001-1, 0003-1");
    statuses["ozon"].Shop = "Лавка";
    // A known shop replaces the service title here instead of being added to it, as it is in a
    // cabinet's title.
    EXPECT_EQ(ShipmentsView::Title(state, ozon, statuses, "shipments"), "Лавка · 0001-1, 0003-1");
    EXPECT_EQ(ShipmentsView::Ticked(state, "ozon", "shipments"),
              (std::vector<std::string>{"0001-1", "0003-1"}));
    // Nothing is loaded under ozon|boxes. The empty optional keeps that apart from a loaded list
    // with no ticks.
    EXPECT_EQ(ShipmentsView::Ticked(state, "ozon", "boxes"), std::nullopt);
    EXPECT_EQ(ShipmentsView::SelectedText(2), "Выбрано: 2");
    EXPECT_EQ(ShipmentsView::SelectedText(0), "");
}

TEST(ShipmentsViewTest, CellsWordsAndNotes) {
    // For boxes the cell stops at the colon, so 123:111,222 shows as 123. Other kinds show the id
    // whole, colon included.
    EXPECT_EQ(ShipmentsView::IdCell("boxes", "123:111,222"), "123");
    EXPECT_EQ(ShipmentsView::IdCell("boxes", "123"), "123");
    EXPECT_EQ(ShipmentsView::IdCell("shipments", "123:111"), "123:111");
    EXPECT_EQ(ShipmentsView::WordsFor("shipments").Save, "Сохранить PDF");
    EXPECT_EQ(ShipmentsView::WordsFor("boxes").Save, "Сохранить этикетки коробов");
    EXPECT_EQ(ShipmentsView::WordsFor("boxes").Load, "Загрузить поставки");
    EXPECT_EQ(ShipmentsView::PrintNote(10, 10), "✓ Передано принтеру: 10 из 10.");
    // When nothing reached the printer there is no note, rather than a tick mark beside 0 of 10.
    EXPECT_EQ(ShipmentsView::PrintNote(0, 10), "");
}

TEST(ShipmentsViewTest, TheSuggestedNameIsOnePlainName) {
    // The hour and minute are padded and joined by a hyphen, 09-05, since a colon is not allowed
    // in file names on some systems.
    const PrintMoment at = PrintMoment::Of(2026, 3, 14, 9, 5);
    struct Case {
        std::string Title, Extension, Name;
    } cases[] = {
        {"Я.Маркет", "pdf", "ЯМаркет — этикетки 2026-03-14 09-05.pdf"},
        {"Ozon", "zip", "Ozon — этикетки 2026-03-14 09-05.zip"},
        {"Лавка/../..\\x", "pdf", "Лавка___x — этикетки 2026-03-14 09-05.pdf"},
        {"Две\nстроки\t\x7f", "png", "Две_строки__ — этикетки 2026-03-14 09-05.png"},
        {"...", "pdf", " — этикетки 2026-03-14 09-05.pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipmentsView::SuggestedName(c.Title, at, c.Extension), c.Name) << c.Title;
    }
}

}  // namespace
}  // namespace daduz
