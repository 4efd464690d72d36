/*
 * Settles at start what becomes of the tabs the last run recorded: they come back, the user is
 * asked, fresh records are begun, or the files are left alone. Run captures the sessions folder,
 * and that same capture is handed to Restore and Apply, so the choice acts on the files that were
 * read. Recording is stopped, paused and disabled before the question; a restore or a fresh start
 * enables it again, and Run lifts the pause at its end. Failures inside Run's main part are
 * reported through the host, not thrown.
 */
#include "app/documents/SessionOffer.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/documents/SessionRecovery.h"
#include "authoring/ExitMarker.h"
#include "authoring/RecoveryRules.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/document/CompleteValues.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

// Works on trees that have not been validated yet, so a document that is no object, or whose title
// is missing, empty or not a string, gets the placeholder name.
std::string TitleOf(const JsonValue& document) {
    const JsonValue* title = document.IsObject() ? document.Find("title") : nullptr;
    return title && title->IsString() && !title->AsString().empty() ? title->AsString()
                                                                     : "Без названия";
}

// Tabs and Titles run in parallel. Restore moves Tabs away and goes on using Titles by index, so
// whoever adds to one must add to the other.
struct Prepared {
    std::vector<RestoredTab> Tabs;
    std::vector<std::string> Titles;  // of Tabs, in order
    std::vector<std::string> Copies;  // ids of Tabs that come back as copies
    std::vector<std::string> Refused;
};

// Every recorded tab is outside input: one that fails the document rules stays out and is
// named to the user, the others come back.
Prepared Prepare(const RecoveryRecord& record, const IOfferHost& host) {
    Prepared out;
    // Damaged tabs go straight to the refused list. With no title and the path "/x/box.qx" the
    // line reads "box.qx: " and the message; with neither, the placeholder stands in.
    for (const DamagedTab& tab : record.Damaged) {
        std::string name = tab.Title.value_or("");
        if (name.empty() && tab.Path)
            name = std::filesystem::path(*tab.Path).filename().string();
        if (name.empty())
            name = "Без названия";
        out.Refused.push_back(name + ": " + tab.Message);
    }
    for (const RecoveredTab& tab : record.Tabs) {
        const std::string title = TitleOf(tab.Document);
        try {
            CompleteValues::Validate(tab.Document);
        } catch (const std::exception& e) {
            out.Refused.push_back(title + ": " + e.what());
            continue;
        }
        const RecoveryRules::Place place = RecoveryRules::PlaceOf(tab);
        // Later steps match tabs by id (copies, tabs left out, tabs already open), so a record
        // without one is given a new id here.
        const std::string id = tab.Id.empty() ? Guid::New().Hyphenated() : tab.Id;
        if (place.Copy)
            out.Copies.push_back(id);
        out.Titles.push_back(title);
        out.Tabs.push_back(RestoredTab{id, tab.Document, place.Location, place.Dirty,
                                       place.Location ? tab.BoundHash : std::nullopt});
    }
    // Checked before anything is placed: one id that is already open refuses the whole restore,
    // and no tab has been added by then.
    for (const RestoredTab& tab : out.Tabs) {
        if (host.IsOpen(tab.Id))
            throw InvalidDataError(RecoveryRules::kAlreadyOpen);
    }
    return out;
}

Task<void> Restore(SessionRecovery& recovery, IOfferHost& host, const RecoveryRecord& record,
                   const std::optional<RecoveryFiles>& captured) {
    // A coroutine cannot await inside a catch handler, so the exception is kept here and the
    // dialogs run after the try block.
    std::exception_ptr failure;
    std::optional<std::string> copies;
    try {
        Prepared prepared = Prepare(record, host);
        // The ids are copied out first because the tabs are moved into Place, while its answer
        // names tabs by id.
        std::vector<std::string> ids;
        for (const RestoredTab& tab : prepared.Tabs)
            ids.push_back(tab.Id);
        Task<std::vector<LeftOutTab>> placing =
            host.Place(std::move(prepared.Tabs), record.Active);
        const std::vector<LeftOutTab> left = co_await std::move(placing);
        // Enabled once Place has come back. If it throws, control goes to the failure path, which
        // turns recording off.
        recovery.SetEnabled(true);
        // A tab that could not be drawn is named like a damaged copy, and is no copy to save.
        std::set<std::string> out;
        for (const LeftOutTab& tab : left) {
            out.insert(tab.Id);
            for (size_t i = 0; i < ids.size(); ++i) {
                if (ids[i] == tab.Id)
                    prepared.Refused.push_back(prepared.Titles[i] + ": " + tab.Message);
            }
        }
        std::vector<std::string> copyTitles;
        // With tabs a, b, c, copies a and c, and c left out, the message lists a as a copy and c
        // among the refused with its reason.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!out.count(ids[i]) && std::find(prepared.Copies.begin(), prepared.Copies.end(),
                                                ids[i]) != prepared.Copies.end())
                copyTitles.push_back(prepared.Titles[i]);
        }
        copies = RecoveryRules::CopiesMessage(copyTitles, prepared.Refused);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (copies) {
            Task<void> told = host.Message(RecoveryRules::kTitle, *copies, "Понятно");
            co_await std::move(told);
        }
        co_return;
    }
    // With recording off, the scheduled and direct writes return early, so the tabs now open do
    // not replace the records that failed to come back.
    recovery.SetEnabled(false);
    const std::string message = R::Error(failure);
    host.Error(std::make_exception_ptr(InvalidDataError(RecoveryRules::RestoreFailure(message))));
    const IOfferHost::Choices choices = {{"previous", "Вернуть прошлую копию"},
                                         {"preserve", "Начать новый сеанс"},
                                         {"cancel", "Отмена"}};
    Task<std::string> asked =
        host.Choose("recovery-error", RecoveryRules::kTitle,
                    Dialogs::WithList("Не удалось восстановить вкладки", {message}), choices);
    // "cancel" and a closed dialog match neither branch below: the files stay as they are and
    // recording stays off.
    const std::string choice = co_await std::move(asked);
    if (choice == "previous") {
        SessionOffer::Apply(recovery, host, "previous", captured);
        // Forced, so the exit marker is not consulted again. This inner Run captures the folder
        // anew, since the capture held here predates the change Apply has just made.
        Task<void> again = SessionOffer::Run(recovery, host, true);
        co_await std::move(again);
    } else if (choice == "preserve") {
        SessionOffer::Apply(recovery, host, "preserve", captured);
    }
}

}  // namespace

void SessionOffer::Apply(SessionRecovery& recovery, IOfferHost& host, const std::string& choice,
                         const std::optional<RecoveryFiles>& captured) {
    // A background write still in flight would change the folder after it was captured, so it is
    // waited for before the files are touched.
    recovery.Stop();
    recovery.SetEnabled(false);
    if (choice == "cancel")
        return;
    if (!captured)
        throw InvalidDataError("Не удалось начать новый сеанс. Повторите попытку");
    if (choice == "previous") {
        // Returns with recording still off: the caller runs the offer again, and that run decides
        // about enabling.
        RecoveryFiles::RestorePreviousPreserving(recovery.SessionsFolder(), captured);
        return;
    }
    if (choice != "preserve")
        throw InvalidDataError("Неизвестный выбор восстановления");
    const RecoveryFiles::ResetResult reset =
        RecoveryFiles::StartFreshPreserving(recovery.SessionsFolder(), captured);
    if (!reset.Published) {
        host.Status(reset.Message);
        return;
    }
    // The next write expects the index just published, and with the last signature forgotten it
    // goes ahead even if the tabs have not changed since.
    recovery.SetLastIndexHash(reset.IndexHash);
    recovery.SetEnabled(true);
    recovery.ForgetWritten();
    host.Status(RecoveryRules::kFreshSession);
}

Task<void> SessionOffer::Run(SessionRecovery& recovery, IOfferHost& host, bool force) {
    recovery.Stop();
    // Paused as well as disabled, because a branch below may enable recording while a dialog is
    // still to come; the pause holds writes back until the end.
    recovery.SetPaused(true);
    recovery.SetEnabled(false);
    std::exception_ptr failure;
    try {
        std::optional<RecoveryFiles> captured = RecoveryFiles::Capture(recovery.SessionsFolder());
        const std::optional<RecoveryRecord> record = RecoveryFiles::LoadCaptured(*captured);
        recovery.SetLastIndexHash(RecoveryFiles::IndexHash(record));
        const std::string marker = force ? std::string() : recovery.LastExit();
        const bool other = !force && recovery.OtherCopy(marker);
        // A record holding nothing but damaged tabs still counts, so that the user gets to hear of
        // them.
        const bool anyTab = record && (!record->Tabs.empty() || !record->Damaged.empty());
        const RecoveryStart start = RecoveryRules::Decide(anyTab, force, marker, other);
        std::string choice;
        if (start == RecoveryStart::Enable) {
            recovery.SetEnabled(true);
        } else if (start == RecoveryStart::OtherCopy) {
            // Nothing in this class sets that flag back, so writes that check it stay off for the
            // rest of the run, and the marker below is left to the other copy.
            recovery.SetAnotherCopy();
            host.Status(RecoveryRules::kOtherCopy);
        } else if (start == RecoveryStart::Preserve) {
            RecoveryFiles::Verify(*captured);
            Apply(recovery, host, "preserve", captured);
        } else if (start == RecoveryStart::Restore) {
            choice = "restore";
        } else {
            const IOfferHost::Choices choices = {{"restore", "Восстановить"},
                                                 {"discard", "Не восстанавливать"},
                                                 {"cancel", "Отмена"}};
            Task<std::string> asked =
                host.Choose("recovery-session", "Восстановление документов",
                            RecoveryRules::SessionQuestion(host.LastAutosave()), choices);
            choice = co_await std::move(asked);
            // A closed dialog answers "" and is treated as a cancel; the emptied choice then skips
            // the steps below.
            if (choice != "restore" && choice != "discard") {
                recovery.SetEnabled(false);
                host.Status(RecoveryRules::kUnavailable);
                choice.clear();
            }
        }
        // Time has passed since the capture if the user was asked, so it is verified before the
        // choice is acted on.
        if (!choice.empty())
            RecoveryFiles::Verify(*captured);
        if (choice == "discard") {
            Task<bool> confirmed =
                host.Confirm("recovery-discard", RecoveryRules::kTitle,
                             "Начать без восстановления вкладок?", "Начать заново", true);
            const bool fresh = co_await std::move(confirmed);
            if (fresh) {
                Apply(recovery, host, "preserve", captured);
            } else {
                recovery.SetEnabled(false);
                host.Status(RecoveryRules::kUnavailable);
            }
        } else if (choice == "restore") {
            Task<void> restored = Restore(recovery, host, *record, captured);
            co_await std::move(restored);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recovery.SetEnabled(false);
        host.Error(std::make_exception_ptr(InvalidDataError(
            "Прежние записи сохранены; восстановление не завершено: " + R::Error(failure))));
    }
    // Reached after a failure too, as the try block caught it; otherwise recording would stay
    // paused for the whole run.
    recovery.SetPaused(false);
    if (!recovery.AnotherCopy())
        recovery.MarkExit(ExitMarker::Running(::getpid()));
}

}  // namespace daduz
