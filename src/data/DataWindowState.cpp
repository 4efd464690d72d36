/*
 * Opens the data library when first asked for and keeps one problem text per data set. The
 * callbacks given to the live-tables and hidden-columns members read hooks and clock through the
 * state when they run, so a hook set later is still used.
 */
#include "data/DataWindowState.h"

namespace daduz {

DataWindowState::DataWindowState(std::string profileFolder, DataHooks givenHooks, Clock givenClock)
    : hooks(std::move(givenHooks)),
      clock(std::move(givenClock)),
      profileFolder_(std::move(profileFolder)),
      live_(profileFolder_, [this] { return clock(); },
            [this](const std::string& text) { Message(text); }),
      hidden_(profileFolder_, [this](const std::string& text) { Message(text); },
              [this] {
                  if (hooks.resetColumnCaches)
                      hooks.resetColumnCaches();
              }) {}

DataLibrary& DataWindowState::Library() {
    // If the constructor throws, library_ stays empty and the next call tries again.
    if (!library_)
        library_ = std::make_unique<DataLibrary>(profileFolder_);
    return *library_;
}

std::optional<std::string> DataWindowState::ProblemOf(std::string_view id) const {
    const auto found = problems_.find(id);
    return found == problems_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void DataWindowState::Problem(const std::string& id, std::optional<std::string> text) {
    const std::optional<std::string> old = ProblemOf(id);
    if (text)
        problems_[id] = *text;
    else
        problems_.erase(id);
    // Setting the same text again, or clearing a problem that is not there, rebuilds nothing.
    if (old != text)
        RebuildPanel();
}

std::string WithoutFinalStops(std::string_view text) {
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return std::string(text);
}

std::string FirstSentence(std::string_view text) {
    // A stop without a space after it does not end the sentence: "Row 1.5 is bad. Fix it." gives
    // "Row 1.5 is bad."
    const size_t end = text.find(". ");
    return WithoutFinalStops(end == std::string_view::npos ? text : text.substr(0, end)) + ".";
}

}  // namespace daduz
