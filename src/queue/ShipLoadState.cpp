/*
 * Tracks a shop load from Begin to Finish and the outcome of its label previews, and turns
 * failures into texts for the user. The three failure methods share Classify, so they agree on
 * which exceptions they describe and which they leave to the caller. Preview state lives in two
 * containers under the same "shop#id" keys: the marks of what was requested and the recorded
 * outcomes. Begin clears entries from both together, because a leftover mark would make Request
 * refuse the preview. A Begin that starts a load must be followed by Finish, on failure too, or
 * later loads are refused.
 */
#include "queue/ShipLoadState.h"

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {

namespace {

// Whether a failure is of the kinds marketplace calls raise, and whether it is the time limit
// (which ends the call as a cancellation).
struct Classified {
    bool Marketplace = false;
    bool TimedOut = false;
    std::string Message;
};

// Rethrows the stored exception to sort it by type, so the pointer must hold one. A cancellation
// carries no message, since the callers supply their own time-out text. An unlisted type returns
// with Marketplace false, which the callers turn into an empty optional.
Classified Classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        return {true, true, {}};
    } catch (const IntegrationProblem& e) {
        return {true, false, e.what()};
    } catch (const HttpRequestFailure& e) {
        return {true, false, e.what()};
    } catch (const IoError& e) {
        return {true, false, e.what()};
    } catch (const InvalidDataError& e) {
        return {true, false, e.what()};
    } catch (const PraloError& e) {
        return {true, false, e.what()};
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string ShipLoadState::KeyMissing(std::string_view connectorTitle) {
    return "Ключ " + std::string(connectorTitle) +
           " не найден. Подключите магазин заново в «Интеграциях».";
}

std::optional<std::string> ShipLoadState::LoadFailure(const std::exception_ptr& failure) {
    const Classified c = Classify(failure);
    if (!c.Marketplace) {
        return std::nullopt;
    }
    return c.TimedOut ? std::string(kTimedOut) : c.Message;
}

std::optional<std::string> ShipLoadState::PictureFailure(std::string_view id,
                                                         const std::exception_ptr& failure) {
    const Classified c = Classify(failure);
    if (!c.Marketplace) {
        return std::nullopt;
    }
    return "Этикетка " + std::string(id) + ": " +
           (c.TimedOut ? std::string("площадка не ответила.") : c.Message);
}

std::optional<std::string> ShipLoadState::SendFailure(const std::exception_ptr& failure) {
    const Classified c = Classify(failure);
    if (!c.Marketplace) {
        return std::nullopt;
    }
    return "Печать не начата.\n" +
           (c.TimedOut ? std::string("Площадка не ответила. Проверьте подключение к интернету и "
                                     "повторите печать.")
                       : c.Message);
}

std::string ShipLoadState::PictureKey(std::string_view shop, std::string_view id) {
    return std::string(shop) + "#" + std::string(id);
}

std::optional<std::vector<std::string>> ShipLoadState::Begin(
    const std::string& shop, const std::vector<std::string>& fetchedIds) {
    // An empty optional means refused; an empty list means that the load started and there is
    // nothing to release.
    if (loading_) {
        return std::nullopt;
    }
    std::vector<std::string> released;
    const auto forget = [&](const std::string& key) {
        requested_.erase(key);
        if (const auto it = pictures_.find(key); it != pictures_.end()) {
            // Only a preview that had a picture is reported; one that came back empty leaves the
            // caller nothing to release.
            if (it->second) {
                released.push_back(key);
            }
            pictures_.erase(it);
        }
    };
    for (const std::string& id : fetchedIds) {
        forget(PictureKey(shop, id));
    }
    // A failed fetch removed its own entry, but its empty preview must be asked for again.
    const std::string prefix = shop + "#";
    // The map is sorted, so the shop's keys stand together from the prefix on. The closing "#"
    // keeps the shop "ozon" from reaching keys such as "ozon~2#5". A preview still waiting for its
    // outcome has no entry here, so its mark stays unless its id was in fetchedIds.
    for (auto it = pictures_.lower_bound(prefix);
         it != pictures_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        if (!it->second) {
            // The mark goes first because the key is read from the entry that the next line
            // destroys.
            requested_.erase(it->first);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    loading_ = true;
    errors_.erase(shop);
    return released;
}

void ShipLoadState::Finish(const std::string& shop, std::optional<std::string> error) {
    loading_ = false;
    // Without an error nothing is erased here: Begin already cleared the old one, and one put in
    // by SetError during the load stays.
    if (error) {
        errors_[shop] = std::move(*error);
    }
}

const std::string* ShipLoadState::Error(const std::string& shop) const {
    const auto it = errors_.find(shop);
    // The pointer leads into the map and dangles once Begin erases this shop's error, so it must
    // not be kept across a load.
    return it == errors_.end() ? nullptr : &it->second;
}

std::optional<bool> ShipLoadState::PictureShown(const std::string& key) const {
    const auto it = pictures_.find(key);
    if (it == pictures_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace daduz
