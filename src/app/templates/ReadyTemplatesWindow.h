#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "templates/ReadyTemplates.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/windows/DesignKit.h"

class QVBoxLayout;

namespace daduz {

class HoverRow;
class ReadyCategories;
class TemplateLibrary;
class UButton;
class UField;
class UScroll;
class UiBuilder;

// What the ready templates window asks of the main window that owns it.
class IReadyTemplatesOwner {
  public:
    virtual ~IReadyTemplatesOwner() = default;
    virtual UiBuilder& ReadyBuilder() = 0;
    virtual TemplateLibrary& Templates() = 0;
    virtual ReadyCategories& Categories() = 0;
    // The eight built-ins, made once per main window.
    virtual const std::vector<JsonValue>& ReadyBuiltins() = 0;
    // The display unit: "mm", "cm" or "in".
    virtual std::string MeasurementUnits() const = 0;
    virtual QSize MainSize() const = 0;
    virtual bool LabelOpen() const = 0;
    // The picture of a template when it is cached; else none, and `arrived` gets it later
    // on the interface thread once made (never when it cannot be made).
    virtual std::optional<QImage> Thumbnail(const JsonValue& record,
                                            std::function<void(QImage)> arrived) = 0;
    // The setting choice dialog over `owner` with (key, caption) rows: the chosen key, none
    // when cancelled.
    virtual Task<std::optional<std::string>> PickSetting(
        UiWindow& owner, std::string title,
        std::vector<std::pair<std::string, std::string>> choices) = 0;
    // Saves the open label as an own ready template over `owner`: the saved id or none.
    virtual Task<std::optional<std::string>> SaveAsReadyTemplate(
        UiWindow& owner, std::optional<std::string> preferred) = 0;
};

// The favourite star of a card: 26 × 26, "★" in #F2B705 when on, "☆" in "TextMuted" when
// off, the hover colour under the pointer; a left press runs the toggle, the caller rebuilds.
class StarToggle final : public TokenWidget {
  public:
    static constexpr const char* kOnColour = "#F2B705";
    StarToggle(InterfaceStyles& styles, bool on, std::function<void()> toggle);
    bool On() const { return on_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool on_;
    bool hover_ = false;
    std::function<void()> toggle_;
};

// Runs `work` on its own and shows its expected failures (invalid data, I/O, refused access,
// the program's own refusals) in a failure dialog over `owner`.
void RunInside(UiBuilder& builder, UiWindow& owner, std::function<Task<void>()> work);

// The picture of a card: the thumbnail scaled uniformly into the box, nothing until it is
// there.
class CardPicture final : public QWidget {
  public:
    CardPicture();
    void SetPicture(QImage image);
    bool HasPicture() const { return !image_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
};

// The ready templates window ("Готовые шаблоны"): cards with a picture, name, size and star
// in the fixed sections, the own categories and the size groups, searched by name; own
// templates renamed, deleted and sorted into categories; the label saved as a template.
// Its result is the id of the template to open. Interface thread only.
class ReadyTemplatesWindow final : public QtWindow {
  public:
    static constexpr const char* kId = "ready-templates";
    static constexpr const char* kTitle = "Готовые шаблоны";
    static constexpr int kCardHeight = 244;

    explicit ReadyTemplatesWindow(IReadyTemplatesOwner& owner);
    ~ReadyTemplatesWindow() override;

    // Shows the window over `over`; `made` sees it before it is shown.
    static Task<std::optional<std::string>> Choose(
        IReadyTemplatesOwner& owner, UiWindow& over,
        std::function<void(ReadyTemplatesWindow&)> made = {});

    void Refill();
    void Mark(const std::string& id);
    void Reflow(double x);
    void ChooseSection(const std::string& key);
    // Narrows the window to a kind of templates ("all", "thermal", "sheet") and refills.
    void ChooseKind(const std::string& kind);

    // State and controls, for the owner and for checks.
    const std::string& Section() const { return section_; }
    const std::string& TemplateKind() const { return kind_; }
    UButton* KindButton() const { return kindButton_; }
    const std::optional<std::string>& Selected() const { return selected_; }
    double CardWidth() const { return cardWidth_; }
    const std::vector<JsonValue>& ShownRecords() const { return shown_; }
    UField* SearchField() const { return search_; }
    UButton* OpenButton() const { return open_; }
    UButton* SaveButton() const { return save_; }
    QWidget* EmptyHolder() const { return empty_; }
    QWidget* CardOf(const std::string& id) const;
    StarToggle* StarOf(const std::string& id) const;
    // The section rows in order: (key, label, count).
    struct RowText {
        std::string Key;
        std::string Label;
        std::string Count;
    };
    std::vector<RowText> SectionRows() const { return rowTexts_; }
    // Pictures still awaited.
    size_t PicturesPending() const { return pending_; }
    const std::string& LastFailure() const { return lastFailure_; }

  private:
    using Alive = std::shared_ptr<bool>;
    // Flows as static functions over the window (GCC 12 mishandles coroutine members of a
    // class with a virtual base); each checks the life flag after every await.
    struct Flows {
        static Task<void> Save(ReadyTemplatesWindow& w, Alive alive);
        static Task<void> PickKind(ReadyTemplatesWindow& w, Alive alive);
        static Task<void> EditCategory(ReadyTemplatesWindow& w, Alive alive,
                                       std::optional<std::string> id);
        static Task<void> DeleteCategory(ReadyTemplatesWindow& w, Alive alive, std::string id,
                                         std::string name);
        static Task<void> Rename(ReadyTemplatesWindow& w, Alive alive, JsonValue record);
        static Task<void> Delete(ReadyTemplatesWindow& w, Alive alive, JsonValue record);
        static Task<void> Nothing();
    };

    void BuildContent();
    QWidget* BuildLeft();
    QWidget* BuildRight();
    QWidget* BuildFooter();
    QWidget* BlockHeader(const std::string& title, bool buttons);
    QWidget* SectionRow(const std::string& key, const std::string& label, size_t count,
                        bool category);
    QWidget* Card(const JsonValue& record);
    void OpenCardMenu(QWidget* anchor, const JsonValue& record, bool below = false);
    void OpenCategoryMenu(QWidget* anchor, const std::string& id, const std::string& name);
    void ToggleFavorite(const std::string& id);
    void ToggleCategory(const JsonValue& record, const std::string& category);
    void LayCards();
    void Report(std::exception_ptr failure);
    std::vector<JsonValue> All();
    bool Usable() const;

    IReadyTemplatesOwner& owner_;
    UiBuilder& builder_;
    TemplateLibrary& library_;
    Alive alive_ = std::make_shared<bool>(true);
    bool labelOpen_ = false;
    bool closed_ = false;

    std::string section_ = "all";
    std::string kind_ = "all";
    std::optional<std::string> selected_;
    double cardWidth_ = 236;
    std::vector<JsonValue> shown_;
    std::vector<JsonValue> categories_;
    std::vector<RowText> rowTexts_;
    size_t pending_ = 0;
    // Counts the refills: a picture for a card of an earlier one is not awaited any more.
    uint64_t generation_ = 0;
    std::string lastFailure_;

    UField* search_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    UScroll* scroll_ = nullptr;
    QWidget* cardPanel_ = nullptr;
    QWidget* empty_ = nullptr;
    QVBoxLayout* emptyLayout_ = nullptr;
    UButton* kindButton_ = nullptr;
    UButton* save_ = nullptr;
    UButton* open_ = nullptr;
    UButton* deleteCategory_ = nullptr;
    std::vector<QPointer<HoverRow>> cards_;
    std::map<std::string, QPointer<StarToggle>> stars_;
};

}  // namespace daduz
