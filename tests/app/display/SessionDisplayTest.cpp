#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"

namespace daduz::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One tab of the recovery record as the next start would read it.
struct KeptTab {
    std::string Id;
    bool Dirty = false;
    JsonValue Document;
};

class SessionDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Sessions() const { return root_ + "/runtime/profile/sessions"; }

    // Kills a copy and waits until it is gone. A copy killed during a write (its fsync on a
    // loaded disk) can outlive a short wait still holding the instance lock: the next start
    // is then a second copy, hands its label to the dying one and shows "не отвечает"
    // instead of the label.
    static ::testing::AssertionResult KillAndReap(Process& program) {
        ::kill(program.Pid(), SIGKILL);
        if (program.Wait(120s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "process " << program.Pid() << " outlived SIGKILL";
    }

    // The recovery record on disk, read as the program reads it: the index, then each
    // tab's snapshot; none while there is none. A torn record fails the test.
    std::optional<std::pair<std::string, std::vector<KeptTab>>> Record() {
        const std::string index = Sessions() + "/current.json";
        if (!fs::exists(index))
            return std::nullopt;
        const JsonValue root = StrictJson::ParseDocument(ReadFile(index));
        const std::string generation = root.Find("generation")->AsString();
        std::vector<KeptTab> tabs;
        for (const JsonValue& entry : root.Find("sessions")->Items()) {
            KeptTab tab;
            tab.Id = entry.Find("sessionID")->AsString();
            tab.Dirty = entry.Find("dirty")->AsBool();
            tab.Document = StrictJson::ParseDocument(
                ReadFile(Sessions() + "/" + generation + "/" + entry.Find("file")->AsString()));
            tabs.push_back(std::move(tab));
        }
        return std::make_pair(generation, std::move(tabs));
    }
    // Polls the record until `ok` holds (20 s at most).
    template <class F>
    std::optional<std::vector<KeptTab>> RecordWhen(F ok) {
        for (int i = 0; i < 200; ++i) {
            auto record = Record();
            if (record && ok(record->first, record->second))
                return record->second;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    static const KeptTab* DirtyTab(const std::vector<KeptTab>& tabs) {
        for (const KeptTab& tab : tabs)
            if (tab.Dirty)
                return &tab;
        return nullptr;
    }
    static size_t Elements(const KeptTab& tab) { return tab.Document.Find("elements")->Size(); }
    // Member by member, the picture aside (it is drawn anew).
    static void ExpectSameDocument(const JsonValue& a, const JsonValue& b) {
        ASSERT_EQ(a.Size(), b.Size());
        for (const auto& [name, value] : a.Members()) {
            const std::string key = *name;
            if (key == "previewPNGBase64")
                continue;
            const JsonValue* same = b.Find(key);
            ASSERT_NE(same, nullptr) << key;
            EXPECT_TRUE(JsonValue::DeepEquals(value, *same)) << key;
        }
    }
    // Opens the labels, deletes everything in the tab titled `title`, waits until the
    // recovery record holds `tabs` tabs with that edit, and kills the copy: the record as
    // the next start finds it; none when a step failed (the failure is added).
    std::optional<std::vector<KeptTab>> EditedThenKilled(const std::vector<std::string>& labels,
                                                         const std::string& title, size_t tabs,
                                                         const std::string& output) {
        Process program(Program(), labels, Output(output));
        if (!WindowOf(program, "^Daduz Dorvane$") || !Shows(program, title) ||
            !DeleteAll(program, "• " + title)) {
            ADD_FAILURE() << last_ << program.Err();
            return std::nullopt;
        }
        // The copy follows the edit within its burst.
        auto record = RecordWhen([tabs](const std::string&, const std::vector<KeptTab>& kept) {
            const KeptTab* dirty = DirtyTab(kept);
            return kept.size() == tabs && dirty && Elements(*dirty) == 0;
        });
        if (!record)
            ADD_FAILURE() << program.Err();
        if (!KillAndReap(program)) {
            ADD_FAILURE() << "the killed copy outlived its kill";
            return std::nullopt;
        }
        return record;
    }
    std::string Label(const std::string& fixture, const std::string& name) {
        const std::string labels = temp_ + "/labels";
        fs::create_directories(labels);
        const std::string path = labels + "/" + name;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + fixture, path,
                      fs::copy_options::overwrite_existing);
        return path;
    }
};

TEST_F(SessionDisplayTest, AfterAKillTheTabsComeBackAndAKilledWriteIsNeverTorn) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string milk = Label("text.qx", "milk.qx");
    const std::string shapes = Label("shapes.qx", "shapes.qx");

    const auto killed = EditedThenKilled({milk, shapes}, "Фигуры", 2, "first");
    ASSERT_TRUE(killed);
    const std::vector<KeptTab> edited = *killed;

    // The next start asks; "Восстановить" brings both back, the edited one modified.
    auto program = std::make_unique<Process>(Program(), std::vector<std::string>{},
                                             Output("second"));
    ASSERT_TRUE(WindowOf(*program, "^Восстановление документов$")) << program->Err();
    ASSERT_TRUE(CloseByKey(*program, "^Восстановление документов$", "Return"));
    ASSERT_TRUE(Shows(*program, "• Фигуры")) << last_;
    ASSERT_TRUE(Shows(*program, "Молоко 3,2 %")) << last_;
    // Kept by "Завершить и оставить окна": the tabs as they came back equal the edited ones,
    // as JSON.
    ASSERT_TRUE(Choose(*program, "Завершить и оставить окна")) << ScreenTexts(*program);
    EXPECT_EQ(program->Wait(30s), 0) << program->Err();
    const auto restored = Record();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->second.size(), edited.size());
    for (size_t i = 0; i < edited.size(); ++i) {
        EXPECT_EQ(restored->second[i].Id, edited[i].Id);
        EXPECT_EQ(restored->second[i].Dirty, edited[i].Dirty);
        ExpectSameDocument(restored->second[i].Document, edited[i].Document);
    }
    program = std::make_unique<Process>(Program(), std::vector<std::string>{}, Output("kept"));
    ASSERT_TRUE(Shows(*program, "• Фигуры")) << last_;
    ASSERT_TRUE(KillAndReap(*program));
    program.reset();

    // Killed at points of a write: the copy is the edit before or the edit itself, never a
    // torn one. Each round starts afresh with the label deleted (edit k), then undone.
    for (const int ms : {20, 90, 160, 250}) {
        SCOPED_TRACE(ms);
        fs::remove_all(Sessions());
        Process round(Program(), {shapes}, Output("round" + std::to_string(ms)));
        ASSERT_TRUE(Shows(round, "Фигуры")) << last_ << round.Err() << Windows();
        ASSERT_TRUE(DeleteAll(round, "• Фигуры")) << last_;
        ASSERT_TRUE(RecordWhen([](const std::string&, const std::vector<KeptTab>& tabs) {
            const KeptTab* dirty = DirtyTab(tabs);
            return dirty && Elements(*dirty) == 0;
        })) << round.Err();
        ASSERT_TRUE(PressOn(round, "^Daduz Dorvane$", "ctrl+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(400 + ms));
        ASSERT_TRUE(KillAndReap(round));
        const auto record = Record();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->second.size(), 1u);
        const size_t kept = Elements(record->second[0]);
        EXPECT_TRUE(kept == 0 || kept == 6) << kept;
    }
}

// A copy in the record cut short costs only its own tab: the others come back, the message
// names the damage, and the cut copy stays on disk as it was.
TEST_F(SessionDisplayTest, ACopyCutShortCostsOnlyItsOwnTab) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string milk = Label("text.qx", "milk.qx");
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    const std::string retail = Label("barcodes-retail.qx", "retail.qx");
    std::string cut;
    std::string cutBytes;
    {
        const auto record = EditedThenKilled({milk, shapes, retail}, "Розничные коды", 3, "three");
        ASSERT_TRUE(record);
        const std::string generation = Record()->first;
        for (const KeptTab& tab : *record) {
            if (tab.Document.Find("title")->AsString() == "Фигуры")
                cut = Sessions() + "/" + generation + "/" + tab.Id + ".qx";
        }
    }
    ASSERT_FALSE(cut.empty());
    const std::string whole = ReadFile(cut);
    cutBytes = whole.substr(0, whole.size() / 2);
    {
        std::ofstream out(cut, std::ios::binary | std::ios::trunc);
        out << cutBytes;
    }

    Process program(Program(), {}, Output("restored"));
    ASSERT_TRUE(WindowOf(program, "^Восстановление документов$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Восстановление документов$", "Return"));
    ASSERT_TRUE(WindowOf(program, "^Восстановление вкладок$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Некоторые вкладки не восстановлены")) << last_;
    EXPECT_NE(last_.find("Снимок восстановления изменён"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Восстановление вкладок$", "Return"));
    ASSERT_TRUE(Shows(program, "• Розничные коды")) << last_;
    ASSERT_TRUE(Shows(program, "Молоко 3,2 %")) << last_;
    EXPECT_EQ(last_.find("Фигуры"), std::string::npos) << last_;
    EXPECT_EQ(ReadFile(cut), cutBytes);
}

// After a crash, the start a double click on a label makes asks first: the label named on
// the command line waits for the answer, then opens beside the tabs that came back.
TEST_F(SessionDisplayTest, ALabelNamedAtTheStartAfterAKillWaitsForTheRecoveryQuestion) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string milk = Label("text.qx", "milk.qx");
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    ASSERT_TRUE(EditedThenKilled({shapes}, "Фигуры", 1, "edited"));
    Process program(Program(), {milk}, Output("with-label"));
    ASSERT_TRUE(WindowOf(program, "^Восстановление документов$")) << program.Err();
    // The label's tab does not close the question while it waits.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(WindowOf(program, "^Восстановление документов$")) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Восстановление документов$", "Return"));
    ASSERT_TRUE(Shows(program, "• Фигуры")) << last_;
    ASSERT_TRUE(Shows(program, "Молоко 3,2 %")) << last_;
    EXPECT_EQ(last_.find("Восстановление вкладок недоступно"), std::string::npos) << last_;
    ASSERT_TRUE(KillAndReap(program));
}

TEST_F(SessionDisplayTest, QuitKeepComesBackWithoutAQuestionAndQuitAsksCurrentFirst) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string milk = Label("text.qx", "milk.qx");
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    const std::string sign = Label("honest-sign.qx", "sign.qx");

    {
        // Three labels, each edited once it is current (a second start hands it over).
        Process program(Program(), {milk}, Output("first"));
        ASSERT_TRUE(Shows(program, "Молоко 3,2 %")) << last_;
        ASSERT_TRUE(DeleteAll(program, "• Молоко 3,2 %")) << last_;
        Process second(Program(), {shapes}, Output("hand-shapes"));
        ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
        ASSERT_TRUE(DeleteAll(program, "• Фигуры")) << last_;
        Process third(Program(), {sign}, Output("hand-sign"));
        ASSERT_TRUE(Shows(program, "Честный знак")) << last_;
        ASSERT_TRUE(DeleteAll(program, "• Честный знак")) << last_;
        // "Завершить и оставить окна" asks nothing and ends the program.
        ASSERT_TRUE(Choose(program, "Завершить и оставить окна")) << ScreenTexts(program);
        EXPECT_EQ(program.Wait(30s), 0) << program.Err();
        EXPECT_EQ(ReadFile(Sessions() + "/last-exit"), "keep");
    }

    Process program(Program(), {}, Output("second"));
    ASSERT_TRUE(Shows(program, "• Честный знак")) << last_;
    ASSERT_TRUE(Shows(program, "• Молоко 3,2 %")) << last_;
    ASSERT_TRUE(Shows(program, "• Фигуры")) << last_;
    EXPECT_EQ(last_.find("Восстановление документов"), std::string::npos) << last_;

    // "quit": the current tab is asked about first; saving it, then "Отмена" on the next,
    // leaves all three open and the program running.
    ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane\tAlt+F4")) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Сохранить изменения в «Честный знак»?")) << last_;
    // The next question comes in a window of the same title: a second Return would answer
    // it, so the first is given long.
    ASSERT_TRUE(PressUntil(program, "^Сохранить изменения$", "Return", [&] {
        return ShowsNow(program, "Сохранить изменения в «Молоко 3,2 %»?");
    }, 30s)) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Сохранить изменения$", "Escape"));
    ASSERT_TRUE(Shows(program, "• Фигуры")) << last_;
    EXPECT_NE(last_.find("• Молоко 3,2 %"), std::string::npos) << last_;
    EXPECT_NE(last_.find("Честный знак"), std::string::npos) << last_;
    EXPECT_FALSE(program.Wait(1s).has_value());
    EXPECT_EQ(StrictJson::ParseDocument(ReadFile(sign)).Find("elements")->Size(), 0u);
}

TEST_F(SessionDisplayTest, ClosingKeepsTheProgramInTheBackgroundAndAStartBringsItBack) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string milk = Label("text.qx", "milk.qx");
    Process program(Program(), {milk}, Output("first"));
    ASSERT_TRUE(Shows(program, "Молоко 3,2 %")) << last_;
    // Hidden, the tabs closed, the program still running.
    EXPECT_TRUE(CloseByKey(program, "^Daduz Dorvane$", "alt+F4"));
    const std::optional<int> ended = program.Wait(1s);
    EXPECT_FALSE(ended.has_value()) << "ended with " << ended.value_or(-1) << "\n"
                                    << program.Out() << program.Err() << Windows();
    const auto record = Record();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->second.empty());
    // A second start hands over to this one: the editor, empty, and the home window.
    Process again(Program(), {}, Output("again"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    const std::string texts = ScreenTexts(program);
    EXPECT_EQ(texts.find("Молоко 3,2 %"), std::string::npos) << texts;
}
// A label named on the command line is the first thing a cold start shows, every time:
// fifty starts, five at once, each with a data root of its own, each read until its
// window shows the label's tab.
using LabelStartDisplayTest = SessionDisplayTest;

TEST_F(LabelStartDisplayTest, FiftyColdStartsWithALabelEachShowIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    ASSERT_TRUE(Desktop());
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    constexpr int kStarts = 50;
    constexpr int kAtOnce = 5;
    for (int first = 0; first < kStarts; first += kAtOnce) {
        std::vector<std::unique_ptr<Process>> batch;
        for (int i = first; i < first + kAtOnce; ++i) {
            const std::string own = temp_ + "/start" + std::to_string(i);
            for (const char* sub : {"/home", "/share", "/run"})
                fs::create_directories(own + sub);
            fs::permissions(own + "/run", fs::perms::owner_all, fs::perm_options::replace);
            batch.push_back(std::make_unique<Process>(
                "/usr/bin/env",
                std::vector<std::string>{"HOME=" + own + "/home", "XDG_DATA_HOME=" + own + "/share",
                                         "XDG_RUNTIME_DIR=" + own + "/run", Program(), shapes},
                Output("start" + std::to_string(i))));
        }
        for (int i = 0; i < kAtOnce; ++i) {
            Process& program = *batch[size_t(i)];
            SCOPED_TRACE("start " + std::to_string(first + i) + ", process " +
                         std::to_string(program.Pid()));
            EXPECT_TRUE(Shows(program, "Фигуры")) << last_ << program.Err() << Windows();
        }
        for (auto& program : batch) {
            ASSERT_TRUE(KillAndReap(*program));
        }
        if (HasFailure())
            break;
    }
}


// The desktop's own end of the program: a real session manager (libSM's manager side)
// asking at a logout, with and without leave to ask, and SIGTERM.
class DesktopEndDisplayTest : public SessionDisplayTest {
  protected:
    std::string Marker() const { return ReadFile(Sessions() + "/last-exit"); }
};

// A logout that may ask: the desktop's end is refused and the program's quit asks about the
// edited label; the manager asking again while the question shows brings no second one.
// The answer then ends the program as its own quit does.
TEST_F(DesktopEndDisplayTest, ALogoutThatMayAskRunsTheQuitWithItsQuestionOnce) {
    ASSERT_TRUE(Desktop());
    ASSERT_TRUE(StartManager()) << manager_->Err();
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    Process program(Program(), {shapes}, Output("program"), Environment());
    ASSERT_TRUE(manager_->WaitFor("registered\n", 60s)) << program.Err();
    ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
    ASSERT_TRUE(DeleteAll(program, "• Фигуры")) << last_;

    Tell("save any");
    ASSERT_TRUE(manager_->WaitFor("interact-done 1\n", 30s)) << manager_->Out();
    ASSERT_TRUE(Shows(program, "Сохранить изменения в «Фигуры»?")) << last_;
    Tell("save any");
    ASSERT_TRUE(Until([&] { return Heard("interact-done 1") == 2; }, 30s)) << manager_->Out();
    EXPECT_EQ(Named(program, "^Сохранить изменения$").size(), 1u) << Windows();
    EXPECT_FALSE(program.Wait(0s).has_value());

    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()),
                       "Не сохранять"}));
    EXPECT_EQ(program.Wait(30s), 0) << program.Err();
    EXPECT_EQ(Marker(), "quit");
    EXPECT_EQ(StrictJson::ParseDocument(ReadFile(shapes)).Find("elements")->Size(), 6u);
}

// A logout that may not ask: the edited tab is in the recovery copy and kept before the
// program lets the desktop go on; the next start brings it back without a question.
TEST_F(DesktopEndDisplayTest, ALogoutThatMayNotAskKeepsTheTabsForTheNextStart) {
    ASSERT_TRUE(Desktop());
    ASSERT_TRUE(StartManager()) << manager_->Err();
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    {
        Process program(Program(), {shapes}, Output("first"), Environment());
        ASSERT_TRUE(manager_->WaitFor("registered\n", 60s)) << program.Err();
        ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
        ASSERT_TRUE(DeleteAll(program, "• Фигуры")) << last_;
        Tell("save none");
        ASSERT_TRUE(manager_->WaitFor("save-done 1\n", 30s)) << manager_->Out();
        // Written by the time the program answered, however soon it is ended.
        EXPECT_EQ(Marker(), "keep");
        const auto record = Record();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->second.size(), 1u);
        EXPECT_TRUE(record->second[0].Dirty);
        EXPECT_EQ(Elements(record->second[0]), 0u);
        // Asked twice, it answers twice and stays as it was.
        Tell("save none");
        ASSERT_TRUE(Until([&] { return Heard("save-done 1") == 2; }, 30s)) << manager_->Out();
        Tell("die");
        EXPECT_EQ(program.Wait(30s), 0) << program.Err();
    }
    Process program(Program(), {}, Output("second"));
    ASSERT_TRUE(Shows(program, "• Фигуры")) << last_;
    EXPECT_EQ(last_.find("Восстановление документов"), std::string::npos) << last_;
    EXPECT_EQ(StrictJson::ParseDocument(ReadFile(shapes)).Find("elements")->Size(), 6u);
}

// SIGTERM (a shutdown) writes the tabs' recovery copy before the program ends (exit 0) and
// ends as a logout that may not ask: the next start brings the tabs back without a question
// and never calls recovery unavailable. One during a save lets the save finish or leaves
// the file as it was, and the copy holds the change either way.
TEST_F(DesktopEndDisplayTest, SigtermKeepsTheRecoveryCopyAlsoDuringASave) {
    ASSERT_TRUE(Desktop());
    const std::string shapes = Label("shapes.qx", "shapes.qx");
    const std::string original = ReadFile(shapes);
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "during a save" : "an edit");
        fs::remove_all(Sessions());
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", shapes,
                      fs::copy_options::overwrite_existing);
        Process program(Program(), {shapes}, Output(saving ? "saving" : "edited"));
        ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
        ASSERT_TRUE(DeleteAll(program, "• Фигуры")) << last_;
        if (saving) {
            ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+s"));
        }
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(60s), 0) << program.Err();
        const auto record = Record();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->second.size(), 1u);
        EXPECT_EQ(Elements(record->second[0]), 0u);
        EXPECT_EQ(Marker(), "keep");
        const std::string file = ReadFile(shapes);
        if (file != original) {
            EXPECT_EQ(StrictJson::ParseDocument(file).Find("elements")->Size(), 0u);
        } else {
            EXPECT_TRUE(record->second[0].Dirty);
        }
    }
    // The next start brings the edited tab back; the data panel shows the label, not "no
    // label".
    Process program(Program(), {}, Output("next"));
    ASSERT_TRUE(Shows(program, "Фигуры")) << last_;
    ASSERT_TRUE(Shows(program, "Данные не подключены")) << last_ << program.Err();
    EXPECT_EQ(last_.find("Нет открытой этикетки"), std::string::npos) << last_;
    EXPECT_EQ(last_.find("Восстановление документов"), std::string::npos) << last_;
    EXPECT_EQ(last_.find("недоступно"), std::string::npos) << last_;
    EXPECT_TRUE(Named(program, "^Восстановление документов$").empty()) << Windows();
}

}  // namespace
}  // namespace daduz::testing
