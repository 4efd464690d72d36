/*
 * Records dialogs in one list and gives back answers queued beforehand, so printing flows run with
 * nobody at the screen. A confirmation goes through the choice path and shares its record and its
 * queue of answers. Progress windows report their texts to the object that created them, which
 * must therefore outlive them. One mutex guards the lists and the script, and it is released
 * before each await and before a cancel callback runs.
 */
#include "print/runs/HeadlessPrintDialogs.h"

#include <utility>

namespace daduz {

Task<void> HeadlessPrintDialogs::Message(FlowContext flow, Owner owner, std::string text,
                                         std::optional<std::string> title,
                                         std::string closeCaption) {
    if (!flow.Quiet()) {
        // The guard ends with this block, ahead of the co_await: a std::mutex must be unlocked by
        // the thread that locked it, and a suspended coroutine can resume on another.
        std::lock_guard<std::mutex> guard(lock_);
        shown_.push_back(
            {owner, "", title.value_or("Сообщение"), std::move(text), {std::move(closeCaption)}});
    }
    co_await Yield{};
}

Task<std::string> HeadlessPrintDialogs::Choice(FlowContext flow, Owner owner, std::string id,
                                               std::string title, std::string text,
                                               Choices choices) {
    // A quiet flow gets this default and takes no key from the script. After Answer({"confirm",
    // "a4"}) a Confirm is true, the next Choice gives "a4", and the one after that gives "cancel".
    std::string answer = "cancel";
    if (!flow.Quiet()) {
        std::lock_guard<std::mutex> guard(lock_);
        Shown shown{owner, std::move(id), std::move(title), std::move(text), {}};
        for (const auto& [key, caption] : choices) {
            shown.Buttons.push_back(key + " " + caption);
        }
        shown_.push_back(std::move(shown));
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    co_await Yield{};
    co_return answer;
}

Task<bool> HeadlessPrintDialogs::Confirm(FlowContext flow, Owner owner, std::string id,
                                         std::string text, std::string confirmCaption) {
    // Built outside the awaited call: GCC 12 cannot keep string literals there.
    std::string title = "Подтверждение";
    Choices choices{{std::string("confirm"), std::move(confirmCaption)},
                    {std::string("cancel"), std::string("Отмена")}};
    const std::string answer =
        co_await Choice(flow, owner, std::move(id), std::move(title), std::move(text), std::move(choices));
    co_return answer == "confirm";
}

bool HeadlessPrintDialogs::Visible(Owner) {
    std::lock_guard<std::mutex> guard(lock_);
    return visible_;
}

namespace {

class HeadlessProgress final : public PrintDialogs::Progress {
  public:
    HeadlessProgress(std::function<void(const std::string&)> told, std::function<void()> cancel,
                     int closeAfter)
        : told_(std::move(told)), cancel_(std::move(cancel)), closeAfter_(closeAfter) {}
    void Status(std::string text) override {
        if (closed_) {
            return;
        }
        told_(text);
        // The text that reaches the limit is still recorded; later ones are dropped. With 2, the
        // second text calls cancel_, while 0 or a negative number never closes the window. closed_
        // is set first, so a Status made from inside the callback returns at once.
        if (closeAfter_ > 0 && --closeAfter_ == 0) {
            closed_ = true;
            if (cancel_) {
                cancel_();
            }
        }
    }
    void Close() override { closed_ = true; }

  private:
    std::function<void(const std::string&)> told_;
    std::function<void()> cancel_;
    int closeAfter_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<PrintDialogs::Progress> HeadlessPrintDialogs::ShowProgress(
    Owner owner, std::string id, std::string title, std::string status,
    std::function<void()> cancel) {
    int closeAfter = -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        shown_.push_back({owner, id, std::move(title), status, {"Отмена"}});
        // Taking the value puts -1 back, so a request applies to one window only.
        closeAfter = std::exchange(closeAfter_, -1);
    }
    auto progress = std::make_unique<HeadlessProgress>(
        [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(lock_);
            progressTexts_.push_back(text);
        },
        std::move(cancel), closeAfter);
    // This counts as the first status: after CloseProgressAfter(1), cancel runs before this method
    // returns. The lock must be free here, since the callback above takes it.
    progress->Status(std::move(status));
    return progress;
}

void HeadlessPrintDialogs::OpenPrinters(Owner owner) {
    std::lock_guard<std::mutex> guard(lock_);
    shown_.push_back({owner, "printers", "Принтеры", "", {}});
}

void HeadlessPrintDialogs::CloseProgressAfter(int statuses) {
    std::lock_guard<std::mutex> guard(lock_);
    closeAfter_ = statuses;
}

std::vector<std::string> HeadlessPrintDialogs::ProgressTexts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return progressTexts_;
}

void HeadlessPrintDialogs::Answer(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> guard(lock_);
    // Keys left over from an earlier script are discarded.
    answers_.assign(keys.begin(), keys.end());
}

void HeadlessPrintDialogs::SetVisible(bool visible) {
    std::lock_guard<std::mutex> guard(lock_);
    visible_ = visible;
}

std::vector<HeadlessPrintDialogs::Shown> HeadlessPrintDialogs::Dialogs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
}

}  // namespace daduz
