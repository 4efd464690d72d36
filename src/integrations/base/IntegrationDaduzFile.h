#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "integrations/base/IntegrationDaduzBundle.h"
#include "integrations/base/IntegrationDaduzParts.h"

namespace daduz {

// How every connector hands over downloaded labels: parts of one kind ("pdf" or "png") in
// the order the service gave them, what the whole file is ("pdf"/"png" for one part, "zip"
// for several), and for pictures the label size the service stated. A file made from a
// spool owns the spool's folder until it is disposed of; copies share it (and the whole
// file's bytes once made), so any copy's Dispose removes it, exactly once.
class IntegrationDaduzFile {
  public:
    using SizeMm = std::pair<double, double>;  // width, height

    // `bytes`: the whole file when the maker has it; else it is made on first use.
    IntegrationDaduzFile(std::optional<std::string> bytes, std::string extension,
                         std::shared_ptr<const IntegrationDaduzParts> parts,
                         std::string partExtension, std::optional<SizeMm> partSizeMm = {});
    // One downloaded file held in memory: the file is its only part.
    static IntegrationDaduzFile Single(std::string bytes, std::string extension);
    // A file over part files in `folder`, which it then owns.
    static IntegrationDaduzFile OnDisk(std::string folder, std::vector<std::string> partPaths,
                                       std::string partExtension);

    // The whole file: one part as it is, several as their ZIP bundle (made once, then kept).
    std::shared_ptr<const std::string> Bytes() const;
    const std::string& Extension() const { return extension_; }
    const IntegrationDaduzParts& Parts() const { return *parts_; }
    const std::string& PartExtension() const { return partExtension_; }
    const std::optional<SizeMm>& PartSizeMm() const { return partSizeMm_; }
    IntegrationDaduzFile WithPartSizeMm(std::optional<SizeMm> size) const;
    // The folder backing the parts, none once disposed of (or for a file in memory).
    std::optional<std::string> SpoolFolder() const;

    // The whole file into `out`: one part as it is, several as the bundle written straight
    // into it (no limit).
    void WriteTo(BundleOutput& out, std::stop_token stop) const;
    // The whole file for an export that accounts marking codes: one part (whatever its
    // size), or the bundle built in memory within kAccountingLimit (OUTPUT_LIMIT past it).
    std::string AccountingBytes(std::stop_token stop) const;
    static constexpr uint64_t kAccountingLimit = 67'108'864;

    // Takes the spool folder away from the file and removes it. A second call, from any
    // copy or thread, does nothing.
    void Dispose() const;

    // Deletes a spool folder and what it holds, never following a link; I/O and access
    // failures are left for the start-up clean-up.
    static void RemoveFolder(const std::string& folder);

    std::string Text() const;
    bool operator==(const IntegrationDaduzFile& other) const;

  private:
    struct Shared {
        std::mutex lock;
        std::optional<std::string> spool;
        std::shared_ptr<const std::string> bytes;
    };

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<const IntegrationDaduzParts> parts_;
    std::string extension_;
    std::string partExtension_;
    std::optional<SizeMm> partSizeMm_;
};

}  // namespace daduz
