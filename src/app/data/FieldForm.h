#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datapanel/FieldChecks.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

class DialogWindow;
class FieldNote;
class QtDialogWindow;
class TokenText;
class UField;
class UiBuilder;

// The form every field dialog is laid out with: a fixed 480-wide window, labelled rows whose
// labels share one column, a note under each input for its problem and one general line
// above the footer, the kind tabs of a new field, all in a scrolling page over the footer.
// Problems stay hidden while the window settles (400 ms after it opened) and until the user
// has typed, unless the done button forces them.
class FieldForm {
  public:
    static constexpr int kWidth = 480;
    static constexpr int kArmMs = 400;
    static constexpr int kLabelWidth = 140;

    // The dialog window, registered under `id`.
    static std::unique_ptr<DialogWindow> Create(UiBuilder& builder, const std::string& id,
                                                const std::string& title);

    FieldForm(UiBuilder& builder, std::string prefix, QtDialogWindow& window);
    FieldForm(const FieldForm&) = delete;
    FieldForm& operator=(const FieldForm&) = delete;

    // The kind tabs of a new field; picking another kind closes the window with
    // {"switchKind": kind} ("date" is asked as "bestBefore").
    void Tabs(std::string_view current);
    QWidget* InputRow(const std::string& key, const std::string& label, QWidget* control);
    QWidget* Row(const std::string& key, const std::string& label, QWidget* control);
    // A text field in its row with a note below; its changes mark the form touched.
    UField* Field(const std::string& key, const std::string& label, const std::string& text);
    FieldNote* Note(const std::string& key, QWidget* control, bool standalone);
    // A read-only line; returns the value text for the caller to update.
    TokenText* Pair(const std::string& label);
    void Hint(const std::string& text);
    // Adds a widget of the caller's to the rows.
    void Add(QWidget* widget);
    // Shows the problem under its input, or in the general line for no or an unknown key;
    // without force only once armed and touched.
    void Problem(const std::optional<FieldChecks::Problem>& problem, bool force);
    // The general line alone (failures of storing).
    void GeneralProblem(const std::string& message);
    // The page: the rows in a scroll area over the footer.
    QWidget* Page(QWidget* leading, QWidget* cancel, QWidget* done);
    // Wraps the page in the window chrome and sets it as the window's content.
    void Finish(QWidget* page, const std::string& title);

    // A text change of an input: touched once armed.
    void Changed();
    bool Armed() const { return *armed_; }
    bool Touched() const { return touched_; }
    QtDialogWindow& Window() const { return window_; }
    UiBuilder& Builder() const { return builder_; }
    const std::string& Prefix() const { return prefix_; }

  private:
    struct Entry {
        std::string Key;
        QWidget* Control;
        FieldNote* Note;
    };

    UiBuilder& builder_;
    std::string prefix_;
    QtDialogWindow& window_;
    QWidget* body_;
    QVBoxLayout* rows_;
    FieldNote* problemLine_;
    std::vector<Entry> notes_;
    std::shared_ptr<bool> armed_ = std::make_shared<bool>(false);
    bool touched_ = false;
};

}  // namespace daduz
