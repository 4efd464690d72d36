#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/appearance/AppearanceDraft.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/DialogPlan.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {

// The catalogue of standard dialogs: what each shows and answers, decided here and built
// by the context's dialog host. Each completes when its window closes; an answer without a
// button is "cancel" (false in Confirm, none in the name entries).
//
// Quiet mode: in a flow whose context is quiet (the unattended print run) every dialog
// opens no window, adds its text to the flow's quiet list and completes at once, answering
// "cancel" (none, false), or "yes" for the dialog id "output-warnings".
class Dialogs {
  public:
    using Choices = std::vector<std::pair<std::string, std::string>>;  // key, caption

    static constexpr std::array<std::string_view, 7> kDestructive{
        "Удалить",  "Заменить",     "Не сохранять",          "Очистить",
        "Сбросить", "Перезаписать", "Закрыть без сохранения"};
    static constexpr std::array<std::string_view, 11> kErrorStarts{"Не удалось",
                                                                   "Ошибка",
                                                                   "Не получилось",
                                                                   "Не всё удалось",
                                                                   "Не все ",
                                                                   "Печать остановилась",
                                                                   "Печать не начата",
                                                                   "Экспорт не начат",
                                                                   "Этикетку нельзя",
                                                                   "Сервис ответил непонятно",
                                                                   "Неверный ответ сервиса"};
    static constexpr std::array<std::string_view, 17> kWarningStarts{
        "Повторная печать недоступна",
        "Это задание нельзя",
        "Принтер задания не найден",
        "Принтер этикеток не настроен",
        "Коды «Честного знака» под вопросом",
        "Положение окон не сохранено",
        "В этикетке очень большие картинки",
        "В этикетке очень много данных",
        "Часть ячеек",
        "Коды товара изменились",
        "Вкладки восстановлены как копии",
        "Сохраните таблицу как XLSX",
        "Этот вид штрихкода",
        "Размер этикетки не совпадает",
        "Принтер этикеток из настроек",
        "У принтера «",
        "Язык команд принтера"};
    static constexpr char16_t kListSeparator = u'\u001F';
    // An open message window grows by appended messages to at most this many UTF-16 units.
    static constexpr size_t kMessageCap = 65'536;
    static constexpr size_t kHeadlineWithin = 160;
    static constexpr const char* kReportFailed =
        "Не удалось завершить действие. Откройте меню "
        "«Справка» и сохраните отчёт для поддержки.";

    // The quiet list of the flow, none outside an unattended run.
    static ::daduz::QuietList* QuietList(const FlowContext& flow) { return flow.QuietTexts(); }
    // Quiet mode: the answer at once (the text kept) in a quiet flow, else none.
    static std::optional<std::string> Quiet(const FlowContext& flow, std::string_view id,
                                            std::string_view text);

    static std::string MessageKind(std::string_view text);
    // A failure's kind: its text's, except that a failure is never "info" (a refusal such as
    // "Файл слишком большой" names no error in its words).
    static std::string FailureKind(std::string_view text);
    static std::string TitleFor(const UiWindow* owner, const std::optional<std::string>& title,
                                std::string_view fallback);
    struct Parts {
        std::string Headline;
        std::string Secondary;
        std::string List;
        bool operator==(const Parts&) const = default;
    };
    // The headline (the first sentence within 160 characters, its final full stop dropped),
    // the secondary text, and the list part after U+001F.
    static Parts Split(std::string_view text);
    static std::string WithList(std::string_view text, const std::vector<std::string>& lines);
    // An open message's text with a further message after a blank line, within the cap;
    // unchanged when it holds that message already.
    static std::string Appended(std::string_view open, std::string_view text);
    static std::string ErrorDetails(const std::exception_ptr& failure);
    // The details link ("message.details") of a failure: its caption while the box is shown
    // or hidden.
    static constexpr const char* kDetailsLinkId = "message.details";
    static std::string_view DetailsCaption(bool shown) {
        return shown ? "Скрыть подробности" : "Подробнее";
    }

    // The progress bar of a status text with a counter ("3 из 12", "12 / 40").
    struct Progressed {
        bool Visible = false;
        double Fraction = 0;
        bool operator==(const Progressed&) const = default;
    };
    static Progressed Count(std::string_view status);

    // The state of a name entry for the field's text.
    struct NameState {
        std::optional<std::string> Note;  // shown in error style; none: hidden
        bool Invalid = false;
        bool SaveEnabled = false;
        bool operator==(const NameState&) const = default;
    };
    static NameState Check(std::string_view text, int32_t maximumLength,
                           const NameEntryPlan::Validator& validator, bool emptyAllowed);

    // The texts of a name entry picked by `Input` for its kind.
    struct InputTexts {
        std::string Title;
        std::string Label;
        std::string SaveCaption;
        int32_t MaximumLength = 0;
        double MinimumContentWidth = 360;
        std::string Hint;
        bool EmptyAllowed = false;
        bool operator==(const InputTexts&) const = default;
    };
    static InputTexts InputFor(std::string_view kind, std::string_view title);

    // The plans of the windows, for the host and for tests.
    static DialogPlan MessagePlan(std::string text, std::string closeCaption);
    static DialogPlan FailurePlan(std::string message, std::string details);
    static DialogPlan CarefulPlan(std::string id, std::string text, std::string confirmKey,
                                  std::string confirmCaption, std::string cancelCaption);
    static DialogPlan ChoicePlan(std::string id, std::string_view title, std::string text,
                                 const Choices& choices);
    static DialogPlan PickPlan(std::string id, std::string text, const Choices& items);
    static DialogPlan NameEntryPlanFor(std::string id, NameEntryPlan entry, std::string saveCaption,
                                       double minimumContentWidth);
    static DialogPlan ProgressPlan(std::string id);

    // Makes a dialog window through the host and registers it with the context under `id`
    // (std::logic_error "Это окно уже открыто." while one is open).
    static std::unique_ptr<DialogWindow> Create(UiContext& context, std::string id,
                                                std::string title, bool titleBar, double width,
                                                double height);
    // Opens a window over its owner through the registry and gives its result; in a quiet
    // flow it closes the window unseen (its title kept) and gives T's default.
    template <class T>
    static Task<T> Open(FlowContext flow, UiWindow& window, UiWindow& owner) {
        if (flow.Quiet()) {
            auto* dialog = dynamic_cast<DialogWindow*>(&window);
            if (!(dialog && dialog->QuietlyHandled()) && flow.QuietTexts())
                flow.QuietTexts()->Add(window.Title());
            window.Close();
            co_return T{};
        }
        co_return co_await AdditionalWindows::OpenAdditionalDialog<T>(window, owner);
    }

    static Task<void> Message(FlowContext flow, UiContext& context, UiWindow& owner,
                              std::string text, std::optional<std::string> title,
                              std::string closeCaption);
    static Task<void> Failure(FlowContext flow, UiContext& context, UiWindow& owner,
                              std::string message, std::string details,
                              std::optional<std::string> title);
    static Task<void> Error(FlowContext flow, UiContext& context, UiWindow& owner,
                            std::exception_ptr failure, std::optional<std::string> title);
    // The support-report button of a failure window.
    static Task<void> Report(FlowContext flow, UiContext& context, DialogWindow& failureWindow);
    static Task<bool> Confirm(FlowContext flow, UiContext& context, UiWindow& owner, std::string id,
                              std::string text, std::string confirmCaption, bool destructive,
                              std::optional<std::string> title);
    static Task<std::string> Careful(FlowContext flow, UiContext& context, UiWindow& owner,
                                     std::string id, std::string title, std::string text,
                                     std::string confirmKey, std::string confirmCaption,
                                     std::string cancelCaption);
    static Task<std::string> Choice(FlowContext flow, UiContext& context, UiWindow& owner,
                                    std::string id, std::string title, std::string text,
                                    Choices choices);
    static Task<std::string> Pick(FlowContext flow, UiContext& context, UiWindow& owner,
                                  std::string id, std::string title, std::string text,
                                  Choices items);
    static Task<std::optional<std::string>> Input(FlowContext flow, UiContext& context,
                                                  UiWindow& owner, std::string kind,
                                                  std::string title, std::string initialText);
    static Task<std::optional<std::string>> NameEntry(
        FlowContext flow, UiContext& context, UiWindow& owner, std::string id, std::string title,
        std::string label, std::string initialText, std::string saveCaption, int32_t maximumLength,
        double minimumContentWidth, NameEntryPlan::Validator validator, std::string hint,
        bool emptyAllowed);
    static Task<std::optional<std::string>> DataTemplateName(FlowContext flow, UiContext& context,
                                                             UiWindow& owner, std::string kind,
                                                             std::string initialText,
                                                             std::string title,
                                                             std::string saveCaption);
    // Lays out a progress window the caller made with Create; the caller opens it (Open),
    // changes the status text as the work goes on and closes it. In a quiet flow the title
    // and status are kept and Open will not show it.
    static void Progress(const FlowContext& flow, UiContext& context, UiWindow& owner,
                         DialogWindow& dialog, std::string id, std::string title,
                         std::string status, std::function<void()> cancel);
    // Before closing or quitting while the appearance editor holds unsaved changes: true
    // when the caller may go on.
    static Task<bool> ResolveDraft(FlowContext flow, UiContext& context, UiWindow& owner,
                                   AppearanceDraft& draft);

  private:
    static DialogHost& Host(UiContext& context);
    static DialogWindow* OpenMessage(UiContext& context);
    // Message, or with `failure` the fallback of Failure, whose icon is never "info".
    static Task<void> Notice(FlowContext flow, UiContext& context, UiWindow& owner,
                             std::string text, std::optional<std::string> title,
                             std::string closeCaption, bool failure);
    static Task<std::optional<std::string>> Show(UiContext& context, UiWindow& owner,
                                                 std::string title, DialogPlan plan);
};

}  // namespace daduz
