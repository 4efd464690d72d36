/*
 * Drives the dialog catalogue without a toolkit: a recording host keeps the plan of a dialog that
 * is built, and the test plays the user. Pure functions are checked first, then whole flows. A
 * usual flow is started by Run, which ends in Build and leaves the flow waiting; the test looks at
 * window and plan, Close hands over the answer, and RunPending lets the flow go on to its result.
 * The tests share one host and one editor across their steps, and a dialog left open changes what
 * the next one does, so it is closed first.
 */
#include "ui/model/windows/Dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kReportFailedText =
    "Не удалось завершить действие. Откройте меню «Справка» и сохраните отчёт для поддержки.";

// Records what the catalogue asks of the toolkit; the test closes the windows.
class FakeHost : public DialogHost {
  public:
    // The two pointers own nothing and are good only while the window and its owner live. The plan
    // is a copy and can be read after the window has closed.
    struct Built {
        DialogWindow* window;
        UiWindow* owner;
        DialogPlan plan;
    };
    // Counts the windows handed out, apart from those built. A message that joins an open window
    // must leave this number as it was.
    std::unique_ptr<DialogWindow> NewWindow() override {
        ++made;
        return std::make_unique<DialogWindow>();
    }
    void Build(DialogWindow& window, UiWindow& owner, const DialogPlan& plan) override {
        built.push_back({&window, &owner, plan});
    }
    Task<void> SaveSupportReport(DialogWindow&) override {
        // Counted before the failure is thrown, so a failed attempt counts as well.
        ++reports;
        if (reportFailure)
            std::rethrow_exception(reportFailure);
        // Makes the function a coroutine even though it awaits nothing. The exception above
        // therefore goes into the task and comes out where the task is awaited.
        co_return;
    }
    // Needs at least one built dialog: back() of an empty vector is undefined.
    DialogWindow& Last() { return *built.back().window; }
    // The reference points into built, whose elements may move at the next Build. Take it again
    // after another dialog has opened.
    const DialogPlan& LastPlan() { return built.back().plan; }

    int made = 0;
    int reports = 0;
    std::vector<Built> built;
    std::exception_ptr reportFailure;
};

class DialogsTest : public WindowTest {
  protected:
    // The base goes first, because the host is registered with its context_. The context gets a
    // bare pointer, and host_ is a member so that it lasts as long as the fixture.
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&host_);
        editor_ = Editor();
    }
    // The editor is destroyed while the base fixture is still up, the reverse of SetUp.
    void TearDown() override {
        editor_.reset();
        WindowTest::TearDown();
    }
    // The captions of a plan's buttons in footer order.
    static std::vector<std::string> Captions(const DialogPlan& plan) {
        std::vector<std::string> out;
        for (const auto& b : plan.Buttons)
            out.push_back(b.Action.Caption);
        return out;
    }
    // An ASCII character is one byte and one UTF-16 unit, so n is the size of the string and also
    // the length the name check counts.
    static std::string Units(size_t n, char c = 'a') { return std::string(n, c); }

    FakeHost host_;
    std::unique_ptr<UiWindow> editor_;
    // Carries no quiet list, so its dialogs are shown. The quiet flow further down is derived from
    // it.
    FlowContext attended_;
};

// One shared word does not settle the kind: «Этикетку нельзя напечатать» is an error, «Это задание
// нельзя повторить» a warning. The stem of «ошибка» is found anywhere and in capitals too, while
// «Не удалось» needs its capital letter. Words that match nothing, the empty text included, give
// info.
TEST_F(DialogsTest, MessageKindFollowsTheWording) {
    struct Case {
        const char* text;
        const char* kind;
    } cases[] = {
        {"Не удалось сохранить файл.", "error"},
        {"Ошибка чтения", "error"},
        {"Не получилось", "error"},
        {"Не всё удалось напечатать", "error"},
        {"Не все коды подошли", "error"},
        {"Печать остановилась на 3 странице", "error"},
        {"Печать не начата", "error"},
        {"Экспорт не начат", "error"},
        {"Этикетку нельзя напечатать", "error"},
        {"Сервис ответил непонятно", "error"},
        {"Неверный ответ сервиса", "error"},
        {"Файл сохранён с ОШИБКАМИ", "error"},
        {"В строке 3 ошибка", "error"},
        {"Повторная печать недоступна", "warning"},
        {"Это задание нельзя повторить", "warning"},
        {"Принтер задания не найден", "warning"},
        {"Принтер этикеток не настроен", "warning"},
        {"Коды «Честного знака» под вопросом", "warning"},
        {"Положение окон не сохранено.\nПричина", "warning"},
        {"В этикетке очень большие картинки", "warning"},
        {"В этикетке очень много данных.\nОтмена", "warning"},
        {"Часть ячеек пуста", "warning"},
        {"Коды товара изменились", "warning"},
        {"Вкладки восстановлены как копии", "warning"},
        {"Сохраните таблицу как XLSX", "warning"},
        {"Этот вид штрихкода", "warning"},
        {"Размер этикетки не совпадает", "warning"},
        {"Принтер этикеток из настроек", "warning"},
        {"У принтера «Zebra» нет бумаги", "warning"},
        {"Язык команд принтера", "warning"},
        {"Не всех устраивает", "info"},  // "Не все " needs its space
        {"не удалось (lower case)", "info"},
        {"Готово", "info"},
        {"", "info"},
    };
    // FailureKind differs for info only: «Готово» turns into an error there, «Часть ячеек пуста»
    // stays a warning. The kind is a bare char pointer, so the second loop wraps it in a
    // string_view; == with a literal would compare addresses.
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::MessageKind(c.text), c.kind) << c.text;
    // A failure keeps the error or warning its words give, and is an error otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::FailureKind(c.text), std::string_view(c.kind) == "info" ? "error" : c.kind) << c.text;
}

// The headline ends at a line break or at a sentence end followed by a space. A single full stop
// is dropped, while «?», «!» and «...» stay. Text with no such end is a headline as a whole if it
// has at most 160 characters: 150 pass, 200 go to the body and leave the headline empty.
TEST_F(DialogsTest, SplitMakesAHeadlineOfTheFirstSentence) {
    const std::string long200(200, 'x');
    const std::string long150(150, 'x');
    // The separator stands in a literal of its own because a hex escape takes all the hex digits
    // that follow: with "a.lbl" directly behind it, the a would become part of the escape. The
    // first separator starts the list, later ones become line breaks in it.
    struct Case {
        std::string text;
        Dialogs::Parts parts;
    } cases[] = {
        {"Не удалось завершить действие. Откройте меню «Справка» и сохраните отчёт для "
         "поддержки.",
         {"Не удалось завершить действие",
          "Откройте меню «Справка» и сохраните отчёт для поддержки.", ""}},
        {"Очистить историю?\nФайлы останутся на компьютере.",
         {"Очистить историю?", "Файлы останутся на компьютере.", ""}},
        {long200, {"", long200, ""}},
        {long150, {long150, "", ""}},
        {"Подождите... Идёт печать", {"Подождите...", "Идёт печать", ""}},
        {"Готово!", {"Готово!", "", ""}},
        {"  Одна строка.  ", {"Одна строка", "", ""}},
        {"Версия 1.5 готова", {"Версия 1.5 готова", "", ""}},  // "." not before a space
        {"Первая\nвторая\nтретья", {"Первая", "вторая\nтретья", ""}},
        {"Не все файлы открыты.\x1F"
         "a.lbl\x1F"
         "b.lbl ",
         {"Не все файлы открыты", "", "a.lbl\nb.lbl"}},
        {"\x1F"
         "один",
         {"", "", "один"}},
        // A sentence end past the 160th character is no headline end.
        {std::string(160, 'y') + ". Хвост", {"", std::string(160, 'y') + ". Хвост", ""}},
        {std::string(159, 'y') + ". Хвост", {std::string(159, 'y'), "Хвост", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::Split(c.text), c.parts) << c.text;
    // Characters are UTF-16 units: 80 Cyrillic letters are 80, not 160 bytes.
    std::string cyrillic;
    // 150 letters take 300 bytes in UTF-8, so a limit counted in bytes would refuse this headline.
    for (int i = 0; i < 150; ++i)
        cyrillic += "ж";
    EXPECT_EQ(Dialogs::Split(cyrillic).Headline, cyrillic);
}

TEST_F(DialogsTest, WithListPutsTheLinesAfterTheSeparator) {
    // The spaces at the end of the text go when a list follows. Without lines the text comes back
    // untouched, its last space included.
    EXPECT_EQ(Dialogs::WithList("Не все файлы открыты.  ", {"a.lbl", "b.lbl"}),
              "Не все файлы открыты.\x1F"
              "a.lbl\nb.lbl");
    EXPECT_EQ(Dialogs::WithList("Текст ", {}), "Текст ");
    // A separator inside the text itself would start the list early.
    const std::string text = Dialogs::WithList(
        "Файл a\x1F"
        "b не открыт.",
        {"причина"});
    EXPECT_EQ(text,
              "Файл a b не открыт.\x1F"
              "причина");
    // Taking the result apart again gives one list line. The separator that stood in the file name
    // has become a space and stays in the headline.
    EXPECT_EQ(Dialogs::Split(text), (Dialogs::Parts{"Файл a b не открыт", "", "причина"}));
    // A separator inside a line is a line break there.
    EXPECT_EQ(Dialogs::Split(Dialogs::WithList("Итог", {"a\x1F"
                                                        "b",
                                                        "c"}))
                  .List,
              "a\nb\nc");
}

// A title that is passed in wins, then the owner's title without the application suffix, then the
// fallback. The suffix may follow a dot or a dash.
TEST_F(DialogsTest, TitlesFromTheOwner) {
    UiWindow settings;
    settings.SetTag("printers");
    struct Case {
        const char* ownerTitle;
        std::optional<std::string> title;
        // A blank owner title gives the fallback. A title made of the suffix alone is kept whole,
        // since cutting it would leave nothing to show.
        std::string shown;
    } cases[] = {
        {"Принтеры · Daduz Dorvane", std::nullopt, "Принтеры"},
        {"Шаблоны — Daduz Dorvane", std::nullopt, "Шаблоны"},
        {"Данные", std::nullopt, "Данные"},
        {"   ", std::nullopt, "Сообщение"},
        {" · Daduz Dorvane", std::nullopt, " · Daduz Dorvane"},
        {"Принтеры · Daduz Dorvane", std::string("Своё"), "Своё"},
    };
    for (const Case& c : cases) {
        settings.SetTitle(c.ownerTitle);
        EXPECT_EQ(Dialogs::TitleFor(&settings, c.title, "Сообщение"), c.shown) << c.ownerTitle;
    }
    editor_->SetTitle("Этикетка · Daduz Dorvane");
    // The editor is treated differently from the settings window: its title names the label, so
    // the dialog takes the fallback. No owner at all gives the fallback too.
    EXPECT_EQ(Dialogs::TitleFor(editor_.get(), std::nullopt, "Ошибка"), "Ошибка");
    EXPECT_EQ(Dialogs::TitleFor(nullptr, std::nullopt, "Подтверждение"), "Подтверждение");
}

// A counter is two runs of ASCII digits joined by «из» or a slash, with or without spaces, the
// no-break space included. In «файл 2024/ x, 1/4» the first slash has no number after it, so the
// search goes on and finds 1/4.
TEST_F(DialogsTest, CountReadsTheProgressCounter) {
    struct Case {
        std::string status;
        // The flag says that a counter was found, and the fraction stays within 0 and 1: 15 of 10
        // gives 1, and 5 of 0 gives 0 without a division by zero. 400 nines are more than a double
        // can hold, and that gives 0 as well. Comparing with 0.3 exactly works because 3 / 10 and
        // 12 / 40 round to the same double as the literal.
        Dialogs::Progressed shown;
    } cases[] = {
        {"Страница 3 из 12", {true, 0.25}},
        {"12 / 40", {true, 0.3}},
        {"3 / 10", {true, 0.3}},
        {"3 из 10", {true, 0.3}},
        {"3из10", {true, 0.3}},
        {"3\u00A0из\u00A010", {true, 0.3}},
        {"3 из", {false, 0}},
        {"Подготовка страниц", {false, 0}},
        {"5 из 0", {true, 0}},
        {"15 из 10", {true, 1}},
        {"файл 2024/ x, 1/4", {true, 0.25}},
        {"\u0663 \u0645\u0646 \u0664", {false, 0}},  // no ASCII digits
        {std::string(400, '9') + " из " + std::string(400, '9'), {true, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::Count(c.status), c.shown) << c.status;
}

TEST_F(DialogsTest, NameEntryCheck) {
    const std::string name33 = "  " + Units(33) + "  ";
    // The return type is written out because the two returns, a literal and nullopt, have no
    // common type to deduce. It compares with "x" exactly, so the case " x " shows that the
    // validator receives the trimmed name.
    auto refuseX = [](std::string_view name) -> std::optional<std::string> {
        if (name == "x")
            return "Такое имя уже есть";
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::string text;
        // Zero means no limit. The limit also picks the ending of the word in the message: 21
        // takes «знака», 32 takes «знаков».
        int32_t max;
        bool emptyAllowed;
        // Holds the message, whether there is an error, and whether the name can be accepted. An
        // empty name is refused without a message, so the last two are not simply opposites. The
        // emoji case has 31 + 2 = 33 units and is one too long.
        Dialogs::NameState state;
    } cases[] = {
        {"33 of 32", name33, 32, false, {"Не длиннее 32 знаков", true, false}},
        {"33 of 21", name33, 21, false, {"Не длиннее 21 знака", true, false}},
        {"spaces do not count", "  " + Units(32) + "  ", 32, false, {std::nullopt, false, true}},
        {"no limit", Units(500), 0, false, {std::nullopt, false, true}},
        {"empty", "   ", 32, false, {std::nullopt, false, false}},
        {"empty allowed", "", 32, true, {std::nullopt, false, true}},
        {"validator", " x ", 32, false, {"Такое имя уже есть", true, false}},
        // A surrogate pair is two characters.
        {"emoji",
         std::string(31, 'a') + "\U0001F600",
         32,
         false,
         {"Не длиннее 32 знаков", true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::Check(c.text, c.max, refuseX, c.emptyAllowed), c.state) << c.name;
}

// The kind fixes the texts, and for some kinds the title that was passed in takes part.
// "new-group" ignores it, "rename-group" shows it, and "template-category-name" creates or renames
// depending on it.
TEST_F(DialogsTest, InputPicksTheTextsByKind) {
    using T = Dialogs::InputTexts;
    // For "honest-organisation" the brackets at the end of the title turn into a hint with a
    // capital letter and a full stop. Empty brackets vanish, and a title of brackets alone stays
    // as it is. Kinds are compared with their case, so "Tab-Rename" is unknown and gets the
    // general «Значение» and «Применить».
    struct Case {
        const char* kind;
        const char* title;
        T texts;
    } cases[] = {
        {"data-save-template",
         "x",
         {"Сохранить как шаблон", "Название", "Сохранить", 0, 360, "", false}},
        {"data-new-category", "x", {"Новая категория", "Название", "Создать", 32, 360, "", false}},
        {"tab-rename",
         "x",
         {"Переименовать этикетку", "Название", "Переименовать", 0, 360, "", false}},
        {"save-template",
         "x",
         {"Сохранить как шаблон", "Название", "Сохранить", 0, 360, "", false}},
        {"new-group", "x", {"Новая группа", "Название", "Создать", 32, 360, "", false}},
        {"rename-group", "Группа", {"Группа", "Название", "Переименовать", 32, 360, "", false}},
        {"document-template-name",
         "Шаблон",
         {"Шаблон", "Название", "Переименовать", 0, 360, "", false}},
        {"template-category-name",
         "Добавить категорию",
         {"Новая категория", "Название", "Создать", 32, 360, "", false}},
        {"template-category-name",
         "Категория",
         {"Категория", "Название", "Переименовать", 32, 360, "", false}},
        {"honest-organisation",
         "Организация (как в личном кабинете)",
         {"Организация", "Название", "Применить", 0, 460, "Как в личном кабинете.", true}},
        {"honest-organisation",
         "Организация",
         {"Организация", "Название", "Применить", 0, 460, "", true}},
        {"honest-organisation",
         "(только скобки)",
         {"(только скобки)", "Название", "Применить", 0, 460, "", true}},
        {"honest-organisation",
         "Организация ()",
         {"Организация", "Название", "Применить", 0, 460, "", true}},
        {"Tab-Rename", "Своё", {"Своё", "Значение", "Применить", 0, 360, "", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::InputFor(c.kind, c.title), c.texts) << c.kind << " " << c.title;
}

TEST_F(DialogsTest, ErrorDetails) {
    struct Unknown : std::exception {
        const char* what() const noexcept override { return "x"; }
    };
    // Details are for what the message cannot say. Invalid data and a cancelled operation add
    // nothing, and a code comes with its field after a dot, or alone if the field is empty. Other
    // failures get the general advice, so "boom" does not reach the user. The thrown 42 shows that
    // a type outside std::exception is handled, and a null pointer gives no details.
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::string details;
    } cases[] = {
        {"invalid data", std::make_exception_ptr(InvalidDataError("Неверно")), ""},
        {"cancelled", std::make_exception_ptr(OperationCancelled()), ""},
        {"code without a text", std::make_exception_ptr(PraloError("ZZ_UNKNOWN", "port 9100")),
         "ZZ_UNKNOWN · port 9100"},
        {"code, empty field", std::make_exception_ptr(PraloError("ZZ_UNKNOWN", "")), "ZZ_UNKNOWN"},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")),
         kReportFailedText},
        {"not even std", std::make_exception_ptr(42), kReportFailedText},
        {"none", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialogs::ErrorDetails(c.failure), c.details) << c.name;
}

TEST_F(DialogsTest, ChoicePlansOrderTheButtonsAndTheKind) {
    // The first choice is the main one and moves to the end of the row, cancel goes to the front,
    // and the rest keep their order between them. So a, b, c come out as B, C, A, and a single
    // cancel stays alone.
    const auto plan = Dialogs::ChoicePlan(
        "style-dirty", "Редактор оформления", "Сохранить изменения оформления?",
        {{"save", "Сохранить"}, {"discard", "Не сохранять"}, {"cancel", "Отмена"}});
    EXPECT_EQ(Captions(plan), (std::vector<std::string>{"Отмена", "Не сохранять", "Сохранить"}));
    EXPECT_EQ(plan.Kind, "warning");
    // The button's id is made of the dialog's id, ".actions." and the id of the choice.
    EXPECT_EQ(plan.Buttons[2].Action.Id, "style-dirty.actions.save");
    EXPECT_EQ(plan.Buttons[2].Action.Role, "primary");
    EXPECT_TRUE(plan.Buttons[2].Action.DefaultMark);
    EXPECT_FALSE(plan.Buttons[0].Action.DefaultMark);
    EXPECT_EQ(plan.MinimumContentWidth, 400);
    // The frame: "Не сохранять" at the left, the other two at the right with equal widths.
    std::vector<DialogAction> actions = plan.Actions();
    // No toolkit measures the captions here, so the widths are put in by hand. Actions() is taken
    // as a copy because plan is const.
    actions[0].MeasuredWidth = 50;
    actions[1].MeasuredWidth = 100;
    actions[2].MeasuredWidth = 80;
    const auto layout = DialogFrame::Compact(plan.Id, actions, 400, plan.LeftGroup, 120);
    EXPECT_EQ(layout.Left, (std::vector<size_t>{1}));
    EXPECT_EQ(layout.Right, (std::vector<size_t>{0, 2}));
    // 100 + 2 gives 102, while 50 and 80 both end at the least width of 88.
    EXPECT_EQ(layout.Widths, (std::vector<double>{88, 102, 88}));
    EXPECT_EQ(layout.Focus, 2u);  // Enter and the first focus: save
    EXPECT_EQ(
        context_->DefaultButton({}, {{false, true, true}, {false, true, true}, {true, true, true}}),
        2u);

    struct Case {
        const char* name;
        std::string title;
        std::string text;
        Dialogs::Choices choices;
        // A destructive caption makes a warning even where title and text are harmless. An error
        // in the title counts too, and otherwise the wording of the text decides.
        std::string kind;
        std::vector<std::string> order;
    } cases[] = {
        {"a destructive caption",
         "Удаление",
         "Всё хорошо",
         {{"yes", "Удалить файл"}, {"cancel", "Отмена"}},
         "warning",
         {"Отмена", "Удалить файл"}},
        {"an error title",
         "Ошибка печати",
         "Повторить?",
         {{"retry", "Повторить"}, {"cancel", "Отмена"}},
         "error",
         {"Отмена", "Повторить"}},
        {"the text's kind",
         "Печать",
         "Принтер задания не найден",
         {{"a", "A"}, {"b", "B"}, {"c", "C"}},
         "warning",
         {"B", "C", "A"}},
        {"only cancel", "", "Текст", {{"cancel", "Закрыть"}}, "info", {"Закрыть"}},
    };
    for (const Case& c : cases) {
        const auto p = Dialogs::ChoicePlan("id", c.title, c.text, c.choices);
        EXPECT_EQ(p.Kind, c.kind) << c.name;
        EXPECT_EQ(Captions(p), c.order) << c.name;
    }
    // This dialog has a smaller minimum than the 400 of the choice above.
    EXPECT_EQ(Dialogs::ChoicePlan("recovery-session", "", "", {}).MinimumContentWidth, 380);
}

TEST_F(DialogsTest, CarefulAndPickPlans) {
    const auto careful =
        Dialogs::CarefulPlan("clear", "Очистить историю?", "yes", "Очистить", "Отмена");
    EXPECT_EQ(Captions(careful), (std::vector<std::string>{"Отмена", "Очистить"}));
    EXPECT_EQ(careful.Kind, "warning");
    // The first focus is on cancel as well, so a key pressed by habit does not clear anything.
    EXPECT_EQ(careful.FocusButton, 0u);
    // Both carry the mark, the cancel button comes first: Enter cancels.
    std::vector<UiContext::ButtonState> buttons;
    // The three values are the default mark, which comes from the plan, and two states that are
    // simply set to true here.
    for (const auto& b : careful.Buttons)
        buttons.push_back({b.Action.DefaultMark, true, true});
    EXPECT_EQ(context_->DefaultButton({}, buttons), 0u);
    EXPECT_EQ(careful.Buttons[1].Action.Id, "clear.actions.yes");

    const auto pick =
        Dialogs::PickPlan("format", "Выберите формат", {{"pdf", "PDF"}, {"png", "PNG"}});
    EXPECT_EQ(Captions(pick), (std::vector<std::string>{"Отмена", "PDF", "PNG"}));
    // Index 1 is the first format, because cancel stands before it.
    EXPECT_EQ(pick.FocusButton, 1u);
    // Naming the left group keeps the footer in one row, since Compact never stacks then.
    EXPECT_EQ(pick.LeftGroup, (std::vector<std::string>{"format.actions.cancel"}));
    // Without a mark none of the formats can be taken as a default answer; the focus alone is on
    // the first one.
    for (const auto& b : pick.Buttons)
        EXPECT_FALSE(b.Action.DefaultMark);
    // With nothing to pick there is no first option to focus.
    EXPECT_EQ(Dialogs::PickPlan("format", "", {}).FocusButton, std::nullopt);
}

TEST_F(DialogsTest, AnsweredDialogs) {
    // Confirm: Enter (the default button) confirms; Escape cancels.
    struct Case {
        const char* name;
        bool destructive;
        // std::any keeps the exact type, and a bare literal would be held as a char pointer, so
        // the answers are written as std::string. An empty any stands for a window closed without
        // an answer.
        std::any closeWith;
        bool confirmed;
        const char* firstCaption;
    } cases[] = {
        {"confirmed", false, std::string("yes"), true, "Отмена"},
        {"escape", false, std::any(), false, "Отмена"},
        {"destructive confirmed", true, std::string("yes"), true, "Отмена"},
        {"destructive cancelled", true, std::string("cancel"), false, "Отмена"},
    };
    for (const Case& c : cases) {
        auto out =
            Run(Dialogs::Confirm(attended_, *context_, *editor_, "delete", "Удалить этикетку?",
                                 "Удалить", c.destructive, std::nullopt));
        // Must hold before the window is looked at: a flow that has already ended would have no
        // open dialog for Last() to close.
        ASSERT_FALSE(out->done) << c.name;
        EXPECT_EQ(host_.Last().Title(), "Подтверждение");
        EXPECT_EQ(host_.Last().Tag(), "delete");
        EXPECT_EQ(host_.LastPlan().Buttons[0].Action.Caption, c.firstCaption);
        // Only a destructive question sets the focus itself, on cancel; for the others the default
        // mark decides.
        EXPECT_EQ(host_.LastPlan().FocusButton.has_value(), c.destructive) << c.name;
        host_.Last().Close(c.closeWith);
        // The flow goes on here, so its value may be read only after this line.
        queue_.RunPending();
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(*out->value, c.confirmed) << c.name;
    }

    auto picked = Run(Dialogs::Pick(attended_, *context_, *editor_, "format", "Формат", "Выберите",
                                    {{"pdf", "PDF"}}));
    // Goes through the same Escape handling as a real key. The pick then gives "cancel", which was
    // not among the options passed in.
    EXPECT_TRUE(AdditionalWindows::Escape(host_.Last(), false));
    queue_.RunPending();
    EXPECT_EQ(*picked->value, "cancel");

    // No title is passed in, so the one shown comes from the kind, and so does the limit of 32.
    auto named = Run(Dialogs::Input(attended_, *context_, *editor_, "new-group", "", "Группа 1"));
    EXPECT_EQ(host_.Last().Title(), "Новая группа");
    EXPECT_EQ(host_.LastPlan().Entry->FieldId, "new-group.value");
    EXPECT_EQ(host_.LastPlan().Entry->MaximumLength, 32);
    EXPECT_EQ(host_.LastPlan().Entry->InitialText, "Группа 1");
    EXPECT_TRUE(host_.LastPlan().FocusField);
    EXPECT_EQ(Captions(host_.LastPlan()), (std::vector<std::string>{"Отмена", "Создать"}));
    host_.Last().Close(std::string("Склад"));
    queue_.RunPending();
    // One optional sits inside another: the outer one says that the flow has a result, the inner
    // one is the name. After a cancelled entry the outer is filled and the inner empty, as the
    // next step shows.
    EXPECT_EQ(*named->value, std::optional<std::string>("Склад"));

    auto cancelled = Run(Dialogs::Input(attended_, *context_, *editor_, "tab-rename", "", "А"));
    host_.Last().Close();
    queue_.RunPending();
    EXPECT_EQ(*cancelled->value, std::nullopt);

    // One window per id.
    auto first =
        Run(Dialogs::Choice(attended_, *context_, *editor_, "same", "", "?", {{"a", "A"}}));
    auto second =
        Run(Dialogs::Choice(attended_, *context_, *editor_, "same", "", "?", {{"a", "A"}}));
    // The second flow ends at once, before any queue is run, and its failure carries the text for
    // the user.
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->Failure(), "Это окно уже открыто.");
    // This has to reach the first window, so the refused dialog must not have been built;
    // otherwise Last() would be the wrong one and first would stay open.
    host_.Last().Close(std::string("a"));
    queue_.RunPending();
    EXPECT_EQ(*first->value, "a");
}

TEST_F(DialogsTest, DialogsOpenOverTheTopmostWindow) {
    auto settings = Make("settings");
    // Makes settings the window that blocks the editor. The calls below still pass the editor,
    // which is how the choice of owner becomes visible.
    auto open = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*settings, *editor_));
    settings->SetTitle("Принтеры · Daduz Dorvane");
    auto out =
        Run(Dialogs::Message(attended_, *context_, *editor_, "Готово.", std::nullopt, "Понятно"));
    // A message looks for the topmost window by itself, and its title then comes from that window.
    EXPECT_EQ(host_.built.back().owner, settings.get());
    EXPECT_EQ(host_.Last().Title(), "Принтеры");
    EXPECT_EQ(Captions(host_.LastPlan()), (std::vector<std::string>{"Понятно"}));
    EXPECT_EQ(host_.LastPlan().Kind, "info");
    host_.Last().Close();
    queue_.RunPending();
    EXPECT_TRUE(out->done);
    // A name entry keeps the owner it was given; over a blocked owner it comes to nothing
    // and the blocking window is brought forward.
    const int32_t before = settings->Activations();
    // The entry is built for the editor and then cannot open, because settings is in front of it.
    // It has the same result as a cancelled entry and needs no Close.
    auto named = Run(Dialogs::Input(attended_, *context_, *editor_, "tab-rename", "", ""));
    EXPECT_EQ(host_.built.back().owner, editor_.get());
    ASSERT_TRUE(named->done);
    EXPECT_EQ(*named->value, std::nullopt);
    EXPECT_EQ(settings->Activations(), before + 1);
    // Closed so that the flow in open ends before the fixture is taken down.
    settings->Close();
    queue_.RunPending();
}

TEST_F(DialogsTest, AFurtherMessageJoinsTheOpenOne) {
    auto first =
        Run(Dialogs::Message(attended_, *context_, *editor_, "Первое.", std::nullopt, "Понятно"));
    // The window stays the same through all the joined messages, so one reference serves until it
    // is closed.
    DialogWindow& window = host_.Last();
    auto second =
        Run(Dialogs::Message(attended_, *context_, *editor_, "Второе.", std::nullopt, "Понятно"));
    // The same text a second time is not added again, but this flow too waits for the window.
    auto again =
        Run(Dialogs::Message(attended_, *context_, *editor_, "Второе.", std::nullopt, "Понятно"));
    EXPECT_EQ(host_.made, 1);
    EXPECT_EQ(window.MessageText(), "Первое.\n\nВторое.");
    // A failure with details falls back to a message while one is open.
    auto failure = Run(
        Dialogs::Failure(attended_, *context_, *editor_, "Не удалось.", "детали", std::nullopt));
    EXPECT_EQ(host_.made, 1);
    // Joined texts are parted by an empty line. The details of the failure are not taken over,
    // only its message.
    EXPECT_EQ(window.MessageText(), "Первое.\n\nВторое.\n\nНе удалось.");
    // A joined message ends with the window, not when its text has been added. The single Close
    // below ends all four flows.
    EXPECT_FALSE(second->done);
    window.Close();
    queue_.RunPending();
    EXPECT_TRUE(first->done && second->done && again->done && failure->done);

    // The open window grows to the cap, never past it, and never through half a pair.
    const std::string huge(70'000, 'a');
    auto big = Run(Dialogs::Message(attended_, *context_, *editor_, huge, std::nullopt, "Понятно"));
    DialogWindow& bigWindow = host_.Last();
    EXPECT_EQ(bigWindow.MessageText().size(), 70'000u);  // one message is shown whole
    auto more =
        Run(Dialogs::Message(attended_, *context_, *editor_, "ещё", std::nullopt, "Понятно"));
    // Adding to a text that is already over the cap cuts the whole down to it, so the window ends
    // shorter than the 70'000 it began with. The length is counted in UTF-16 units, not bytes.
    EXPECT_EQ(Utf8::Utf16Length(bigWindow.MessageText()), Dialogs::kMessageCap);
    bigWindow.Close();
    queue_.RunPending();

    const std::string edge = std::string(65'535 - 2, 'a');  // then "\n\n", then a pair
    // 65'533 characters and two line breaks make 65'535 units. One more would fit under the cap of
    // 65'536, but the emoji needs two, so it is left out whole.
    EXPECT_EQ(Dialogs::Appended(edge, "\U0001F600"), edge + "\n\n");
    // One character less, and 65'532 + 2 + 2 gives exactly 65'536: the pair fits.
    EXPECT_EQ(Dialogs::Appended(edge.substr(1), "\U0001F600"), edge.substr(1) + "\n\n\U0001F600");
}

TEST_F(DialogsTest, FailureWindows) {
    auto plain =
        Run(Dialogs::Failure(attended_, *context_, *editor_, "Не удалось.", "", std::nullopt));
    // Without details there is nothing to report, so the failure comes as an ordinary message with
    // one button and the fallback title of a message.
    EXPECT_EQ(Captions(host_.LastPlan()), (std::vector<std::string>{"Понятно"}));
    EXPECT_EQ(host_.Last().Title(), "Сообщение");
    host_.Last().Close();
    queue_.RunPending();

    // A refusal without details whose words name no error is still shown as one, and a
    // plain message with the same words is not.
    const std::string refusal = "Компоновка изменилась; повторите действие";
    auto refused = Run(Dialogs::Error(attended_, *context_, *editor_,
                                      std::make_exception_ptr(InvalidDataError(refusal)),
                                      std::nullopt));
    EXPECT_EQ(host_.LastPlan().Text, refusal);
    // The words match no error or warning, so this kind comes from the failure path. The message
    // with the same words further down stays info.
    EXPECT_EQ(host_.LastPlan().Kind, "error");
    host_.Last().Close();
    queue_.RunPending();
    EXPECT_TRUE(refused->done);
    auto told = Run(Dialogs::Message(attended_, *context_, *editor_, refusal, std::nullopt, "Понятно"));
    EXPECT_EQ(host_.LastPlan().Kind, "info");
    host_.Last().Close();
    queue_.RunPending();
    EXPECT_TRUE(told->done);

    auto detailed =
        Run(Dialogs::Error(attended_, *context_, *editor_,
                           std::make_exception_ptr(std::runtime_error("boom")), std::nullopt));
    DialogWindow& window = host_.Last();
    // Refers into built and holds only while no other dialog is built. Report adds to the open
    // window and builds none, so nothing moves here.
    const DialogPlan& plan = host_.LastPlan();
    EXPECT_EQ(window.Title(), "Ошибка");
    EXPECT_EQ(plan.Kind, "error");
    EXPECT_EQ(plan.Details, kReportFailedText);
    EXPECT_EQ(Captions(plan), (std::vector<std::string>{"Отчёт для поддержки", "Закрыть"}));
    EXPECT_EQ(Dialogs::DetailsCaption(false), "Подробнее");
    EXPECT_EQ(Dialogs::DetailsCaption(true), "Скрыть подробности");
    // No caption has been measured at this point, so the dialog stays at 440 and the report button
    // still finds its place at the left.
    std::vector<DialogAction> actions = plan.Actions();
    const auto layout =
        DialogFrame::Compact(plan.Id, actions, plan.MinimumContentWidth, plan.LeftGroup, 40);
    EXPECT_EQ(layout.Left, (std::vector<size_t>{0}));
    EXPECT_EQ(layout.Width, 440);

    // A report that cannot be saved is told in the failure window itself.
    host_.reportFailure = std::make_exception_ptr(IoError("Диск полон"));
    auto report = Run(Dialogs::Report(attended_, *context_, window));
    EXPECT_EQ(host_.reports, 1);
    // The text of the failed report is added below the first failure as a joined message would be.
    // The user keeps both, and the window stays open.
    EXPECT_EQ(window.MessageText(), R::Error(std::make_exception_ptr(std::runtime_error("boom"))) +
                                        "\n\n" + R::Error(host_.reportFailure));
    // Other failures are not caught there.
    host_.reportFailure = std::make_exception_ptr(std::logic_error("bug"));
    // A logic error is a fault in the program, so it passes through Report and ends the flow with
    // its own text.
    auto broken = Run(Dialogs::Report(attended_, *context_, window));
    EXPECT_EQ(broken->Failure(), "bug");
    host_.reportFailure = nullptr;
    // With the failure cleared the same window can save the report after two failed attempts.
    auto saved = Run(Dialogs::Report(attended_, *context_, window));
    EXPECT_TRUE(saved->done);
    window.Close();
    queue_.RunPending();
    EXPECT_TRUE(detailed->done && report->done);
}

// Stands in for the appearance editor and writes down what it was told to do, so the tests can see
// that a cancelled question touches nothing.
class Draft : public AppearanceDraft {
  public:
    bool Dirty() const override { return dirty; }
    void Discard() override {
        // Noted before the throw, so a discard that fails still shows up in calls.
        calls.push_back("discard");
        if (discardFails)
            throw InvalidDataError("Оформление не сброшено");
    }
    void Save() override { calls.push_back("save"); }
    bool dirty = true;
    bool discardFails = false;
    std::vector<std::string> calls;
};

TEST_F(DialogsTest, ResolveDraft) {
    Draft clean;
    clean.dirty = false;
    auto out = Run(Dialogs::ResolveDraft(attended_, *context_, *editor_, clean));
    // True means that the caller may go on. With nothing to save that is so at once, and no window
    // is made.
    EXPECT_TRUE(*out->value);
    EXPECT_EQ(host_.made, 0);

    struct Case {
        const char* name;
        // Escape gives an empty answer and has to end like cancel: the draft is neither saved nor
        // discarded.
        std::any answer;
        bool discardFails;
        bool result;
        std::vector<std::string> calls;
    } cases[] = {
        {"save", std::string("save"), false, true, {"save"}},
        {"discard", std::string("discard"), false, true, {"discard"}},
        {"cancel", std::string("cancel"), false, false, {}},
        {"escape", std::any(), false, false, {}},
        {"discard fails", std::string("discard"), true, false, {"discard"}},
    };
    for (const Case& c : cases) {
        // A new draft for each case, since calls only grows.
        Draft draft;
        draft.discardFails = c.discardFails;
        auto resolved = Run(Dialogs::ResolveDraft(attended_, *context_, *editor_, draft));
        EXPECT_EQ(host_.Last().Title(), "Редактор оформления");
        host_.Last().Close(c.answer);
        queue_.RunPending();
        if (c.discardFails) {
            // The flow does not end with the failed discard. It shows the reason in a message
            // window of its own and waits for that to close, so this case needs a second Close and
            // RunPending.
            ASSERT_FALSE(resolved->done);
            EXPECT_EQ(host_.Last().MessageText(), "Оформление не сброшено");
            EXPECT_EQ(host_.Last().Tag(), "message");
            host_.Last().Close();
            queue_.RunPending();
        }
        ASSERT_TRUE(resolved->done) << c.name;
        // After a failed discard the result is false, just as after cancel: the changes are still
        // there and the caller must not go on.
        EXPECT_EQ(*resolved->value, c.result) << c.name;
        EXPECT_EQ(draft.calls, c.calls) << c.name;
    }
}

TEST_F(DialogsTest, AQuietFlowOpensNoWindowAndKeepsEveryText) {
    // The list is shared: the flow writes to it and the test reads it afterwards. WithQuietList
    // returns a new context, so attended_ itself goes on showing its dialogs.
    auto texts = std::make_shared<QuietList>();
    const FlowContext quiet = attended_.WithQuietList(texts);
    Draft draft;

    auto confirm = Run(Dialogs::Confirm(quiet, *context_, *editor_, "delete", "Удалить?", "Удалить",
                                        true, std::nullopt));
    // This confirmation is answered with yes although nobody is asked, unlike the deletion above.
    // A quiet run would otherwise stop at its first warning.
    auto warnings =
        Run(Dialogs::Confirm(quiet, *context_, *editor_, "output-warnings",
                             "Есть предупреждения. Печатать?", "Печатать", false, std::nullopt));
    auto message =
        Run(Dialogs::Message(quiet, *context_, *editor_, "Готово.", std::nullopt, "Понятно"));
    auto failure =
        Run(Dialogs::Failure(quiet, *context_, *editor_, "Не удалось.", "CODE · x", std::nullopt));
    auto choice =
        Run(Dialogs::Choice(quiet, *context_, *editor_, "ask", "", "Какой?", {{"a", "A"}}));
    auto pick = Run(Dialogs::Pick(quiet, *context_, *editor_, "pick", "", "Что?", {{"a", "A"}}));
    auto input = Run(Dialogs::Input(quiet, *context_, *editor_, "tab-rename", "", "x"));
    auto resolve = Run(Dialogs::ResolveDraft(quiet, *context_, *editor_, draft));
    // Create hands out a window object in any case. This is why the checks below look at built and
    // at HasOpened, not at the number of windows made.
    auto progressWindow = Dialogs::Create(*context_, "output-progress", "Печать", false, 460, 220);
    Dialogs::Progress(quiet, *context_, *editor_, *progressWindow, "output-progress", "Печать",
                      "Подготовка страниц", [] {});
    auto progress =
        Run(Dialogs::Open<std::optional<std::string>>(quiet, *progressWindow, *editor_));
    auto about = Dialogs::Create(*context_, "about", "О программе", false, 400, 300);
    auto aboutOpen = Run(Dialogs::Open<std::optional<std::string>>(quiet, *about, *editor_));

    for (auto* done :
         {&confirm->done, &warnings->done, &message->done, &failure->done, &choice->done,
          &pick->done, &input->done, &resolve->done, &progress->done, &aboutOpen->done})
        EXPECT_TRUE(*done);
    EXPECT_FALSE(*confirm->value);
    EXPECT_TRUE(*warnings->value);
    // The choice had no cancel among its options, and a quiet flow still gives it as the answer,
    // never the option that was offered.
    EXPECT_EQ(*choice->value, "cancel");
    EXPECT_EQ(*pick->value, "cancel");
    EXPECT_EQ(*input->value, std::nullopt);
    EXPECT_FALSE(*resolve->value);
    EXPECT_TRUE(draft.calls.empty());
    EXPECT_TRUE(host_.built.empty());  // nothing built, nothing shown
    EXPECT_FALSE(progressWindow->HasOpened());
    EXPECT_FALSE(about->HasOpened());
    // The texts stand in the order of the calls. A failure adds its details on a second line, an
    // entry gives its title, and the progress window gives title and status as one text although
    // Progress and Open are two calls.
    EXPECT_EQ(texts->Texts(),
              (std::vector<std::string>{"Удалить?", "Есть предупреждения. Печатать?", "Готово.",
                                        "Не удалось.\nCODE · x", "Какой?", "Что?",
                                        "Переименовать этикетку", "Сохранить изменения оформления?",
                                        "Печать\nПодготовка страниц", "О программе"}));

    // The same dialogs in the user's own flow meanwhile are shown.
    auto mine =
        Run(Dialogs::Message(attended_, *context_, *editor_, "Моё.", std::nullopt, "Понятно"));
    // Quietness belongs to the flow, not to the context that both use, so this message is built as
    // usual and the list stays at ten.
    EXPECT_EQ(host_.built.size(), 1u);
    host_.Last().Close();
    queue_.RunPending();
    EXPECT_TRUE(mine->done);
    EXPECT_EQ(texts->Texts().size(), 10u);
}

TEST_F(DialogsTest, ProgressWindows) {
    // The test owns this window, so it can still be used after Close, unlike the ones a flow makes
    // for itself.
    auto window = Dialogs::Create(*context_, "output-progress", "Печать", false, 460, 220);
    // The starting size of 460 × 220 is capped to the usual minimum on both sides.
    EXPECT_EQ(window->MinWidth(), 360);
    EXPECT_EQ(window->MinHeight(), 180);
    int cancels = 0;
    // Only builds the contents. The window is not visible until Open below, so the plan has to be
    // complete by then.
    Dialogs::Progress(attended_, *context_, *editor_, *window, "output-progress", "Печать",
                      "Подготовка страниц", [&] { ++cancels; });
    const DialogPlan& plan = host_.LastPlan();
    EXPECT_TRUE(plan.Progress);
    EXPECT_EQ(plan.Buttons.size(), 1u);
    EXPECT_EQ(plan.Buttons[0].Action.Id, "output-progress.cancel");
    // The button runs the caller's callback instead of closing the window with an answer. The
    // caller stops the work and closes the window when that is done.
    EXPECT_EQ(plan.Buttons[0].Effect, DialogButton::Does::RunCancel);
    plan.Cancel();
    EXPECT_EQ(cancels, 1);
    auto open = Run(Dialogs::Open<std::optional<std::string>>(attended_, *window, *editor_));
    EXPECT_TRUE(window->Visible());
    // The window keeps no number of its own: a new status is set as text, and the fraction is read
    // back from it, 3 / 12 = 0.25.
    window->SetMessageText("Страница 3 из 12");
    EXPECT_EQ(Dialogs::Count(window->MessageText()).Fraction, 0.25);
    window->Close();
    queue_.RunPending();
    EXPECT_TRUE(open->done);
}

}  // namespace
}  // namespace daduz::testing
