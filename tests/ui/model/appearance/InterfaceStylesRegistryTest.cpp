/*
 * Binds fake controls into a styles registry and checks what registering, joining a tree,
 * queueing, pruning and discarding do to the catalogue, the epochs and the repaints. The tests
 * fake a control's fate by setting its fields (visible, attached, exists, ancestors) and read back
 * each Bound's `repaints` vector, where true is a remeasure and false a plain repaint. Painting
 * waits for the flush that the registry posts, so a test first changes or queues something, then
 * calls dispatcher_.RunPending(), then looks at the result. The fixture's kept_ holds what Bind
 * made: popping or clearing it lets controls go while their catalogue entries can stay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "StylesFixture.h"
#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "ui/model/appearance/InterfaceStyles.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

// Turns a refusal into its message, so one EXPECT_EQ checks both that the work was refused and
// with which text. An exception of another type is not caught here and fails the test by escaping;
// work that throws nothing yields "(accepted)".
std::string Failure(const std::function<void()>& work) {
    try {
        work();
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "(accepted)";
}

using Registry = StylesTest;

TEST_F(Registry, ADuplicateIdIsRefusedOnlyWhileTheOtherControlIsLive) {
    Bound first = Bind("main.open", "button");
    EXPECT_EQ(Failure([&] { Bind("main.open", "button"); }), "Повторный ID: main.open");
    // Nothing was stored for the refused one.
    EXPECT_EQ(Styles().Find("main.open"), first.binding);

    // Hiding the control is enough to free its id, although `first` still holds the control. The
    // next Bind succeeds and Find moves on to the new binding.
    first.control->visible = false;
    Bound second = Bind("main.open", "button");
    EXPECT_EQ(Styles().Find("main.open"), second.binding);

    // Detaching frees the id just as hiding does; either one alone makes the holder no longer
    // live.
    second.control->attached = false;
    EXPECT_NO_THROW(Bind("main.open", "button"));

    // The same control describing itself again is no duplicate.
    Bound live = Bind("main.save", "button");
    // Make is called with the same control pointer, so the duplicate check has to compare controls
    // and not just ids: main.save is live and still accepted.
    EXPECT_NO_THROW(UiBinding::Make(Styles(), live.control, Element("main.save", "button"),
                                    UiBinding::PlainRepaint{}));
}

TEST_F(Registry, RegisteringAgainKeepsTheLinksAndCountsOnlyNamedChanges) {
    Bound panel = Bind("main.panel", "panel");
    Bound button = Bind("main.panel.open", "button", "primary");
    // Filling the ancestors list changes nothing by itself; JoinedVisualTree is the call that
    // reads it and writes the parent into the catalogue.
    button.control->ancestors = {panel.binding};
    button.binding->JoinedVisualTree();
    EXPECT_EQ(Styles().Catalogued("main.panel.open")->Parent(), "main.panel");

    const uint64_t epoch = Styles().CatalogueEpoch();
    // The button was bound as "primary" already, so this sets an equal role and the epoch must
    // stay put.
    button.binding->SetRole(std::string("primary"));
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch);
    // This descriptor is built afresh and carries no parent. Its name counts as one change, while
    // the parent recorded at the join has to survive the replacement.
    button.binding->Describe(Element("main.panel.open", "button", "primary").WithName("Открыть"));
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 1);
    // Links change only when the control joins a tree.
    EXPECT_EQ(Styles().Catalogued("main.panel.open")->Parent(), "main.panel");
    // The links are kept in the binding's own descriptor too, not just in the catalogue's entry.
    EXPECT_EQ(button.binding->Descriptor().Parent(), "main.panel");
    button.binding->SetRole(std::string("ghost"));
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 2);
    EXPECT_TRUE(Styles().Catalogued("main.panel.open")->RoleIs("ghost"));
    // Metrics alone are no change.
    button.binding->Describe(button.binding->Descriptor().WithMetrics(
        Shared<UiDescriptor::Metric>(UiDescriptor::Metric{{"gap", 4}})));
    // Still two above the start: one for the name, one for the "ghost" role, none for the gap
    // metric.
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 2);
}

TEST_F(Registry, JoiningATreeRecordsTheNearestStyledAncestors) {
    Bound panel = Bind("main.panel", "panel");
    Bound caption = Bind("main.panel.title", "caption");
    Bound label = Bind("main.panel.title.text", "rowCaption");
    std::vector<BoundControl*> hooked;
    // The hook notes the control passed on each call, so the test can tell both which control was
    // reported and how often.
    Styles().SetMetricsHook([&](BoundControl& c) { hooked.push_back(&c); });

    // A caption has no backing: the background owner is the panel above it.
    label.control->ancestors = {caption.binding, panel.binding};
    // The epoch is taken after the three Binds, since the test is about what the join adds and not
    // what registering adds.
    const uint64_t epoch = Styles().CatalogueEpoch();
    label.binding->JoinedVisualTree();
    const UiDescriptor& d = *Styles().Catalogued("main.panel.title.text");
    EXPECT_EQ(d.Parent(), "main.panel.title");
    EXPECT_EQ(d.BackgroundOwner(), "main.panel");
    // The join filled in two links, the parent and the background owner, yet it counts as one
    // catalogue change.
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 1);
    EXPECT_EQ(hooked, std::vector<BoundControl*>{label.control.get()});

    // Joining again with the same links changes nothing.
    label.binding->JoinedVisualTree();
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 1);
    // The metrics hook runs on a join even when no link changed, so it can't be used as a sign
    // that the catalogue moved.
    EXPECT_EQ(hooked.size(), 2u);

    // Joining with no styled ancestors clears both links; the old ones must not linger after a
    // control moves to another tree.
    label.control->ancestors.clear();
    label.binding->JoinedVisualTree();
    EXPECT_EQ(Styles().Catalogued("main.panel.title.text")->Parent(), std::nullopt);
    EXPECT_EQ(Styles().Catalogued("main.panel.title.text")->BackgroundOwner(), std::nullopt);
}

TEST_F(Registry, StyleOwnersContentFieldsAndRoles) {
    Bind("main.owner", "button");
    // main.shared borrows its style from main.owner, which is what makes it unfit to be an owner
    // itself further down.
    Bind(Element("main.shared", "button").WithStyleOwner(std::string("main.owner")));
    Bound b = Bind("main.open", "button");
    const std::string kRefused = "Некорректный общий владелец оформления.";
    // Three refusals share one message: the element itself, an id that is not in the catalogue,
    // and an element that already has a style owner. The last keeps SetStyleOwner from building
    // chains of owners.
    EXPECT_EQ(Failure([&] { b.binding->SetStyleOwner("main.open"); }), kRefused);
    EXPECT_EQ(Failure([&] { b.binding->SetStyleOwner("main.missing"); }), kRefused);
    EXPECT_EQ(Failure([&] { b.binding->SetStyleOwner("main.shared"); }), kRefused);
    // A refused call leaves the descriptor as it was, with no owner half set.
    EXPECT_EQ(b.binding->Descriptor().StyleOwner(), std::nullopt);
    b.binding->SetStyleOwner("main.owner");
    EXPECT_EQ(Styles().Catalogued("main.open")->StyleOwner(), "main.owner");

    Bound f = Bind("main.name", "field");
    // Turning the field into a content field leaves it three parts. Parts such as text and font,
    // which an ordinary field can resolve, are no longer among them.
    f.binding->ContentField();
    std::vector<std::string> parts;
    for (const auto& p : *Styles().Catalogued("main.name")->Parts()) {
        parts.push_back(p.Id());
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"backing", "border", "focus"}));
}

TEST_F(Registry, AThemeSwitchRepaintsEveryLiveControlOnceInOneFlush) {
    std::vector<Bound> live;
    for (int i = 0; i < 20; ++i) {
        live.push_back(Bind("main.row" + std::to_string(i), "row"));
    }
    Bound hidden = Bind("main.hidden", "button");
    // Two ways for a control to be out of play: still existing but detached, and not existing at
    // all. Neither may be repainted by the flush.
    hidden.control->attached = false;
    Bound gone = Bind("main.gone", "button");
    gone.control->exists = false;
    int painted = 0;
    std::vector<std::string> measured;
    int contexts = 0;
    Styles().PaintApplied.Subscribe([&] { ++painted; });
    Styles().MetricsApplied.Subscribe([&](const std::vector<std::string>& ids) { measured = ids; });
    Styles().ContextChanged.Subscribe([&] { ++contexts; });

    // Two switches before any flush. Each one raises ContextChanged and both epochs at once, but
    // the second finds a flush already posted and adds no other, so Pending() stays at 1.
    Styles().SetTheme("Light");
    Styles().SetTheme("Gray");
    EXPECT_EQ(contexts, 2);
    EXPECT_EQ(Styles().ContextEpoch(), 2u);
    EXPECT_EQ(Styles().PaintEpoch(), 2u);
    EXPECT_EQ(painted, 0);  // queueing never paints
    EXPECT_EQ(dispatcher_.Pending(), 1u);
    dispatcher_.RunPending();

    EXPECT_EQ(painted, 1);
    // A theme switch asks for a remeasure, so its flush is counted as a metric flush and not as a
    // plain one.
    EXPECT_EQ(Styles().MetricFlushes(), 1u);
    EXPECT_EQ(Styles().PlainFlushes(), 0u);
    for (const Bound& b : live) {
        // One entry although the theme changed twice: requests for the same control merge until
        // the flush runs.
        EXPECT_EQ(*b.repaints, std::vector<bool>{true});
        EXPECT_EQ(b.control->measures, 1);
        EXPECT_EQ(b.binding->PaintRequests(), 1u);
        EXPECT_EQ(b.binding->MetricRequests(), 1u);
    }
    EXPECT_TRUE(hidden.repaints->empty());
    EXPECT_TRUE(gone.repaints->empty());
    // 20 rows plus main.hidden and main.gone make 22: MetricsApplied reports the ids that were
    // queued, including those whose controls were skipped.
    EXPECT_EQ(measured.size(), 22u);
    EXPECT_FALSE(Styles().FlushPosted());
    // A flush nobody posted does nothing.
    Styles().Flush();
    EXPECT_EQ(painted, 1);
}

TEST_F(Registry, QueueingRepaintAndRemeasureBeforeTheFlushRemeasuresOnce) {
    Bound a = Bind("main.a", "button");
    Bound b = Bind("main.b", "button");
    // The second argument asks for a remeasure. main.a is queued with false, true and false again,
    // and the stronger request must win whatever the order; main.b keeps its plain repaint in the
    // same flush. The unknown main.missing is simply passed over.
    Styles().Queue({"main.a", "main.b"}, false);
    Styles().Queue({"main.a"}, true);
    Styles().Queue({"main.a", "main.missing"}, false);
    EXPECT_EQ(dispatcher_.Pending(), 1u);
    dispatcher_.RunPending();
    EXPECT_EQ(*a.repaints, std::vector<bool>{true});
    EXPECT_EQ(*b.repaints, std::vector<bool>{false});

    Styles().Queue({"main.b"}, false);
    dispatcher_.RunPending();
    EXPECT_EQ(*b.repaints, (std::vector<bool>{false, false}));
    // The first flush held one remeasure, which made the whole flush a metric one; this second
    // flush held none and counts as plain. Hence one of each.
    EXPECT_EQ(Styles().PlainFlushes(), 1u);
    EXPECT_EQ(Styles().MetricFlushes(), 1u);
}

TEST_F(Registry, OneFailingRepaintDoesNotStopTheFlush) {
    std::vector<std::string> faults;
    // Set returns the hook that was in place. It has to be put back before the test ends, because
    // the new hook captures the local `faults` by reference.
    const auto previous = FaultHook::Set(
        [&](const std::exception_ptr&, std::string_view where) { faults.emplace_back(where); });
    // This control is bound directly through Make and not through the fixture's Bind, because the
    // test needs a repaint callback that throws.
    auto control = std::make_shared<FakeControl>();
    const auto failing =
        UiBinding::Make(Styles(), control, Element("main.bad", "button"),
                        UiBinding::PlainRepaint([] { throw std::runtime_error("paint failed"); }));
    Bound good = Bind("main.good", "button");
    int painted = 0;
    Styles().PaintApplied.Subscribe([&] { ++painted; });
    Styles().Queue({"main.bad", "main.good"}, false);
    dispatcher_.RunPending();
    FaultHook::Set(previous);
    EXPECT_EQ(*good.repaints, std::vector<bool>{false});
    // PaintApplied still fires, once, after a flush in which a repaint threw; the exception goes
    // to the fault hook under the name "appearance repaint".
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(faults, std::vector<std::string>{"appearance repaint"});
}

TEST_F(Registry, AFlushPostedForADestroyedSystemDoesNothing) {
    Bound a = Bind("main.a", "button");
    Styles().Queue({"main.a"}, false);
    // The bindings go first and then the registry they were made against. The posted flush is left
    // in the dispatcher, which is the situation under test.
    kept_.clear();
    a = {};
    styles_.reset();
    // The task still runs and is counted, so it has to notice for itself that its registry is
    // gone.
    EXPECT_EQ(dispatcher_.RunPending(), 1u);
}

TEST_F(Registry, PruningDropsVanishedDynamicEntriesOnly) {
    for (const char* id :
         {"editor.layers.a", "editor.layers.b", "editor.layers.b.name", "editor.layers.c",
          "editor.layers.d", "editor.layers.d.eye", "editor.layers.e", "editor.layers.heading",
          "editor.tools.select", "appearance.catalogue.target.editor.layers.f"}) {
        // The controls stay alive in kept_, so what is pruned below is decided by the list of
        // present ids and by the exceptions, not by whether a control lives.
        Bind(id, "button");
    }
    Styles().SetDraftPreview(true);
    // c carries a saved value; d has a descendant that does; e is the editor's target.
    Styles().EditDraft().Values().Set("Dark|editor.layers.c|backing|hover|color",
                                      PaintValue::Color(1, 0, 0, 1));
    Styles().EditDraft().Values().Set("Dark|editor.layers.d.eye|backing|hover|color",
                                      PaintValue::Color(1, 0, 0, 1));
    Styles().SetCurrentTarget(std::string("appearance.catalogue.target.editor.layers.e"));
    int changes = 0;
    Styles().SetCatalogueHook([&] { ++changes; });
    const uint64_t epoch = Styles().CatalogueEpoch();

    // The list names what still exists under the prefix. a is not on it but stays because its
    // child is; b and b.name go, as nothing holds them. f goes too, although its id only contains
    // the prefix behind "appearance.catalogue.target.". Of the ten entries seven remain, with
    // editor.tools.select outside the prefix.
    Styles().PruneDynamic("editor.layers.", {"editor.layers.a.child", "editor.layers.heading"});

    std::vector<std::string> ids = Styles().Catalogue().Ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<std::string>{"editor.layers.a", "editor.layers.c", "editor.layers.d",
                                        "editor.layers.d.eye", "editor.layers.e",
                                        "editor.layers.heading", "editor.tools.select"}));
    // The binding is dropped along with its catalogue entry, even though the control is still held
    // by the fixture.
    EXPECT_EQ(Styles().Find("editor.layers.b"), nullptr);
    // Three entries went in one call, yet the hook runs once and the epoch rises by one.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Styles().CatalogueEpoch(), epoch + 1);

    // Nothing more to remove: no change is counted.
    Styles().PruneDynamic("editor.layers.", {"editor.layers.a.child", "editor.layers.heading"});
    EXPECT_EQ(changes, 1);
}

// The catalogue stops at 5,000 only in its file: in memory the oldest dynamic entries whose
// controls are gone and which carry no values make room, and a control is never refused.
TEST_F(Registry, AFullCatalogueEvictsOldDynamicEntriesAndNeverRefusesAControl) {
    // Nothing is catalogued yet, so this call removes nothing and just hands the registry the
    // prefix.
    Styles().PruneDynamic("table-view.rows.", {});
    Styles().SetDraftPreview(true);
    Bound pinned = Bind("table-view.rows.0", "row");
    Styles().EditDraft().Values().Set("Dark|table-view.rows.1|backing|hover|color",
                                      PaintValue::Color(1, 0, 0, 1));
    Bind("main.static", "panel");
    // rows.0, main.static and rows 1 to 4998 add up to 2 + 4998 = 5000, so the catalogue is
    // exactly full before the hook is set.
    for (int i = 1; i < 4999; ++i) {
        Bind("table-view.rows." + std::to_string(i), "row");
        kept_.pop_back();  // the row's control is gone
    }
    ASSERT_EQ(Styles().Catalogue().size(), 5000u);
    int changes = 0;
    Styles().SetCatalogueHook([&] { ++changes; });

    for (int i = 5000; i < 12000; ++i) {
        Bind("table-view.rows." + std::to_string(i), "row");
        kept_.pop_back();
    }
    EXPECT_LE(Styles().Catalogue().size(), InterfaceStyles::kCatalogueLimit);
    EXPECT_GT(changes, 0);
    // Each of these stays for a reason of its own: rows.0 has a live control, rows.1 has a value
    // in the draft, main.static lies outside the dynamic prefix, and rows.11999 is the newest.
    // rows.2 has no such claim and is among the oldest, so it has to be gone.
    for (const char* id :
         {"table-view.rows.0", "table-view.rows.1", "main.static", "table-view.rows.11999"}) {
        EXPECT_TRUE(Styles().Catalogued(id)) << id;
    }
    EXPECT_FALSE(Styles().Catalogued("table-view.rows.2"));
    EXPECT_EQ(Styles().Find("table-view.rows.0"), pinned.binding);
}

// A catalogue full of live controls (a layer list of thousands of rows) takes every new one;
// once they go, the next ones make room again within a tenth of the limit past the last look.
TEST_F(Registry, ACatalogueOfLiveRowsMakesRoomAgainOnceTheyGo) {
    Styles().PruneDynamic("table-view.rows.", {});
    for (int i = 0; i < 6000; ++i) {
        Bind("table-view.rows." + std::to_string(i), "row");
    }
    EXPECT_EQ(Styles().Catalogue().size(), 6000u);
    // A step of 997 samples seven rows from 0 to 5982, enough to see that neither old nor new live
    // rows were evicted.
    for (int i = 0; i < 6000; i += 997) {
        EXPECT_TRUE(Styles().Catalogued("table-view.rows." + std::to_string(i))) << i;
    }
    kept_.clear();  // the rows went
    // With the limit at 5,000 this binds 501 rows, ids 6000 to 6500. That is one more than a tenth
    // of the limit, so the registry must have looked for room again by the end; 6500 is the last
    // one bound and must be there.
    for (int i = 6000; i < 6000 + int(InterfaceStyles::kCatalogueLimit) / 10 + 1; ++i) {
        Bind("table-view.rows." + std::to_string(i), "row");
        kept_.pop_back();
    }
    EXPECT_LE(Styles().Catalogue().size(), InterfaceStyles::kCatalogueLimit);
    EXPECT_TRUE(Styles().Catalogued("table-view.rows.6500"));
}

TEST_F(Registry, WithNothingToEvictTheCatalogueGrows) {
    for (int i = 0; i < 5001; ++i) {
        Bind("main.item" + std::to_string(i), "button");
        kept_.pop_back();
    }
    // All of these controls are gone, but main.item ids are not dynamic entries, so none may be
    // evicted and the catalogue goes one past the limit.
    EXPECT_EQ(Styles().Catalogue().size(), 5001u);
}

TEST_F(Registry, DiscardRepaintsExactlyWhatTheDraftChanged) {
    // The last argument of Bind is the parent: panel, button and caption form a chain, and
    // main.other stands outside it to catch repaints that spread too far.
    Bound panel = Bind("main.panel", "panel");
    Bound button = Bind("main.panel.open", "button", std::string(), "main.panel");
    Bound caption = Bind("main.panel.open.caption", "rowCaption", std::string(), "main.panel.open");
    Bound other = Bind("main.other", "button");
    const std::string g = "0123456789abcdef0123456789abcdef";
    const auto discard = [&](const std::function<void(InterfaceProfile&)>& edit) {
        edit(Styles().EditDraft());
        // Clearing comes after the edit and before Discard, so the vectors hold just what this
        // discard caused and nothing from an earlier round.
        for (Bound* b : {&panel, &button, &caption, &other}) {
            b->repaints->clear();
        }
        Styles().Discard();
        dispatcher_.RunPending();
        EXPECT_FALSE(Styles().Dirty());
        EXPECT_TRUE(Styles().Draft().Values().empty());
    };
    // Whole vectors are compared, so these also check that a control was repainted once and not
    // several times.
    const std::vector<bool> kNone, kRepaint{false}, kRemeasure{true};

    discard([](InterfaceProfile& p) {
        p.Values().Set("Dark|main.panel.open|backing|hover|color", PaintValue::Color(1, 0, 0, 1));
    });
    EXPECT_EQ(*button.repaints, kRepaint);
    EXPECT_EQ(*panel.repaints, kNone);
    EXPECT_EQ(*caption.repaints, kNone);

    // A hover text colour reaches no one else; a normal one reaches the inheritors.
    discard([](InterfaceProfile& p) {
        p.Values().Set("Dark|main.panel.open|text|hover|color", PaintValue::Color(1, 0, 0, 1));
    });
    EXPECT_EQ(*caption.repaints, kNone);
    discard([](InterfaceProfile& p) {
        p.Values().Set("Dark|main.panel.open|text|normal|color", PaintValue::Color(1, 0, 0, 1));
    });
    EXPECT_EQ(*button.repaints, kRepaint);
    EXPECT_EQ(*caption.repaints, kRepaint);

    discard([](InterfaceProfile& p) {
        p.Values().Set("Dark|main.panel|font|normal|family", PaintValue::Str("PT Sans"));
    });
    // A font family is inherited and can change the size of text, so the whole chain below the
    // panel is remeasured, down to the caption.
    EXPECT_EQ(*panel.repaints, kRemeasure);
    EXPECT_EQ(*button.repaints, kRemeasure);
    EXPECT_EQ(*caption.repaints, kRemeasure);
    EXPECT_EQ(*other.repaints, kNone);

    discard([](InterfaceProfile& p) {
        p.Values().Set("Dark|main.panel|layout|normal|gap", PaintValue::Num(4));
    });
    // A layout gap also needs a remeasure, but it belongs to the panel alone and does not reach
    // the button.
    EXPECT_EQ(*panel.repaints, kRemeasure);
    EXPECT_EQ(*button.repaints, kNone);

    // Another theme's change repaints nothing.
    discard([](InterfaceProfile& p) {
        p.Values().Set("Light|main.panel|font|normal|family", PaintValue::Str("PT Sans"));
    });
    EXPECT_EQ(*panel.repaints, kNone);

    // A member that joined a group whose values touch the font.
    discard([&](InterfaceProfile& p) {
        p.Groups().Set(g, StyleGroup(g, "Кнопки", "button"));
        p.Values().Set("Dark|@" + g + "|font|normal|size", PaintValue::Num(15));
        // The button gets no value of its own here: its font size comes from the group through
        // this membership. Discarding takes that away, and the caption that inherits from the
        // button has to be remeasured with it.
        p.Membership().Set("Dark|main.panel.open", g);
    });
    EXPECT_EQ(*button.repaints, kRemeasure);
    EXPECT_EQ(*caption.repaints, kRemeasure);
    EXPECT_EQ(*other.repaints, kNone);
}

TEST_F(Registry, DiscardWithoutDifferencesStillEndsARunAndRaisesTheEpochs) {
    Bind("main.a", "button");
    std::vector<std::string> reasons;
    Styles().SetTerminalHook([&](const PickerTerminal& t) { reasons.push_back(t.Reason()); });
    int contexts = 0;
    Styles().ContextChanged.Subscribe([&] { ++contexts; });
    Styles().OpenPicker();
    // Confirming a reset makes the registry dirty without any value being edited, so Discard has
    // something to undo but no element that differs.
    Styles().ConfirmReset(true);
    EXPECT_TRUE(Styles().Dirty());
    Styles().Discard();
    // The run started by OpenPicker must be closed by Discard, with its reason reported once.
    EXPECT_EQ(reasons, std::vector<std::string>{"discard"});
    EXPECT_EQ(contexts, 1);
    EXPECT_EQ(Styles().ContextEpoch(), 1u);
    EXPECT_EQ(Styles().PaintEpoch(), 1u);
    EXPECT_FALSE(Styles().ResetConfirmed());
    EXPECT_FALSE(Styles().Dirty());
    int applied = 0;
    Styles().PaintApplied.Subscribe([&] { ++applied; });
    dispatcher_.RunPending();
    // No element's metrics differed, so whatever was pending must not count as a metric flush.
    EXPECT_EQ(Styles().MetricFlushes(), 0u);
}

}  // namespace
