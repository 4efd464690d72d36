/*
 * Collects parts as numbered files in a private folder, then passes that folder to an
 * IntegrationDaduzFile or deletes it. Add is called per part, HandOver once at the end; the
 * destructor covers the paths where HandOver was not reached.
 */
#include "integrations/base/IntegrationDaduzSpool.h"

#include <fcntl.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {

IntegrationDaduzSpool::IntegrationDaduzSpool()
    : folder_(SafeFiles::Join(Paths::At("runtime/temp"), "labels-" + Guid::New().Hex())) {
    SafeFiles::CreateFolders(folder_, 0700);
}

IntegrationDaduzSpool::~IntegrationDaduzSpool() { Dispose(); }

void IntegrationDaduzSpool::Add(std::string_view bytes) {
    const std::string name = PartName(paths_.size() + 1);
    const std::string path = SafeFiles::Join(folder_, name);
    const UniqueFd dir = SafeFiles::OpenFolder(folder_);
    // O_EXCL makes an existing name an error instead of overwriting it.
    UniqueFd file = SafeFiles::OpenAt(dir.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                      0600, path);
    SafeFiles::WriteAll(file.Get(), bytes, path);
    file.Close(path);
    // Recorded after the close, so a part whose writing threw is never handed over.
    paths_.push_back(path);
}

IntegrationDaduzFile IntegrationDaduzSpool::HandOver(std::string partExtension) {
    if (paths_.empty()) {
        throw IntegrationProblem(std::string(kNoLabels));
    }
    // From here Dispose and the destructor leave the folder alone. The empty case throws earlier,
    // so its folder is still removed.
    handedOver_ = true;
    return IntegrationDaduzFile::OnDisk(folder_, paths_, std::move(partExtension));
}

void IntegrationDaduzSpool::Dispose() {
    if (handedOver_ || disposed_) {
        return;
    }
    disposed_ = true;
    Remove(folder_);
}

std::string IntegrationDaduzSpool::PartName(size_t number) {
    std::string digits = std::to_string(number);
    // Number 12 becomes "00012.part".
    if (digits.size() < 5) {
        digits.insert(0, 5 - digits.size(), '0');
    }
    return digits + ".part";
}

void IntegrationDaduzSpool::Remove(const std::string& folder) {
    IntegrationDaduzFile::RemoveFolder(folder);
}

}  // namespace daduz
