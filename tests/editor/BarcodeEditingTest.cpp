/*
 * Checks the barcode side of the editor: names and hints of the kinds, placeholders filled with
 * the values a label will print, bars fitted to a frame, and the preflight that reports barcode
 * problems. Filled values come from a provider installed through BarcodePolicy; it outlives a
 * test, so the fixture takes it away again. The preflight remembers its answers for a shaper, and
 * the shaper is shared between tests. Those that count computations therefore forget it first and
 * compare Computed() with the number they started from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <thread>

#include "barcode/BarcodeRules.h"
#include "codes/FieldCounterStore.h"
#include "core/culture/R.h"
#include "core/document/DocumentValues.h"
#include "editor/BarcodeKindGroups.h"
#include "editor/BarcodePreflight.h"
#include "editor/EditorTestSupport.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

using namespace daduz::test;

class BarcodeEditingTest : public EditorFixture {
  protected:
    void TearDown() override {
        // Without this a provider left by one test would answer in the next, and
        // ShownFillsPlaceholdersOnACopy, which begins by expecting no provider, would depend on
        // the order of the tests.
        BarcodePolicy::InstallShownValues(nullptr);
        EditorFixture::TearDown();
    }
};

// The frame is 40 by 15 mm with its corner at (2, 2); tests overwrite single members such as
// widthMM or xMM afterwards to provoke a particular problem.
JsonValue Barcode(const std::string& kind, const std::string& value) {
    JsonValue e = Element(kind, 2, 2, 40, 15);
    e.Set("barcodeValue", JsonValue::String(value));
    return e;
}

TEST_F(BarcodeEditingTest, TitlesComeFromTheLanguageTable) {
    EXPECT_EQ(BarcodePolicy::Title("qr"), R::Get("kind.qr"));
    // A kind without encoding still has a name in the table; Title adds the notice to it.
    EXPECT_EQ(BarcodePolicy::Title("opc"), R::Get("kind.opc") + " — кодирование не поддерживается");
    // A missing name is an error that carries its key, not an empty title. That is what lets the
    // loops below prove a name exists by expecting no error.
    EXPECT_EQ(ErrorOf([] { BarcodePolicy::Title("nothing"); }), "RESOURCE_KEY: kind.nothing");
    // Every kind the editor can create has its name.
    for (std::string_view kind : DocumentValues::BarcodeKinds) {
        EXPECT_EQ(ErrorOf([&] { BarcodePolicy::Title(kind); }), "") << kind;
    }
    for (std::string_view kind : DocumentValues::PlainKinds) {
        EXPECT_EQ(ErrorOf([&] { R::Get("kind." + std::string(kind)); }), "") << kind;
    }
}

TEST_F(BarcodeEditingTest, GroupsHoldEveryKindOnce) {
    const auto& groups = BarcodeKindGroups::Groups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].Title, "Товарные");
    EXPECT_EQ(groups[4].Title, "Дополнительные");
    const auto& more = groups[4].Kinds;
    ASSERT_EQ(more.size(), 12u);
    // The first five are pinned by order as well as by name; the remaining seven are covered by
    // the count and by the loop below.
    EXPECT_EQ(std::vector<std::string_view>(more.begin(), more.begin() + 5),
              (std::vector<std::string_view>{"codabar", "msi", "pharmacode", "pzn8", "postnet"}));
    // A multiset keeps repeats, so a kind listed in two groups gives a count of 2. Equal sizes
    // together with a count of 1 per known kind also rule out a group entry that is not a barcode
    // kind.
    std::multiset<std::string_view> all;
    for (const auto& g : groups) {
        all.insert(g.Kinds.begin(), g.Kinds.end());
    }
    EXPECT_EQ(all.size(), DocumentValues::BarcodeKinds.size());
    for (std::string_view kind : DocumentValues::BarcodeKinds) {
        EXPECT_EQ(all.count(kind), 1u) << kind;
    }
    EXPECT_EQ(&BarcodeKindGroups::Groups(), &groups);  // built once
}

TEST_F(BarcodeEditingTest, Hints) {
    EXPECT_EQ(BarcodeKindGroups::Hint("code93"), "склад, плотнее Code 39");
    EXPECT_EQ(BarcodeKindGroups::Hint("fimB"), "почта США, метка на конверте");
    // Unlike Title, Hint answers an unknown or non-barcode kind with an empty string and does not
    // throw.
    EXPECT_EQ(BarcodeKindGroups::Hint(""), "");
    EXPECT_EQ(BarcodeKindGroups::Hint("text"), "");
    for (std::string_view kind : DocumentValues::BarcodeKinds) {
        EXPECT_FALSE(BarcodeKindGroups::Hint(kind).empty()) << kind;
    }
}

TEST_F(BarcodeEditingTest, ShownFillsPlaceholdersOnACopy) {
    const JsonValue dated = Barcode("code128", "LOT-{Дата}");
    // An empty answer means there is nothing to fill in: no provider here, and further down a
    // value without a placeholder or an element that is a bare string and not an object.
    EXPECT_FALSE(BarcodePolicy::Shown(dated));  // no provider yet
    BarcodePolicy::InstallShownValues([] {
        return DocumentFields::ValueMap{{"Дата", "14.03.2025"}, {"Номер", "000042"}};
    });
    EXPECT_FALSE(BarcodePolicy::Shown(Barcode("code128", "4600000000008")));
    EXPECT_FALSE(BarcodePolicy::Shown(JsonValue::String("{Дата}")));
    const auto shown = BarcodePolicy::Shown(dated);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Find("barcodeValue")->AsString(), "LOT-14.03.2025");
    // Filling the element in place would replace the token in the document with one day's date.
    EXPECT_EQ(dated.Find("barcodeValue")->AsString(), "LOT-{Дата}");
    // An unknown token stays as it is.
    EXPECT_EQ(BarcodePolicy::Shown(Barcode("code128", "{Нет}"))->Find("barcodeValue")->AsString(),
              "{Нет}");
}

TEST_F(BarcodeEditingTest, FramesFollowTheValueAsItWillPrint) {
    BarcodePolicy::InstallShownValues([] { return DocumentFields::ValueMap{{"Num", "000042"}}; });
    JsonValue placeholder = Barcode("code128", "N{Num}");
    placeholder.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    JsonValue filled = placeholder;
    filled.Set("barcodeValue", JsonValue::String("N000042"));
    BarcodePolicy::MetricsToFrame(placeholder);
    // BarcodeRules measures the value exactly as given, while BarcodePolicy fills the placeholder
    // first. Filling N000042 in by hand must therefore lead to the same bar width.
    BarcodeRules::MetricsToFrame(filled, [](const JsonValue& e, const BarcodeRecord& r) {
        return BarcodePolicy::Metrics(e, r, &Shaper(), nullptr);
    });
    EXPECT_EQ(placeholder.Find("barcodeValue")->AsString(), "N{Num}");
    EXPECT_DOUBLE_EQ(Num(placeholder, "barcodeBarWidthMM"), Num(filled, "barcodeBarWidthMM"));
    // The counterpart: measured literally, N{Num} encodes to a symbol of another length than
    // N000042, so the same 40 mm frame gives it other bars.
    JsonValue raw = Barcode("code128", "N{Num}");
    raw.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    BarcodeRules::MetricsToFrame(raw, [](const JsonValue& e, const BarcodeRecord& r) {
        return BarcodePolicy::Metrics(e, r, &Shaper(), nullptr);
    });
    EXPECT_NE(Num(raw, "barcodeBarWidthMM"), Num(placeholder, "barcodeBarWidthMM"));

    // Switching custom size off clears the bar sizes on the stored element too.
    BarcodePolicy::SynchronizeCustom(placeholder, false);
    EXPECT_FALSE(placeholder.Find("barcodeUseCustomSize")->AsBool());
    EXPECT_TRUE(placeholder.Find("barcodeBarWidthMM")->IsNull());
    EXPECT_EQ(placeholder.Find("barcodeValue")->AsString(), "N{Num}");
}

TEST_F(BarcodeEditingTest, PreflightRendersOncePerDocumentAndResolution) {
    JsonValue thin = Barcode("code128", "12345678");
    // Even with the digits packed in pairs, Code 128 needs 79 modules here: 11 each for the start,
    // four pairs and the check, 13 for the stop. 6 mm / 79 is about 0.076 mm, while a dot at 203
    // dpi is 0.125 mm.
    thin.Set("widthMM", JsonValue::Number(6));  // modules well under a tenth of a millimetre
    JsonValue doc = Label(58, 40, {thin});
    TextShaper& shaper = Shaper();
    BarcodePreflight::Forget(&shaper);
    const int64_t start = BarcodePreflight::Computed();
    const auto first = BarcodePreflight::Issues(doc, 203, &shaper);
    EXPECT_FALSE(first.empty());  // 0.1 mm modules are under one dot at 203 dpi
    const auto again = BarcodePreflight::Issues(doc, 203, &shaper);
    EXPECT_EQ(again, first);
    EXPECT_EQ(BarcodePreflight::Computed(), start + 1);
    // The tree is the same, but the size of a dot has changed, so the answer for 203 dpi cannot
    // serve.
    BarcodePreflight::Issues(doc, 600, &shaper);
    EXPECT_EQ(BarcodePreflight::Computed(), start + 2);

    // Only a hidden barcode: nothing to check, nothing rendered.
    Elements(doc)[0].Set("hidden", JsonValue::Bool(true));
    EXPECT_TRUE(BarcodePreflight::Issues(doc, 203, &shaper).empty());
    EXPECT_TRUE(BarcodePreflight::Issues(doc, 203, nullptr).empty());
    EXPECT_EQ(BarcodePreflight::Computed(), start + 2);

    // Without a shaper the answer is the same, computed on a temporary one.
    Elements(doc)[0].Set("hidden", JsonValue::Bool(false));
    EXPECT_EQ(BarcodePreflight::Issues(doc, 203, nullptr), first);
}

// One barcode's problems, as the inspector shows them, are those the whole check finds for
// it; the other barcodes are not checked.
TEST_F(BarcodeEditingTest, PreflightOfOneBarcodeIsItsShareOfTheWhole) {
    JsonValue thin = Barcode("code128", "12345678");
    thin.Set("widthMM", JsonValue::Number(6));
    // The number itself is valid: 4 + 3 × 6 = 22, which asks for the check digit 8. What is wrong
    // is the place set below, as 50 + 40 = 90 mm on a label 58 mm wide.
    JsonValue off = Barcode("ean13", "4600000000008");
    off.Set("xMM", JsonValue::Number(50));  // past the label's edge
    JsonValue fine = Barcode("qr", "https://example.ru");
    fine.Set("yMM", JsonValue::Number(20));
    JsonValue doc = Label(58, 40, {thin, off, fine});
    TextShaper& shaper = Shaper();
    const auto all = BarcodePreflight::Issues(doc, 203, &shaper);
    std::set<std::string> flagged;
    for (const BarcodeIssue& issue : all)
        flagged.insert(issue.ElementId);
    // With fewer flagged barcodes the comparisons below could pass on empty lists and show nothing
    // about how issues are divided.
    ASSERT_GE(flagged.size(), 2u);
    for (const JsonValue& e : Elements(doc).Items()) {
        const std::string id = e.Find("id")->AsString();
        std::vector<BarcodeIssue> share;
        std::copy_if(all.begin(), all.end(), std::back_inserter(share),
                     [&](const BarcodeIssue& issue) { return issue.ElementId == id; });
        EXPECT_EQ(BarcodePreflight::Issues(doc, 203, &shaper, id), share) << id;
    }
    // An id that is not in the document gives an empty list, not an error.
    EXPECT_TRUE(BarcodePreflight::Issues(doc, 203, &shaper, std::string("no-such-element")).empty());
    // The whole answer is not taken for one element's, nor the other way round.
    EXPECT_EQ(BarcodePreflight::Issues(doc, 203, &shaper), all);
}

TEST_F(BarcodeEditingTest, PreflightCallersOfOneShaperComputeOnce) {
    const JsonValue doc = Label(58, 40, {Barcode("ean13", "4600000000008")});
    TextShaper& shaper = Shaper();
    BarcodePreflight::Forget(&shaper);
    const int64_t start = BarcodePreflight::Computed();
    // Sized before the threads start, so each thread writes to an element of its own that does not
    // move; no lock is needed, and the answers are read after the joins.
    std::vector<std::vector<BarcodeIssue>> answers(4);
    std::vector<std::thread> threads;
    for (auto& answer : answers) {
        threads.emplace_back([&] { answer = BarcodePreflight::Issues(doc, 300, &shaper); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The callers may all arrive before an answer exists, so looking in the cache first is not
    // enough: the later ones have to wait for the computation under way.
    EXPECT_EQ(BarcodePreflight::Computed(), start + 1);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, answers[0]);
    }
}

TEST_F(BarcodeEditingTest, PreflightSeesCountersAsTheyWillPrint) {
    JsonValue counter = J(R"({"id":"b4c59e7f-826e-5d69-8b61-89acd60bed8e","name":"Номер",
                             "kind":"counter","start":7,"step":1,"digits":5})");
    JsonValue doc = Label(58, 40, {Barcode("ean8", "123{Номер}")});
    doc.Set("variables", JsonValue::MakeArray({counter}));
    // Issues of other levels are left out, since they need not depend on the check digit.
    const auto errors = [&] {
        size_t n = 0;
        for (const BarcodeIssue& issue : BarcodePreflight::Issues(doc, 300, &Shaper())) {
            n += issue.Level == "error" ? 1 : 0;
        }
        return n;
    };
    // The digits 1, 2, 3 weighted 3, 1, 3 give 3 + 2 + 9 = 14, so the check digit must be 6, and
    // the counter's start of 7 padded to 00007 ends wrongly.
    EXPECT_GT(errors(), 0u);  // 12300007: a wrong check digit
    // The counter store's next number makes it 12300006, a valid EAN-8.
    FieldCounterStore::Default().Set({{"b4c59e7f-826e-5d69-8b61-89acd60bed8e", 6}});
    // The document has not changed since the first call, so a remembered answer must depend on the
    // filled values as well as on the tree.
    EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace daduz
