#include "queue/QueueRunRules.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/base/TextForms.h"

namespace daduz {

ResendQuestion ResendQuestion::For(int64_t sent, int64_t others) {
    ResendQuestion question;
    if (others <= 0) {
        question.confirm = true;
        question.text = "Все отмеченные строки уже отправлены на печать (" + std::to_string(sent) +
                        ").\nОтправить их ещё раз?";
        question.confirmButton = "Напечатать ещё раз";
        return question;
    }
    question.title = "Печать";
    question.text = "Часть отмеченных строк уже отправлена: " + std::to_string(sent) +
                    ".\nНапечатать только неотправленные (" + std::to_string(others) +
                    ") или все заново?";
    question.choices = {
        {kRest, "Только неотправленные"}, {kAll, "Все заново"}, {kCancel, "Отмена"}};
    return question;
}

std::string ResendQuestion::Answer(bool confirmed, const std::optional<std::string>& chosen) const {
    if (confirm)
        return confirmed ? kAll : kCancel;
    if (!chosen)
        return kCancel;
    for (const Choice& choice : choices)
        if (choice.value == *chosen)
            return choice.value;
    return kCancel;
}

RunKeepingStates::Remembered RunKeepingStates::Begin(States& states,
                                                     const std::vector<std::string>& keys) {
    Remembered remembered;
    for (const std::string& key : keys) {
        if (remembered.count(key))
            continue;
        const auto found = states.find(key);
        remembered.emplace(
            key, found == states.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    for (const auto& [key, before] : remembered)
        states[key] = QueueRunRules::kWait;
    return remembered;
}

void RunKeepingStates::End(States& states, const Remembered& remembered) {
    for (const auto& [key, before] : remembered) {
        const auto found = states.find(key);
        if (found == states.end() || found->second != QueueRunRules::kWait)
            continue;
        if (before)
            found->second = *before;
        else
            states.erase(found);
    }
}

Task<void> RunKeepingStates::Run(States& states, std::vector<std::string> keys,
                                 std::function<Task<void>()> run, std::function<void()> refresh) {
    const Remembered remembered = Begin(states, keys);
    if (refresh)
        refresh();
    std::exception_ptr failure;
    try {
        Task<void> running = run();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    End(states, remembered);
    if (refresh)
        refresh();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<QueueDaduz> QueueRunRules::Chosen(const QueueState& state,
                                              const std::vector<QueueDaduz>& entries) {
    std::vector<QueueDaduz> chosen;
    for (const QueueDaduz& entry : entries)
        if (QueueModel::QueueOn(state, entry))
            chosen.push_back(entry);
    return chosen;
}

std::vector<QueueDaduz> QueueRunRules::Printable(const QueueState& state,
                                                 const std::vector<QueueDaduz>& entries) {
    std::vector<QueueDaduz> printable;
    for (const QueueDaduz& entry : entries)
        if (QueueModel::QueueOn(state, entry) && entry.CanPrepare())
            printable.push_back(entry);
    return printable;
}

std::vector<QueueRunSend> QueueRunRules::Sends(const std::string& source,
                                               const std::vector<QueueDaduz>& entries) {
    std::vector<QueueRunSend> sends;
    if (entries.empty())
        return sends;
    const bool allRows = std::all_of(entries.begin(), entries.end(),
                                     [](const QueueDaduz& entry) { return entry.Row >= 0; });
    if (source != "tabs" && allRows) {
        QueueRunSend one;
        one.rows.emplace();
        for (size_t i = 0; i < entries.size(); ++i) {
            one.rows->insert(entries[i].Row);
            one.marks.push_back(i);
        }
        sends.push_back(std::move(one));
        return sends;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        sends.push_back({i, std::nullopt, {i}});
    return sends;
}

Task<void> QueueRunRules::Run(RunKeepingStates::States& states, std::string source,
                              std::vector<QueueDaduz> entries, Send send,
                              std::function<void()> refresh) {
    for (const QueueRunSend& job : Sends(source, entries)) {
        Task<bool> sending = send(entries[job.entry], job.rows);
        const bool delivered = co_await std::move(sending);
        if (delivered)
            for (size_t i : job.marks)
                states[entries[i].Id()] = kSent;
        if (refresh)
            refresh();
        if (!delivered)
            co_return;
    }
}

std::vector<QueueStepwise::Item> QueueStepwise::ItemsOf(const std::vector<QueueDaduz>& entries) {
    std::vector<Item> items;
    items.reserve(entries.size());
    for (const QueueDaduz& entry : entries)
        items.push_back({entry.Id(), entry.Name(), entry.Pieces});
    return items;
}

int32_t QueueStepwise::Height(size_t items) {
    const int64_t height = 48 * static_cast<int64_t>(std::min<size_t>(items, 1000)) + 150;
    return static_cast<int32_t>(std::min<int64_t>(height, 640));
}

std::vector<QueueStepwise::Line> QueueStepwise::Lines(
    const RunKeepingStates::States& states) const {
    std::vector<Line> lines;
    lines.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        Line line;
        line.number = std::to_string(i + 1) + ".";
        line.text = TextForms::PlainLine(items_[i].name, kNameLimit) + " · " +
                    std::to_string(items_[i].pieces) + " шт.";
        const auto found = states.find(items_[i].key);
        if (found != states.end() && found->second == QueueRunRules::kSent)
            line.pill = {"● Отправлено", "OkText", "ok"};
        else if (i == position_ + 1)
            line.pill = {"Следующий", "SoftText", ""};
        else
            line.pill = {"● В очереди", "TextMuted", ""};
        line.next = i == position_ + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<size_t> QueueStepwise::NextToSend() const {
    if (AtLast())
        return std::nullopt;
    return position_ + 1;
}

void QueueStepwise::Sent(RunKeepingStates::States& states, bool delivered) {
    if (!delivered || AtLast())
        return;
    ++position_;
    states[items_[position_].key] = QueueRunRules::kSent;
}

}  // namespace daduz
