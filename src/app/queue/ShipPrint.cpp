/*
 * Previews, prints and reprints the labels of marketplace shipments. ShipStart and ShipReprint go
 * through OneAtATime, which lets one action run at once. StartNow collects the chosen shipments
 * and asks about resending, then Run sends them as one job or step by step through SendOne; both
 * ways end in ShipSend. Previews take their own path, from ShipPicture through ShipLabels. Label
 * pages come from the shared fetches, so a preview and a print of the same shipment can use the
 * same ones. Failures with a text for the user are shown by Tell, and others are thrown on.
 */
#include "app/queue/ShipPrint.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "codes/CodeShortageError.h"
#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "marking/HonestPool.h"

namespace daduz {

namespace {

// An inch is 72 points or 25.4 mm, so a side of 58 mm becomes about 164.4 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Gives 0 when the page has no "daduz" object, the side is absent or its value is not a number.
double SideOf(const JsonValue& page, const char* side) {
    const JsonValue* daduz = page.Find("daduz");
    const JsonValue* value = daduz != nullptr && daduz->IsObject() ? daduz->Find(side) : nullptr;
    const std::optional<double> number = value != nullptr ? value->ToDouble() : std::nullopt;
    return number.value_or(0);
}

// The "title" of a label's saved document; none when it does not load.
std::optional<std::string> SavedTitle(const ReprintDaduz& label) {
    std::optional<JsonValue> doc;
    try {
        doc = ReprintDocs::Load(label.Doc);
    } catch (const std::exception&) {
        // A sealed snapshot under another key, or one that cannot be read: not the shipment's.
        return std::nullopt;
    }
    // Load can also give no document without throwing; that case and a title that is not a string
    // both end as none.
    const JsonValue* title = doc ? doc->Find("title") : nullptr;
    if (title == nullptr || !title->IsString()) {
        return std::nullopt;
    }
    return title->AsString();
}

}  // namespace

ShipPrint::ShipPrint(ShipState& state, Host host) : state_(state), host_(std::move(host)) {}

// Flows still waiting hold their own reference to this flag, so they can read it after the object
// is gone and stop before touching its members.
ShipPrint::~ShipPrint() {
    *alive_ = false;
}

void ShipPrint::Refresh() {
    if (host_.Refresh) {
        host_.Refresh();
    }
}

Task<std::vector<MonoRaster>> ShipPrint::ShipLabels(std::string shop, std::vector<std::string> ids,
                                                    DaduzPrinterProfile profile) {
    Task<ShipFetches::Pages> fetching = state_.Fetches.ShipmentPages(shop, std::move(ids));
    const ShipFetches::Pages pages = co_await std::move(fetching);
    std::shared_ptr<bool> alive = alive_;
    // The lambda gets its own copies of the page list and the profile and touches no member, as it
    // runs away from the interface thread.
    Task<Fitted> fitting = Background([pages, profile] {
        Fitted fitted;
        fitted.Rasters.reserve(pages.size());
        for (const IntegrationDaduzPrint::Page& page : pages) {
            // The first page that yields a note decides it; later pages are then fitted without
            // asking again.
            if (!fitted.RollNote) {
                fitted.RollNote = IntegrationDaduzPrint::RollNote(
                    profile, SideOf(*page, "widthMM") * kPointsPerMm,
                    SideOf(*page, "heightMM") * kPointsPerMm);
            }
            fitted.Rasters.push_back(IntegrationDaduzPrint::FitPage(*page, profile));
        }
        return fitted;
    });
    Fitted fitted = co_await std::move(fitting);
    if (*alive) {
        // Stored even when there is no note, which clears the one left by an earlier fitting for
        // the same shop.
        state_.RollNotes[shop] = fitted.RollNote;
    }
    co_return std::move(fitted.Rasters);
}

// The target is looked up by the shop's own label size; without a host callback the rules are
// given no target.
std::optional<DaduzPrinterRoute> ShipPrint::ShipRoute(const std::string& shop) const {
    const ShipLabelSize size = ShipmentList::ShipSize(shop);
    return ShipLabelRules::ShipRoute(host_.Target ? host_.Target(size) : std::nullopt, size);
}

// Makes one shipment's preview and records the outcome under its picture key. Having no profile,
// no pages or a failure leaves the picture empty, and the empty result is recorded too.
Task<void> ShipPrint::ShipPicture(std::string shop, std::string id) {
    std::shared_ptr<bool> alive = alive_;
    const std::string key = ShipLoadState::PictureKey(shop, id);
    std::optional<ShipImage> picture;
    std::exception_ptr passed;
    try {
        const ShipLabelSize size = ShipmentList::ShipSize(shop);
        const std::optional<DaduzPrinterProfile> profile = ShipLabelRules::PreviewProfile(
            ShipRoute(shop), host_.Targets ? host_.Targets() : std::vector<PrintTarget>(), size);
        if (profile) {
            Task<std::vector<MonoRaster>> fitting = ShipLabels(shop, {id}, *profile);
            const std::vector<MonoRaster> rasters = co_await std::move(fitting);
            // Only the first page is shown, however many labels the shipment has.
            if (!rasters.empty()) {
                picture = ShipLabelRules::Picture(rasters.front());
            }
        }
    } catch (...) {
        if (!*alive) {
            co_return;
        }
        // A failure with a text becomes the shop's error. Another is kept in `passed` and thrown
        // only after the empty picture is recorded and the screen refreshed.
        if (const std::optional<std::string> error =
                ShipLoadState::PictureFailure(id, std::current_exception())) {
            state_.Load.SetError(shop, *error);
        } else {
            passed = std::current_exception();
        }
    }
    if (!*alive) {
        co_return;
    }
    state_.Load.Picture(key, picture.has_value());
    state_.Pictures[key] = std::move(picture);
    Refresh();
    if (passed) {
        std::rethrow_exception(passed);
    }
}

// Shows a failure to the user if it has a text for them. True means it is dealt with, even when
// the host has no callback to show it; false tells the caller to throw it on.
Task<bool> ShipPrint::Tell(const std::exception_ptr& failure) {
    // The texts are copied out of the handlers first, because C++ does not allow co_await inside a
    // catch block.
    std::optional<std::string> shortage;
    std::optional<std::string> message;
    try {
        std::rethrow_exception(failure);
    } catch (const CodeShortageError& e) {
        shortage = e.what();
    } catch (...) {
        message = ShipLoadState::SendFailure(std::current_exception());
    }
    if (shortage) {
        if (host_.Shortage) {
            Task<void> shown = host_.Shortage(*shortage);
            co_await std::move(shown);
        }
        co_return true;
    }
    if (!message) {
        co_return false;
    }
    if (host_.Message) {
        Task<void> shown = host_.Message(*message);
        co_await std::move(shown);
    }
    co_return true;
}

// Prints the shipments as one job and returns how many were sent. The result is 0 without a
// printer route, after a failure that Tell has dealt with, or when the object went away before
// printing began.
Task<size_t> ShipPrint::ShipSend(std::string shop, std::vector<std::string> ids, int32_t copies) {
    const std::optional<DaduzPrinterRoute> route = ShipRoute(shop);
    if (!route) {
        if (host_.FocusPrinter) {
            host_.FocusPrinter();
        }
        co_return 0;
    }
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    size_t sent = 0;
    try {
        ShipFetches::Pages pages;
        std::vector<std::optional<std::string>> keys;
        // Fetched one shipment per call, not as a whole list, because the pages come back without
        // their shipment and the keys below need to know it.
        for (const std::string& id : ids) {
            Task<ShipFetches::Pages> fetching = state_.Fetches.ShipmentPages(shop, {id});
            const ShipFetches::Pages own = co_await std::move(fetching);
            if (!*alive) {
                co_return 0;
            }
            // ShipmentPages checks the limit only within its own call, which is one shipment here,
            // so the sum is checked again. Copies are not counted in it.
            if (pages.size() + own.size() > IntegrationDaduzPrint::kMaxPages) {
                throw InvalidDataError(std::string(IntegrationDaduzPrint::kTooManyPages));
            }
            pages.insert(pages.end(), own.begin(), own.end());
            // One key per page keeps both lists parallel: shipment A with two pages and B with one
            // give A, A, B.
            keys.insert(keys.end(), own.size(), ShipmentList::ShipId(shop, id));
        }
        const size_t perCopy = pages.size();
        // A count of zero or less prints one copy.
        const size_t times = size_t(std::max(copies, 1));
        ShipFetches::Pages job;
        std::vector<std::optional<std::string>> jobKeys;
        job.reserve(perCopy * times);
        // Copies repeat the whole set rather than each page: A1, A2, B1 in two copies become A1,
        // A2, B1, A1, A2, B1.
        for (size_t i = 0; i < times; ++i) {
            job.insert(job.end(), pages.begin(), pages.end());
            jobKeys.insert(jobKeys.end(), keys.begin(), keys.end());
        }
        const std::string title = ShipLabelRules::SendTitle(ShipFetches::ShipTitle(shop, ""), ids);
        // Taken here because the job is moved into the print call before the count is needed.
        const size_t total = job.size();
        Task<DirectPrintProgress::Result> printing =
            IntegrationDaduzPrint::PrintPages(host_.Ui ? host_.Ui() : DirectPrintProgress::Ui{},
                                              *route, std::move(job), title, std::move(jobKeys));
        const DirectPrintProgress::Result result = co_await std::move(printing);
        // A negative number of handed pages counts as none. Two shipments with three pages between
        // them, printed in two copies, give perCopy 3, times 2 and total 6.
        sent = ShipmentList::ShipmentsSent(size_t(std::max(result.Handed, 0)), total,
                                           !result.Problem, ids.size(), perCopy, times);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!*alive) {
            co_return 0;
        }
        Task<bool> telling = Tell(failure);
        if (!co_await std::move(telling)) {
            std::rethrow_exception(failure);
        }
        co_return 0;
    }
    co_return sent;
}

std::vector<IntegrationShipment> ShipPrint::Chosen(const std::string& shop) {
    std::vector<IntegrationShipment> chosen;
    for (IntegrationShipment& shipment : state_.Lists.ShipRows(shop, state_.Range)) {
        bool on = true;
        if (host_.Queue != nullptr) {
            const auto it = host_.Queue->switches.find(ShipmentList::ShipId(shop, shipment.Id));
            // A shipment without a stored switch counts as on, so only one switched off explicitly
            // is left out.
            on = it == host_.Queue->switches.end() || it->second;
        }
        if (on) {
            chosen.push_back(std::move(shipment));
        }
    }
    return chosen;
}

// Checks the codes on the shipments' labels before a stepwise run. False means that the user was
// told or the object is gone; a failure Tell does not know is thrown.
Task<bool> ShipPrint::CodesAvailable(std::string shop, std::vector<std::string> ids) {
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        ShipFetches::Pages pages;
        for (const std::string& id : ids) {
            Task<ShipFetches::Pages> fetching = state_.Fetches.ShipmentPages(shop, {id});
            const ShipFetches::Pages own = co_await std::move(fetching);
            if (!*alive) {
                co_return false;
            }
            pages.insert(pages.end(), own.begin(), own.end());
        }
        Task<void> checking = Background([pages] {
            std::vector<std::pair<std::string, std::string>> pairs;
            std::vector<std::string> texts;
            for (const IntegrationDaduzPrint::Page& page : pages) {
                for (auto& pair : IntegrationDaduzPrint::PageCodes(*page, false)) {
                    // The text is copied before the pair is moved into the other list.
                    texts.push_back(pair.second);
                    pairs.push_back(std::move(pair));
                }
            }
            // Labels without codes need no check, so the code store is not opened for them.
            if (pairs.empty()) {
                return;
            }
            HonestPool::CoverLiterals(texts, {});
            const HonestCodeStore store(Paths::At(ReprintDocs::kCodeStore));
            // No value comes back from the check: what it finds wrong arrives as an exception,
            // which the catch below keeps for Tell.
            store.WithLock([&] { IntegrationDaduzPrint::CheckAvailable(store, pairs); });
        });
        co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (!*alive) {
        co_return false;
    }
    Task<bool> telling = Tell(failure);
    if (!co_await std::move(telling)) {
        std::rethrow_exception(failure);
    }
    co_return false;
}

// `action` is taken by value, so the closure lives in this coroutine's frame for as long as the
// task it made is running.
Task<void> ShipPrint::OneAtATime(std::function<Task<void>()> action) {
    // A second press while one runs does nothing, as a rebuilt screen's fresh button could
    // otherwise start a second print of the same shipments.
    if (busy_) {
        co_return;
    }
    busy_ = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The mark is cleared after a failure too, before the exception goes on; otherwise no later
    // press would start anything.
    if (*alive) {
        busy_ = false;
        Refresh();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> ShipPrint::ShipStart(std::string shop) {
    return OneAtATime([this, shop] { return StartNow(shop); });
}

Task<void> ShipPrint::ShipReprint(std::string shop, IntegrationShipment shipment) {
    return OneAtATime([this, shop, shipment] { return ReprintNow(shop, shipment); });
}

Task<void> ShipPrint::StartNow(std::string shop) {
    const std::vector<IntegrationShipment> chosen = Chosen(shop);
    if (chosen.empty() || host_.Queue == nullptr) {
        co_return;
    }
    std::vector<std::string> keys;
    // The resend question is asked and answered in queue keys, while the fetches need marketplace
    // ids, so this map leads back.
    std::map<std::string, std::string> idOf;
    for (const IntegrationShipment& shipment : chosen) {
        keys.push_back(ShipmentList::ShipId(shop, shipment.Id));
        idOf[keys.back()] = shipment.Id;
    }
    std::shared_ptr<bool> alive = alive_;
    if (host_.AskBeforeResend) {
        Task<std::optional<std::vector<std::string>>> asking = host_.AskBeforeResend(keys);
        const std::optional<std::vector<std::string>> answer = co_await std::move(asking);
        // No answer cancels the whole start, while an empty list, checked below, means nothing is
        // left to send.
        if (!*alive || !answer) {
            co_return;
        }
        keys = *answer;
    }
    if (keys.empty()) {
        co_return;
    }
    // Rebuilt from the answered keys, not from `chosen`, so that ids and keys match index by index
    // even when the answer dropped some. Run relies on this.
    std::vector<std::string> ids;
    for (const std::string& key : keys) {
        ids.push_back(idOf[key]);
    }
    // Stepping needs both host callbacks; if either is missing, the shipments go out as one job.
    const bool stepwise = host_.Stepwise && host_.OpenStepwise && host_.Stepwise();
    // The flows are members, the lambdas only call them: a coroutine lambda's captures
    // live in its closure, which the std::function holding it may outlive or not.
    Task<void> running = RunKeepingStates::Run(
        host_.Queue->entryStates, keys,
        [this, shop, ids, keys, stepwise] { return Run(shop, ids, keys, stepwise); },
        [this, alive] {
            if (*alive) {
                Refresh();
            }
        });
    co_await std::move(running);
}

// Sends the shipments and marks their queue states. `ids` and `keys` must be parallel, as one
// index is used for both.
Task<void> ShipPrint::Run(std::string shop, std::vector<std::string> ids,
                          std::vector<std::string> keys, bool stepwise) {
    std::shared_ptr<bool> alive = alive_;
    QueueState* queue = host_.Queue;
    if (!stepwise) {
        Task<size_t> sending = ShipSend(shop, ids, 1);
        const size_t n = co_await std::move(sending);
        if (!*alive) {
            co_return;
        }
        // The count is taken from the front of the list: with three shipments and n = 2, the first
        // two are marked as sent and the third keeps its state.
        for (size_t i = 0; i < n && i < keys.size(); ++i) {
            queue->entryStates[keys[i]] = QueueRunRules::kSent;
        }
        co_return;
    }
    // Codes are checked for all shipments before the first step, so a shortage is told before the
    // window opens rather than halfway through.
    Task<bool> checking = CodesAvailable(shop, ids);
    if (!co_await std::move(checking) || !*alive) {
        co_return;
    }
    std::vector<QueueStepwise::Item> items;
    for (size_t i = 0; i < ids.size(); ++i) {
        items.push_back({keys[i], ids[i], 1});
    }
    // The step's index points into this copy of `ids`, which has the order of the items built
    // above.
    QueueRunFlow::StepSend send = [this, shop, ids](size_t index) {
        return SendOne(shop, ids, index);
    };
    Task<void> stepping = QueueRunFlow::Stepwise(
        std::move(items), send, queue->entryStates,
        [this, alive] {
            if (*alive) {
                Refresh();
            }
        },
        [this, send](QueueStepwise& window) { return host_.OpenStepwise(window, send); });
    co_await std::move(stepping);
}

Task<bool> ShipPrint::SendOne(std::string shop, std::vector<std::string> ids, size_t index) {
    if (!*alive_ || index >= ids.size()) {
        co_return false;
    }
    // The list holds a single shipment, so 1 is the only count that means success; a missing route
    // or a failure already told gives 0 and thus false.
    Task<size_t> sending = ShipSend(shop, {ids[index]}, 1);
    co_return co_await std::move(sending) == 1;
}

// Prints a shipment again from the labels saved in the code store, without fetching its pages from
// the marketplace.
Task<void> ShipPrint::ReprintNow(std::string shop, IntegrationShipment shipment) {
    const std::optional<DaduzPrinterRoute> route = ShipRoute(shop);
    if (!route || !host_.PrintChosen) {
        co_return;
    }
    const std::string key = ShipmentList::ShipId(shop, shipment.Id);
    const std::string shopTitle = ShipFetches::ShipTitle(shop, "");
    const std::string id = shipment.Id;
    // The store is read in the background, so the lambda works on copies of the key, title and id.
    // SavedTitle is handed over for the rules to read a saved label's title.
    Task<std::optional<ShipLabelRules::Reprint>> finding = Background([key, shopTitle, id] {
        const HonestCodeStore store(Paths::At(ReprintDocs::kCodeStore));
        return ShipLabelRules::ReprintOf(
            store.Reprints(), key, shopTitle, id,
            [](const ReprintDaduz& label) { return SavedTitle(label); });
    });
    const std::optional<ShipLabelRules::Reprint> found = co_await std::move(finding);
    if (!found) {
        co_return;
    }
    // The host prints the found positions of the saved job on the route chosen before the lookup.
    Task<void> printing = host_.PrintChosen(found->JobId, found->Positions, *route);
    co_await std::move(printing);
}

}  // namespace daduz
