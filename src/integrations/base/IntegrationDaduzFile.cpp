/*
 * Holds one label file as a cheap, copyable handle over its parts. Copies point to the same Shared
 * block, whose mutex guards the spool folder and the cached whole file, while parts, extensions
 * and size stay fixed in each copy. Bytes, WriteTo and AccountingBytes branch alike: a single part
 * goes out unchanged, several go through IntegrationDaduzBundle. Bytes alone keeps its result. For
 * a file on disk, parts must be read before Dispose removes the folder they are in.
 */
#include "integrations/base/IntegrationDaduzFile.h"

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/LinkCheck.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

IntegrationDaduzFile::IntegrationDaduzFile(std::optional<std::string> bytes, std::string extension,
                                           std::shared_ptr<const IntegrationDaduzParts> parts,
                                           std::string partExtension,
                                           std::optional<SizeMm> partSizeMm)
    : shared_(std::make_shared<Shared>()),
      parts_(std::move(parts)),
      extension_(std::move(extension)),
      partExtension_(std::move(partExtension)),
      partSizeMm_(partSizeMm) {
    if (!parts_ || parts_->Count() == 0) {
        throw std::invalid_argument("a label file has at least one part");
    }
    if (bytes) {
        shared_->bytes = std::make_shared<const std::string>(std::move(*bytes));
    }
}

IntegrationDaduzFile IntegrationDaduzFile::Single(std::string bytes, std::string extension) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    // The constructor gets no bytes because it would make a second string; setting the cache below
    // lets the only part and the whole file share one buffer.
    IntegrationDaduzFile file(std::nullopt, extension,
                              std::make_shared<MemoryDaduzParts>(
                                  std::vector<std::shared_ptr<const std::string>>{shared}),
                              extension);
    file.shared_->bytes = std::move(shared);
    return file;
}

IntegrationDaduzFile IntegrationDaduzFile::OnDisk(std::string folder,
                                                  std::vector<std::string> partPaths,
                                                  std::string partExtension) {
    // Worked out before `partPaths` and `partExtension` are moved from: one "pdf" path gives
    // "pdf", three give "zip".
    std::string extension = partPaths.size() == 1 ? partExtension : "zip";
    IntegrationDaduzFile file(std::nullopt, std::move(extension),
                              std::make_shared<DiskDaduzParts>(std::move(partPaths)),
                              std::move(partExtension));
    file.shared_->spool = std::move(folder);
    return file;
}

std::shared_ptr<const std::string> IntegrationDaduzFile::Bytes() const {
    // Held while the file is built, so threads asking at once wait for a single build. If building
    // throws, the cache stays empty and the next call tries again.
    const std::lock_guard<std::mutex> hold(shared_->lock);
    if (!shared_->bytes) {
        shared_->bytes = parts_->Count() == 1
                             ? parts_->At(0)
                             : std::make_shared<const std::string>(
                                   IntegrationDaduzBundle::Zip(*parts_, partExtension_));
    }
    return shared_->bytes;
}

IntegrationDaduzFile IntegrationDaduzFile::WithPartSizeMm(std::optional<SizeMm> size) const {
    // The copy shares the spool, so disposing of either one removes the folder for both.
    IntegrationDaduzFile copy = *this;
    copy.partSizeMm_ = size;
    return copy;
}

std::optional<std::string> IntegrationDaduzFile::SpoolFolder() const {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->spool;
}

void IntegrationDaduzFile::WriteTo(BundleOutput& out, std::stop_token stop) const {
    if (parts_->Count() == 1) {
        // `stop` plays no part here; it is looked at only when a bundle is written.
        out.WriteAt(0, *parts_->At(0));
        return;
    }
    IntegrationDaduzBundle::WriteZip(out, *parts_, partExtension_, std::move(stop), false, 0);
}

std::string IntegrationDaduzFile::AccountingBytes(std::stop_token stop) const {
    if (parts_->Count() == 1) {
        return *parts_->At(0);
    }
    MemoryBundleOutput out;
    IntegrationDaduzBundle::WriteZip(out, *parts_, partExtension_, std::move(stop), true,
                                     kAccountingLimit);
    return std::move(out.Bytes());
}

void IntegrationDaduzFile::Dispose() const {
    std::optional<std::string> folder;
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        // Taking the folder out under the lock lets exactly one caller get it, and the slow
        // removal then runs without blocking Bytes or SpoolFolder.
        folder.swap(shared_->spool);
    }
    if (folder) {
        RemoveFolder(*folder);
    }
}

void IntegrationDaduzFile::RemoveFolder(const std::string& folder) {
    try {
        const std::string full = LinkCheck::Absolute(folder);
        // The tree is removed by name relative to its opened parent, so the folder itself goes
        // along with its contents.
        const UniqueFd parent = SafeFiles::OpenFolder(SafeFiles::Parent(full));
        SafeFiles::RemoveTree(parent.Get(), SafeFiles::Name(full), full);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

std::string IntegrationDaduzFile::Text() const {
    std::string size;
    if (partSizeMm_) {
        // std::to_string prints six decimals, so 58 by 40 reads "58.000000 × 40.000000"; without a
        // size the field is left blank.
        size = std::to_string(partSizeMm_->first) + " × " + std::to_string(partSizeMm_->second);
    }
    return "IntegrationDaduzFile { Bytes = byte[], Extension = " + extension_ +
           ", Parts = " + std::to_string(parts_->Count()) + " parts, PartExtension = " +
           partExtension_ + ", PartSizeMm = " + size + " }";
}

bool IntegrationDaduzFile::operator==(const IntegrationDaduzFile& other) const {
    // Compares identity, not content: a plain copy is equal, but two files made separately from
    // the same bytes are not.
    return shared_ == other.shared_ && parts_ == other.parts_ &&
           extension_ == other.extension_ && partExtension_ == other.partExtension_ &&
           partSizeMm_ == other.partSizeMm_;
}

}  // namespace daduz
