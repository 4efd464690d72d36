/*
 * Declares a window object that works on a router and a builder lent by its caller, owns its
 * dialog through made_, and keeps plain pointers to the dialog's controls. Selection, current
 * section and recording are separate members, so one can change without the others. The list keeps
 * its bookkeeping in rows_ and cache_, whose guarded pointers notice when Qt deletes a widget.
 */
#pragma once

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "ui/model/commands/ShortcutBrowser.h"

class QKeyEvent;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace daduz {

class AppCommands;
class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
class UiWindow;
struct RoutedEvent;

// The "Сочетания клавиш" window: the catalogue's commands in nine sections with their
// current keys; search, record, take away and restore shortcuts, each change saved at once
// through the router; "Готово" keeps them, "Отмена" writes the opening overrides back.
class ShortcutWindow {
  public:
    static constexpr const char* kId = "shortcuts";
    static constexpr const char* kTitle = "Сочетания клавиш";

    ShortcutWindow(AppCommands& router, UiBuilder& builder,
                   const std::optional<ShortcutSessionState>& remembered);
    // Declared without a body because DialogWindow is incomplete here: unique_ptr needs the full
    // type at the point where it deletes made_.
    ~ShortcutWindow();
    // Deleting the copies also suppresses the implicit moves, so the object keeps one address for
    // its whole life.
    ShortcutWindow(const ShortcutWindow&) = delete;
    ShortcutWindow& operator=(const ShortcutWindow&) = delete;

    // Shows the window over `owner` and completes when it has closed.
    Task<void> Show(UiWindow& owner);
    QtDialogWindow* Window() const { return window_; }
    ShortcutSessionState CaptureSession() const;

    // For the window's own handlers and its tests.
    const std::optional<std::string>& Recording() const { return recordingId_; }
    // Like Recording and Section, this returns a reference to the live member; copy the value if
    // it is needed after a call that may change it.
    const std::optional<std::string>& Selection() const { return selection_; }
    const std::string& Section() const { return section_; }
    std::string Status() const;
    void StartRecording(const std::string& id);
    void Record(const QKeyEvent& event);
    void Accept();
    void Cancel();
    void Done();
    void ChooseSection(const std::string& section);
    // An absent `keys` is a different request from a key list that is present, so test the
    // optional before reading it.
    void ChangeBinding(const std::string& id, const std::optional<KeyList>& keys);
    void ResetAll();

  private:
    QWidget* BuildSections();
    QWidget* BuildRight();
    QWidget* BuildFooter();
    void Fill();
    void Refresh();
    void StopRecording();
    void Select(const std::string& key, bool focus);
    void OnKey(RoutedEvent& routed);
    bool RecordingKey(const QKeyEvent& event);
    bool Navigate(Key key);
    QWidget* CachedRow(const AppCommand& command);
    QWidget* CommandRow(const AppCommand& command);
    QWidget* KeyCaps(const AppCommand& command);
    QWidget* RecordingField(const std::string& note);
    QWidget* Actions(const AppCommand& command, bool recording, const std::string& note);
    UButton* ActionButton(const std::string& id, const std::string& caption,
                          const std::string& icon, bool enabled,
                          const std::string& tooltip, std::function<void()> action);
    bool Failed() const;
    void SetStatus(const std::string& text);

    // Both references are borrowed: the router and the builder must outlive this object.
    AppCommands& router_;
    UiBuilder& builder_;
    std::unique_ptr<DialogWindow> made_;
    // Not owning, and null until it is set; ownership of the dialog stays with made_.
    QtDialogWindow* window_ = nullptr;
    std::optional<JsonValue> snapshot_;
    std::string section_;
    std::optional<std::string> selection_;
    std::optional<std::string> recordingId_;
    std::optional<KeyList> recorded_;
    std::string lastSeen_;
    std::optional<ShortcutSessionState> remembered_;

    // These are raw pointers that are not cleared when Qt deletes a widget, unlike the QPointer
    // members of the row types below.
    struct SectionRow {
        QWidget* Container = nullptr;
        UButton* Button = nullptr;
        TokenText* Title = nullptr;
        TokenText* Count = nullptr;
    };
    std::vector<SectionRow> sections_;
    struct CommandRowRef {
        std::string Key;
        std::string Section;
        QPointer<UButton> Button;
    };
    std::vector<CommandRowRef> rows_;
    // An entry can outlast its widgets: Row and Button turn null when Qt destroys them, so check
    // them before use.
    struct CachedCommandRow {
        QPointer<QWidget> Row;
        std::string Signature;
        QPointer<UButton> Button;
    };
    std::map<std::string, CachedCommandRow> cache_;
    UField* search_ = nullptr;
    UDaduz* status_ = nullptr;
    UButton* resetAll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    int changedToken_ = 0;
    int32_t keyHandler_ = 0;
    // Shared so that a callback holding its own copy can still read the flag after this object is
    // gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
