#pragma once

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// What the shipment screen remembers about loading shops and fetching their labels, without
// the tasks and pictures themselves: one load at a time, each shop's last failure, which
// previews were asked for and which of them came back empty.
class ShipLoadState {
  public:
    static constexpr std::string_view kTimedOut = "Площадка не отвечает. Повторите попытку позже";
    static constexpr int kLoadSeconds = 120;
    static constexpr int kLabelSeconds = 180;

    // "Ключ " + title + " не найден. Подключите магазин заново в «Интеграциях»."
    static std::string KeyMissing(std::string_view connectorTitle);
    // The shop's error for a failure of the kinds marketplace calls raise: the time-out text
    // for a cancellation, the failure's message otherwise; none for any other failure, which
    // the caller passes on.
    static std::optional<std::string> LoadFailure(const std::exception_ptr& failure);
    // The same for a preview's fetch: "Этикетка " + id + ": " + "площадка не ответила." or
    // the message.
    static std::optional<std::string> PictureFailure(std::string_view id,
                                                     const std::exception_ptr& failure);
    // The message of a print that failed before it began: "Печать не начата.\n" and the
    // time-out's own text or the failure's message; none for other failures.
    static std::optional<std::string> SendFailure(const std::exception_ptr& failure);
    // "shop#id", the key of a shipment's preview.
    static std::string PictureKey(std::string_view shop, std::string_view id);

    bool Loading() const { return loading_; }
    // Starts a load unless one runs: false then, and nothing changes. Otherwise the shop's
    // error is cleared and the preview marks of the given shipments (those with a label
    // fetch) are forgotten, as are those of the shop's previews that came back empty, so
    // "request it again" holds after a reload. The result lists the preview keys whose
    // pictures the caller releases.
    std::optional<std::vector<std::string>> Begin(const std::string& shop,
                                                  const std::vector<std::string>& fetchedIds);
    // Ends the load; an error becomes the shop's.
    void Finish(const std::string& shop, std::optional<std::string> error);

    const std::string* Error(const std::string& shop) const;
    void SetError(const std::string& shop, std::string error) { errors_[shop] = std::move(error); }

    // Marks a preview as asked for; false when it already was.
    bool Request(const std::string& key) { return requested_.insert(key).second; }
    // Records a preview's outcome: with a picture or without one.
    void Picture(const std::string& key, bool shown) { pictures_[key] = shown; }
    // None before an outcome; false when the fetch gave no picture.
    std::optional<bool> PictureShown(const std::string& key) const;

  private:
    bool loading_ = false;
    std::map<std::string, std::string> errors_;
    std::set<std::string> requested_;
    std::map<std::string, bool> pictures_;
};

}  // namespace daduz
