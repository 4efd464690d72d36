#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/runs/PrinterSettings.h"

namespace daduz {

// The printer settings file: one strict JSON object with the profile of every queue set up
// as a label printer and the default label printer. Nothing is cached; every call reads the
// file afresh. Reading never repairs: anything unexpected is a PraloError "PRINTER_SETTINGS"
// naming what is wrong, and the file is left as it is.
//
// Every change is a read-modify-write under a lock file beside the settings (and an
// in-process lock), so two copies of the program can neither lose each other's update nor
// hand out one profile revision twice.
class PrinterSettingsStore {
  public:
    using ProfileMap = std::map<std::string, DaduzPrinterProfile>;  // ordinal keys

    static constexpr size_t kMaxBytes = 1'048'576;
    static constexpr int kMaxDepth = 8;
    static constexpr const char* kFile = "runtime/profile/printer-settings.json";

    explicit PrinterSettingsStore(std::string path) : path_(std::move(path)) {}
    // The store of the data root's settings file.
    static PrinterSettingsStore InProfile();

    // No file: no profiles and no default. SYMLINK_REFUSED for a link on the path;
    // PRINTER_SETTINGS "too large", "format", "version", "fields", "daduzPrinter", a queue
    // name or a profile key; PRINTER_BINDING and PRINTER_PROFILE from the validations;
    // JsonFormatError for bad JSON or nesting deeper than kMaxDepth; InvalidDataError for
    // a "version" that is not a number; IoError and AccessError from the file system.
    PrinterSettings Read() const;
    // The reading of a file's bytes, after the checks of the file itself.
    static PrinterSettings Parse(std::string_view bytes);

    // Writes the whole file: printers in ordinal order, every queue name and profile
    // validated first (nothing is written when one fails), OUTPUT_LIMIT past kMaxBytes.
    void Save(const ProfileMap& profiles, const std::optional<std::string>& labelPrinter) const;
    // Stores one queue's profile and keeps everything else. A queue that already has one
    // gets the given profile with a revision above both the stored and the given one.
    // Returns the profile as stored. A damaged file fails before anything is written.
    DaduzPrinterProfile Update(const std::string& queue, const DaduzPrinterProfile& profile) const;
    // Update for a save the user asked for over settings that may be damaged: when the file
    // cannot be read for what it holds (its checks, its JSON, its size, or the file itself
    // a link), it is first moved aside to "<file>.damaged-<32 hex>" (a new name every time,
    // never replacing one) and new settings holding only this profile are written, all under
    // the lock. Failures of the file system still reach the caller.
    DaduzPrinterProfile UpdateOverDamaged(const std::string& queue,
                                          const DaduzPrinterProfile& profile) const;
    // SetDaduzPrinter likewise: over a damaged file, new settings with only the default.
    void SetDaduzPrinterOverDamaged(const std::optional<std::string>& queue) const;
    // Sets or (none) removes the default label printer and keeps the profiles.
    void SetDaduzPrinter(const std::optional<std::string>& queue) const;

    // The 15 members of one profile object, in the file's order.
    static JsonValue Write(const DaduzPrinterProfile& profile);
    // The reader of one profile object: exactly 15 members, each of its JSON type
    // (PRINTER_SETTINGS "fields", else the key of the first bad member). Ranges are not
    // checked here: that is DaduzPrinterProfile::Validate.
    static DaduzPrinterProfile Read(const JsonValue& object);
    // The text Save writes.
    static std::string Text(const ProfileMap& profiles,
                            const std::optional<std::string>& labelPrinter);

    const std::string& Path() const { return path_; }
    std::string LockPath() const { return path_ + ".lock"; }

  private:
    // Read, or, when the file is damaged, the file moved aside and empty settings; the
    // caller holds the lock.
    PrinterSettings ReadOrSetAside() const;
    // The profile stored over `settings` with its next revision; the caller holds the lock.
    DaduzPrinterProfile Put(const PrinterSettings& settings, const std::string& queue,
                            const DaduzPrinterProfile& profile) const;
    // The folder made when missing, then the atomic write; the caller holds the lock.
    void WriteText(const std::string& text) const;

    std::string path_;
};

}  // namespace daduz
