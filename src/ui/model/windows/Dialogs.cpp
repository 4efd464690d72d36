/*
 * Decides what the standard dialogs say and offer, shows them and turns the way they close into an
 * answer. A flow first asks Quiet, which answers for unattended runs without opening anything;
 * otherwise a plan function describes the dialog, Show creates the window, has the host build the
 * plan and waits for the close. Questions answer with the key of the clicked button, and a window
 * closed without a value counts as "cancel" or, for name entry, as no name. Only one message
 * window is meant to be up at a time, so later messages join the visible one.
 */
#include "ui/model/windows/Dialogs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/R.h"
#include "ui/model/text/TextUnits.h"

namespace daduz {

namespace {

constexpr const char* kSecondary = "productDialogSecondary";

// substr shortens itself for a text shorter than `start`, so the comparison is simply false and no
// length check is needed.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Returns a view into the caller's buffer, which therefore has to outlive the result. A text of
// nothing but white space gives an empty view.
std::u16string_view Trim(std::u16string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && TextScan::IsWhiteSpace(text[start]))
        ++start;
    while (end > start && TextScan::IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The trimmed view points into `wide`, so it is converted to an owned string before `wide` goes
// away.
std::string Trim(std::string_view text) {
    const std::u16string wide = Utf8::ToUtf16(text);
    return Utf8::FromUtf16(Trim(std::u16string_view(wide)));
}

// Unlike Trim this takes off line breaks only and leaves spaces in place.
std::u16string_view TrimNewlines(std::u16string_view text) {
    while (!text.empty() && text.front() == u'\n')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u'\n')
        text.remove_suffix(1);
    return text;
}

// The measured width is left at 0 because nothing in this catalogue measures captions.
DialogButton Button(std::string id, std::string caption, std::string role, bool mark,
                    DialogButton::Does effect, std::string key = {}) {
    return DialogButton{
        {std::move(id), std::move(caption), std::move(role), mark, 0}, effect, std::move(key)};
}

bool IsMainWindow(const UiWindow& window) {
    return window.Kind() == WindowKind::Main || window.Tag() == "editor";
}

bool Blank(std::string_view text) {
    const std::u16string wide = Utf8::ToUtf16(text);
    return Trim(std::u16string_view(wide)).empty();
}

// Completes when the window closes, or when it is gone without closing.
Task<void> ClosedOf(UiWindow& window) {
    // The wait has to be taken before the source moves into the handler, which owns it from then
    // on. AbandonedCompletion is swallowed so that a window destroyed without closing ends the
    // wait just like a normal close.
    CompletionSource<void> closed;
    auto wait = closed.Wait();
    window.OnClosed(
        [closed = std::move(closed)](UiWindow&, const std::any&) mutable { closed.SetResult(); });
    try {
        co_await std::move(wait);
    } catch (const AbandonedCompletion&) {
    }
}

// Decodes a whole code point, since the first letter is usually Cyrillic and takes two bytes in
// UTF-8. When nothing decodes, as for an empty text, the text comes back unchanged.
std::string FirstUpper(std::string_view text) {
    char32_t c = 0;
    const size_t n = Utf8::Decode(text, 0, c);
    if (n == 0)
        return std::string(text);
    std::string out;
    Utf8::Append(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    out += text.substr(n);
    return out;
}

// Prefers the exception's own text; R::Error is asked only for something thrown that is not a
// std::exception.
std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return R::Error(failure);
    }
}

}  // namespace

// An empty result means the flow is attended and the caller must open its dialog. Otherwise the
// text is kept, if the flow has a list for it, and the fixed answer is returned: "yes" for
// "output-warnings", "cancel" for every other id. Callers without an answer to give only test
// whether there is a value.
std::optional<std::string> Dialogs::Quiet(const FlowContext& flow, std::string_view id,
                                          std::string_view text) {
    if (!flow.Quiet())
        return std::nullopt;
    if (auto* list = flow.QuietTexts())
        list->Add(std::string(text));
    return id == "output-warnings" ? "yes" : "cancel";
}

// The order of the tests decides: error openings, then "ошибк" anywhere in any letter case, then
// warning openings. A text that opens like a warning but mentions "Ошибка" later is therefore an
// error. The openings themselves are compared with their case.
std::string Dialogs::MessageKind(std::string_view text) {
    for (std::string_view start : kErrorStarts) {
        if (StartsWith(text, start))
            return "error";
    }
    std::u16string folded = Utf8::ToUtf16(text);
    // Lower-cases unit by unit, which keeps the length. Surrogates are left alone because half of
    // a pair is no character to fold.
    for (char16_t& unit : folded) {
        if (unit < 0xD800 || unit > 0xDFFF)
            unit = static_cast<char16_t>(u_tolower(unit));
    }
    if (folded.find(u"ошибк") != std::u16string::npos)
        return "error";
    for (std::string_view start : kWarningStarts) {
        if (StartsWith(text, start))
            return "warning";
    }
    return "info";
}

// A failure is never shown as mere information: "info" is raised to "error", while a recognised
// warning stays a warning.
std::string Dialogs::FailureKind(std::string_view text) {
    const std::string kind = MessageKind(text);
    return kind == "info" ? "error" : kind;
}

// A given title wins, even an empty one. Next comes the title of a secondary owner, so that a
// dialog is headed like the window it belongs to; the main window, a blank title or no owner leads
// to the fallback.
std::string Dialogs::TitleFor(const UiWindow* owner, const std::optional<std::string>& title,
                              std::string_view fallback) {
    if (title)
        return *title;
    if (owner && !IsMainWindow(*owner)) {
        std::string own = owner->Title();
        if (!Blank(own)) {
            // Cuts the application's name off the owner's title, with everything after it. A
            // suffix at position 0 is left in place, as cutting there would leave no title.
            for (std::string_view suffix : {" · Daduz Dorvane", " — Daduz Dorvane"}) {
                const size_t at = own.find(suffix);
                if (at != std::string::npos && at > 0)
                    own.resize(at);
            }
            return own;
        }
    }
    return std::string(fallback);
}

// Divides a message into headline, secondary text and list. The views `all` and `main` point into
// `wide`, so the parts are converted to owned strings before returning.
Dialogs::Parts Dialogs::Split(std::string_view text) {
    const std::u16string wide = Utf8::ToUtf16(text);
    std::u16string_view all = Trim(std::u16string_view(wide));
    std::u16string_view main = all;
    std::u16string list;
    // The first separator starts the list and each further one becomes a line break: "A",
    // separator, "B", separator, "C" gives the main text "A" and the list lines "B" and "C".
    const size_t separator = all.find(kListSeparator);
    if (separator != std::u16string_view::npos) {
        main = all.substr(0, separator);
        list = std::u16string(all.substr(separator + 1));
        std::replace(list.begin(), list.end(), kListSeparator, u'\n');
        list = std::u16string(Trim(std::u16string_view(list)));
    }
    main = Trim(main);

    Parts parts;
    parts.List = Utf8::FromUtf16(list);
    std::optional<size_t> end;
    // Stops one unit before the end, so main[i + 1] always exists, and an empty text gives no
    // steps. Punctuation at the very end is thus never found here; such a text is handled by its
    // length below.
    const size_t within = std::min(main.size() > 0 ? main.size() - 1 : 0, kHeadlineWithin);
    for (size_t i = 0; i < within; ++i) {
        const char16_t c = main[i];
        // A mark ends the sentence only before a space or line break. In "Файл 1.5 МБ. Повторить?"
        // the point inside 1.5 is passed over, and the headline becomes "Файл 1.5 МБ" with
        // "Повторить?" as the secondary text.
        if (c == u'\n' || ((c == u'.' || c == u'!' || c == u'?') &&
                           (main[i + 1] == u' ' || main[i + 1] == u'\n'))) {
            end = i;
            break;
        }
    }
    std::u16string headline;
    std::u16string_view secondary;
    if (end) {
        headline = std::u16string(TrimNewlines(main.substr(0, *end + 1)));
        secondary = Trim(main.substr(*end + 1));
    } else if (main.size() <= kHeadlineWithin) {
        // A short text without a sentence end is all headline; a long one goes entirely to the
        // secondary text and leaves the headline empty.
        headline = std::u16string(main);
    } else {
        secondary = main;
    }
    // "Готово." loses its full stop, while "Подождите..." keeps its three dots and question or
    // exclamation marks stay.
    if (!headline.empty() && headline.back() == u'.' &&
        !(headline.size() >= 3 && headline.compare(headline.size() - 3, 3, u"...") == 0))
        headline.pop_back();
    parts.Headline = Utf8::FromUtf16(headline);
    parts.Secondary = Utf8::FromUtf16(secondary);
    return parts;
}

// Builds the form that Split takes apart again: the text, one separator, then the lines joined by
// line breaks. Without lines the text is returned untouched, trailing spaces included.
std::string Dialogs::WithList(std::string_view text, const std::vector<std::string>& lines) {
    if (lines.empty())
        return std::string(text);
    // The first U+001F starts the list: one inside the text itself (a name from data) would
    // move the rest of the text into the list block.
    const std::u16string wide = Utf8::ToUtf16(text);
    std::u16string_view kept(wide);
    while (!kept.empty() && TextScan::IsWhiteSpace(kept.back()))
        kept.remove_suffix(1);
    std::u16string own(kept);
    std::replace(own.begin(), own.end(), kListSeparator, u' ');
    std::string out = Utf8::FromUtf16(own);
    out += "\x1F";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Returns the open text unchanged when it already contains the new one, so repeating a message
// does not make the window grow; Notice compares the two to see whether anything is to be redrawn.
// Otherwise a blank line parts them and the result is cut to the cap.
std::string Dialogs::Appended(std::string_view open, std::string_view text) {
    if (open.find(text) != std::string_view::npos)
        return std::string(open);
    std::string joined(open);
    joined += "\n\n";
    joined += text;
    return TextUnits::Cut(joined, kMessageCap);
}

// Decides through Failure whether an error gets the window with the report button: an empty result
// means the message alone is enough. That holds for no failure, for invalid data and for a
// cancelled operation.
std::string Dialogs::ErrorDetails(const std::exception_ptr& failure) {
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidDataError&) {
        return {};
    } catch (const OperationCancelled&) {
        return {};
    } catch (const PraloError& error) {
        // A specific message already explains the error, so details are added only when the user
        // would see the general one. They are the code, followed by " · " and the field when there
        // is one.
        if (R::Error(failure) != R::Get("error.general"))
            return {};
        std::string details = error.Code();
        if (!error.Field().empty())
            details += " · " + error.Field();
        return details;
    } catch (...) {
        return kReportFailed;
    }
}

// Reads the progress from the status text itself: "3/12" gives 0.25 and "5 из 10" gives 0.5.
// Wording a status without such a pair leaves the counter with the default result.
Dialogs::Progressed Dialogs::Count(std::string_view status) {
    // (\d+)\s*(?:/|из)\s*(\d+), first match, ASCII digits only: other digits are no
    // number the counter could read.
    const std::u16string text = Utf8::ToUtf16(status);
    auto digitsEnd = [&](size_t i) {
        while (i < text.size() && TextScan::IsDigit(text[i]))
            ++i;
        return i;
    };
    auto spaceEnd = [&](size_t i) {
        while (i < text.size() && TextScan::IsWhiteSpace(text[i]))
            ++i;
        return i;
    };
    // Adds up in double, so a very long run of digits loses precision instead of overflowing an
    // integer.
    auto number = [&](size_t from, size_t to) {
        double value = 0;
        for (size_t i = from; i < to; ++i)
            value = value * 10 + (text[i] - u'0');
        return value;
    };
    for (size_t start = 0; start < text.size(); ++start) {
        // Tries each run of digits only from its first digit, as a start inside the run would
        // reach the same end and fail the same way. In "1 2/4" the 1 has no divider after it, and
        // the scan goes on to 2/4.
        if (!TextScan::IsDigit(text[start]) || (start > 0 && TextScan::IsDigit(text[start - 1])))
            continue;
        const size_t firstEnd = digitsEnd(start);
        size_t i = spaceEnd(firstEnd);
        if (i < text.size() && text[i] == u'/') {
            // `i` is at most the text's length here, so compare does not throw at the end of the
            // text and just finds no match.
            ++i;
        } else if (text.compare(i, 2, u"из") == 0) {
            i += 2;
        } else {
            continue;
        }
        i = spaceEnd(i);
        const size_t secondEnd = digitsEnd(i);
        if (secondEnd == i)
            continue;
        const double done = number(start, firstEnd);
        const double total = number(i, secondEnd);
        // A total of 0 gives 0 instead of a division by zero. The negated test also catches NaN,
        // which two numbers grown to infinity would produce, and 12/5 is held at 1.
        double fraction = total > 0 ? done / total : 0;
        if (!(fraction >= 0))
            fraction = 0;
        return {true, std::min(fraction, 1.0)};
    }
    return {};
}

// Judges the trimmed name, with its length counted in UTF-16 units. An empty name gets no note and
// is not invalid; it only keeps saving disabled unless empty names are allowed.
Dialogs::NameState Dialogs::Check(std::string_view text, int32_t maximumLength,
                                  const NameEntryPlan::Validator& validator, bool emptyAllowed) {
    const std::string trimmed = Trim(text);
    const bool tooLong =
        maximumLength > 0 && Utf8::Utf16Length(trimmed) > static_cast<size_t>(maximumLength);
    std::optional<std::string> message;
    // The validator sees only a name that is not empty and within the limit, so it need not handle
    // those cases, and the length note is never replaced by its message.
    if (!tooLong && !trimmed.empty() && validator)
        message = validator(trimmed);
    NameState state;
    if (tooLong) {
        // The comparative takes the genitive, hence "знака" for the first form and "знаков" for
        // both others: "Не длиннее 32 знаков".
        state.Note = "Не длиннее " + std::to_string(maximumLength) + " " +
                     std::string(CountWords::Word(maximumLength, "знака", "знаков", "знаков"));
    } else {
        state.Note = message;
    }
    state.Invalid = tooLong || message.has_value();
    state.SaveEnabled = !state.Invalid && (!trimmed.empty() || emptyAllowed);
    return state;
}

// Gives the fixed wording for each kind of name question. Some kinds bring their own title, others
// keep the caller's, and an unknown kind gets a neutral label with no length limit. A maximum of 0
// means no limit.
Dialogs::InputTexts Dialogs::InputFor(std::string_view kind, std::string_view title) {
    const std::string caller(title);
    auto texts = [](std::string shown, const char* label, const char* save, int32_t max,
                    double width = 360) {
        return InputTexts{std::move(shown), label, save, max, width, {}, false};
    };
    if (kind == "data-save-template")
        return texts("Сохранить как шаблон", "Название", "Сохранить", 0);
    if (kind == "data-new-category")
        return texts("Новая категория", "Название", "Создать", 32);
    if (kind == "tab-rename")
        return texts("Переименовать этикетку", "Название", "Переименовать", 0);
    if (kind == "save-template")
        return texts("Сохранить как шаблон", "Название", "Сохранить", 0);
    if (kind == "new-group")
        return texts("Новая группа", "Название", "Создать", 32);
    if (kind == "rename-group")
        return texts(caller, "Название", "Переименовать", 32);
    if (kind == "document-template-name")
        return texts(caller, "Название", "Переименовать", 0);
    if (kind == "template-category-name") {
        // One kind serves both adding and renaming, and the opening word of the caller's title
        // tells them apart.
        const bool adding = StartsWith(caller, "Добавить");
        return texts(adding ? "Новая категория" : caller, "Название",
                     adding ? "Создать" : "Переименовать", 32);
    }
    if (kind == "honest-organisation") {
        InputTexts out = texts(caller, "Название", "Применить", 0, 460);
        out.EmptyAllowed = true;
        // Moves a closing remark in brackets from the title to the hint: "Организация (можно
        // пропустить)" becomes the title "Организация" and the hint "Можно пропустить.". The last
        // " (" is taken, and the 3 units subtracted are that pair and the final bracket.
        const size_t open = caller.rfind(" (");
        if (EndsWith(caller, ")") && open != std::string::npos && open > 0) {
            const std::string remark = caller.substr(open + 2, caller.size() - open - 3);
            // An empty remark is no remark: the title is still cut before it.
            if (!remark.empty())
                out.Hint = FirstUpper(remark) + ".";
            out.Title = caller.substr(0, open);
        }
        return out;
    }
    return texts(caller, "Значение", "Применить", 0);
}

DialogPlan Dialogs::MessagePlan(std::string text, std::string closeCaption) {
    DialogPlan plan;
    plan.Id = "message";
    // Has to come before the text is moved into the plan, as the kind is judged from it.
    plan.Kind = MessageKind(text);
    plan.LabelId = "message.text";
    plan.Text = std::move(text);
    plan.Buttons.push_back(Button("message.close", std::move(closeCaption), "primary", true,
                                  DialogButton::Does::CloseWithoutResult));
    return plan;
}

DialogPlan Dialogs::FailurePlan(std::string message, std::string details) {
    DialogPlan plan;
    plan.Id = "message";
    plan.Kind = "error";
    plan.LabelId = "message.text";
    plan.Text = std::move(message);
    plan.Details = std::move(details);
    // The id's ".report" ending makes DialogFrame::Compact put this button at the left, away from
    // the closing one. It has no default mark, so Enter closes the window instead of starting a
    // report.
    plan.Buttons.push_back(Button("message.report", "Отчёт для поддержки", kSecondary, false,
                                  DialogButton::Does::Report));
    plan.Buttons.push_back(Button("message.close", "Закрыть", "primary", true,
                                  DialogButton::Does::CloseWithoutResult));
    return plan;
}

DialogPlan Dialogs::CarefulPlan(std::string id, std::string text, std::string confirmKey,
                                std::string confirmCaption, std::string cancelCaption) {
    DialogPlan plan;
    plan.Id = id;
    plan.Kind = "warning";
    plan.LabelId = id + ".message";
    plan.Text = std::move(text);
    // Both carry the default mark and the cancel button comes first: Enter cancels.
    plan.Buttons.push_back(Button(id + ".actions.cancel", std::move(cancelCaption), kSecondary,
                                  true, DialogButton::Does::CloseWith, "cancel"));
    plan.Buttons.push_back(Button(id + ".actions." + confirmKey, std::move(confirmCaption),
                                  "primary", true, DialogButton::Does::CloseWith, confirmKey));
    // Focus goes to the cancel button too, which guards against confirming by a stray key press.
    plan.FocusButton = 0;
    return plan;
}

// Reorders the choices whatever order the caller gave: cancel first, the others as given, and the
// first key that is not "cancel" last, as the primary button. Save, discard, cancel thus become
// cancel, discard, save, and Enter saves.
DialogPlan Dialogs::ChoicePlan(std::string id, std::string_view title, std::string text,
                               const Choices& choices) {
    DialogPlan plan;
    plan.Id = id;
    bool destructive = false;
    for (const auto& [key, caption] : choices) {
        for (std::string_view start : kDestructive)
            destructive = destructive || StartsWith(caption, start);
    }
    // A caption with a destructive opening makes the dialog a warning, even if the title or text
    // reads like an error. Otherwise an error title wins over what the text suggests.
    plan.Kind =
        destructive ? "warning" : (MessageKind(title) == "error" ? "error" : MessageKind(text));
    plan.LabelId = id + ".message";
    plan.Text = std::move(text);

    std::optional<std::string> primary;
    for (const auto& choice : choices) {
        if (choice.first != "cancel") {
            primary = choice.first;
            break;
        }
    }
    auto add = [&](const std::pair<std::string, std::string>& choice, bool isPrimary) {
        plan.Buttons.push_back(Button(id + ".actions." + choice.first, choice.second,
                                      isPrimary ? "primary" : kSecondary, isPrimary,
                                      DialogButton::Does::CloseWith, choice.first));
    };
    for (const auto& choice : choices) {
        if (choice.first == "cancel")
            add(choice, false);
    }
    for (const auto& choice : choices) {
        // With nothing but "cancel" offered `primary` is empty; it equals no key, so the last loop
        // adds nothing and the dialog has no primary button.
        if (choice.first != "cancel" && choice.first != primary)
            add(choice, false);
    }
    for (const auto& choice : choices) {
        if (choice.first == primary)
            add(choice, true);
    }
    plan.MinimumContentWidth = id == "recovery-session" ? 380 : 400;
    return plan;
}

// All items are equal here, so none is primary or carries the default mark. Item keys have to
// differ from "cancel", which stands for the cancel button and for closing the window.
DialogPlan Dialogs::PickPlan(std::string id, std::string text, const Choices& items) {
    DialogPlan plan;
    plan.Id = id;
    plan.Kind = MessageKind(text);
    plan.LabelId = id + ".message";
    plan.Text = std::move(text);
    plan.Buttons.push_back(Button(id + ".actions.cancel", "Отмена", kSecondary, false,
                                  DialogButton::Does::CloseWith, "cancel"));
    for (const auto& [key, caption] : items) {
        plan.Buttons.push_back(Button(id + ".actions." + key, caption, kSecondary, false,
                                      DialogButton::Does::CloseWith, key));
    }
    // Index 0 is the cancel button, so 1 is the first item.
    if (!items.empty())
        plan.FocusButton = 1;
    // Naming a left group also keeps the footer in one row, because DialogFrame::Compact does not
    // stack then.
    plan.LeftGroup = std::vector<std::string>{id + ".actions.cancel"};
    return plan;
}

DialogPlan Dialogs::NameEntryPlanFor(std::string id, NameEntryPlan entry, std::string saveCaption,
                                     double minimumContentWidth) {
    DialogPlan plan;
    plan.Id = id;
    // Replaces any field id the caller set, so the field's id follows the dialog's.
    entry.FieldId = id + ".value";
    plan.Entry = std::move(entry);
    plan.Buttons.push_back(Button(id + ".cancel", "Отмена", kSecondary, false,
                                  DialogButton::Does::CloseWithoutResult));
    plan.Buttons.push_back(Button(id + ".save", std::move(saveCaption), "primary", true,
                                  DialogButton::Does::CloseWithText));
    plan.FocusField = true;
    plan.MinimumContentWidth = minimumContentWidth;
    return plan;
}

// Leaves the status text and the cancel action for Progress to fill in. Cancel only runs that
// action and does not close the window, so whoever opened the dialog has to close it.
DialogPlan Dialogs::ProgressPlan(std::string id) {
    DialogPlan plan;
    plan.Id = id;
    plan.Progress = true;
    plan.Buttons.push_back(
        Button(id + ".cancel", "Отмена", kSecondary, false, DialogButton::Does::RunCancel));
    return plan;
}

// A context without a host is a programming error, reported before any window is made.
DialogHost& Dialogs::Host(UiContext& context) {
    if (!context.Dialogs())
        throw std::logic_error("No dialog host in the builder context");
    return *context.Dialogs();
}

// The first visible window tagged "message" settles the search; if it is not a DialogWindow the
// cast gives null, as if no message were open.
DialogWindow* Dialogs::OpenMessage(UiContext& context) {
    for (UiWindow* window : context.OpenWindows()) {
        if (window->Tag() == "message" && window->Visible())
            return dynamic_cast<DialogWindow*>(window);
    }
    return nullptr;
}

std::unique_ptr<DialogWindow> Dialogs::Create(UiContext& context, std::string id, std::string title,
                                              bool titleBar, double width, double height) {
    std::unique_ptr<DialogWindow> window = Host(context).NewWindow();
    window->SetTitle(std::move(title));
    window->SetWidth(width);
    window->SetHeight(height);
    // A dialog of 460 × 240 may shrink to 360 × 180, while one created smaller than that has its
    // own size as the minimum.
    const UiSize minimum = DialogFrame::CreateMinimum(width, height);
    window->SetMinimum(minimum.Width, minimum.Height);
    window->SetStartupLocation(StartupLocation::CentreOwner);
    context.Window(*window, std::move(id), titleBar);
    return window;
}

// The window lives in this coroutine until it closes, so the task must be kept until then, and
// `context` and `owner` must outlive it. The strings and the plan come by value for the same
// reason: a view could dangle across the wait.
Task<std::optional<std::string>> Dialogs::Show(UiContext& context, UiWindow& owner,
                                               std::string title, DialogPlan plan) {
    std::unique_ptr<DialogWindow> window =
        Create(context, plan.Id, std::move(title), false, 460, 240);
    // The text is set before building, so the window already has it when the host builds the body.
    window->SetMessageText(plan.Text);
    Host(context).Build(*window, owner, plan);
    co_return co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window,
                                                                                           owner);
}

Task<void> Dialogs::Message(FlowContext flow, UiContext& context, UiWindow& owner, std::string text,
                            std::optional<std::string> title, std::string closeCaption) {
    co_await Notice(flow, context, owner, std::move(text), std::move(title),
                    std::move(closeCaption), false);
}

Task<void> Dialogs::Notice(FlowContext flow, UiContext& context, UiWindow& owner, std::string text,
                           std::optional<std::string> title, std::string closeCaption,
                           bool failure) {
    // Asked before anything else, so an unattended flow neither searches for windows nor raises
    // one.
    if (Quiet(flow, "message", text))
        co_return;
    UiWindow& top = AdditionalWindows::Topmost(context, owner);
    for (UiWindow* window : context.OpenWindows()) {
        if (window->Tag() != "message" || !window->Visible())
            continue;
        if (auto* open = dynamic_cast<DialogWindow*>(window)) {
            // Adds the text to the message already on screen and waits for that window, so the
            // caller still resumes only once its text has been dismissed. Title and close caption
            // of the new message are dropped. An unchanged text is not set again, which spares the
            // body a new split and fit.
            const std::string shown = open->MessageText();
            std::string next = Appended(shown, text);
            if (next != shown)
                open->SetMessageText(std::move(next));
        }
        window->Activate();
        co_await ClosedOf(*window);
        // Leaving here matters: the list of open windows may have changed during the wait, and the
        // loop must not go on over it.
        co_return;
    }
    DialogPlan plan = MessagePlan(std::move(text), std::move(closeCaption));
    if (failure)
        plan.Kind = FailureKind(plan.Text);
    co_await Show(context, top, TitleFor(&top, title, "Сообщение"), std::move(plan));
}

Task<void> Dialogs::Failure(FlowContext flow, UiContext& context, UiWindow& owner,
                            std::string message, std::string details,
                            std::optional<std::string> title) {
    // A failure with details opens a window of its own: unattended, it is kept like the rest.
    if (Quiet(flow, "message", details.empty() ? message : message + "\n" + details))
        co_return;
    UiWindow& top = AdditionalWindows::Topmost(context, owner);
    // A message already on screen takes the new text through Notice, and the details are dropped
    // because that window has no place for them.
    if (details.empty() || OpenMessage(context)) {
        co_await Notice(flow, context, top, std::move(message), std::move(title), "Понятно", true);
        co_return;
    }
    co_await Show(context, top, TitleFor(&top, title, "Ошибка"),
                  FailurePlan(std::move(message), std::move(details)));
}

// The message and the details come from the same exception; when ErrorDetails finds nothing to
// add, this ends as a plain message.
Task<void> Dialogs::Error(FlowContext flow, UiContext& context, UiWindow& owner,
                          std::exception_ptr failure, std::optional<std::string> title) {
    co_await Failure(flow, context, owner, R::Error(failure), ErrorDetails(failure),
                     std::move(title));
}

Task<void> Dialogs::Report(FlowContext flow, UiContext& context, DialogWindow& failureWindow) {
    // The exception is carried out of the handlers because co_await is not allowed inside a catch
    // block. Types not listed here pass on to whoever awaits the report.
    std::exception_ptr shown;
    try {
        co_await Host(context).SaveSupportReport(failureWindow);
    } catch (const InvalidDataError&) {
        shown = std::current_exception();
    } catch (const IoError&) {
        shown = std::current_exception();
    } catch (const std::filesystem::filesystem_error&) {
        shown = std::current_exception();
    } catch (const PraloError&) {
        shown = std::current_exception();
    }
    if (shown)
        co_await Message(flow, context, failureWindow, R::Error(shown), std::nullopt, "Понятно");
}

Task<bool> Dialogs::Confirm(FlowContext flow, UiContext& context, UiWindow& owner, std::string id,
                            std::string text, std::string confirmCaption, bool destructive,
                            std::optional<std::string> title) {
    std::string shownTitle = TitleFor(&owner, title, "Подтверждение");
    std::string answer;
    // The two ways differ in what Enter does: a destructive question focuses cancel, an ordinary
    // one makes "yes" the default.
    if (destructive) {
        answer = co_await Careful(flow, context, owner, std::move(id), std::move(shownTitle),
                                  std::move(text), "yes", std::move(confirmCaption), "Отмена");
    } else {
        // Built apart: GCC 12 cannot keep a braced list's array inside a co_await.
        Choices choices;
        choices.emplace_back("yes", std::move(confirmCaption));
        choices.emplace_back("cancel", "Отмена");
        answer = co_await Choice(flow, context, owner, std::move(id), std::move(shownTitle),
                                 std::move(text), std::move(choices));
    }
    // Any other outcome, such as closing the window with Escape, counts as a refusal.
    co_return answer == "yes";
}

Task<std::string> Dialogs::Careful(FlowContext flow, UiContext& context, UiWindow& owner,
                                   std::string id, std::string title, std::string text,
                                   std::string confirmKey, std::string confirmCaption,
                                   std::string cancelCaption) {
    if (auto answer = Quiet(flow, id, text))
        co_return *answer;
    UiWindow& top = AdditionalWindows::Topmost(context, owner);
    auto result = co_await Show(context, top, std::move(title),
                                CarefulPlan(id, std::move(text), std::move(confirmKey),
                                            std::move(confirmCaption), std::move(cancelCaption)));
    co_return result.value_or("cancel");
}

Task<std::string> Dialogs::Choice(FlowContext flow, UiContext& context, UiWindow& owner,
                                  std::string id, std::string title, std::string text,
                                  Choices choices) {
    if (auto answer = Quiet(flow, id, text))
        co_return *answer;
    UiWindow& top = AdditionalWindows::Topmost(context, owner);
    // Built before `title` is moved on, because the plan reads the title to choose its icon kind.
    DialogPlan plan = ChoicePlan(id, title, std::move(text), choices);
    auto result = co_await Show(context, top, std::move(title), std::move(plan));
    co_return result.value_or("cancel");
}

Task<std::string> Dialogs::Pick(FlowContext flow, UiContext& context, UiWindow& owner,
                                std::string id, std::string title, std::string text,
                                Choices items) {
    if (auto answer = Quiet(flow, id, text))
        co_return *answer;
    UiWindow& top = AdditionalWindows::Topmost(context, owner);
    auto result =
        co_await Show(context, top, std::move(title), PickPlan(id, std::move(text), items));
    co_return result.value_or("cancel");
}

Task<std::optional<std::string>> Dialogs::NameEntry(
    FlowContext flow, UiContext& context, UiWindow& owner, std::string id, std::string title,
    std::string label, std::string initialText, std::string saveCaption, int32_t maximumLength,
    double minimumContentWidth, NameEntryPlan::Validator validator, std::string hint,
    bool emptyAllowed) {
    // Unattended, nobody could type the name: the question is kept and answered "cancel".
    if (Quiet(flow, id, title))
        co_return std::nullopt;
    NameEntryPlan entry;
    entry.Label = std::move(label);
    entry.InitialText = std::move(initialText);
    entry.MaximumLength = maximumLength;
    entry.Validate = std::move(validator);
    entry.Hint = std::move(hint);
    entry.EmptyAllowed = emptyAllowed;
    // Shown over `owner` itself, without the Topmost step of the other questions, so the caller
    // has to pass the window it belongs over. No value comes back when the dialog is cancelled.
    co_return co_await Show(
        context, owner, std::move(title),
        NameEntryPlanFor(id, std::move(entry), std::move(saveCaption), minimumContentWidth));
}

Task<std::optional<std::string>> Dialogs::DataTemplateName(FlowContext flow, UiContext& context,
                                                           UiWindow& owner, std::string kind,
                                                           std::string initialText,
                                                           std::string title,
                                                           std::string saveCaption) {
    // Read before `kind` is moved on as the dialog's id. The 32 repeats the limit InputFor gives
    // this kind, so the two have to change together.
    const int32_t maximum = kind == "data-new-category" ? 32 : 0;
    co_return co_await NameEntry(flow, context, owner, std::move(kind), std::move(title),
                                 "Название", std::move(initialText), std::move(saveCaption),
                                 maximum, 360, {}, "", false);
}

Task<std::optional<std::string>> Dialogs::Input(FlowContext flow, UiContext& context,
                                                UiWindow& owner, std::string kind,
                                                std::string title, std::string initialText) {
    InputTexts texts = InputFor(kind, title);
    // These two kinds take only title and caption from the table; DataTemplateName supplies the
    // label, width and limit itself.
    if (kind == "data-save-template" || kind == "data-new-category") {
        co_return co_await DataTemplateName(flow, context, owner, std::move(kind),
                                            std::move(initialText), std::move(texts.Title),
                                            std::move(texts.SaveCaption));
    }
    co_return co_await NameEntry(
        flow, context, owner, std::move(kind), std::move(texts.Title), std::move(texts.Label),
        std::move(initialText), std::move(texts.SaveCaption), texts.MaximumLength,
        texts.MinimumContentWidth, {}, std::move(texts.Hint), texts.EmptyAllowed);
}

// Only prepares a dialog the caller has made and will open and close. Unattended, nothing is built
// and `cancel` is not kept; the mark tells the later opening to close at once.
void Dialogs::Progress(const FlowContext& flow, UiContext& context, UiWindow& owner,
                       DialogWindow& dialog, std::string id, std::string title, std::string status,
                       std::function<void()> cancel) {
    dialog.SetMessageText(status);
    if (flow.Quiet()) {
        Quiet(flow, id, title.empty() ? status : title + "\n" + status);
        dialog.MarkQuietlyHandled();
        return;
    }
    DialogPlan plan = ProgressPlan(std::move(id));
    plan.Text = std::move(status);
    plan.Cancel = std::move(cancel);
    Host(context).Build(dialog, owner, plan);
}

// True means the caller may go on, false that it must stay with the draft. A draft without changes
// passes without a question, and an unattended flow gets "cancel" and so false.
Task<bool> Dialogs::ResolveDraft(FlowContext flow, UiContext& context, UiWindow& owner,
                                 AppearanceDraft& draft) {
    if (!draft.Dirty())
        co_return true;
    Choices choices;
    choices.emplace_back("save", "Сохранить");
    choices.emplace_back("discard", "Не сохранять");
    choices.emplace_back("cancel", "Отмена");
    std::string id = "style-dirty";
    std::string title = "Редактор оформления";
    std::string text = "Сохранить изменения оформления?";
    Task<std::string> asking = Choice(flow, context, owner, std::move(id), std::move(title),
                                      std::move(text), std::move(choices));
    const std::string answer = co_await std::move(asking);
    if (answer == "cancel")
        co_return false;
    if (answer == "discard") {
        // Kept for after the handler, since the message has to be awaited. A discard that failed
        // also answers false, so the caller does not go on as if the changes were gone.
        std::exception_ptr failed;
        try {
            draft.Discard();
        } catch (...) {
            failed = std::current_exception();
        }
        if (!failed)
            co_return true;
        std::string message = MessageOf(failed);
        std::string button = "Понятно";
        Task<void> telling =
            Message(flow, context, owner, std::move(message), std::nullopt, std::move(button));
        co_await std::move(telling);
        co_return false;
    }
    // Reached only for "save". An exception from saving goes to the caller, so true is returned
    // only after Save has come back normally.
    draft.Save();
    co_return true;
}

}  // namespace daduz
