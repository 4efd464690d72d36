#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/culture/DateTimeOffset.h"

namespace daduz {

// A code another computer of the shared pool printed, as the history lists it.
struct ReprintPoolCode {
    std::string Key;  // the pool's digest of the code's stored key
    std::string Gtin;
    std::string Job;
    DateTimeOffset At;
    std::string Computer;
    std::string Owner;
    bool OwnStation = false;
    std::string Serial;

    bool operator==(const ReprintPoolCode&) const = default;
};

// One row of the history's job list: a job of this computer's store, or a single code of
// the pool, which is only looked at.
struct ReprintEntry {
    ReprintJob Job;
    std::optional<ReprintPoolCode> Shared;

    bool Pool() const { return Shared.has_value(); }
    bool operator==(const ReprintEntry&) const = default;
};

// What the history knows of the pool when it opens.
struct ReprintPoolView {
    bool Pooled = false;
    std::string Salt;
    std::string Station;  // this computer's name in the pool
    std::vector<ReprintPoolCode> Printed;
    bool Failed = false;  // the service could not be asked
};

class ReprintEntries {
  public:
    static constexpr std::string_view kNoConnection =
        "Нет связи с сервером истории печати. Проверьте подключение к сети и откройте историю "
        "снова.";
    static constexpr size_t kMachineInfoLimit = 64 * 1024;

    static std::vector<ReprintEntry> Local(std::vector<ReprintJob> jobs);
    // Adds an entry for every code the pool printed elsewhere and this store did not print
    // itself, then orders the entries newest first. `nameOf` gives a GTIN's product name.
    static void AddPool(std::vector<ReprintEntry>& entries, const ReprintPoolView& pool,
                        const std::function<std::optional<std::string>(const std::string&)>& nameOf);
    // The pool's digest of a code; none for a salt that does not read.
    static std::optional<std::string> Digest(std::string_view salt, std::string_view code);
    static void Newest(std::vector<ReprintEntry>& entries);
    // The pooled history with nothing local and no answer from the service: the window
    // gives way to kNoConnection.
    static bool Unreachable(const std::vector<ReprintEntry>& entries, const ReprintPoolView& pool);

    // This computer's name: the pretty host name of `machineInfo` (a regular file, read
    // up to kMachineInfoLimit) when it is set, else the host name.
    static std::string ComputerName(const std::filesystem::path& machineInfo = "/etc/machine-info");
    // PRETTY_HOSTNAME of a machine-info text, unquoted; none when unset or empty.
    static std::optional<std::string> PrettyHostname(std::string_view text);
};

}  // namespace daduz
