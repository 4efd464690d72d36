#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Executor.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/DialogWindow.h"

namespace daduz::testing {

// The standard dialogs without a toolkit: each one built is kept (its id, title and text)
// and answered once it has opened, by its id from the script: a key closes it with that key,
// an id not in the script (and "message") closes it without one. Progress windows stay open
// for the test to press or close.
class ScriptedDialogs final : public DialogHost {
  public:
    struct Shown {
        std::string Id;
        std::string Title;
        std::string Text;
        DialogPlan Plan;
        DialogWindow* Window = nullptr;
    };

    std::unique_ptr<DialogWindow> NewWindow() override { return std::make_unique<Watched>(*this); }
    void Build(DialogWindow& window, UiWindow&, const DialogPlan& plan) override {
        shown.push_back({plan.Id, window.Title(), plan.Text, plan, &window});
        if (onShown)
            onShown(shown.back());
        if (plan.Progress)
            return;
        const auto answer = answers.find(plan.Id);
        const std::optional<std::string> key =
            answer == answers.end() ? std::nullopt : std::optional<std::string>(answer->second);
        Executor::Current().Post([&window, key] {
            if (key)
                window.Close(*key);
            else
                window.Close();
        });
    }
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }

    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const Shown& s : shown)
            ids.push_back(s.Id);
        return ids;
    }
    const Shown* Find(const std::string& id) const {
        for (const Shown& s : shown)
            if (s.Id == id)
                return &s;
        return nullptr;
    }

    std::map<std::string, std::string> answers;
    std::vector<Shown> shown;
    std::function<void(const Shown&)> onShown;
    // Every text a window's label is given (a progress count), as it is set.
    std::function<void(const std::string&)> onText;

  private:
    class Watched final : public DialogWindow {
      public:
        explicit Watched(ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
        void SetMessageText(std::string text) override {
            DialogWindow::SetMessageText(text);
            if (dialogs_.onText)
                dialogs_.onText(MessageText());
        }

      private:
        ScriptedDialogs& dialogs_;
    };
};

}  // namespace daduz::testing
