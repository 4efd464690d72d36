#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Task.h"

namespace daduz {

// Small generic members of the main window that its panels share.
class GenericHelpers {
  public:
    // The value of `read`, or the empty value of its type when the read fails because a
    // store or file is damaged or unreachable (invalid data or damaged JSON, I/O, access, the
    // program's own refusals). Programming faults and running out of memory reach the caller.
    template <class F>
    static auto Safe(F&& read) -> std::invoke_result_t<F> {
        using T = std::invoke_result_t<F>;
        try {
            return std::forward<F>(read)();
        } catch (const InvalidDataError&) {
        } catch (const JsonFormatError&) {
        } catch (const IoError&) {
        } catch (const std::filesystem::filesystem_error&) {
        } catch (const PraloError&) {
        }
        if constexpr (!std::is_void_v<T>)
            return T{};
    }

    // The state text of an item that counts as sent.
    static constexpr const char* kSent = "sent";
    static constexpr const char* kAnswerCancel = "cancel";
    static constexpr const char* kAnswerRest = "rest";

    // Which items were already sent, looked up by their send key in `states` (a map of
    // send key to state text).
    template <class T, class Key, class States>
    static std::vector<bool> SentFlags(const std::vector<T>& items, Key&& key,
                                       const States& states) {
        std::vector<bool> sent;
        sent.reserve(items.size());
        for (const T& item : items) {
            const auto it = states.find(key(item));
            sent.push_back(it != states.end() && it->second == kSent);
        }
        return sent;
    }

    // What to send for the user's answer: none for "cancel"; for "rest" the items not among
    // the sent ones, each distinct item once, in list order; else the whole list.
    template <class T>
    static std::optional<std::vector<T>> Resend(const std::vector<T>& items,
                                                const std::vector<bool>& sent,
                                                const std::string& answer) {
        if (answer == kAnswerCancel)
            return std::nullopt;
        if (answer != kAnswerRest)
            return items;
        std::vector<T> sentItems;
        for (size_t i = 0; i < items.size(); ++i)
            if (sent[i])
                sentItems.push_back(items[i]);
        std::vector<T> rest;
        if constexpr (Hashable<T>) {
            std::unordered_set<T> skip(sentItems.begin(), sentItems.end());
            for (const T& item : items)
                if (skip.insert(item).second)
                    rest.push_back(item);
        } else {
            auto among = [](const std::vector<T>& list, const T& item) {
                for (const T& other : list)
                    if (other == item)
                        return true;
                return false;
            };
            for (const T& item : items)
                if (!among(sentItems, item) && !among(rest, item))
                    rest.push_back(item);
        }
        return rest;
    }

    // Asks before printing again what was already sent, `sent` the items' flags
    // (SentFlags, read before: a long queue's states are looked at where they are kept).
    // `ask(sent, notSent)` shows the question and answers "cancel", "rest" or anything else
    // (send all). Nothing is asked when nothing was sent.
    template <class T, class Ask>
    static Task<std::optional<std::vector<T>>> AskBeforeResend(std::vector<T> items,
                                                               std::vector<bool> sent, Ask ask) {
        size_t sentCount = 0;
        for (bool s : sent)
            sentCount += s ? 1 : 0;
        if (sentCount == 0)
            co_return std::optional<std::vector<T>>(std::move(items));
        Task<std::string> asking =
            ask(static_cast<int64_t>(sentCount), static_cast<int64_t>(items.size() - sentCount));
        const std::string answer = co_await std::move(asking);
        if (answer != kAnswerCancel && answer != kAnswerRest)
            co_return std::optional<std::vector<T>>(std::move(items));
        co_return Resend(items, sent, answer);
    }

  private:
    template <class T>
    static constexpr bool Hashable = requires(const T& t) {
        { std::hash<T>{}(t) } -> std::convertible_to<size_t>;
        { t == t } -> std::convertible_to<bool>;
    };
};

}  // namespace daduz
