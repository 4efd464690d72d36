/*
 * Keeps one process-wide language state: the chosen code, the translation table, the subscribers
 * and the refresh hook. The table is filled once, by Load or by the first Text, and lookups go to
 * its "ru" part whatever code is chosen. Set stores the code before it notifies, so a subscriber
 * that reads Current sees the new value.
 */
#include "ui/model/text/UiLanguage.h"

#include <map>
#include <optional>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/PlainJson.h"

namespace daduz {

namespace {

struct State {
    std::vector<LanguageChoice> choices = LanguageRules::CreateChoices();
    std::string current = "system";
    std::optional<Catalogues> table;
    std::map<UiLanguage::Subscription, std::function<void()>> changed;
    UiLanguage::Subscription next = 1;
    std::function<void()> refreshAll;
};

// Built on first use, so callers do not depend on the order of static initialisation.
State& Process() {
    static State state;
    return state;
}

Catalogues Read(const std::filesystem::path& file) {
    // Only a regular file: a folder or a pipe in its place is a damaged resource, not a
    // read that waits forever.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw IoError("Не удалось открыть файл: " + file.string() + " (не файл)");
    // Asking for one byte past the limit tells a file of exactly kLimit bytes, which is accepted,
    // from a larger one.
    const std::string bytes = FileBytes::ReadAll(file, UiLanguage::kLimit + 1);
    if (bytes.size() > UiLanguage::kLimit)
        throw InvalidDataError("Файл переводов интерфейса слишком велик");
    Catalogues table;
    for (auto& [language, texts] : PlainJson::DictionaryStringDictionaryStringString::Read(bytes))
        table.emplace(language, Catalogue(texts.begin(), texts.end()));
    return table;
}

}  // namespace

void UiLanguage::Load(const std::filesystem::path& file) {
    State& state = Process();
    if (state.table)
        return;
    try {
        state.table = Read(file);
    } catch (...) {
        // An engaged but empty table marks the load as done: Text can dereference it, and the
        // failed read is neither repeated nor reported again.
        state.table.emplace();
        FaultHook::Report(std::current_exception(), "interface translations");
    }
}

void UiLanguage::Load() {
    Load(ProgramFolder::Resources() / kFile);
}

std::string UiLanguage::Text(std::string_view key) {
    State& state = Process();
    if (!state.table)
        Load();
    return CatalogueRules::Text(*state.table, "ru", key);
}

std::string UiLanguage::DisplayCulture() {
    return LanguageRules::DisplayCulture("ru");
}

const std::vector<LanguageChoice>& UiLanguage::Choices() {
    return Process().choices;
}

const std::string& UiLanguage::Current() {
    return Process().current;
}

void UiLanguage::Set(std::string_view code) {
    State& state = Process();
    if (!LanguageRules::IsSupported(code, state.choices))
        throw InvalidDataError("Неизвестный язык");
    state.current = std::string(code);
    // A copy: a subscriber may subscribe or leave while it is told.
    const auto subscribers = state.changed;
    // Because of the copy, a subscriber removed during this loop is still called in this round.
    for (const auto& [id, subscriber] : subscribers)
        subscriber();
    if (state.refreshAll)
        state.refreshAll();
}

UiLanguage::Subscription UiLanguage::OnChanged(std::function<void()> subscriber) {
    State& state = Process();
    // Ids grow from 1, so the map's order is the order of subscribing and 0 can stand for no
    // subscription.
    const Subscription id = state.next++;
    state.changed.emplace(id, std::move(subscriber));
    return id;
}

void UiLanguage::RemoveChanged(Subscription subscription) {
    Process().changed.erase(subscription);
}

void UiLanguage::SetRefreshAll(std::function<void()> refresh) {
    Process().refreshAll = std::move(refresh);
}

void UiLanguage::ResetForTesting() {
    // Numbering restarts at 1 too, so an id kept from before may name a new subscriber.
    Process() = State();
}

}  // namespace daduz
