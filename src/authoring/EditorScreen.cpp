/*
 * Supplies the toolbar's fixed button tables and works out, from plain values, what the status
 * line, folding buttons, tool column and wheel show. The functions are static and keep nothing
 * between calls except the function-local tables, which are built on first use and handed out by
 * const reference. Key prefixes do most of the routing: folding sorts section keys through
 * LeftSection and RightSection, and CommandButton sorts command keys by "panel." and "align".
 * CommandButton also relies on ActiveTool, so the marked tool comes from one rule.
 */
#include "authoring/EditorScreen.h"

#include <algorithm>

namespace daduz {

namespace {

ToolbarItem Button(const char* key, const char* caption, const char* icon, ToolbarRun how,
                   bool document) {
    return ToolbarItem{ToolbarButton{key, caption, icon, how, document},
                       EditorScreen::ToolbarId(key)};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr cuts at the end of the text, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string EditorScreen::ToolbarId(std::string_view key) {
    return "editor.toolbar." + std::string(key);
}

const std::vector<ToolbarItem>& EditorScreen::ToolGroup() {
    static const std::vector<ToolbarItem> items = [] {
        using R = ToolbarRun;
        std::vector<ToolbarItem> out;
        // The number is the list size before the push, so the first separator, after four buttons,
        // gets 4 and the second, after four more, gets 9. Inserting a button therefore renames
        // every separator behind it.
        auto separator = [&out] {
            out.push_back(
                ToolbarItem{std::nullopt, "editor.toolbar.separator" + std::to_string(out.size())});
        };
        out.push_back(Button("new", "Шаблоны", "file-new", R::Execute, false));
        out.push_back(Button("open", "Открыть файл", "folder-open", R::Execute, false));
        out.push_back(Button("save", "Сохранить", "save", R::Execute, true));
        out.push_back(Button("export", "Экспорт", "export", R::Command, true));
        separator();
        out.push_back(Button("ready-templates", "Готовые шаблоны", "templates", R::Execute, false));
        out.push_back(Button("prepare", "Раскладка на листе", "print-prepare", R::Direct, true));
        out.push_back(Button("print-window", "Печать по списку", "print", R::Run, true));
        out.push_back(Button("print-express", "Печать", "print-express", R::Execute, true));
        separator();
        out.push_back(Button("guides", "Направляющие", "guides", R::Execute, false));
        out.push_back(Button("rulers", "Линейки", "rulers", R::Direct, false));
        out.push_back(Button("grid", "Сетка", "grid", R::Direct, false));
        separator();
        out.push_back(Button("zoomOut", "Уменьшить", "zoom-out", R::Direct, true));
        out.push_back(Button("zoomIn", "Увеличить", "zoom-in", R::Direct, true));
        out.push_back(Button("fit", "Вписать", "zoom-fit", R::Direct, true));
        separator();
        out.push_back(Button("left", "Показать / скрыть Слои", "sidebar-left", R::Direct, false));
        out.push_back(
            Button("right", "Показать / скрыть Свойства", "sidebar-right", R::Direct, false));
        return out;
    }();
    // The list is built once and lives until the program ends, so callers may keep the reference
    // and pointers into it.
    return items;
}

const ToolbarButton& EditorScreen::SettingsButton() {
    static const ToolbarButton button{"settings", "Настройки", "settings", ToolbarRun::Direct,
                                      false};
    return button;
}

const ToolbarButton& EditorScreen::ThemeButton() {
    static const ToolbarButton button{"theme", "Сменить тему", "theme-dark", ToolbarRun::Direct,
                                      false};
    return button;
}

StatusLineState EditorScreen::StatusLine(std::string_view errorText) {
    const bool error = !errorText.empty();
    return StatusLineState{error, error, !error};
}

std::string EditorScreen::TitleCaption(std::string_view windowTitle) {
    return windowTitle.empty() ? std::string(kTitle) : std::string(windowTitle);
}

bool EditorScreen::LeftSection(std::string_view key) {
    return StartsWith(key, "left");
}

bool EditorScreen::RightSection(std::string_view key) {
    // Everything not claimed elsewhere falls to the right side, so a new section key without a
    // prefix is folded there. A "nested." key belongs to neither side, and Fold leaves it out of
    // its result.
    return !StartsWith(key, "left") && !StartsWith(key, "nested.");
}

std::map<std::string, bool> EditorScreen::Fold(const std::map<std::string, bool>& open, bool left) {
    std::map<std::string, bool> owned;
    // Two passes are needed because the new state depends on all owned sections together. With
    // "left.a" open and "left.b" closed both come back closed; folding that result opens both.
    // When no key is owned the result is empty.
    bool anyOpen = false;
    for (const auto& [key, isOpen] : open) {
        if (left ? LeftSection(key) : RightSection(key)) {
            owned.emplace(key, isOpen);
            anyOpen = anyOpen || isOpen;
        }
    }
    for (auto& entry : owned)
        entry.second = !anyOpen;
    return owned;
}

std::string EditorScreen::ExpandLabel(const std::map<std::string, bool>& open) {
    // Uses the same section test as Fold with `left` false, so the caption names what that fold
    // would do next. An open left section has no influence.
    const bool anyOpen = std::any_of(open.begin(), open.end(), [](const auto& entry) {
        return RightSection(entry.first) && entry.second;
    });
    return anyOpen ? kCollapseAll : kExpandAll;
}

std::optional<double> EditorScreen::WheelOffset(double offset, double wheelDelta, double extent,
                                                double viewport) {
    const double range = extent - viewport;
    // Also refuses NaN sizes: a column whose size is not known does not scroll.
    if (!(range > 0))
        return std::nullopt;
    // A positive delta moves towards the top. With extent 500 and viewport 300 the range is 200:
    // from offset 100 a delta of 1 gives 60, and a delta of -3 gives 220, which the clamp brings
    // down to 200.
    double next = offset - wheelDelta * kWheelStep;
    // Only NaN differs from itself, so a NaN delta leaves the column where it was.
    if (!(next == next))
        next = offset;
    return std::clamp(next, 0.0, range);
}

std::optional<EditorScreen::Size> EditorScreen::InitialSize(int workingWidth, int workingHeight) {
    if (workingWidth <= 0 || workingHeight <= 0)
        return std::nullopt;
    return Size{workingWidth, workingHeight};
}

std::string EditorScreen::ToolFamily(std::string_view key) {
    return key == "select" || key == "rotate" ? "iconToggle" : "icon";
}

std::string EditorScreen::UnbuiltTip(std::string_view caption) {
    return std::string(caption) + kUnbuiltSuffix;
}

std::string EditorScreen::ActiveTool(std::string_view armed, bool rotating) {
    if (!armed.empty())
        return std::string(armed);
    return rotating ? "rotate" : "select";
}

std::optional<ButtonLook> EditorScreen::CommandButton(std::string_view key,
                                                      const CommandButtonFacts& facts) {
    if (StartsWith(key, "panel."))
        return std::nullopt;
    ButtonLook look;
    // The longer prefix has to be tested first: an "alignDistribute" key also starts with "align"
    // and would otherwise need only the bounds, not three units.
    if (StartsWith(key, "alignDistribute"))
        look.Enabled = facts.Participants >= 3;
    else if (StartsWith(key, "align"))
        look.Enabled = facts.HasUnion;
    else
        look.Enabled = true;
    // Applied after the branches so that a closed document disables every kind of button,
    // including those the last branch enables outright.
    look.Enabled = look.Enabled && facts.DocumentOpen;
    // Marking does not depend on an open document: with nothing armed and rotation off, "select"
    // stays marked even while disabled. An "align" key is never marked, whatever is armed.
    look.Selected = !StartsWith(key, "align") && key == ActiveTool(facts.Armed, facts.Rotating);
    return look;
}

}  // namespace daduz
