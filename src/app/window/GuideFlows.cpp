#include "app/window/GuideFlows.h"

#include <QMenu>
#include <QPointer>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/authoring/ColorPopup.h"
#include "app/authoring/GuideLayoutWindow.h"
#include "app/canvas/PaperCanvas.h"
#include "app/commands/LocalMenu.h"
#include "authoring/EditorScreen.h"
#include "authoring/GuideLayout.h"
#include "authoring/GuideRules.h"
#include "editor/StageEditor.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

PaperCanvas* CanvasOf(IGuideFlowsOwner& shell) {
    return dynamic_cast<PaperCanvas*>(shell.CanvasWidget());
}

std::string Unit(IGuideFlowsOwner& shell) {
    return shell.GuideUnits();
}

// What a dialog's result needs unchanged: the same label, loaded once, with no edit since.
struct Stamp {
    int64_t Generation = -1;
    int64_t Version = -1;
    std::optional<std::string> Id;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(IGuideFlowsOwner& shell) {
    if (!shell.LabelOpen())
        return {};
    auto& document = shell.Editor().CurrentDocument();
    return {document.Generation(), document.Version(), document.DocumentID()};
}

void ClearSelectedGuide(IGuideFlowsOwner& shell) {
    if (PaperCanvas* canvas = CanvasOf(shell))
        canvas->Gesture().SelectGuide(std::nullopt);
}

// A menu row's flow: its failure goes to the window's status line, as a command's does.
std::function<Task<void>()> Row(IGuideFlowsOwner& shell, std::string action) {
    QPointer<QtWindow> guard(&shell.GuideWindow());
    IGuideFlowsOwner* flows = &shell;
    return [guard, flows, action]() -> Task<void> {
        if (!guard)
            co_return;
        IGuideFlowsOwner& window = *flows;
        try {
            Task<void> running = GuideFlows::Execute(window, action);
            co_await std::move(running);
        } catch (...) {
            if (guard)
                flows->ShowFailure(std::current_exception());
        }
    };
}

// The menu is for the tab and the version of its label it opened on, while the window is
// on screen.
std::function<bool()> WhileCurrent(IGuideFlowsOwner& shell) {
    QPointer<QtWindow> guard(&shell.GuideWindow());
    return [guard, unchanged = shell.WhileUnchanged()] {
        return guard && guard->isVisible() && unchanged();
    };
}

UButton* GuidesButton(IGuideFlowsOwner& shell) {
    const std::string id = EditorScreen::ToolbarId("guides");
    QWidget* toolbar = shell.ToolbarWidget();
    if (!toolbar)
        return nullptr;
    for (UButton* button : toolbar->findChildren<UButton*>())
        if (button->Descriptor().Id() == id)
            return button;
    return nullptr;
}

Task<std::optional<JsonValue>> NoColor() { co_return std::nullopt; }

}  // namespace

bool GuideFlows::GuideSelected(IGuideFlowsOwner& shell) {
    PaperCanvas* canvas = CanvasOf(shell);
    return canvas && canvas->Gesture().SelectedGuide().has_value();
}

GuideColorEditor GuideFlows::Colors(IGuideFlowsOwner& shell) {
    QPointer<QtWindow> guard(&shell.GuideWindow());
    IGuideFlowsOwner* flows = &shell;
    return [guard, flows](const std::string& title, const JsonValue& initial,
                          const std::function<void(const JsonValue&)>& live,
                          QWidget* owner) -> Task<std::optional<JsonValue>> {
        if (!guard)
            return NoColor();
        return ColorPopup::Edit(flows->Builder(), &flows->SavedColors(), title, initial, live,
                                owner ? owner : guard.data(), nullptr);
    };
}

QMenu* GuideFlows::OpenMenu(IGuideFlowsOwner& shell) {
    UButton* anchor = GuidesButton(shell);
    const JsonValue* root = shell.LabelOpen() ? shell.Editor().DocumentBase().View() : nullptr;
    if (!anchor || !root)
        return nullptr;
    std::vector<LocalMenuRow> rows;
    std::vector<std::string> checked;
    for (const GuideRules::MenuItem& item : GuideRules::Menu(*root, GuideSelected(shell), shell.SmartGuides())) {
        if (item.Id.empty()) {
            rows.push_back({"-", "", nullptr, true});
            continue;
        }
        if (item.Checked)
            checked.push_back(item.Id);
        rows.push_back({item.Id, item.Caption, Row(shell, item.Id), item.Enabled});
    }
    LocalMenu::Options options;
    options.DropBelow = true;
    options.Checked = [checked](const std::string& id) {
        return std::find(checked.begin(), checked.end(), id) != checked.end();
    };
    return LocalMenu::Open(shell.Builder(), shell.GuideWindow(), anchor, "editor.guides", std::move(rows),
                           WhileCurrent(shell), options);
}

QMenu* GuideFlows::OpenGuideMenu(IGuideFlowsOwner& shell, double x, double y) {
    PaperCanvas* canvas = CanvasOf(shell);
    if (!canvas || !shell.LabelOpen() || !canvas->Gesture().SelectGuideAt(x, y))
        return nullptr;
    const JsonValue* root = shell.Editor().DocumentBase().View();
    const bool locked = root && GuideRules::Locked(*root);
    std::vector<LocalMenuRow> rows = {
        {"edit", "Изменить направляющую", Row(shell, "edit"), !locked},
        {"-", "", nullptr, true},
        {"locked", locked ? "Разблокировать направляющие" : "Закрепить направляющие", Row(shell, "locked"), true},
        {"delete", "Удалить направляющую", Row(shell, "delete"), !locked},
        {"clear", "Удалить все направляющие", Row(shell, "clear"), !locked},
    };
    // Also only while the guide it opened on is still the selected one.
    QPointer<PaperCanvas> guard(canvas);
    const std::optional<std::string> selected = canvas->Gesture().SelectedGuide();
    std::function<bool()> current = WhileCurrent(shell);
    std::function<bool()> valid = [guard, selected, current] {
        return current() && guard && guard->Gesture().SelectedGuide() == selected;
    };
    canvas->setFocus(Qt::OtherFocusReason);
    LocalMenu::Options options;
    options.At = canvas->mapToGlobal(QPoint(int(std::lround(x)), int(std::lround(y))));
    return LocalMenu::Open(shell.Builder(), shell.GuideWindow(), canvas, "editor.guides.context", std::move(rows),
                           std::move(valid), options);
}

Task<void> GuideFlows::Execute(IGuideFlowsOwner& shell, std::string action) {
    if (!shell.LabelOpen() || !GuideRules::KnownAction(action))
        co_return;
    StageEditor& editor = shell.Editor();
    PaperCanvas* canvas = CanvasOf(shell);
    const JsonValue* root = editor.DocumentBase().View();
    if (!root)
        co_return;
    if (action == "new" || action == "edit") {
        Task<void> dialog = GuideDialog(shell, action == "edit");
        co_await std::move(dialog);
    } else if (action == "layout") {
        Task<void> dialog = LayoutDialog(shell);
        co_await std::move(dialog);
    } else if (action == "visible") {
        editor.Edit([](JsonValue& tree) { GuideRules::ToggleVisible(tree); });
    } else if (action == "locked") {
        editor.Edit([](JsonValue& tree) { GuideRules::ToggleLocked(tree); });
        ClearSelectedGuide(shell);
    } else if (action == "delete") {
        if (canvas)
            canvas->Gesture().DeleteGuide();
    } else if (action == "clear") {
        if (!GuideRules::Locked(*root)) {
            editor.Edit([](JsonValue& tree) { GuideRules::Clear(tree); });
            ClearSelectedGuide(shell);
        }
    } else if (action == "smart") {
        shell.ToggleSmartGuides();
        if (canvas)
            canvas->View().SetSmartGuides(shell.SmartGuides());
        shell.SaveSettings();
    } else if (action == "color") {
        const std::string context = editor.Context();
        const JsonValue initial = GuideRules::Color(*root);
        QPointer<QtWindow> guard(&shell.GuideWindow());
        const std::string title = "Цвет направляющих";
        Task<std::optional<JsonValue>> editing = Colors(shell)(title, initial, nullptr, nullptr);
        const std::optional<JsonValue> chosen = co_await std::move(editing);
        if (chosen && guard && shell.LabelOpen() && editor.Context() == context) {
            const JsonValue color = *chosen;
            editor.Edit([&color](JsonValue& tree) { tree.Set("guideColor", color); });
        }
    } else if (action == "grid-step") {
        const std::string unit = Unit(shell);
        const JsonValue* grid = root->Find("gridMM");
        const std::optional<double> gridMM = grid && grid->IsNumber() ? grid->ToDouble() : std::nullopt;
        const Stamp stamp = StampOf(shell);
        Task<std::optional<std::string>> asking =
            Dialogs::Input(FlowContext{}, shell.Context(), shell.GuideWindow(), "grid-step", "Шаг сетки, текущие единицы",
                           GuideRules::GridStepText(gridMM.value_or(1), unit));
        const std::optional<std::string> typed = co_await std::move(asking);
        if (!typed || !(StampOf(shell) == stamp))
            co_return;
        const double step = GuideRules::ReadGridStep(*typed, unit);
        editor.Edit([step](JsonValue& tree) { tree.Set("gridMM", JsonValue::Number(step)); });
    }
}

Task<void> GuideFlows::GuideDialog(IGuideFlowsOwner& shell, bool edit) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const JsonValue* root = editor.DocumentBase().View();
    if (!root)
        co_return;
    std::string id;
    const JsonValue* guide = nullptr;
    if (edit) {
        PaperCanvas* canvas = CanvasOf(shell);
        if (GuideRules::Locked(*root) || !canvas || !canvas->Gesture().SelectedGuide())
            co_return;
        id = *canvas->Gesture().SelectedGuide();
        guide = GuideRules::Find(*root, id);
        if (!guide)
            co_return;
    }
    const std::string unit = Unit(shell);
    const Stamp stamp = StampOf(shell);
    SingleGuideWindow window(shell.Builder(), edit, GuideRules::OpenDraft(*root, guide, unit), unit,
                             Colors(shell));
    Task<std::optional<GuideRules::Draft>> shown = window.Show(shell.GuideWindow());
    const std::optional<GuideRules::Draft> draft = co_await std::move(shown);
    if (!draft || !(StampOf(shell) == stamp))
        co_return;
    std::string made;
    editor.Edit([&](JsonValue& tree) { made = GuideRules::ApplyDraft(tree, *draft, id, unit); });
    editor.SelectSet({}, std::nullopt);
    if (PaperCanvas* canvas = CanvasOf(shell))
        canvas->Gesture().SelectGuide(made);
}

Task<void> GuideFlows::LayoutDialog(IGuideFlowsOwner& shell) {
    if (!shell.LabelOpen())
        co_return;
    StageEditor& editor = shell.Editor();
    const std::pair<double, double> outline = GuideLayout::Outline(editor.DocumentBase().View());
    const Stamp stamp = StampOf(shell);
    GuideLayoutWindow window(shell.Builder(), outline.first, outline.second, Unit(shell), Colors(shell));
    Task<std::optional<JsonValue>> shown = window.Show(shell.GuideWindow());
    const std::optional<JsonValue> record = co_await std::move(shown);
    if (!record || !(StampOf(shell) == stamp))
        co_return;
    const std::pair<double, double> now = GuideLayout::Outline(editor.DocumentBase().View());
    const JsonValue guides = GuideLayout::Build(now.first, now.second, *record);
    if (guides.Size() == 0) {
        Task<void> told = Dialogs::Message(FlowContext{}, shell.Context(), shell.GuideWindow(),
                                           "Направляющие не созданы.\nВключите строки, столбцы или поля.",
                                           std::string("Направляющие"), "Понятно");
        co_await std::move(told);
        co_return;
    }
    const JsonValue& layout = *record;
    editor.Edit([&guides, &layout](JsonValue& tree) { GuideLayout::Apply(tree, guides, layout); });
    editor.SelectSet({}, std::nullopt);
    ClearSelectedGuide(shell);
    if (QWidget* canvas = shell.CanvasWidget())
        canvas->setFocus(Qt::OtherFocusReason);
}

}  // namespace daduz
