#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/InspectorDrafts.h"
#include "core/base/Task.h"
#include "authoring/InspectorFill.h"

class QVBoxLayout;

namespace daduz {

class EditorEngineBase;
class PlainFlyout;
class PropertyRow;
class TextShaper;
class TokenText;
class QtSection;
class TokenBox;
class UButton;
class UDaduz;
class UField;
class UPanel;
class UiBuilder;
class WorkingColors;

// What the window lends the inspector.
struct InspectorServices {
    using Options = std::vector<std::pair<std::string, std::string>>;  // id, caption

    std::function<std::string()> Units;                      // display unit
    std::function<void(const std::string&)> Error;           // error line
    std::function<void()> ClearError;
    // Offers options under an anchor; the picked id, or none.
    // The arguments live until the returned flow has started: copy what it keeps.
    std::function<Task<std::optional<std::string>>(QWidget* anchor, const std::string& popupId,
                                                   const std::string& title, const Options& options)>
        Pick;
    // The apply-or-discard question: the chosen id ("cancel" when closed).
    std::function<Task<std::string>(const std::string& title, const std::string& text,
                                    const Options& choices)>
        Ask;
    // A yes-or-no question (title, text, the confirming button's caption).
    std::function<Task<bool>(const std::string& title, const std::string& text,
                             const std::string& confirm)>
        Confirm;
    // The authoring context (document, its revision, selection); none: the engine's own
    // context and the document tree now shown.
    std::function<std::string()> Context;
    // The font families of the text engine and the (family, face) pairs of one.
    std::function<std::vector<std::string>()> Families;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string&)> Faces;
    // The barcode section: the kind chooser (the chosen kind, or none), the output
    // resolution setting (0: automatic) and its change, the automatic resolution, and
    // the shaper the barcode check renders with (none: a temporary one).
    std::function<Task<std::optional<std::string>>(const std::optional<std::string>& current)>
        PickKind;
    std::function<int32_t()> Dpi;
    std::function<void(int32_t)> SetDpi;
    std::function<int32_t()> AutomaticDpi;
    std::function<TextShaper*()> Shaper;
    // The colour popup beside an anchor: the chosen colour, or none, once it closes; `live`
    // sees every change while it is open. Absent: the colour buttons stay off.
    using Live = std::function<void(const JsonValue&)>;
    std::function<Task<std::optional<JsonValue>>(QWidget* anchor, const std::string& title,
                                                 const JsonValue& initial, const Live& live)>
        EditColor;
    // The canvas's paint preview of a restyled copy while the popup is open.
    std::function<void()> BeginPaint;
    std::function<void(const std::function<void(JsonValue&)>&)> Paint;
    std::function<void()> EndPaint;
    // The canvas's armed drawing tool ("" when none) and the window's working colours.
    std::function<std::string()> ArmedTool;
    WorkingColors* Working = nullptr;
    // A section opened, closed or dragged to another place (the window keeps the layout).
    std::function<void()> SectionsChanged;
    // Runs an application command as the command router does for a button; absent: the
    // text style buttons change the selection themselves.
    std::function<Task<void>(std::string id)> RunCommand;
};

// The right-hand inspector: the label, transform, graphics, text and barcode sections, the
// apply bar of typed values, and the controls that change the selection directly. Every
// value shown is read again from the engine's document on each refresh.
class InspectorPanel final : public QObject {
  public:
    struct Field {
        InspectorFieldRow Definition;
        UField* Edit = nullptr;
        UDaduz* Caption = nullptr;
        UDaduz* Unit = nullptr;
        PropertyRow* Row = nullptr;
        QPointer<UDaduz> Problem;
    };

    InspectorPanel(UiBuilder& builder, EditorEngineBase& engine, InspectorServices services,
                   QWidget* parent = nullptr);
    ~InspectorPanel() override;

    QWidget* Root() const { return root_; }
    // A captioned row of another part of the window at the end of a section's body.
    QWidget* AddPropertyRow(const std::string& section, const std::string& id,
                            const std::string& caption, QWidget* value) {
        return AddRow(section, id, caption, value);
    }
    QtSection* Section(const std::string& id) const;
    // The widget that holds a section's rows in a vertical box; null for an unknown id.
    QWidget* SectionRows(const std::string& id) const;
    Field* FieldOf(const std::string& key);
    UButton* Control(const std::string& id) const;
    UButton* ApplyButton() const { return apply_; }
    UButton* CancelButton() const { return cancel_; }
    UPanel* DraftBar() const { return draftRoot_; }
    UDaduz* DraftStatus() const { return draftStatus_; }
    // Whether the apply and cancel buttons sit right of the status text (else below it).
    bool DraftButtonsBeside() const;
    QWidget* OrientationHolder() const { return orientationHolder_; }
    const InspectorDraft& Draft() const { return draft_; }
    bool DraftPending() const { return draft_.Pending(); }
    bool QuestionOpen() const { return questionOpen_; }
    // Canvas gestures wait while typed values are pending.
    bool GesturesAllowed() const { return draft_.GesturesAllowed(); }

    // Fills every field from the document; ends the draft.
    void Fill();
    // After any change of the engine: fills unless a draft is pending, then the controls.
    void Refresh();
    // Applies the draft as one edit; throws what the user must see.
    void ApplyFields();
    // The edit the pending draft stands for, left unapplied (a save writes it into its own
    // copy); none when nothing is pending or nothing changed. Throws as ApplyFields.
    std::function<void(JsonValue& tree)> DraftMutation();
    // Settles a pending draft: true when the way is clear.
    Task<bool> Resolve();
    // Deletes the selected elements; with typed values pending, only once the user agrees
    // to lose them.
    Task<void> DeleteSelected();
    // The button gate: false drops the click.
    Task<bool> Gate(const std::string& id);
    // Where the user turns away from the inspector: focus moving to a control of the window
    // outside it, or a press on the canvas, settles a pending draft first.
    struct Boundary {
        QWidget* Window = nullptr;
        std::function<QWidget*()> Canvas;
        std::function<bool()> Busy;
        std::function<bool()> Saving;
    };
    void WatchBoundary(Boundary boundary);
    // Runs a user action: clears the error line and shows a failure in it.
    void Run(const std::function<void()>& action);
    // The first enabled field in reading order (focus goes back there after "Отмена").
    UField* FirstEnabledField() const;
    int Fills() const { return fills_; }

    // The barcode check status under the barcode controls.
    QWidget* BarcodeStatusStack() const { return statusStack_; }
    UDaduz* BarcodeStatusTitle() const { return statusTitle_; }
    QWidget* BarcodeIssueList() const { return issueList_; }
    TokenText* BarcodePrintNote() const { return printNote_; }
    // The open explanation popover, or none.
    PlainFlyout* BarcodeInfo() const;
    bool BarcodeIssuesExpanded() const { return expanded_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The flows behind the buttons that wait for the user; each holds the panel weakly.
    static Task<bool> ResolveFlow(InspectorPanel* panel);
    static Task<void> DeleteFlow(InspectorPanel* panel);
    static Task<void> Shown(InspectorPanel* panel, Task<void> body);
    static Task<void> PickShape(InspectorPanel* panel);
    static Task<void> PickChoice(InspectorPanel* panel, std::string id, std::string key,
                                 InspectorServices::Options options);
    static Task<void> PickFamily(InspectorPanel* panel);
    static Task<void> PickFace(InspectorPanel* panel);
    static Task<void> ChangeKind(InspectorPanel* panel);
    static Task<void> PickDpi(InspectorPanel* panel);
    // The colour edit of a colour button: the selection's colour, live on the canvas, or a
    // working colour of new shapes.
    static Task<void> EditColor(InspectorPanel* panel, std::string field, std::string title,
                                QWidget* anchor);
    static Task<void> Settle(InspectorPanel* panel, QPointer<QWidget> canvas);
    void FocusMoved(QWidget* now);
    bool CanvasPressed(QObject* watched);
    bool Quiet() const;

    void BuildSections();
    void BuildFields();
    void BuildDraftBar();
    void BuildDaduzControls();
    void BuildToggles();
    void BuildShrinkControl();
    void BuildChoices();
    void BuildTextControls();
    void BuildFontControls();
    void BuildBarcodeControls();
    void BuildBarcodeStatus();
    void RefreshBarcodeStatus();
    void UpdateDisclosure();
    void ToggleInfo();
    void CloseInfo();
    // The selected element when exactly one is selected.
    std::optional<JsonValue> Single() const;
    // Puts each section's rows in their reading order.
    void Arrange();
    QWidget* AddRow(const std::string& section, const std::string& id, const std::string& caption,
                    QWidget* value);
    void Typed(Field& field);
    void UpdateDraftBar();
    void FieldProblem(const std::string& key, const std::string& message);
    void ClearFieldProblem(Field& field);
    void RefreshOrientation();
    std::string ShownOrientationNow() const;
    std::vector<const JsonValue*> Eligible(std::vector<JsonValue>& storage) const;
    std::string AuthoringContext() const;

    UiBuilder& builder_;
    EditorEngineBase& engine_;
    InspectorServices services_;
    QWidget* root_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::map<std::string, std::unique_ptr<QtSection>> sections_;
    std::map<std::string, QVBoxLayout*> bodies_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::map<std::string, UButton*> controls_;
    std::vector<std::function<void()>> refreshers_;
    UDaduz* shrinkCaption_ = nullptr;
    UButton* shrinkToggle_ = nullptr;
    InspectorDraft draft_;
    bool refreshing_ = false;
    bool questionOpen_ = false;
    int fills_ = 0;
    UPanel* draftRoot_ = nullptr;
    QWidget* barHost_ = nullptr;
    QWidget* buttonPair_ = nullptr;
    UButton* apply_ = nullptr;
    UButton* cancel_ = nullptr;
    UDaduz* draftStatus_ = nullptr;
    QWidget* orientationHolder_ = nullptr;
    std::string shownOrientation_;
    bool orientationBuilt_ = false;
    Boundary boundary_;
    std::unique_ptr<QObject> pressGuard_;
    QWidget* resetHolder_ = nullptr;
    QWidget* statusStack_ = nullptr;
    UDaduz* statusTitle_ = nullptr;
    QWidget* issueList_ = nullptr;
    TokenText* printNote_ = nullptr;
    QPointer<PlainFlyout> info_;
    std::function<void()> infoClosed_;  // writes the popover's closing record once
    std::optional<uint64_t> language_;  // the status refresh on a language change
    QPointer<QWidget> infoSurface_;
    std::optional<std::string> statusKey_;
    bool expanded_ = false;
    size_t listed_ = 0;
    bool listedErrors_ = false;
};

}  // namespace daduz
