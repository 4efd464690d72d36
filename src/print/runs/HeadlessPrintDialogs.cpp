#include "print/runs/HeadlessPrintDialogs.h"

namespace daduz {

Task<void> HeadlessPrintDialogs::Message(FlowContext flow, Owner owner, std::string text,
                                         std::optional<std::string> title,
                                         std::string closeCaption) {
    if (!flow.Quiet()) {
        std::lock_guard<std::mutex> guard(lock_);
        shown_.push_back(
            {owner, "", title.value_or("Сообщение"), std::move(text), {std::move(closeCaption)}});
    }
    co_await Yield{};
}

Task<std::string> HeadlessPrintDialogs::Choice(FlowContext flow, Owner owner, std::string id,
                                               std::string title, std::string text,
                                               Choices choices) {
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

void HeadlessPrintDialogs::Answer(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> guard(lock_);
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
