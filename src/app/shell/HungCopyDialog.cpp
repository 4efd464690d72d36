/*
 * Moves the dialog between three states of one view: the question, the ending progress and the
 * failure to end. A button press changes the view first, then posts the blocking part to the
 * worker; that part only computes flags and posts them to the interface queue, where the view is
 * changed again and the program started. The flags travel by value in the posted closures, so the
 * two queues share no mutable member of the dialog.
 */
#include "app/shell/HungCopyDialog.h"

#include <filesystem>

#include "app/shell/ExternalOpen.h"
#include "app/shell/HungCopy.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

class System final : public HungCopyDialog::Operations {
  public:
    bool Ask(const std::string& text) override {
        return ExternalOpen::Ask(text, ExternalOpen::kConnectLimit);
    }
    bool EndHungCopy() override {
        const auto process = HungCopy::Running();
        // No matching record gives false without killing anything, and the dialog then shows that
        // the copy could not be ended.
        return process && HungCopy::End(*process);
    }
    void StartAgain() override { HungCopy::StartAgain(); }
    bool Gone() override { return !InstanceLock::HeldByAnother(Paths::At(InstanceLock::kFile)); }
    std::optional<std::string> LastAutosave() override { return HungCopy::LastAutosave(); }
    std::vector<std::string> Arguments() override { return HungCopy::SavedArguments(); }
};

}  // namespace

std::unique_ptr<HungCopyDialog::Operations> HungCopyDialog::SystemOperations() {
    return std::make_unique<System>();
}

HungCopyDialog::HungCopyDialog(StartupDialogView& view, Executor& ui, Executor& worker,
                               std::shared_ptr<Operations> operations)
    : view_(view), ui_(ui), worker_(worker), operations_(std::move(operations)) {}

std::shared_ptr<HungCopyDialog> HungCopyDialog::Create(StartupDialogView& view, Executor& ui,
                                                       Executor& worker,
                                                       std::shared_ptr<Operations> operations) {
    std::shared_ptr<HungCopyDialog> dialog(
        new HungCopyDialog(view, ui, worker, std::move(operations)));
    // The dialog owns its buttons and they own these callbacks, so a strong pointer here would be
    // a cycle that is never freed. A press after the dialog is gone does nothing.
    std::weak_ptr<HungCopyDialog> weak = dialog;
    auto press = [weak](void (HungCopyDialog::*flow)()) {
        return [weak, flow] {
            if (auto self = weak.lock()) {
                ((*self).*flow)();
            }
        };
    };
    dialog->wait_ = {"Ждать", true, press(&HungCopyDialog::Wait)};
    dialog->end_ = {"Завершить программу", false, press(&HungCopyDialog::End)};
    dialog->close_ = {"Закрыть", true, [weak] {
                          if (auto self = weak.lock()) {
                              self->view_.Close();
                          }
                      }};
    // Must follow the button assignments, since the question passes end_ and wait_ to the view.
    dialog->ShowQuestion();
    return dialog;
}

void HungCopyDialog::ShowQuestion() {
    // The autosave time is read anew on each showing, so a question that returns after a fruitless
    // wait can name a later time.
    view_.Show(StartupDialogView::Icon::Warning, kTitle,
               HungCopy::QuestionText(operations_->LastAutosave()), {end_, wait_});
}

void HungCopyDialog::ShowEnding() {
    view_.Show(StartupDialogView::Icon::Progress, "Завершение Daduz Dorvane", "", {});
}

void HungCopyDialog::ShowCannotEnd() {
    view_.Show(StartupDialogView::Icon::Error, "Не удалось завершить Daduz Dorvane",
               "Перезагрузите компьютер. Автоматически сохранённые документы можно будет "
               "восстановить после перезапуска программы.",
               {close_});
}

void HungCopyDialog::Wait() {
    view_.Disable();
    // Stays empty when no argument is a label; otherwise only the first label is forwarded.
    std::string text;
    for (const std::string& arg : operations_->Arguments()) {
        if (ExternalOpen::Daduz(arg)) {
            std::error_code ec;
            // The other process may have a different working directory, so the path is made
            // absolute here: "../a" under "/x/y" becomes "/x/a".
            text = std::filesystem::absolute(arg, ec).lexically_normal().string();
            break;
        }
    }
    auto self = shared_from_this();
    // The closure's strong pointer keeps the dialog alive until the answer is handled; the view
    // and executors are references and must outlive it on their own.
    worker_.Post([self, text] {
        bool answered = false;
        bool gone = false;
        try {
            answered = self->operations_->Ask(text);
            // Looked at only after an unanswered request. An exception leaves both flags false,
            // which brings the question back.
            gone = !answered && self->operations_->Gone();
        } catch (const std::exception&) {
        }
        self->ui_.Post([self, answered, gone] {
            if (gone) {
                self->operations_->StartAgain();
            }
            if (answered || gone) {
                self->view_.Close();
            } else {
                self->ShowQuestion();
            }
        });
    });
}

void HungCopyDialog::End() {
    ShowEnding();
    auto self = shared_from_this();
    worker_.Post([self] {
        bool ended = false;
        try {
            // The lock is tested first because a copy that has already exited has no process left
            // to find, and EndHungCopy alone would report that as a failure.
            ended = self->operations_->Gone() || self->operations_->EndHungCopy();
        } catch (const std::exception&) {
        }
        self->ui_.Post([self, ended] {
            if (ended) {
                self->operations_->StartAgain();
                self->view_.Close();
            } else {
                self->ShowCannotEnd();
            }
        });
    });
}

}  // namespace daduz
