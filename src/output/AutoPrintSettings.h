#pragma once

#include <string>

namespace daduz {

// The watched folder's settings in runtime/profile/autoprint.json: whether files of the
// folder are printed, the folder, the label every file fills and the label printer's queue.
struct AutoPrintSettings {
    static constexpr const char* kFile = "runtime/profile/autoprint.json";
    static constexpr size_t kMaxReadBytes = 65'535;
    static constexpr size_t kMaxWriteBytes = 65'536;

    bool Enabled = false;
    std::string Folder;
    std::string Daduz;
    std::string Printer;

    bool operator==(const AutoPrintSettings&) const = default;

    // Never fails: a missing, oversized, linked or malformed file, or a member of the wrong
    // kind, reads as all defaults.
    static AutoPrintSettings Read();
    static AutoPrintSettings FromText(std::string_view bytes);
    // Through the atomic writer; its failures are the caller's.
    static void Write(const AutoPrintSettings& settings);
    std::string Text() const;
    // What keeps the folder from printing, in the order the block names it; "" for nothing
    // (and always when off). `labelExists` tells whether the label file is there.
    static std::string Problem(const AutoPrintSettings& settings, bool labelExists);
};

}  // namespace daduz
