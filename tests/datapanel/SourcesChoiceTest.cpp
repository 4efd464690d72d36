// The sources dialog's decisions and the chooser loop around it, over fake actions: which
// connections are listed and how, the row texts, what a click does to the choice and
// whether it refills, and what the loop stores.
#include "datapanel/SourcesChoice.h"
#include "datapanel/SourcesLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/base/Executor.h"
#include "core/base/Task.h"

namespace daduz {
namespace {

using Connection = SourcesChoice::Connection;
using State = SourcesChoice::State;
using Entry = SourcesChoice::Entry;

// The keys are added out of order on purpose. ozon~a and ozon~b have the same length, so their own
// text settles which comes first, and ozon precedes both because it is shorter. honest-sign and
// other are connections too but never appear among the shops.
TEST(SourcesChoiceTest, ShopsAreOrderedByMarketThenKeyLengthAndNeedProducts) {
    std::vector<Connection> connections;
    for (const char* key : {"ozon~b", "yandex-market", "ozon", "wildberries", "ozon~a",
                            "honest-sign", "other"})
        connections.push_back({key});
    EXPECT_EQ(SourcesChoice::ShopKeys(connections),
              (std::vector<std::string>{"ozon", "ozon~a", "ozon~b", "wildberries", "yandex-market"}));
    // A connection whose load choice leaves products out is not a shop here.
    connections[0].Products = false;
    // connections[0] is ozon~b, so only that account drops out; the other ozon keys stay, as
    // Products is judged for each connection and not for the whole market.
    EXPECT_EQ(SourcesChoice::ShopKeys(connections),
              (std::vector<std::string>{"ozon", "ozon~a", "wildberries", "yandex-market"}));
    EXPECT_TRUE(SourcesChoice::ShopKeys({}).empty());
    EXPECT_EQ(SourcesChoice::HonestConnections(connections).size(), 1u);
}

// Test mode wins over the end date: the first case has both and shows only the mode. Names are
// trimmed, and the direction override U+202E is replaced with U+FFFD so that a name cannot reorder
// the text around it.
TEST(SourcesChoiceTest, MarkingSystemRowsSayHowTheyAreConnected) {
    struct Case {
        Connection connection;
        std::string title, subtitle;
    } cases[] = {
        {{"honest-sign", "", true, PrintMoment::Of(2027, 1, 2)}, "Честный знак", "тестовый режим"},
        {{"honest-sign", "  ООО Ромашка ", false, PrintMoment::Of(2027, 1, 2)},
         "Честный знак · ООО Ромашка", "подключено до 02.01.2027"},
        {{"honest-sign", "a\u202Eb", false, std::nullopt}, "Честный знак · a\uFFFDb", "подключено"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourcesChoice::HonestTitle(c.connection), c.title);
        EXPECT_EQ(SourcesChoice::HonestSubtitle(c.connection), c.subtitle);
    }
}

// The noun follows the Russian plural rules, so 21 takes the singular like 1, while 2 and 5 take
// two other forms. The load date shows day and month without the time, and its part is left out
// when there is no date. Thousands are split by a no-break space, which keeps a number on one
// line.
TEST(SourcesChoiceTest, CodeFileSubtitlesCountProductsAndCodes) {
    struct Case {
        std::optional<PrintMoment> loaded;
        int64_t products, free, total;
        std::string text;
    } cases[] = {
        {std::nullopt, 1, 3, 3, "1 товар · свободно 3 из 3"},
        {PrintMoment::Of(2026, 3, 5, 9, 12), 2, 0, 20, "загружен 05.03 · 2 товара · свободно 0 из 20"},
        {PrintMoment::Of(2026, 12, 31), 5, 1234, 10000,
         "загружен 31.12 · 5 товаров · свободно 1\u00A0234 из 10\u00A0000"},
        {PrintMoment::Of(2026, 1, 1), 21, 1, 1, "загружен 01.01 · 21 товар · свободно 1 из 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourcesChoice::CodeFileSubtitle(c.loaded, c.products, c.free, c.total), c.text);
    // The count is shown only while the earlier tables are hidden.
    EXPECT_EQ(SourcesChoice::EarlierLink(true, 2), "Скрыть загруженные раньше");
    EXPECT_EQ(SourcesChoice::EarlierLink(false, 2), "Загруженные раньше (2)");
}

TEST(SourcesChoiceTest, ClicksChangeTheChoiceAndTheMain) {
    // The order matters here: when the main source is deselected, its successor is the first one
    // still chosen in this list. With t2 and s1 left, s1 takes over because it stands before t2,
    // whatever order they were clicked in. The true flag marks a shop, and at most one shop stays
    // chosen after a click.
    const std::vector<Entry> library = {{"t1"}, {"s1", true}, {"t2"}, {"s2", true}, {"t3"}};
    struct Case {
        const char* what;
        State start;
        std::vector<std::string> clicks;
        std::string main;
        std::set<std::string> chosen;
    } cases[] = {
        {"a first table becomes main", {}, {"t2"}, "t2", {"t2"}},
        {"a second shop replaces the first and takes over as main", {"s1", {"s1", "t1"}},
         {"s2"}, "s2", {"s2", "t1"}},
        {"a second shop keeps a table main", {"t1", {"s1", "t1"}}, {"s2"}, "t1", {"s2", "t1"}},
        {"deselecting main: the first other chosen in library order", {"t3", {"t3", "t2", "s1"}},
         {"t3"}, "s1", {"t2", "s1"}},
        {"the last one leaves no main", {"t1", {"t1"}}, {"t1"}, "", {}},
        {"an extra table joins without taking main", {"t1", {"t1"}}, {"t2"}, "t1", {"t1", "t2"}},
    };
    for (const Case& c : cases) {
        State state = c.start;
        for (const std::string& id : c.clicks)
            SourcesChoice::Toggle(state, id, library);
        EXPECT_EQ(state.Main, c.main) << c.what;
        EXPECT_EQ(state.Chosen, c.chosen) << c.what;
    }
}

TEST(SourcesChoiceTest, OneCodeFileAtMost) {
    State state;
    // Two files can be chosen at the start, since the codes window may add several at once. A
    // click on a chosen file clears them all, and a click on another one replaces whatever was
    // there.
    state.Files = {"a", "b"};
    SourcesChoice::ClickCodeFile(state, "a");  // chosen: none left
    EXPECT_TRUE(state.Files.empty());
    SourcesChoice::ClickCodeFile(state, "b");
    EXPECT_EQ(state.Files, (std::set<std::string>{"b"}));
    SourcesChoice::ClickCodeFile(state, "a");
    EXPECT_EQ(state.Files, (std::set<std::string>{"a"}));
}

TEST(SourcesChoiceTest, TheShapeChangesOnlyWithWhatTheRowsShow) {
    const std::vector<Entry> library = {{"t1"}, {"s1", true}, {"t2"}, {"t3"}};
    State state{"t1", {"t1"}};
    // The shape is a plain string to compare: an equal one means the rows can be repainted, a
    // different one means the list must be filled again. It ends with the ids of the chosen
    // tables, so a chosen shop leaves no trace in it.
    const std::string kept = SourcesChoice::Shape(state, library, true);
    EXPECT_EQ(kept, "True|True|t1");
    // A shop chosen keeps the tables and their main: a repaint.
    SourcesChoice::Toggle(state, "s1", library);
    EXPECT_EQ(SourcesChoice::Shape(state, library, true), kept);
    // An earlier table chosen moves into the chosen list at its library place: a refill.
    SourcesChoice::Toggle(state, "t3", library);
    EXPECT_EQ(SourcesChoice::Shape(state, library, true), "True|True|t1,t3");
    // Tables are split into chosen and earlier ones, both in library order. The shop s1 is chosen
    // but belongs to neither list.
    const SourcesChoice::Tables tables = SourcesChoice::TablesOf(state, library);
    EXPECT_EQ(tables.Chosen, (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(tables.Earlier, (std::vector<std::string>{"t2"}));
    state.ShowEarlier = false;
    EXPECT_EQ(SourcesChoice::Shape(state, library, false), "False|False|t1,t3");
}

// The loop's window, scripted: each dialog answers with the next scripted change.
class FakeActions final : public SourcesLoop::Actions {
  public:
    // Scripts change or reset this while a dialog is open, which is how a test switches or closes
    // the label under the running loop.
    std::optional<std::string> label = std::string("L");
    std::string main;
    // The first two lists are what the label starts with. keys and codeFiles are what exists
    // outside it, and the window hooks change them so that the loop can find what is new.
    std::vector<std::string> extra, files, keys, codeFiles;
    // Each answer is used once, in order. When they run out, the dialog returns its state
    // untouched, as if closed by the title bar, so a script that is too short ends the loop
    // instead of hanging it.
    std::deque<std::function<void(State&)>> answers;
    // Holds each state as the loop passed it in, before the scripted answer changes it.
    std::vector<State> opened;
    // Unset means that the user cancelled the connection. newTable serves both the file and the
    // Google route.
    std::optional<std::string> newTable, newShop;
    std::function<void()> onConnectFresh, onCodesWindow;
    std::optional<std::string> storeFailure;
    struct Record {
        std::string label, main;
        std::vector<std::string> extra, files;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> stored;
    // ConnectShop and ShowIntegrationsFor write to the same list, so a test sees their calls in
    // the order they were made.
    std::vector<std::string> failures, shops;

    std::optional<std::string> LabelId() override { return label; }
    std::string ChosenMain() override { return main; }
    std::vector<std::string> Extra() override { return extra; }
    std::vector<std::string> LabelFiles() override { return files; }
    Task<State> Dialog(State start) override {
        opened.push_back(start);
        if (answers.empty())
            co_return start;  // "cancel"
        answers.front()(start);
        answers.pop_front();
        co_return start;
    }
    Task<std::optional<std::string>> ConnectTable() override { co_return newTable; }
    Task<std::optional<std::string>> ConnectGoogle() override { co_return newTable; }
    Task<std::optional<std::string>> ConnectShop(std::optional<std::string> id, std::string key,
                                                 bool exact) override {
        // The call is logged as id/key, with /exact added when asked for: "/wildberries/exact" has
        // no id, "s3/ozon" has one and is not exact.
        shops.push_back(id.value_or("") + "/" + key + (exact ? "/exact" : ""));
        co_return newShop;
    }
    std::vector<std::string> ConnectionKeys() override { return keys; }
    bool LoadsProducts(const std::string& key) override { return key != "ozon~9"; }
    Task<void> ConnectFresh() override {
        // An empty std::function throws when called, so tests that set no hook depend on this
        // check.
        if (onConnectFresh)
            onConnectFresh();
        co_return;
    }
    Task<void> ShowIntegrationsFor(std::string key) override {
        shops.push_back("honest/" + key);
        co_return;
    }
    std::vector<std::string> AllCodeFiles() override { return codeFiles; }
    Task<void> ShowHonestCodesAndWait() override {
        if (onCodesWindow)
            onCodesWindow();
        co_return;
    }
    std::optional<std::string> Store(const std::string& labelId, const std::string& m,
                                     const std::vector<std::string>& e,
                                     const std::vector<std::string>& f) override {
        // The failure is returned before anything is recorded, so stored lists only the choices
        // that were really kept. No text means success.
        if (storeFailure)
            return storeFailure;
        stored.push_back({labelId, m, e, f});
        return std::nullopt;
    }
    void Stored() override {}
    void Failed(const std::string& text) override { failures.push_back(text); }
};

std::function<void(State&)> Act(std::string action) {
    // The action is captured by value because the returned function is called long after Act has
    // ended.
    return [action](State& s) { s.Action = action; };
}

void RunLoop(FakeActions& actions, std::optional<std::string> preferred = std::nullopt) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    bool done = false;
    // The lambda captures nothing and gets all it needs as parameters. It is a temporary that dies
    // with this statement, and captures would die with it, while parameters live in the
    // coroutine's frame. The two references stay valid because RunLoop does not return before done
    // is set.
    Start([](FakeActions& a, std::optional<std::string> p, bool& d) -> Task<void> {
        co_await SourcesLoop::Run(a, std::move(p));
        d = true;
    }(actions, std::move(preferred), done), queue);
    queue.RunUntil([&] { return done; });
}

TEST(SourcesLoopTest, WhatEachActionBringsBack) {
    {
        // A preferred id not yet among the label's sources opens as main.
        FakeActions a;
        a.main = "t1";
        a.extra = {"t2"};
        a.answers.push_back(Act("done"));
        RunLoop(a, std::string("t9"));
        ASSERT_EQ(a.opened.size(), 1u);
        EXPECT_EQ(a.opened[0].Main, "t9");
        // The preferred t9 takes the place of the old main, so t1 leaves the choice altogether and
        // does not become an extra source. The stored record below shows the same.
        EXPECT_EQ(a.opened[0].Chosen, (std::set<std::string>{"t2", "t9"}));
        ASSERT_EQ(a.stored.size(), 1u);
        EXPECT_EQ(a.stored[0], (FakeActions::Record{"L", "t9", {"t2"}, {}}));
    }
    {
        // "table" while a shop is main: the new table becomes main, the shop stays extra.
        FakeActions a;
        a.main = "s1";
        a.newTable = "t5";
        a.answers.push_back(Act("table"));
        a.answers.push_back(Act("done"));
        RunLoop(a);
        ASSERT_EQ(a.opened.size(), 2u);
        EXPECT_EQ(a.opened[1].Main, "t5");
        // at(0) throws when nothing was stored, so the test fails cleanly where an index would
        // read past the end.
        EXPECT_EQ(a.stored.at(0), (FakeActions::Record{"L", "t5", {"s1"}, {}}));
    }
    {
        // A new shop through the integrations window keeps the table main.
        FakeActions a;
        a.main = "t1";
        a.keys = {"ozon"};
        a.newShop = "s7";
        // Three keys are new after the window closes, but only wildberries leads to a shop:
        // honest-sign is not a shop, and LoadsProducts refuses ozon~9. The key ozon was there
        // before.
        a.onConnectFresh = [&a] { a.keys = {"ozon", "honest-sign", "ozon~9", "wildberries"}; };
        a.answers.push_back(Act("connect"));
        a.answers.push_back(Act("done"));
        RunLoop(a);
        EXPECT_EQ(a.shops, (std::vector<std::string>{"/wildberries/exact"}));
        EXPECT_EQ(a.stored.at(0), (FakeActions::Record{"L", "t1", {"s7"}, {}}));
    }
    {
        // No main: a new shop takes it; "fields:" asks the shop of that source.
        FakeActions a;
        a.newShop = "s3";
        a.answers.push_back(Act("shop:yandex-market"));
        a.answers.push_back(Act("fields:s3"));
        a.answers.push_back(Act("honest:honest-sign"));
        a.answers.push_back(Act("done"));
        RunLoop(a);
        // A "shop:" action passes its key as given, with no source id. "fields:" passes the
        // source's id and no exact flag, and "honest:" goes to the integrations window and not to
        // ConnectShop.
        EXPECT_EQ(a.shops, (std::vector<std::string>{"/yandex-market/exact", "s3/ozon",
                                                     "honest/honest-sign"}));
        EXPECT_EQ(a.stored.at(0).main, "s3");
    }
    {
        // Two files loaded in the codes window both join, though the dialog keeps one.
        FakeActions a;
        a.files = {"f1"};
        a.codeFiles = {"f1"};
        // f1 was known before the window opened, so f2 and f3 are the new ones.
        a.onCodesWindow = [&a] { a.codeFiles = {"f1", "f2", "f3"}; };
        a.answers.push_back(Act("codes"));
        a.answers.push_back(Act("done"));
        RunLoop(a);
        EXPECT_EQ(a.opened.at(1).Files, (std::set<std::string>{"f1", "f2", "f3"}));
        EXPECT_EQ(a.stored.at(0).files, (std::vector<std::string>{"f1", "f2", "f3"}));
    }
    {
        // A cancelled connect reopens the dialog unchanged.
        FakeActions a;
        a.main = "t1";
        // newTable is unset, so this connection returns nothing.
        a.answers.push_back(Act("google"));
        a.answers.push_back(Act("done"));
        RunLoop(a);
        EXPECT_EQ(a.opened.at(1), a.opened.at(0));
    }
}

TEST(SourcesLoopTest, NothingIsStoredUnlessDoneForTheSameLabel) {
    struct Case {
        const char* what;
        std::function<void(FakeActions&)> script;
        // Only a failed save is reported to the user. A cancelled dialog or a label that changed
        // drops the choice without a message.
        size_t failures;
    } cases[] = {
        {"cancel", [](FakeActions& a) { a.answers.push_back(Act("cancel")); }, 0},
        {"the title bar", [](FakeActions&) {}, 0},
        {"another label opened meanwhile",
         [](FakeActions& a) {
             // The answer says "done" for L, but M is open by the time the loop gets it. Storing
             // now would give M's user a choice made for another label, or change a label no
             // longer shown.
             a.answers.push_back([&a](State& s) {
                 s.Action = "done";
                 a.label = "M";
             });
         },
         0},
        {"the label closed during a connect",
         [](FakeActions& a) {
             a.newTable = "t2";
             a.answers.push_back(Act("table"));
             // The table is connected first and the label goes away at the second dialog, so a
             // choice the loop has already changed is dropped as well.
             a.answers.push_back([&a](State& s) {
                 s.Action = "done";
                 a.label.reset();
             });
         },
         0},
        {"a sources file that cannot be saved",
         [](FakeActions& a) {
             a.storeFailure = "Выбор источников не сохранён: файл повреждён";
             a.answers.push_back(Act("done"));
         },
         1},
    };
    for (const Case& c : cases) {
        FakeActions a;
        a.main = "t1";
        c.script(a);
        RunLoop(a);
        EXPECT_TRUE(a.stored.empty()) << c.what;
        EXPECT_EQ(a.failures.size(), c.failures) << c.what;
    }
    FakeActions a;
    a.storeFailure = "Выбор источников не сохранён: файл повреждён";
    a.answers.push_back(Act("done"));
    RunLoop(a);
    // The text from Store reaches Failed word for word, and only once.
    EXPECT_EQ(a.failures, (std::vector<std::string>{"Выбор источников не сохранён: файл повреждён"}));
}

}  // namespace
}  // namespace daduz
