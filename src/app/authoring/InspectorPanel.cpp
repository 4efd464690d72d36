/*
 * Builds the inspector column, keeps its controls in step with the engine's document and
 * selection, and turns input back into engine edits. Rows are created once into the section
 * bodies, and each group of controls leaves a closure in refreshers_ that Refresh runs after the
 * text fields are filled. Typed text does not reach the document directly: it collects in draft_
 * until ApplyFields makes one edit of it, so controls that edit the document call ApplyFields
 * before their own change. Pickers are coroutines that note the document's state before waiting
 * and drop an answer that comes back to a changed one. WatchBoundary adds the question asked when
 * the user leaves a pending draft.
 */
#include "app/authoring/InspectorPanel.h"

#include <fmt/format.h>

#include "app/authoring/ColorPopup.h"
#include "authoring/ColorCodes.h"
#include "authoring/TextFrames.h"
#include "authoring/WorkingColors.h"
#include "editor/ElementOperations.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "authoring/BarcodeStatus.h"
#include "authoring/EditorCommands.h"
#include "authoring/InspectorEdits.h"
#include "authoring/InspectorNumbers.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"
#include "core/storage/UiMeasurement.h"
#include "editor/BarcodePreflight.h"
#include "editor/EditorEngineBase.h"
#include "render/build/BarcodePolicy.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

// The panels above the barcode status lay out by size hints alone, so a wrapped issue line
// is held at the height its text needs at the width it was given.
class WrapHeight final : public QObject {
  public:
    using QObject::QObject;
    // Setting the minimum height may cause another resize, but the width is then the same, so the
    // same height comes out and the exchange settles. Returning false lets the text handle its own
    // resize as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // The cast is unchecked, so this filter may be installed on a TokenText only, as
            // RefreshBarcodeStatus does.
            auto* text = static_cast<TokenText*>(watched);
            // Before the first layout pass the width can still be zero, and a height worked out
            // for it would mean nothing.
            if (text->width() > 0) {
                text->setMinimumHeight(text->heightForWidth(text->width()));
            }
        }
        return false;
    }
};

// The colour button's tip: what its swatch stands for.
std::string ColorTip(const std::string& caption, bool working,
                     const std::vector<const JsonValue*>& targets, const std::string& field) {
    // Working colours belong to objects yet to be drawn, so the selection has no say in the tip.
    if (working) {
        return caption + " новых объектов";
    }
    // The property name is looked up for each element, because it is derived from the element as
    // well as from the field.
    const auto at = [&field](const JsonValue* e) {
        return e->Find(WorkingColors::Property(*e, field));
    };
    // Every target is compared with the first. Two absent colours count as equal, an absent and a
    // present one do not: red, red, none gives the "different values" suffix.
    const bool same =
        !targets.empty() && std::all_of(targets.begin(), targets.end(), [&](const JsonValue* e) {
            const JsonValue* a = at(targets.front());
            const JsonValue* b = at(e);
            return (!a && !b) || (a && b && JsonValue::DeepEquals(*a, *b));
        });
    return same ? caption : caption + " · Разные значения";
}

// Name of the Qt dynamic property that carries a field's row key on its edit widget.
const char* kFieldKey = "daduzInspectorKey";

// Copies the kind into a string of its own, so the result stays usable after the element it was
// read from is replaced.
std::string KindOf(const JsonValue& e) { return std::string(InspectorFill::Kind(e)); }
bool Lists(const JsonValue& e, std::string_view key) { return InspectorFill::Carries(e, key); }

// One boolean element property shown as a checkbox row. BuildToggles reads the whole behaviour of
// the row from this entry.
struct ToggleEntry {
    const char* Section;
    // Serves both as the property name in the element and as the end of the control id: "wraps"
    // becomes "editor.property.wraps".
    const char* Key;
    // Short is the caption of the row, Long the text given to the checkbox itself.
    const char* Short;
    const char* Long;
    // Fallback handed to AuthoringValues::Flag along with the key. With true, as for
    // "strokeEnabled", the property is on unless the element says otherwise.
    bool Default;
    // The one element kind the toggle applies to; an empty string sets no such limit.
    const char* Limit;
    // The row is built and registered in controls_ but hidden, so its button can still be reached
    // through Control.
    bool Hidden;
};

// The order here does not decide the order on screen, since Arrange sorts the rows afterwards. A
// new entry needs its id added there too, or its row ends up above the listed ones.
const ToggleEntry kToggles[] = {
    {"transform", "locked", "Заблокирован", "Заблокирован", false, "", true},
    {"transform", "hidden", "Скрыть объект", "Скрыть объект", false, "", true},
    {"transform", "keepAspect", "Пропорции", "Сохранять пропорции", false, "", false},
    {"graphics", "fillEnabled", "Заливка", "Использовать заливку", false, "", false},
    {"graphics", "strokeEnabled", "Линия", "Использовать линию", true, "", false},
    {"graphics", "cornerRadiiLinked", "Связать углы", "Связать радиусы углов", true, "rectangle", false},
    {"text", "wraps", "Перенос строк", "Переносить строки", true, "text", false},
    {"barcode", "showHumanReadable", "Подпись к коду", "Показывать подпись к коду", false, "", false},
    {"barcode", "barcodeUseCustomSize", "Свои размеры", "Свои размеры", false, "", false},
};

// A string property picked from a fixed menu. Options holds pairs of the value stored in the
// document and the caption shown for it.
struct ChoiceEntry {
    const char* Key;
    const char* Caption;
    InspectorServices::Options Options;
};

// Built on the first call and kept until the program ends, so the returned reference and the
// entries in it stay valid.
const std::vector<ChoiceEntry>& Choices() {
    static const std::vector<ChoiceEntry> choices = {
        {"strokeStyle", "Стиль линии", {{"solid", "Сплошная"}, {"dashed", "Штриховая"}, {"dotted", "Точечная"}}},
        {"lineCap", "Концы линии", {{"butt", "Прямые"}, {"round", "Круглые"}, {"square", "Квадратные"}}},
        {"lineJoin", "Соединения", {{"miter", "Острые"}, {"round", "Круглые"}, {"bevel", "Скошенные"}}},
    };
    return choices;
}

// First the value written to the label's "shape", then the caption in the menu. ShapeCaption
// repeats these captions, so the two must change together.
const InspectorServices::Options kShapes = {
    {"roundedRectangle", "Прямоугольник"}, {"ellipse", "Овал"}, {"circle", "Круг"}};

// Anything but "ellipse" and "circle" reads as a rectangle: no label, no shape, a shape that is
// not a string, and "roundedRectangle" alike.
std::string ShapeCaption(const JsonValue* label) {
    const JsonValue* shape = label ? label->Find("shape") : nullptr;
    std::string s = shape && shape->IsString() ? shape->AsString() : "";
    return s == "ellipse" ? "Овал" : s == "circle" ? "Круг" : "Прямоугольник";
}

// Finds the label object inside a document tree, or null when there is no tree or no such object.
// The result points into the tree, so it must be fetched again after an edit.
const JsonValue* LabelOf(const JsonValue* tree) {
    if (!tree || !tree->IsObject()) {
        return nullptr;
    }
    const JsonValue* d = tree->Find("daduz");
    return d && d->IsObject() ? d : nullptr;
}

}  // namespace

// The order of the calls matters: sections come first because the other builders put rows into
// bodies_, Arrange needs all rows to exist, and Refresh needs every control and refresher in
// place.
InspectorPanel::InspectorPanel(UiBuilder& builder, EditorEngineBase& engine,
                               InspectorServices services, QWidget* parent)
    : builder_(builder), engine_(engine), services_(std::move(services)) {
    root_ = new QWidget(parent);
    root_->setObjectName("editor.inspector");
    auto* outer = new QVBoxLayout(root_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* columnHost = new QWidget;
    column_ = new QVBoxLayout(columnHost);
    column_->setContentsMargins(0, 0, 0, 10);
    column_->setSpacing(0);
    outer->addWidget(columnHost);
    // The stretch takes up the spare height, so the sections stay together at the top and the
    // draft bar, added after it, sits at the bottom.
    outer->addStretch(1);
    BuildSections();
    // Runs before BuildFields so that orientation and shape stand above the size fields. Arrange
    // leaves the "label" section alone, so there the order of building is the order on screen.
    BuildDaduzControls();
    BuildFields();
    BuildToggles();
    BuildShrinkControl();
    BuildChoices();
    BuildTextControls();
    BuildFontControls();
    BuildBarcodeControls();
    Arrange();
    BuildDraftBar();
    outer->addWidget(draftRoot_);
    Refresh();
}

// The language callback captures this panel, so it has to be removed before the members go away.
InspectorPanel::~InspectorPanel() {
    if (language_)
        UiLanguage::RemoveChanged(*language_);
    // The info flyout is created against the anchor's window and not this panel, so it is closed
    // here explicitly.
    CloseInfo();
}

// Takes the bare section id such as "text", not the prefixed widget id. An unknown id gives null.
QtSection* InspectorPanel::Section(const std::string& id) const {
    auto it = sections_.find(id);
    return it == sections_.end() ? nullptr : it->second.get();
}

// A linear search by row key; null when no row has it. The pointer stays good because fields_
// holds its entries through unique_ptr.
InspectorPanel::Field* InspectorPanel::FieldOf(const std::string& key) {
    for (auto& f : fields_) {
        if (f->Definition.Key == key) {
            return f.get();
        }
    }
    return nullptr;
}

// Takes the full control id, for example "editor.barcode.dpi". Code in this class uses the result
// without a null check only for ids its own builders registered.
UButton* InspectorPanel::Control(const std::string& id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// bodies_ keeps layouts, so the widget that directly holds the rows is the layout's parent. Null
// for an unknown section.
QWidget* InspectorPanel::SectionRows(const std::string& id) const {
    const auto found = bodies_.find(id);
    return found == bodies_.end() || !found->second ? nullptr : found->second->parentWidget();
}

// Creates the empty sections in the order InspectorFill lists them, which is also their order in
// the column. Each section gets a layout that the later builders fill.
void InspectorPanel::BuildSections() {
    for (const InspectorFill::SectionInfo& info : InspectorFill::Sections()) {
        std::string id = "editor.inspector." + info.Id;
        auto* stack = new QWidget;
        auto* layout = new QVBoxLayout(stack);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(8);
        UPanel* body = builder_.Panel(id + ".body", info.Title, stack, "inspectorBody");
        // The service is looked up when the section is toggled, not when it is built.
        Section::Toggled changed = [this](bool) {
            if (services_.SectionsChanged)
                services_.SectionsChanged();
        };
        auto section = std::make_unique<QtSection>(builder_, id, info.Title, body, info.Open,
                                                   std::move(changed), false, true);
        column_->addWidget(section->Root());
        // Keyed by the bare id, the same one that InspectorFieldRow and ToggleEntry name as their
        // section.
        bodies_[info.Id] = layout;
        sections_[info.Id] = std::move(section);
    }
}

// Wraps a control into a captioned row at the end of a section. The section must be one
// BuildSections made, and the id becomes the row's object name, which is how Arrange finds it.
QWidget* InspectorPanel::AddRow(const std::string& section, const std::string& id,
                                const std::string& caption, QWidget* value) {
    UDaduz* label = builder_.Daduz(id + ".daduz", caption, "", std::nullopt, "caption");
    auto* row = new PropertyRow(builder_, label, value, false, nullptr, false);
    row->setObjectName(QString::fromStdString(id));
    bodies_[section]->addWidget(row);
    return row;
}

// Makes one Field for each row of InspectorFill::Rows, in the same order. Fill depends on that
// order, because it matches states to fields by index.
void InspectorPanel::BuildFields() {
    int separator = 0;
    for (const InspectorFieldRow& row : InspectorFill::Rows()) {
        auto field = std::make_unique<Field>();
        field->Definition = row;
        std::string id = "editor.inspector." + row.Key;
        field->Edit = builder_.Field(id, row.Caption, "", row.Numeric ? "numericField" : "");
        field->Edit->setProperty(kFieldKey, QString::fromStdString(row.Key));
        field->Caption = builder_.Daduz(id + ".daduz", row.Caption, "", std::nullopt, "caption");
        // Numeric fields also get a unit label, which Fill later changes when the chosen units
        // change. Other fields leave Unit unset.
        if (row.Numeric) {
            field->Edit->Numeric(id);
            field->Unit = builder_.Daduz(id + ".unit", row.Unit, "secondary", std::nullopt, "caption");
            field->Edit->SetUnit(field->Unit);
        }
        field->Row = new PropertyRow(builder_, field->Caption, field->Edit, row.Numeric, nullptr, false);
        field->Row->setObjectName(QString::fromStdString(id));
        bodies_[row.Section]->addWidget(field->Row);
        // A thin line follows these label rows to mark groups. The counter keeps the ids apart:
        // the first line ends in ".0", the next in ".1".
        if (row.Section == "label" &&
            (row.Key == "daduz.name" || row.Key == "daduz.heightMM" || row.Key == "daduz.rows" ||
             row.Key == "daduz.marginLeftMM" || row.Key == "daduz.verticalGapMM")) {
            bodies_["label"]->addWidget(
                builder_.Line("editor.inspector.daduz.separator." + std::to_string(separator++), false));
        }
        // The Field stays at its address when the unique_ptr is moved into fields_ below, so the
        // connection may keep a plain pointer to it.
        Field* raw = field.get();
        connect(field->Edit, &UField::TextPropertyChanged, this, [this, raw] { Typed(*raw); });
        // Lets eventFilter handle Enter as apply and Escape as cancel inside the field.
        field->Edit->Editor()->installEventFilter(this);
        fields_.push_back(std::move(field));
    }
}

// Builds the strip with the draft status and the apply and cancel buttons. It stays hidden until
// UpdateDraftBar finds a pending draft.
void InspectorPanel::BuildDraftBar() {
    barHost_ = new QWidget;
    auto* bar = new QBoxLayout(QBoxLayout::LeftToRight, barHost_);
    bar->setContentsMargins(8, 2, 8, 2);
    barHost_->setMinimumHeight(32);
    // eventFilter watches this widget's resizes to move the buttons beside or below the status.
    barHost_->installEventFilter(this);
    QWidget* barHost = barHost_;
    draftRoot_ = builder_.Panel("editor.inspector.draft.root", InspectorDraft::kStatusValid, barHost, "panel");
    draftStatus_ = builder_.Daduz("editor.inspector.draft.status", InspectorDraft::kStatusValid, "secondary",
                                  std::nullopt, "caption");
    // Run catches what ApplyFields throws for stale or unreadable input and reports it, so the
    // draft stays for correction.
    apply_ = builder_.Button("editor.inspector.apply", "Применить", [this] { Run([this] { ApplyFields(); }); },
                             std::nullopt, "button", "", 28);
    // Filling the fields from the document is the whole of cancelling, because Fill also replaces
    // the draft.
    cancel_ = builder_.Button("editor.inspector.cancel", "Отменить ввод", [this] { Run([this] { Fill(); }); },
                              std::nullopt, "button", "", 28);
    // Both buttons share one widget, so they stay side by side when the bar turns vertical.
    buttonPair_ = new QWidget;
    auto* pair = new QHBoxLayout(buttonPair_);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(4);
    pair->addWidget(apply_);
    pair->addWidget(cancel_);
    bar->addWidget(draftStatus_, 1);
    bar->addWidget(buttonPair_, 0, Qt::AlignRight | Qt::AlignVCenter);
    draftRoot_->hide();
}

// Adds the orientation choice and the shape button to the label section, with a refresher for
// each.
void InspectorPanel::BuildDaduzControls() {
    QVBoxLayout* body = bodies_["label"];
    // A permanent holder for the orientation choice: the choice inside is deleted and rebuilt,
    // while its place in the section stays the same.
    orientationHolder_ = new QWidget;
    auto* holder = new QVBoxLayout(orientationHolder_);
    holder->setContentsMargins(0, 2, 0, 6);
    body->addWidget(orientationHolder_);

    UButton* shape = builder_.Async("editor.daduz.shape.choose", "Прямоугольник",
                                    [this] { return Shown(this, PickShape(this)); });
    controls_["editor.daduz.shape.choose"] = shape;
    UDaduz* caption = builder_.Daduz("editor.daduz.shape.caption", "Форма этикетки", "", std::nullopt, "caption");
    body->addWidget(new PropertyRow(builder_, caption, shape, false, nullptr, false));

    refreshers_.push_back([this] { RefreshOrientation(); });
    // The label is looked up on every refresh, since a pointer kept from an earlier tree could be
    // stale. Without a label the button is disabled and shows the default shape.
    refreshers_.push_back([this] {
        const JsonValue* label = LabelOf(engine_.DocumentBase().View());
        UButton* b = Control("editor.daduz.shape.choose");
        b->setEnabled(label != nullptr);
        b->SetDaduz(ShapeCaption(label));
    });
}

// Works out the orientation to display, or an empty string without a label. Typed sizes win over
// the document: with 60 by 40 stored it says landscape, and once 80 is typed as the height, 60 >
// 80 fails and it says portrait.
std::string InspectorPanel::ShownOrientationNow() const {
    const JsonValue* label = LabelOf(engine_.DocumentBase().View());
    if (!label) {
        return "";
    }
    // While Fill writes the fields, draft_ still holds the former input, so during a refresh only
    // the document counts.
    if (!refreshing_ && draft_.Pending()) {
        const TypedField* w = draft_.Field("daduz.widthMM");
        const TypedField* h = draft_.Field("daduz.heightMM");
        // Both texts must read as numbers before they are parsed. Half-typed input falls through
        // to the stored sizes.
        if (w && h && InspectorNumbers::Reads(w->Text) && InspectorNumbers::Reads(h->Text)) {
            double width = InspectorNumbers::Parse(w->Text, "widthMM");
            double height = InspectorNumbers::Parse(h->Text, "heightMM");
            if (width > 0 && height > 0) {
                return width > height ? "landscape" : "portrait";
            }
        }
    }
    double width = ValueRules::N(*label, "widthMM");
    double height = ValueRules::N(*label, "heightMM");
    // The margin absorbs rounding: 50.0000005 by 50 differs by less than 0.000001 and counts as
    // square, and a square label is shown as portrait.
    return width - height > 0.000001 ? "landscape" : "portrait";
}

// Rebuilds the orientation choice only when its value changes. Typed calls this for every change
// of a size field, so without the early return the widgets would be recreated at each keystroke.
void InspectorPanel::RefreshOrientation() {
    std::string orientation = ShownOrientationNow();
    if (orientationBuilt_ && orientation == shownOrientation_) {
        return;
    }
    orientationBuilt_ = true;
    shownOrientation_ = orientation;
    // The old choice goes first: its ids must be free for the new one.
    for (QWidget* child : orientationHolder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    orientationHolder_->setEnabled(!orientation.empty());
    // Without a label the choice still needs some value, so it shows portrait inside a disabled
    // holder.
    TokenBox* choice = WindowKit::OrientationChoice(
        builder_, "editor.daduz.orientation", orientation.empty() ? "portrait" : orientation,
        [this](const std::string& picked) {
            // After the segment's own click: the edit rebuilds the choice.
            QTimer::singleShot(0, this, [this, picked] { Run([this, picked] {
                // The typed sizes go into the document first, so the swap below works on what the
                // user sees. If they are invalid this throws, and nothing is swapped.
                ApplyFields();
                // The label and orientation are checked after the apply, because applying the
                // sizes may already have brought about the orientation that was picked.
                if (!LabelOf(engine_.DocumentBase().View()) || picked == shownOrientation_) {
                    return;
                }
                engine_.Edit([](JsonValue& t) {
                    JsonValue* label = t.Find("daduz");
                    // The width is copied before it is overwritten. A label of 60 by 40 becomes 40
                    // by 60; without the copy both sides would end up 40.
                    JsonValue width = *label->Find("widthMM");
                    label->Set("widthMM", *label->Find("heightMM"));
                    label->Set("heightMM", std::move(width));
                });
            }); });
        });
    orientationHolder_->layout()->addWidget(choice);
}

// Creates a checkbox row for each table entry. One selector, targets, decides which elements
// count, and both the click and the refresher use it, so the state shown and the elements tested
// agree.
void InspectorPanel::BuildToggles() {
    for (const ToggleEntry& entry : kToggles) {
        std::string id = std::string("editor.property.") + entry.Key;
        ToggleEntry s = entry;
        // Read before any change of the document: views into the present tree.
        auto targets = [this, s] {
            std::vector<const JsonValue*> out;
            for (const JsonValue* element :
                 engine_.Chosen(std::string_view(s.Key) != "locked" && std::string_view(s.Key) != "hidden")) {
                const JsonValue& e = *element;
                std::string kind = KindOf(e);
                // These three apply to elements that do not list the property. For the rest, an
                // element that lacks the key is passed over.
                bool every = std::string_view(s.Key) == "locked" || std::string_view(s.Key) == "hidden" ||
                             std::string_view(s.Key) == "keepAspect";
                if (!every && !Lists(e, s.Key)) {
                    continue;
                }
                if (*s.Limit && kind != s.Limit) {
                    continue;
                }
                // Text and lines are left out of keepAspect here, and the edit below leaves them
                // out too.
                if (std::string_view(s.Key) == "keepAspect" && (kind == "text" || kind == "line")) {
                    continue;
                }
                // Matrix codes are excluded from the caption toggle, both here and in the edit.
                if (std::string_view(s.Key) == "showHumanReadable" && ElementKinds::Matrix(kind)) {
                    continue;
                }
                out.push_back(&e);
            }
            return out;
        };
        UButton* toggle = builder_.Button(id, entry.Long, [this, s, targets] {
            Run([this, s, targets] {
                // Comes before targets(), because applying the draft replaces the tree and would
                // leave earlier pointers behind.
                ApplyFields();
                auto chosen = targets();
                if (chosen.empty()) {
                    return;
                }
                // A mixed selection is switched on as a whole first. With true, true, false not
                // all are on, so the new value is true for all three; the next click finds all on
                // and clears them.
                bool all = std::all_of(chosen.begin(), chosen.end(), [&](const JsonValue* e) {
                    return AuthoringValues::Flag(*e, s.Key, s.Default);
                });
                bool value = !all;
                std::string key = s.Key;
                // These two go through the engine's own Flag call instead of a plain edit of the
                // selected elements.
                if (key == "locked" || key == "hidden") {
                    engine_.Flag(key, value);
                    return;
                }
                std::string limit = s.Limit;
                // EditSelected hands over elements for writing and knows nothing of the filter in
                // targets, so the same conditions are tested again. The closure holds strings of
                // its own and no pointer into the old tree.
                engine_.EditSelected([key, limit, value](JsonValue& e) {
                    std::string kind = KindOf(e);
                    if ((!limit.empty() && kind != limit) || (key != "keepAspect" && !Lists(e, key)) ||
                        (key == "keepAspect" && (kind == "text" || kind == "line"))) {
                        return;
                    }
                    if (key == "showHumanReadable" && ElementKinds::Matrix(kind)) {
                        return;
                    }
                    // Custom size involves more than the flag, so the two policy calls stand in
                    // for the plain Set at the end.
                    if (key == "barcodeUseCustomSize") {
                        BarcodePolicy::SynchronizeCustom(e, value);
                        BarcodePolicy::CustomFrame(e);
                        return;
                    }
                    e.Set(key, JsonValue::Bool(value));
                });
            });
        }, std::nullopt, "toggle", "checkbox", 20);
        controls_[id] = toggle;
        QWidget* row = AddRow(entry.Section, id, entry.Short, toggle);
        if (entry.Hidden) {
            row->hide();
        }
        // Shows the common state of the targets: checked when all are on, mixed when some are. The
        // row caption is dimmed together with the checkbox.
        refreshers_.push_back([this, toggle, s, targets, row] {
            auto chosen = targets();
            // all_of is true for an empty list, so emptiness is tested first; otherwise the box
            // would look checked with nothing selected.
            bool selected = !chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [&](const JsonValue* e) {
                return AuthoringValues::Flag(*e, s.Key, s.Default);
            });
            bool someOn = std::any_of(chosen.begin(), chosen.end(), [&](const JsonValue* e) {
                const JsonValue* v = e->Find(s.Key);
                return v && v->IsBool() && v->AsBool();
            });
            toggle->setEnabled(!chosen.empty());
            toggle->SetSelected(selected);
            // With one element set to true and another to false, someOn holds and selected does
            // not, so the box shows the mixed state.
            toggle->SetMixed(someOn && !selected);
            if (auto* caption = ChildOf<UDaduz>(*row)) {
                caption->setEnabled(!chosen.empty());
            }
        });
    }
}

// Fixed text frames may shrink their font until the text fits; the toggle acts on the
// selected fixed texts only, so it is off for automatic frames.
void InspectorPanel::BuildShrinkControl() {
    const std::string id = "editor.property.shrinkToFit";
    UButton* toggle = builder_.Button(id, "Автоподбор размера шрифта", [this] {
        Run([this] {
            // Typed values are applied first; if they are rejected, the exception skips the
            // switch.
            ApplyFields();
            TextFrames::SwitchShrink(engine_);
        });
    }, std::nullopt, "toggle", "checkbox", 20);
    controls_[id] = toggle;
    QWidget* row = AddRow("text", id, "Автоподбор размера шрифта", toggle);
    // Kept so that eventFilter can recognise a click on the caption and pass it to the checkbox.
    shrinkCaption_ = ChildOf<UDaduz>(*row);
    shrinkToggle_ = toggle;
    if (shrinkCaption_) {
        shrinkCaption_->installEventFilter(this);
    }
    // TextFrames works out all three states from the engine's selection, so this refresher only
    // copies them.
    refreshers_.push_back([this, toggle] {
        const TextFrames::ShrinkState state = TextFrames::Shrink(engine_);
        toggle->setEnabled(state.Enabled);
        toggle->SetSelected(state.Selected);
        toggle->SetMixed(state.Mixed);
        if (shrinkCaption_) {
            shrinkCaption_->setEnabled(state.Enabled);
        }
    });
}

// Builds the line style menus and the colour buttons. Both kinds read the selection again at each
// refresh and keep no element pointers.
void InspectorPanel::BuildChoices() {
    for (const ChoiceEntry& entry : Choices()) {
        std::string id = std::string("editor.property.") + entry.Key;
        std::string key = entry.Key;
        InspectorServices::Options options = entry.Options;
        // The closure copies id, key and options, since it outlives this loop.
        UButton* button = builder_.Async(id, "—", [this, id, key, options] {
            return Shown(this, PickChoice(this, id, key, options));
        });
        controls_[id] = button;
        AddRow("graphics", id, entry.Caption, button);
        // Shows a dash when the property applies to nothing selected, the mixed text when values
        // differ, and otherwise the caption of the shared value.
        refreshers_.push_back([this, button, key, options] {
            const std::vector<const JsonValue*> all = engine_.Chosen(true);
            auto targets = InspectorFill::ForProperty(all, key);
            button->setEnabled(!targets.empty());
            if (targets.empty()) {
                button->SetDaduz("—");
            } else if (!InspectorFill::Same(targets, key)) {
                button->SetDaduz(InspectorFill::kMixed);
            } else {
                const JsonValue* v = targets.front()->Find(key);
                std::string value = v && v->IsString() ? v->AsString() : "";
                // A stored value with no matching option is shown as it is, while "dashed" is
                // found in the list and shown as "Штриховая".
                std::string caption = value;
                for (const auto& [optionId, optionCaption] : options) {
                    if (optionId == value) {
                        caption = optionCaption;
                    }
                }
                button->SetDaduz(caption);
            }
        });
    }
    // Section, field and caption of each colour. The field names what WorkingColors understands,
    // so "text.foreground" and the barcode's "foreground" remain separate buttons.
    for (const auto& entry : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"graphics", "fill", "Цвет заливки"},
             {"graphics", "stroke", "Цвет линии"},
             {"text", "text.foreground", "Цвет текста"},
             {"barcode", "foreground", "Цвет штрихкода"}}) {
        const std::string& section = std::get<0>(entry);
        const std::string field = std::get<1>(entry);
        const std::string caption = std::get<2>(entry);
        const std::string id = "editor.property." + field;
        // Not an async button: its swatch stays while the popup is open, no working state.
        UButton* colour = builder_.Button(id, caption, [this, id, field, caption] {
            Start(Shown(this, EditColor(this, field, caption, Control(id))), QtExecutor::Interface());
        });
        controls_[id] = colour;
        AddRow(section, id, caption, colour);
        refreshers_.push_back([this, colour, field, caption] {
            const std::vector<const JsonValue*> selection = engine_.Chosen(false);
            // Decides whose colour the button shows: the working colour for new objects or that of
            // the selection. EditColor makes the same test, so the popup edits what the swatch
            // shows.
            const bool working =
                services_.Working != nullptr &&
                WorkingColors::Uses(field, engine_.DocumentBase().View() != nullptr, !selection.empty(),
                                    services_.ArmedTool ? services_.ArmedTool() : "");
            const auto targets = WorkingColors::Targets(selection, field);
            // Without an editor service there is nothing to open, so the button is off whatever is
            // selected.
            colour->setEnabled(static_cast<bool>(services_.EditColor) && (working || !targets.empty()));
            const JsonValue shown = working          ? services_.Working->Working(field)
                                    : targets.empty() ? JsonValue()
                                                      : WorkingColors::Initial(*targets.front(), field);
            colour->ChangeLook([&shown](UButton::Look& look) {
                // A colour that is not an object, such as the null value used when there are no
                // targets, clears the swatch instead of painting some default.
                if (shown.IsObject()) {
                    const Rgba c = ColorCodes::Read(shown);
                    look.Swatch = QColor::fromRgbF(c.R, c.G, c.B, c.A);
                } else {
                    look.Swatch.reset();
                }
            });
            colour->setToolTip(QtPaint::Q(ColorTip(caption, working, targets, field)));
        });
    }
}

// Runs the colour popup and stores its result, either as a working colour or in the selected
// elements. The strings are taken by value because the coroutine is suspended long after its
// caller has returned.
Task<void> InspectorPanel::EditColor(InspectorPanel* panel, std::string field, std::string title,
                                     QWidget* anchor) {
    QPointer<InspectorPanel> self(panel);
    panel->ApplyFields();
    // This reference leads into the panel, so after the wait it may be used only once self is
    // known to be alive.
    const InspectorServices& services = panel->services_;
    // When a colour popup is already open, RaiseOpen reports it and no second one is started.
    if (!services.EditColor || ColorPopup::RaiseOpen()) {
        co_return;
    }
    EditorEngineBase& engine = panel->engine_;
    // storage owns the elements that selection and targets point into, so it has to live as long
    // as they are used.
    const std::vector<JsonValue> storage = engine.Selection();
    std::vector<const JsonValue*> selection;
    for (const JsonValue& e : storage) {
        selection.push_back(&e);
    }
    // Captures selection by reference, which lets the same test run again after the wait on the
    // refilled list.
    auto usesWorking = [&services, &engine, &field, &selection] {
        return services.Working != nullptr &&
               WorkingColors::Uses(field, engine.DocumentBase().View() != nullptr, !selection.empty(),
                                   services.ArmedTool ? services.ArmedTool() : "");
    };
    const bool working = usesWorking();
    const auto targets = WorkingColors::Targets(selection, field);
    if (!working && targets.empty()) {
        co_return;
    }
    // Context, armed tool and working colour revision are noted together. A difference in any one
    // of them after the wait drops the result.
    const std::string context = panel->AuthoringContext();
    const std::string tool = services.ArmedTool ? services.ArmedTool() : "";
    const uint64_t revision = services.Working != nullptr ? services.Working->Revision() : 0;
    const JsonValue initial =
        working ? services.Working->Working(field) : WorkingColors::Initial(*targets.front(), field);
    // Ids are kept in place of pointers, because the live painting and the final edit work on
    // trees other than these copies.
    std::vector<std::string> ids;
    for (const JsonValue* t : targets) {
        ids.emplace_back(ElementOperations::IdOf(*t));
    }
    InspectorServices::Live live;
    // Live painting needs all three paint services and applies to elements only. A working colour
    // is stored once, at the end.
    const bool preview = !working && services.BeginPaint && services.Paint && services.EndPaint;
    if (preview) {
        services.BeginPaint();
        // The popup may call this while the panel is being torn down, so it goes through the
        // guarded pointer.
        live = [self, ids, field](const JsonValue& colour) {
            if (self)
                self->services_.Paint([&](JsonValue& tree) { WorkingColors::Paint(tree, ids, field, colour); });
        };
    }
    std::optional<JsonValue> result;
    std::exception_ptr failure;
    try {
        Task<std::optional<JsonValue>> editing = services.EditColor(anchor, title, initial, live);
        result = co_await std::move(editing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The panel went away with its window while the popup was open.
    if (!self) {
        co_return;
    }
    // Matches BeginPaint for every outcome while the panel lives: a chosen colour, a cancelled
    // popup and a failure.
    if (preview) {
        services.EndPaint();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Anything that moved on meanwhile (another selection, an edit, another tool) drops it.
    if (!result || self->AuthoringContext() != context ||
        (services.ArmedTool ? services.ArmedTool() : "") != tool ||
        (services.Working != nullptr ? services.Working->Revision() : 0) != revision) {
        co_return;
    }
    std::vector<JsonValue> now = engine.Selection();
    // The old pointers are replaced by ones into the present selection before usesWorking reads
    // the list again.
    selection.clear();
    for (const JsonValue& e : now) {
        selection.push_back(&e);
    }
    if (usesWorking() != working) {
        co_return;
    }
    // A working colour is not part of the document, so there is no edit to make, and Notify is
    // called to tell that something changed.
    if (working) {
        services.Working->Set(field, *result);
        engine.Notify();
        co_return;
    }
    const JsonValue colour = *result;
    // The accepted colour goes in as one edit, aimed at the ids noted when the popup opened.
    engine.Edit([ids, field, colour](JsonValue& tree) { WorkingColors::Paint(tree, ids, field, colour); });
}

// Adds the style buttons and the two alignment groups to the text section. Their refreshers
// consider only the elements that carry the given property.
void InspectorPanel::BuildTextControls() {
    auto* styles = new QWidget;
    auto* row = new QHBoxLayout(styles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (const auto& style : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"bold", "B", "bold"}, {"italic", "I", "italic"}, {"underline", "U", "underline"},
             {"strikethrough", "S", "strike"}}) {
        // Named copies: lambdas capture them (clang 14 cannot capture structured bindings).
        const std::string key = std::get<0>(style);
        const std::string& letter = std::get<1>(style);
        const std::string& icon = std::get<2>(style);
        std::string id = "editor.property." + key;
        UButton* b = builder_.Button(
            id, letter,
            [this, key] {
                // The style keys are commands: the button runs the same one the key and the
                // menu item run.
                if (services_.RunCommand) {
                    Run([this] { ApplyFields(); });
                    // Run reports a failed apply and does not pass it on, so a draft that is still
                    // pending means the values were refused. The command is then not started.
                    if (!draft_.Pending()) {
                        Start(Shown(this, services_.RunCommand(key)), QtExecutor::Interface());
                    }
                    return;
                }
                // Without a command service the engine toggles the style directly. Here a failed
                // apply throws past the toggle inside the same Run.
                Run([this, key] {
                    ApplyFields();
                    engine_.ToggleText(key);
                });
            },
            icon, "iconToggle", "", 32);
        b->SetWidthValue(33);
        if (const EditorCommand* command = EditorCommands::Find(key)) {
            b->setToolTip(QtPaint::Q(EditorCommands::Title(*command, false) +
                                     " · если начертания нет в шрифте, используется имитация"));
        }
        controls_[id] = b;
        row->addWidget(b);
        refreshers_.push_back([this, b, key] {
            const std::vector<const JsonValue*> all = engine_.Chosen(true);
            auto targets = InspectorFill::ForProperty(all, key);
            b->setEnabled(!targets.empty());
            // The button is lit only when every target has the style. The emptiness test comes
            // first because all_of accepts an empty list.
            b->SetSelected(!targets.empty() && std::all_of(targets.begin(), targets.end(), [&](const JsonValue* e) {
                return AuthoringValues::Flag(*e, key, false);
            }));
        });
    }
    row->addStretch(1);
    // Arrange finds this row by its name, as it was not made by AddRow.
    styles->setObjectName("editor.property.styles");
    bodies_["text"]->addWidget(styles);

    // (value, caption, icon): an icon toggle shows its icon only, the caption is its tooltip.
    using Segments = std::vector<std::tuple<std::string, std::string, std::string>>;
    for (auto [key, caption, segments] : std::vector<std::tuple<std::string, std::string, Segments>>{
             {"horizontalAlignment", "По горизонтали",
              {{"left", "Слева", "text-left"},
               {"center", "По центру", "text-center"},
               {"right", "Справа", "text-right"},
               {"justify", "По ширине", "text-justify"}}},
             {"verticalAlignment", "По вертикали",
              {{"top", "Сверху", "align-top"},
               {"middle", "Посередине", "align-middle"},
               {"bottom", "Снизу", "align-bottom"}}}}) {
        auto* group = new QWidget;
        auto* line = new QHBoxLayout(group);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        std::vector<std::pair<std::string, UButton*>> buttons;
        // The four horizontal segments come to 4 × 33.25 = 133 in width, the three vertical ones
        // to 3 × 33.33 = 99.99.
        const double width = segments.size() == 4 ? 33.25 : 33.33;
        for (const auto& [value, label, icon] : segments) {
            std::string id = "editor.property." + key + "." + value;
            // Copies for the lambda, which must not refer to the loop's own variables after the
            // loop ends.
            std::string k = key;
            std::string v = value;
            UButton* b = builder_.Button(id, label, [this, k, v] {
                Run([this, k, v] {
                    ApplyFields();
                    engine_.Property(k, JsonValue::String(v), std::string("text"));
                });
            }, icon, "iconToggle", "", 30);
            b->SetWidthValue(width);
            controls_[id] = b;
            line->addWidget(b);
            buttons.emplace_back(value, b);
        }
        AddRow("text", "editor.property." + key, caption, group);
        std::string k = key;
        refreshers_.push_back([this, buttons, k] {
            const std::vector<const JsonValue*> all = engine_.Chosen(true);
            auto targets = InspectorFill::ForProperty(all, k);
            bool same = InspectorFill::Same(targets, k);
            const JsonValue* v = same ? targets.front()->Find(k) : nullptr;
            std::string value = v && v->IsString() ? v->AsString() : "";
            for (const auto& [segment, b] : buttons) {
                b->setEnabled(!targets.empty());
                // When the targets differ no segment is lit, so a mixed selection is not mistaken
                // for one of the values.
                b->SetSelected(same && value == segment);
            }
        });
    }
}

// Returns a text that changes whenever pending input or an open picker should no longer apply.
// Callers only compare two results and never take the text apart; a Context service replaces the
// default form.
std::string InspectorPanel::AuthoringContext() const {
    if (services_.Context) {
        return services_.Context();
    }
    // Every edit makes a new tree and the one replaced stays in the undo history, so the
    // tree's address tells an edited document from the one typing began on.
    char tree[32];
    // The address is written out as text only to be compared, and nothing reads it back as a
    // pointer.
    std::snprintf(tree, sizeof tree, "%p", static_cast<const void*>(engine_.DocumentBase().View()));
    return engine_.Context() + "|" + tree;
}

// Adds the family and face buttons, whose captions are worked out the same way.
void InspectorPanel::BuildFontControls() {
    UButton* font = builder_.Async("editor.property.fontFamily", "—",
                                   [this] { return Shown(this, PickFamily(this)); });
    UButton* face = builder_.Async("editor.property.fontName", "—",
                                   [this] { return Shown(this, PickFace(this)); });
    controls_["editor.property.fontFamily"] = font;
    controls_["editor.property.fontName"] = face;
    AddRow("text", "editor.property.fontFamily", "Шрифт", font);
    AddRow("text", "editor.property.fontName", "Начертание", face);
    // Gives a dash for no targets, the mixed text for differing values, and otherwise the stored
    // string, empty when the value is missing or not a string.
    auto caption = [](const std::vector<const JsonValue*>& targets, const char* key) -> std::string {
        if (targets.empty()) {
            return "—";
        }
        if (!InspectorFill::Same(targets, key)) {
            return InspectorFill::kMixed;
        }
        const JsonValue* v = targets.front()->Find(key);
        return v && v->IsString() ? v->AsString() : "";
    };
    refreshers_.push_back([this, font, face, caption] {
        const std::vector<const JsonValue*> all = engine_.Chosen(true);
        auto families = InspectorFill::ForProperty(all, "fontFamily");
        font->setEnabled(!families.empty());
        font->SetDaduz(caption(families, "fontFamily"));
        auto names = InspectorFill::ForProperty(all, "fontName");
        // A face belongs to one family, so the face button needs all targets to share the family,
        // even when their faces differ.
        face->setEnabled(InspectorFill::Same(names, "fontFamily"));
        face->SetDaduz(caption(names, "fontName"));
    });
}

namespace {

bool IsBarcode(const JsonValue& e) { return ElementKinds::IsBarcodeKind(KindOf(e)); }

// The resolutions on offer. Zero stands for automatic: RefreshBarcodeStatus then takes the value
// of the AutomaticDpi service.
const int32_t kResolutions[] = {0, 203, 300, 600};

}  // namespace

// Adds the kind button and the reset button, which work on a single barcode, and then the status
// block.
void InspectorPanel::BuildBarcodeControls() {
    QVBoxLayout* body = bodies_["barcode"];
    UButton* kind = builder_.Async("editor.barcode.kind", "", [this] { return Shown(this, ChangeKind(this)); });
    kind->SetHeightValue(24);
    controls_["editor.barcode.kind"] = kind;
    UDaduz* kindCaption = builder_.Daduz("editor.barcode.kind.caption", "Тип штрихкода", "", std::nullopt, "caption");
    auto* kindRow = new PropertyRow(builder_, kindCaption, kind, false, nullptr, false);
    kindRow->setObjectName("editor.barcode.kind.row");
    body->addWidget(kindRow);

    UButton* reset = builder_.Button("editor.barcode.reset", "Сбросить", [this] {
        Run([this] {
            ApplyFields();
            // The id is read after the draft is applied, and the closure keeps a copy of it.
            const std::optional<std::string> id = engine_.Primary();
            if (!id) {
                return;
            }
            std::string target = *id;
            engine_.Edit([target](JsonValue& t) { BarcodeStatus::Reset(t, target); });
        });
    }, std::nullopt, "button", "", 28);
    reset->SetMinWidthValue(88);
    controls_["editor.barcode.reset"] = reset;
    // The holder carries the margin above the button, so hiding it removes the gap along with the
    // button.
    resetHolder_ = new QWidget;
    resetHolder_->setObjectName("editor.barcode.reset.holder");
    auto* resetLine = new QHBoxLayout(resetHolder_);
    resetLine->setContentsMargins(0, 10, 0, 0);
    resetLine->addStretch(1);
    resetLine->addWidget(reset);
    body->addWidget(resetHolder_);

    refreshers_.push_back([this, kind, reset] {
        const std::optional<JsonValue> element = Single();
        // The later lines dereference element only behind this flag, which is false when the
        // selection is not exactly one element.
        const bool barcode = element && IsBarcode(*element);
        // A locked barcode still shows its kind, but can be neither changed nor reset.
        const bool editable = barcode && !AuthoringValues::Flag(*element, "locked", false);
        kind->setEnabled(editable);
        reset->setEnabled(editable);
        resetHolder_->setVisible(barcode && AuthoringValues::Flag(*element, "barcodeUseCustomSize", false));
        kind->SetDaduz(barcode ? BarcodePolicy::Title(KindOf(*element)) : "—");
    });
    BuildBarcodeStatus();
}

// Builds the resolution row, the status line with its icon, the unfolding list of issues and the
// print note. All of them start with placeholder content that RefreshBarcodeStatus replaces.
void InspectorPanel::BuildBarcodeStatus() {
    QVBoxLayout* body = bodies_["barcode"];
    UButton* dpi = builder_.Async("editor.barcode.dpi", "203", [this] { return Shown(this, PickDpi(this)); });
    dpi->SetHeightValue(24);
    controls_["editor.barcode.dpi"] = dpi;
    UDaduz* dpiCaption =
        builder_.Daduz("editor.barcode.dpi.caption", "Разрешение принтера, dpi", "", std::nullopt, "caption");
    auto* dpiRow = new PropertyRow(builder_, dpiCaption, dpi, false, nullptr, false);
    dpiRow->setObjectName("editor.barcode.dpi.row");
    body->addWidget(dpiRow);

    statusStack_ = new QWidget;
    statusStack_->setObjectName("editor.barcode.status");
    auto* stack = new QVBoxLayout(statusStack_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);

    auto* line = new QWidget;
    line->setFixedHeight(24);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // This button serves as a picture only: it has an empty handler, takes no focus and lets mouse
    // events through.
    UButton* icon = builder_.Button("editor.barcode.status.icon", "Проверка пройдена", [] {},
                                    std::string("validation-success"), "icon", "", 14);
    icon->SetWidthValue(14);
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    controls_["editor.barcode.status.icon"] = icon;
    statusTitle_ = builder_.Daduz("editor.barcode.status.title", "Проверка пройдена", "", std::nullopt, "caption");
    UButton* info = builder_.Button("editor.barcode.info", "О проверке штрихкода", [this] { ToggleInfo(); },
                                    std::string("info-outline"), "icon", "", 24);
    info->SetWidthValue(24);
    controls_["editor.barcode.info"] = info;
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(statusTitle_, 1);
    row->addWidget(info);
    stack->addWidget(line);

    UButton* disclosure = builder_.Button("editor.barcode.status.disclosure", "", [this] {
        expanded_ = !expanded_;
        UpdateDisclosure();
    }, std::string("chevron-right"), "button", "", 24);
    controls_["editor.barcode.status.disclosure"] = disclosure;
    auto* disclosureLine = new QHBoxLayout;
    // The indent lines up with the status title: 14 for the icon plus 7 of spacing makes 21. The
    // issue list below uses the same figure.
    disclosureLine->setContentsMargins(21, 0, 0, 0);
    disclosureLine->addWidget(disclosure);
    disclosureLine->addStretch(1);
    stack->addLayout(disclosureLine);

    issueList_ = new QWidget;
    issueList_->setObjectName("editor.barcode.status.issues");
    auto* list = new QVBoxLayout(issueList_);
    list->setContentsMargins(21, 0, 0, 0);
    list->setSpacing(7);
    issueList_->hide();
    stack->addWidget(issueList_);

    printNote_ = new TokenText(builder_.Styles(), "TextMuted", "", 12);
    printNote_->setObjectName("editor.barcode.status.printNote");
    printNote_->SetWrap(true);
    printNote_->hide();
    stack->addWidget(printNote_);
    body->addWidget(statusStack_);

    refreshers_.push_back([this] { RefreshBarcodeStatus(); });
    // The status texts are put together in code, so they are rebuilt when the language changes.
    // The returned token is what the destructor uses to unregister.
    language_ = UiLanguage::OnChanged([this] { RefreshBarcodeStatus(); });
}

// Checks the single selected barcode at the chosen resolution and shows the result. It runs at
// every refresh, so it rebuilds the issue list while keeping the unfolded state for the same
// barcode.
void InspectorPanel::RefreshBarcodeStatus() {
    const int32_t quality = services_.Dpi ? services_.Dpi() : 203;
    // The automatic value is asked for only when the setting is 0. With a setting of 300 the check
    // uses 300; with 0 and an automatic value of 600 it uses 600.
    const int32_t automatic = quality == 0 && services_.AutomaticDpi ? services_.AutomaticDpi() : 203;
    Control("editor.barcode.dpi")->SetDaduz(BarcodeStatus::DpiCaption(quality, automatic));

    const JsonValue* tree = engine_.DocumentBase().View();
    const std::optional<JsonValue> element = Single();
    const std::optional<std::string> primary = engine_.Primary();
    std::optional<std::string> key;
    // The key joins the document generation and the element id, as in "7/a1", so the same id in
    // another generation counts as another barcode.
    if (tree && element && primary && IsBarcode(*element)) {
        key = std::to_string(engine_.DocumentBase().Generation()) + "/" + *primary;
    }
    if (key != statusKey_) {
        // Another barcode or document: its popover and unfolded list were about the last one.
        CloseInfo();
        statusKey_ = key;
        expanded_ = false;
    }
    // Without a key there is no single barcode to report on, and the return below keeps the code
    // after it from reading an empty element.
    statusStack_->setVisible(key.has_value());
    if (!key) {
        return;
    }
    const int32_t resolution = quality != 0 ? quality : automatic;
    TextShaper* shaper = services_.Shaper ? services_.Shaper() : nullptr;
    const BarcodeStatus::View view =
        BarcodeStatus::Of(BarcodePreflight::Issues(*tree, resolution, shaper, *primary), *primary);
    statusTitle_->SetText(view.Title);
    // The role picks the look of the title, and Apply puts the new role into effect.
    statusTitle_->Bound().Binding().SetRole(view.Role);
    statusTitle_->Apply(false);
    UButton* icon = Control("editor.barcode.status.icon");
    icon->SetIcon(view.Icon);
    icon->SetDaduz(view.Title);
    icon->Bound().Binding().SetRole(view.Role);
    icon->update();

    const std::optional<std::string> note = BarcodeStatus::PrintNote(*element, *tree);
    printNote_->SetText(note.value_or(""));
    printNote_->setVisible(note.has_value());

    // The old lines are deleted at once, because the new ones take the same object names, starting
    // again at ".0".
    for (QWidget* old : issueList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete old;
    }
    for (size_t i = 0; i < view.Issues.size(); ++i) {
        auto* issue = new TokenText(builder_.Styles(), "TextMuted", "• " + view.Issues[i], 12);
        issue->setObjectName(QString::fromStdString("editor.barcode.status.issue." + std::to_string(i)));
        issue->SetWrap(true);
        // The filter is a child of the line it watches and is deleted with it.
        issue->installEventFilter(new WrapHeight(issue));
        issueList_->layout()->addWidget(issue);
    }
    // UpdateDisclosure works from these two numbers, so a click on the disclosure can redraw it
    // without running the check again.
    listed_ = view.Issues.size();
    listedErrors_ = view.Errors;
    UpdateDisclosure();
}

// Brings the disclosure button and the list into line with expanded_ and listed_. An empty list
// also resets expanded_, so issues that turn up later start folded.
void InspectorPanel::UpdateDisclosure() {
    if (listed_ == 0) {
        expanded_ = false;
    }
    UButton* disclosure = Control("editor.barcode.status.disclosure");
    disclosure->setVisible(listed_ > 0);
    issueList_->setVisible(expanded_ && listed_ > 0);
    disclosure->SetIcon(std::string(expanded_ ? "chevron-down" : "chevron-right"));
    disclosure->SetDaduz(listed_ > 0 ? BarcodeStatus::Disclosure(static_cast<int64_t>(listed_), listedErrors_) : "");
}

// Opens the explanation beside the info button, or closes it when it is already open. The state
// before the click is traced first.
void InspectorPanel::ToggleInfo() {
    UiTraceRecord action;
    action.Set("kind", "barcode-info-action").Set("open", info_ != nullptr);
    UiMeasurement::Write(action);
    if (info_) {
        CloseInfo();
        return;
    }
    UButton* anchor = Control("editor.barcode.info");
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    auto* heading = new TokenText(builder_.Styles(), "Text", "Проверка штрихкода", 13);
    heading->setObjectName("editor.barcode.info.heading");
    heading->SetWrap(true);
    heading->SetBold(true);
    auto* text = new TokenText(builder_.Styles(), "Text",
                               "Проверка охватывает значение, формат, контрольную цифру, размеры, свободные зоны, "
                               "границы этикетки и толщину штриха при выбранном разрешении. Проверьте "
                               "напечатанный штрихкод сканером.",
                               12);
    text->setObjectName("editor.barcode.info.body");
    text->SetWrap(true);
    stack->addWidget(heading);
    stack->addWidget(text);
    UPanel* surface = builder_.Panel("editor.barcode.info.surface", "О проверке штрихкода", content, "body");
    surface->setFixedWidth(300);
    // The surface must be able to take focus, because eventFilter handles Escape only from key
    // presses sent to it.
    surface->setFocusPolicy(Qt::StrongFocus);
    surface->installEventFilter(this);
    infoSurface_ = surface;
    auto* flyout = new PlainFlyout(DesignKit::PopoverCard(builder_.Styles(), surface), anchor->window());
    // Closing the flyout destroys it, which makes the destroyed connection below the last chance
    // to record the closing.
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    info_ = flyout;
    // Once, however it goes (toggle, Escape, another barcode, a click elsewhere).
    auto closed = std::make_shared<bool>(false);
    infoClosed_ = [closed] {
        // All copies of this function share one flag. The first call finds false and writes the
        // record, later ones find true and return.
        if (std::exchange(*closed, true))
            return;
        UiTraceRecord record;
        record.Set("kind", "barcode-info-closed");
        UiMeasurement::Write(record);
    };
    // The connection holds its own copy of the function and no pointer to the panel, so it still
    // works after the panel is gone.
    QObject::connect(flyout, &QObject::destroyed, [trace = infoClosed_] { trace(); });
    flyout->ShowAt(*anchor);
    // Right of the info button rather than under it; the button sits by the inspector's
    // right edge, so where the screen ends there it opens to the button's left instead.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, so the limit is one more. With a limit of 1920,
        // a flyout 300 wide and a button from 1676 to 1700, 2000 is too far and x becomes 1676 -
        // 300 = 1376.
        if (at.x() + flyout->width() > area.right() + 1)
            at.setX(anchor->mapToGlobal(QPoint(0, 0)).x() - flyout->width());
        // std::clamp needs its upper bound not to be below the lower one. The inner max ensures
        // that when the flyout is larger than the screen, and the flyout then starts at the
        // screen's edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - flyout->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - flyout->height())));
    }
    // Moved after ShowAt, so this position replaces the one the flyout was shown at.
    flyout->move(at);
    QPointer<QWidget> focus(surface);
    QPointer<PlainFlyout> opened(flyout);
    QTimer::singleShot(0, this, [this, focus, opened] {
        // By the time this runs the flyout may be gone, or closed and followed by another; only
        // the one opened by this call is focused and traced.
        if (!focus || !opened || info_ != opened || !focus->window()->isVisible())
            return;
        focus->setFocus(Qt::PopupFocusReason);
        const QPoint at = focus->mapToGlobal(QPoint(0, 0));
        UiTraceRecord record;
        record.Set("kind", "barcode-info-opened")
            .Set("bounds", fmt::format("{}, {}, {}, {}", focus->x(), focus->y(), focus->width(),
                                       focus->height()))
            .Set("screen", fmt::format("{}, {}", at.x(), at.y()));
        UiMeasurement::Write(record);
    });
}

// Gives the selected element only when exactly one is selected. None and several both yield an
// empty result, which the barcode section treats as nothing to show.
std::optional<JsonValue> InspectorPanel::Single() const {
    return engine_.SelectedIds().size() == 1 ? engine_.Element() : std::nullopt;
}

// The open explanation flyout, or null while it is closed.
PlainFlyout* InspectorPanel::BarcodeInfo() const { return info_; }

// Closes the explanation if it is open, and otherwise does nothing, so callers need not check
// first.
void InspectorPanel::CloseInfo() {
    if (info_) {
        PlainFlyout* open = info_;
        // Cleared before the flyout is hidden, so a nested call made during the hiding finds
        // nothing left to close.
        info_ = nullptr;
        if (infoClosed_)
            infoClosed_();
        open->hide();
        // Deletion is deferred because the call can come from a key event of the flyout's own
        // surface, which must not vanish while the event is being handled.
        open->deleteLater();
    }
}

// Asks for another barcode kind and changes the primary element to it. The typed values are
// applied before the context is noted, since that edit would otherwise make the context differ.
Task<void> InspectorPanel::ChangeKind(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    self->ApplyFields();
    const std::optional<std::string> id = self->engine_.Primary();
    if (!self->services_.PickKind || !id) {
        co_return;
    }
    const std::string context = self->AuthoringContext();
    // Stays empty when the id is not found in the tree, and the chooser is then opened without a
    // current kind.
    std::optional<std::string> current;
    if (const JsonValue* element = ElementOperations::ElementIn(self->engine_.DocumentBase().View(), *id)) {
        current = KindOf(*element);
    }
    Task<std::optional<std::string>> asked = self->services_.PickKind(current);
    const std::optional<std::string> picked = co_await std::move(asked);
    // Other edits may have happened while the chooser was open.
    if (!self || !picked || picked == current || *picked == "qrTemplate" ||
        self->AuthoringContext() != context) {
        co_return;
    }
    EditorEngineBase* engine = &self->engine_;
    const std::string target = *id;
    const std::string kind = *picked;
    // The lambda passed on lets ChangeKind ask the engine for a new element of a given kind.
    engine->Edit([engine, target, kind](JsonValue& t) {
        BarcodeStatus::ChangeKind(t, target, kind,
                                  [engine](std::string_view k) { return engine->NewElement(k); });
    });
}

// Offers the printer resolutions. The setting is kept through a service and not in the document,
// so no draft is applied and no context is compared.
Task<void> InspectorPanel::PickDpi(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    if (!self->services_.Pick || !self->services_.SetDpi) {
        co_return;
    }
    const int32_t automatic = self->services_.AutomaticDpi ? self->services_.AutomaticDpi() : 203;
    InspectorServices::Options options;
    for (int32_t dpi : kResolutions) {
        // The number as text is the option's id, so "300" leads back to 300 and "0" to automatic.
        options.emplace_back(std::to_string(dpi), BarcodeStatus::DpiCaption(dpi, automatic));
    }
    const std::string popup = "editor.barcode.dpi.menu";
    const std::string title = "Разрешение принтера, dpi";
    Task<std::optional<std::string>> asked =
        self->services_.Pick(self->Control("editor.barcode.dpi"), popup, title, options);
    const std::optional<std::string> picked = co_await std::move(asked);
    if (!self || !picked) {
        co_return;
    }
    for (int32_t dpi : kResolutions) {
        if (std::to_string(dpi) == *picked) {
            self->services_.SetDpi(dpi);
            // SetDpi is not an engine edit, so Notify is called for listeners to learn of it.
            self->engine_.Notify();
        }
    }
}

// Puts the rows of four sections into reading order, since the builders added them grouped by type
// of control. Each named row is taken out and appended, so rows not named here stay above the
// named ones, and names without a row are skipped.
void InspectorPanel::Arrange() {
    const std::map<std::string, std::vector<std::string>> order = {
        {"transform",
         {"editor.inspector.object.xMM", "editor.inspector.object.yMM", "editor.inspector.object.widthMM",
          "editor.inspector.object.heightMM", "editor.inspector.object.rotation", "editor.property.locked",
          "editor.property.hidden", "editor.property.keepAspect"}},
        {"graphics",
         {"editor.property.fillEnabled", "editor.property.fill", "editor.property.strokeEnabled",
          "editor.property.stroke", "editor.inspector.object.lineWidthMM", "editor.property.strokeStyle",
          "editor.property.lineCap", "editor.property.lineJoin", "editor.property.cornerRadiiLinked",
          "editor.inspector.object.cornerTopLeftMM", "editor.inspector.object.cornerTopRightMM",
          "editor.inspector.object.cornerBottomRightMM", "editor.inspector.object.cornerBottomLeftMM"}},
        {"text",
         {"editor.property.text.foreground", "editor.inspector.object.fontSizePt", "editor.property.shrinkToFit",
          "editor.inspector.object.lineSpacing", "editor.inspector.object.kerningPt", "editor.property.fontFamily",
          "editor.property.fontName", "editor.property.styles", "editor.property.horizontalAlignment",
          "editor.property.verticalAlignment", "editor.property.wraps"}},
        {"barcode",
         {"editor.barcode.kind.row", "editor.property.foreground", "editor.property.barcodeUseCustomSize",
          "editor.inspector.object.barcodeBarWidthMM", "editor.inspector.object.barcodeBarHeightMM",
          "editor.inspector.object.barcodeFitMM", "editor.inspector.object.barcodeSpacing",
          "editor.inspector.object.barcodeBottomOffsetMM", "editor.barcode.reset.holder",
          "editor.property.showHumanReadable", "editor.barcode.dpi.row", "editor.barcode.status"}},
    };
    for (const auto& [section, names] : order) {
        QVBoxLayout* body = bodies_[section];
        QWidget* host = body->parentWidget();
        for (const std::string& name : names) {
            // Only direct children are searched, which finds the row itself and not a control of
            // the same name inside it.
            if (auto* w = host->findChild<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly)) {
                body->removeWidget(w);
                body->addWidget(w);
            }
        }
    }
}

// Fills the caller's storage with the eligible elements and returns pointers into it. The pointers
// last only as long as storage lives unchanged, which is why the caller owns it.
std::vector<const JsonValue*> InspectorPanel::Eligible(std::vector<JsonValue>& storage) const {
    storage = engine_.Eligible();
    std::vector<const JsonValue*> out;
    for (const JsonValue& e : storage) {
        out.push_back(&e);
    }
    return out;
}

// Writes every field from the document and starts a fresh draft, which discards whatever was
// typed. Refresh therefore calls it only without a pending draft, while cancel and apply call it
// on purpose.
void InspectorPanel::Fill() {
    // The old value is put back at the end instead of false, because Fill also runs inside
    // Refresh, where the flag must stay set.
    bool was = refreshing_;
    refreshing_ = true;
    ++fills_;
    InspectorInput input{engine_.DocumentBase().View(), engine_.Chosen(true),
                         services_.Units ? services_.Units() : "mm"};
    std::vector<InspectorFieldState> states = InspectorFill::Fill(input);
    std::vector<TypedField> shown;
    for (size_t i = 0; i < states.size(); ++i) {
        const InspectorFieldState& s = states[i];
        // States and fields are paired by index, so InspectorFill::Fill must return them in the
        // order of Rows.
        Field& f = *fields_[i];
        f.Row->setVisible(s.Shown);
        f.Edit->setEnabled(s.Enabled);
        f.Caption->SetText(s.Caption);
        if (f.Unit && f.Unit->Text() != s.Unit) {
            f.Unit->SetText(s.Unit);
            // "дюйм" is wider than "мм": the field lays its unit out again at the new width.
            f.Edit->SetUnit(f.Unit);
        }
        f.Edit->setToolTip(QString::fromStdString(s.Tooltip));
        f.Edit->SetPlaceholder(s.Placeholder);
        // An open composition keeps its field: the text under the input method is the user's.
        if (f.Edit->Text() != s.Text && !f.Edit->ImeActive()) {
            f.Edit->SetText(s.Text);
        }
        shown.push_back({s.Key, s.Text, s.Text, s.Shown});
    }
    // The draft is replaced after the texts are written. The change signals of those writes end
    // early in Typed, because refreshing_ is set.
    draft_.Filled(std::move(shown));
    UpdateDraftBar();
    refreshing_ = was;
}

// Brings the panel up to date with the engine. All state is read afresh, so it may be called at
// any time and repeatedly.
void InspectorPanel::Refresh() {
    bool was = refreshing_;
    refreshing_ = true;
    try {
        // Input in progress survives a refresh: only the text fields are left alone, while the
        // other controls and the sections still follow the selection.
        if (!draft_.Pending()) {
            Fill();
        }
        for (const auto& refresh : refreshers_) {
            refresh();
        }
        const std::vector<const JsonValue*> selected = engine_.Chosen(false);
        for (const auto& [id, section] : sections_) {
            section->Root()->setVisible(InspectorFill::SectionShown(id, selected));
        }
    } catch (...) {
        // If the flag stayed set after a failure, Typed would take all later keystrokes for its
        // own writes and ignore them.
        refreshing_ = was;
        throw;
    }
    refreshing_ = was;
}

// Reacts to every change of a field's text, whether typed or written by Fill. An error mark on the
// field goes away with the first change.
void InspectorPanel::Typed(Field& field) {
    ClearFieldProblem(field);
    bool size = field.Definition.Key == "daduz.widthMM" || field.Definition.Key == "daduz.heightMM";
    // Text written by Fill is not user input and must not create a draft, but a changed size may
    // still alter the orientation.
    if (refreshing_) {
        if (size) {
            RefreshOrientation();
        }
        return;
    }
    // The context goes in with the text, so that DraftMutation can later tell whether the document
    // has moved on since.
    draft_.Typed(field.Definition.Key, field.Edit->Text(), false, AuthoringContext());
    UpdateDraftBar();
    if (size) {
        RefreshOrientation();
    }
}

void InspectorPanel::UpdateDraftBar() {
    // Fields and their signals exist before the bar does during construction.
    if (!draftRoot_) {
        return;
    }
    draftRoot_->setVisible(draft_.Pending());
    apply_->setEnabled(draft_.Valid());
    draftStatus_->SetText(draft_.Status());
}

// Turns the draft into a function that edits a tree, without touching the document itself. An
// empty function means there is nothing to change; stale or unreadable input throws.
std::function<void(JsonValue& tree)> InspectorPanel::DraftMutation() {
    if (!draft_.Pending()) {
        return {};
    }
    // Values typed against one state are not written into another. This is tested before any field
    // is read.
    if (draft_.Stale(AuthoringContext())) {
        throw InvalidDataError(InspectorEdits::kStale);
    }
    std::vector<JsonValue> storage;
    std::vector<const JsonValue*> eligible = Eligible(storage);
    InspectorChanges changes;
    try {
        changes = InspectorEdits::Changes(draft_.Fields(), services_.Units ? services_.Units() : "mm", eligible);
    } catch (const InspectorFieldProblem& problem) {
        // The field is marked where the mistake is, and the exception then goes on so that the
        // caller stops and reports it.
        FieldProblem(problem.Key(), problem.Note());
        throw;
    }
    if (changes.empty()) {
        return {};
    }
    return InspectorEdits::Mutation(std::move(changes), eligible);
}

// Commits the typed values as one edit and does nothing without a draft. It throws on bad input,
// which callers rely on: their next step is skipped and the draft stays on screen.
void InspectorPanel::ApplyFields() {
    if (!draft_.Pending()) {
        return;
    }
    std::function<void(JsonValue& tree)> mutation = DraftMutation();
    // The input amounts to no change. Refilling restores the usual form of the text and ends the
    // draft.
    if (!mutation) {
        Fill();
        return;
    }
    engine_.Edit(std::move(mutation));
    // Refresh leaves a pending draft untouched, so the draft has to be ended here explicitly.
    Fill();
    std::vector<JsonValue> after;
    std::vector<const JsonValue*> moved = Eligible(after);
    const JsonValue* label = LabelOf(engine_.DocumentBase().View());
    // This is only a notice: the edit is already made and stays, even if an element now lies
    // outside the label.
    if (label && EditorGeometry::OutsideDaduz(*label, moved) && services_.Error) {
        services_.Error(InspectorEdits::kOutside);
    }
}

Task<bool> InspectorPanel::Resolve() {
    return ResolveFlow(this);
}

// Settles a pending draft by asking the user. True means the caller may go on, false that the
// draft stands and the caller should stop.
Task<bool> InspectorPanel::ResolveFlow(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    if (!self->draft_.Pending()) {
        co_return true;
    }
    // A question already open is not asked twice, and the second caller gets false. Without a way
    // to ask, the draft is kept too.
    if (self->questionOpen_ || !self->services_.Ask) {
        co_return false;
    }
    self->questionOpen_ = true;
    std::string answer = "cancel";
    std::exception_ptr failure;
    try {
        const std::string title = InspectorDraft::kQuestionTitle;
        const std::string text = InspectorDraft::kQuestionText;
        // Whether the draft is valid decides which answers are offered.
        const auto choices = InspectorDraft::QuestionChoices(self->draft_.Valid());
        Task<std::string> asked = self->services_.Ask(title, text, choices);
        answer = co_await std::move(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    // Reset before the failure is passed on; otherwise every later call would give up at the test
    // above.
    self->questionOpen_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Fill puts back the document's values and so ends the draft.
    if (answer == "discard") {
        self->Fill();
        co_return true;
    }
    if (answer != "apply") {
        co_return false;
    }
    try {
        // The values can still be refused here, for instance when they are stale. The error is
        // shown and the caller is told not to go on.
        self->ApplyFields();
        co_return true;
    } catch (const std::exception& e) {
        if (self->services_.Error) {
            self->services_.Error(R::Error(&e));
        }
    }
    co_return false;
}

// Reports the direction that eventFilter last gave the bar: true while the buttons stand beside
// the status.
bool InspectorPanel::DraftButtonsBeside() const {
    return static_cast<QBoxLayout*>(barHost_->layout())->direction() == QBoxLayout::LeftToRight;
}

Task<void> InspectorPanel::DeleteSelected() {
    return DeleteFlow(this);
}

// Deletes the selection, asking first only when typed values would be lost with it.
Task<void> InspectorPanel::DeleteFlow(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    const std::optional<std::string> primary = self->engine_.Primary();
    if (!primary) {
        co_return;
    }
    if (self->draft_.Pending()) {
        // Without a way to confirm, nothing is deleted, so a draft is not lost silently.
        if (!self->services_.Confirm) {
            co_return;
        }
        const std::string title = "Удаление";
        const std::string text = "Удалить объект вместе с неприменёнными изменениями свойств?";
        const std::string confirm = "Удалить";
        Task<bool> asked = self->services_.Confirm(title, text, confirm);
        const bool agreed = co_await std::move(asked);
        if (!agreed || !self) {
            co_return;
        }
        // The user agreed to delete a particular object. If another one is primary after the wait,
        // the deletion is refused with a message.
        if (self->engine_.Primary() != primary) {
            throw InvalidDataError("Выбранный объект изменился. Повторите удаление.");
        }
    }
    // The draft goes before the object: with it still pending, a refresh after the deletion would
    // keep the typed text in the fields.
    self->draft_.Drop();
    self->UpdateDraftBar();
    self->engine_.Delete();
}

namespace {

// Wraps a known answer in a task, so Gate can return either this or the task of Resolve.
Task<bool> Ready(bool value) {
    co_return value;
}

}  // namespace

// Tells whether the action with this id may run now. GateAsks decides if the draft matters to that
// action; if it does, the answer comes from the question in Resolve.
Task<bool> InspectorPanel::Gate(const std::string& id) {
    if (!InspectorDraft::GateAsks(id, draft_.Pending(), InspectorDraft::SaveAction(id))) {
        return Ready(true);
    }
    return Resolve();
}

// Wraps a task started by a button: it clears the last error, waits, and shows a failure through
// the Error service. Nothing is thrown further, and a failure after the panel is gone is dropped.
Task<void> InspectorPanel::Shown(InspectorPanel* panel, Task<void> body) {
    QPointer<InspectorPanel> self(panel);
    if (self->services_.ClearError) {
        self->services_.ClearError();
    }
    std::exception_ptr failure;
    try {
        co_await std::move(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && self->services_.Error) {
        self->services_.Error(R::Error(failure));
    }
}

// Offers the label shapes and stores the pick. Applying the draft comes first, so the document
// noted below already contains the typed sizes.
Task<void> InspectorPanel::PickShape(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    self->ApplyFields();
    const JsonValue* tree = self->engine_.DocumentBase().View();
    if (!LabelOf(tree) || !self->services_.Pick) {
        co_return;
    }
    // The address and generation together identify the document. The address is only compared,
    // never followed after the wait until it has proved to be the engine's present document.
    const auto* document = &self->engine_.DocumentBase();
    const int64_t generation = document->Generation();
    const std::string popup = "editor.daduz.shape.menu";
    const std::string title = "Форма этикетки";
    Task<std::optional<std::string>> asked =
        self->services_.Pick(self->Control("editor.daduz.shape.choose"), popup, title, kShapes);
    const std::optional<std::string> picked = co_await std::move(asked);
    // A pick made while the document changed is dropped.
    if (!self || !picked || &self->engine_.DocumentBase() != document ||
        document->Generation() != generation) {
        co_return;
    }
    std::string shapeId = *picked;
    self->engine_.Edit([shapeId](JsonValue& t) {
        JsonValue* label = t.Find("daduz");
        label->Set("shape", JsonValue::String(shapeId));
        // A circle needs equal sides and takes the width for both: 58 by 40 becomes 58 by 58. The
        // other shapes keep the stored sizes.
        if (shapeId == "circle") {
            label->Set("heightMM", JsonValue::Number(ValueRules::N(*label, "widthMM")));
        }
    });
}

// Serves all menus built from ChoiceEntry. The arguments are taken by value, since they are still
// needed after the menu closes.
Task<void> InspectorPanel::PickChoice(InspectorPanel* panel, std::string id, std::string key,
                                      InspectorServices::Options options) {
    QPointer<InspectorPanel> self(panel);
    self->ApplyFields();
    if (!self->services_.Pick) {
        co_return;
    }
    // Noted after the draft is applied, so the panel's own edit does not count as a change made
    // meanwhile.
    const std::string context = self->AuthoringContext();
    const std::string popup = id + ".menu";
    const std::string title;
    Task<std::optional<std::string>> asked = self->services_.Pick(self->Control(id), popup, title, options);
    const std::optional<std::string> picked = co_await std::move(asked);
    if (self && picked && self->AuthoringContext() == context) {
        self->engine_.Property(key, JsonValue::String(*picked));
    }
}

// Lets the user choose a font family and picks a matching face for it, so no element keeps a face
// from its former family.
Task<void> InspectorPanel::PickFamily(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    self->ApplyFields();
    if (!self->services_.Pick || !self->services_.Families) {
        co_return;
    }
    const std::string context = self->AuthoringContext();
    InspectorServices::Options options;
    for (const std::string& family : self->services_.Families()) {
        options.emplace_back(family, family);
    }
    const std::string popup = "font";
    const std::string title = "Шрифт";
    Task<std::optional<std::string>> asked =
        self->services_.Pick(self->Control("editor.property.fontFamily"), popup, title, options);
    const std::optional<std::string> family = co_await std::move(asked);
    if (!self || !family || self->AuthoringContext() != context) {
        co_return;
    }
    // The first face ending in "Regular" is taken, otherwise the first one listed, otherwise the
    // family name. From "Demo-Bold" and "Demo-Regular" comes "Demo-Regular"; from "Demo-Bold" and
    // "Demo-Italic", "Demo-Bold".
    std::string face = *family;
    auto faces = self->services_.Faces ? self->services_.Faces(*family)
                                       : std::vector<std::pair<std::string, std::string>>{};
    for (const auto& f : faces) {
        if (f.second.ends_with("Regular")) {
            face = f.second;
            break;
        }
    }
    if (face == *family && !faces.empty()) {
        face = faces.front().second;
    }
    std::string picked = *family;
    // Family and face are set in the same edit, so they are also undone together. Elements that do
    // not list a font family are passed over.
    self->engine_.EditSelected([picked, face](JsonValue& e) {
        if (Lists(e, "fontFamily")) {
            e.Set("fontFamily", JsonValue::String(picked));
            e.Set("fontName", JsonValue::String(face));
        }
    });
}

// Offers the faces of the family shared by the selection. With differing families there is no
// single list to show, so nothing opens.
Task<void> InspectorPanel::PickFace(InspectorPanel* panel) {
    QPointer<InspectorPanel> self(panel);
    self->ApplyFields();
    std::vector<JsonValue> storage;
    auto targets = InspectorFill::ForProperty(self->Eligible(storage), "fontFamily");
    if (!InspectorFill::Same(targets, "fontFamily") || !self->services_.Pick) {
        co_return;
    }
    const JsonValue* v = targets.front()->Find("fontFamily");
    std::string family = v && v->IsString() ? v->AsString() : "";
    auto faces = self->services_.Faces ? self->services_.Faces(family)
                                       : std::vector<std::pair<std::string, std::string>>{};
    if (faces.empty()) {
        // A family the system lacks has no faces to offer; the label keeps its own.
        throw InvalidDataError("Шрифт «" + family + "» не найден в системе");
    }
    // The context is compared after the wait, so a face of this family is not put on a selection
    // that has since changed.
    const std::string context = self->AuthoringContext();
    InspectorServices::Options options;
    for (const auto& f : faces) {
        options.emplace_back(f.second, f.second);
    }
    const std::string popup = "font-face";
    const std::string title = "Начертание";
    Task<std::optional<std::string>> asked =
        self->services_.Pick(self->Control("editor.property.fontName"), popup, title, options);
    const std::optional<std::string> picked = co_await std::move(asked);
    if (self && picked && self->AuthoringContext() == context) {
        self->engine_.Property("fontName", JsonValue::String(*picked));
    }
}

namespace {

// Looks at presses before the pressed control sees them.
class PressGuard final : public QObject {
  public:
    // The callback returns true to swallow the press; the pressed control then does not receive
    // it.
    explicit PressGuard(std::function<bool(QObject*)> pressed) : pressed_(std::move(pressed)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The test of the event type comes first, so the callback is not run for the many other
        // events that pass through.
        return event->type() == QEvent::MouseButtonPress && pressed_(watched);
    }

  private:
    std::function<bool(QObject*)> pressed_;
};

// Walks up the parents and counts the widget itself as inside. A null widget is inside nothing.
bool Inside(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

}  // namespace

// Starts watching for the user leaving the panel with a pending draft. The boundary is stored
// before the hooks go in, because both of them read it.
void InspectorPanel::WatchBoundary(Boundary boundary) {
    boundary_ = std::move(boundary);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
    pressGuard_ = std::make_unique<PressGuard>([this](QObject* watched) { return CanvasPressed(watched); });
    // Installed on the application, the guard sees presses for every widget. The panel owns it,
    // and Qt drops a filter when its object is destroyed.
    qApp->installEventFilter(pressGuard_.get());
}

// True when leaving the fields needs no question: nothing is pending, the question is already
// open, or the window is busy or saving.
bool InspectorPanel::Quiet() const {
    return !draft_.Pending() || questionOpen_ || (boundary_.Busy && boundary_.Busy()) ||
           (boundary_.Saving && boundary_.Saving());
}

void InspectorPanel::FocusMoved(QWidget* now) {
    // A null widget means that no widget has focus now, and one in another window, such as a
    // popup, does not count as leaving the fields.
    if (!now || !boundary_.Window || now->window() != boundary_.Window || Quiet()) {
        return;
    }
    // Ids are collected from the focused widget up to the window, so FocusAsks can go by any
    // container around it.
    std::vector<std::string> ids;
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* owner = dynamic_cast<InterfaceOwner*>(w)) {
            ids.push_back(owner->Bound().Descriptor().Id());
        }
        if (!w->objectName().isEmpty()) {
            ids.push_back(w->objectName().toStdString());
        }
    }
    if (Inside(now, root_) || Inside(now, draftRoot_) ||
        !InspectorDraft::FocusAsks(ids, true, false, false, false, InspectorDraft::SaveActions())) {
        return;
    }
    // Asked once the focus event is over, so the question never opens inside it.
    QTimer::singleShot(0, this, [this] {
        // Checked once more, since the draft may have been settled or the window left between the
        // event and this call.
        if (Quiet() || !boundary_.Window->isActiveWindow()) {
            return;
        }
        // The null canvas tells Settle that focus caused the question, not a press on the canvas.
        Start(Settle(this, nullptr), QtExecutor::Interface());
    });
}

// Decides whether a press on the canvas is withheld. True swallows it, which happens only while a
// draft is pending.
bool InspectorPanel::CanvasPressed(QObject* watched) {
    QWidget* canvas = boundary_.Canvas ? boundary_.Canvas() : nullptr;
    // The type is checked before the cast, because the application filter also reports objects
    // that are not widgets.
    if (!canvas || !watched->isWidgetType() || !Inside(static_cast<QWidget*>(watched), canvas) ||
        !draft_.Pending()) {
        return false;
    }
    // The press starts no gesture; the user presses again once the values are settled.
    QPointer<QWidget> pressed(canvas);
    QTimer::singleShot(0, this, [this, pressed] {
        // A press made while the question is open is still swallowed, but does not ask again.
        if (!draft_.Pending() || questionOpen_) {
            return;
        }
        Start(Settle(this, pressed), QtExecutor::Interface());
    });
    return true;
}

// Asks the question and then puts the keyboard focus where the user can go on. A failure is shown
// here, as its callers start the task without waiting for it.
Task<void> InspectorPanel::Settle(InspectorPanel* panel, QPointer<QWidget> canvas) {
    QPointer<InspectorPanel> self(panel);
    // Remembered before the wait, because the guarded pointer may turn null meanwhile and could no
    // longer tell the two cases apart.
    const bool fromCanvas = canvas != nullptr;
    bool clear = false;
    try {
        Task<bool> resolved = self->Resolve();
        clear = co_await std::move(resolved);
    } catch (const std::exception& e) {
        if (self && self->services_.Error) {
            self->services_.Error(R::Error(&e));
        }
    }
    if (!self) {
        co_return;
    }
    if (fromCanvas) {
        // After "Применить" the canvas takes the keyboard, ready for the next press.
        if (clear && canvas) {
            canvas->setFocus(Qt::MouseFocusReason);
        }
    } else if (!clear) {
        if (UField* first = self->FirstEnabledField()) {
            first->Editor()->setFocus(Qt::OtherFocusReason);
        }
    }
}

// The plain counterpart of Shown for handlers that do not wait. An exception ends the action at
// the point where it was thrown, so a refused draft also stops whatever was to follow it.
void InspectorPanel::Run(const std::function<void()>& action) {
    if (services_.ClearError) {
        services_.ClearError();
    }
    try {
        action();
    } catch (const std::exception& e) {
        if (services_.Error) {
            services_.Error(R::Error(&e));
        }
    }
}

// Visibility is asked relative to the root, so a hidden row or section rules a field out, while a
// window that is not shown does not. Null when no field qualifies.
UField* InspectorPanel::FirstEnabledField() const {
    for (const auto& f : fields_) {
        if (f->Row->isVisibleTo(root_) && f->Edit->isEnabled()) {
            return f->Edit;
        }
    }
    return nullptr;
}

// Marks the field and puts the message directly below its row. An unknown key is ignored.
void InspectorPanel::FieldProblem(const std::string& key, const std::string& message) {
    Field* f = FieldOf(key);
    if (!f) {
        return;
    }
    // A message left from an earlier attempt is removed first, so a field has one at a time.
    ClearFieldProblem(*f);
    f->Edit->SetInvalid(true);
    auto* layout = bodies_[f->Definition.Section];
    f->Problem = builder_.Daduz("editor.inspector." + key + ".problem", message, "error", std::nullopt, "caption");
    f->Problem->setContentsMargins(12, 0, 12, 6);
    // The position is looked up at this moment, because Arrange and the messages of other fields
    // shift the rows.
    layout->insertWidget(layout->indexOf(f->Row) + 1, f->Problem);
}

// Removes the message and the error mark. It may be called for a field without either, as Typed
// does at every change.
void InspectorPanel::ClearFieldProblem(Field& field) {
    if (field.Problem) {
        delete field.Problem.data();
    }
    if (field.Edit->Invalid()) {
        field.Edit->SetInvalid(false);
    }
}

// Handles events of the widgets this panel watches: the shrink caption, the draft bar, the info
// surface and the field editors. True means the event is used up.
bool InspectorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shrinkCaption_ && event->type() == QEvent::MouseButtonRelease) {
        // The caption clicks its toggle; the release is the caption's either way.
        if (shrinkToggle_ && shrinkToggle_->isEnabled()) {
            shrinkToggle_->click();
        }
        return true;
    }
    if (watched == barHost_ && event->type() == QEvent::Resize) {
        // The button pair sits right of the status while it fits with 40 to spare, else below it.
        auto* bar = static_cast<QBoxLayout*>(barHost_->layout());
        // With a bar 300 wide and margins of 8 on both sides the room is 284. A pair 200 wide
        // needs 240 and stays beside the status; one 250 wide needs 290 and moves below.
        const int room = barHost_->width() - bar->contentsMargins().left() - bar->contentsMargins().right();
        bar->setDirection(room >= buttonPair_->sizeHint().width() + 40 ? QBoxLayout::LeftToRight
                                                                          : QBoxLayout::TopToBottom);
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == infoSurface_ && key->key() == Qt::Key_Escape) {
        CloseInfo();
        // Focus goes back to the button that opened the explanation, so keyboard use goes on from
        // there.
        Control("editor.barcode.info")->setFocus(Qt::OtherFocusReason);
        return true;
    }
    UField* field = nullptr;
    // The filter is told only the inner editor, so the field it belongs to is searched for.
    for (const auto& f : fields_) {
        if (f->Edit->Editor() == watched) {
            field = f->Edit;
        }
    }
    // During an input method composition, Enter and Escape belong to the composition and must not
    // apply or cancel the draft.
    if (!field || field->ImeActive()) {
        return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter is used up even when the values are refused; Run then shows why, and the text
        // stays for correction.
        Run([this] { ApplyFields(); });
        return true;
    }
    // Escape cancels only a pending draft. Without one the key goes on to whoever else handles it.
    if (key->key() == Qt::Key_Escape && draft_.Pending()) {
        Fill();
        return true;
    }
    return false;
}

}  // namespace daduz
