/*
 * Makes compositions on demand, keeps them by key and stores each through its file record when it
 * reports a change. Current looks the key up and falls back to Load, which makes the composition,
 * loads it and then subscribes the storing handler. Exceptions from creating the folder or storing
 * go to the error sink, as does a failed load, and the composition is kept.
 */
#include "sheetviews/WorkspaceCompositions.h"

#include <utility>

#include "core/culture/R.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

struct WorkspaceCompositions::Entry {
    Entry(Composition c, std::optional<std::string> path)
        : composition(std::move(c)), file(std::move(path)) {}
    ~Entry() {
        // Runs before the members are destroyed, so the handler is removed while the file and
        // composition it uses still exist.
        if (token != 0) {
            composition.RemoveChanged(token);
        }
    }
    Composition composition;
    CompositionFile file;
    int64_t token = 0;
};

WorkspaceCompositions::WorkspaceCompositions(std::string profileFolder, Factory make,
                                             ErrorSink error)
    : folder_(SafeFiles::Join(profileFolder, CompositionFile::kFolder)),
      make_(std::move(make)),
      error_(std::move(error)) {}

// Defined here because unique_ptr needs the complete Entry to delete it.
WorkspaceCompositions::~WorkspaceCompositions() = default;

Composition& WorkspaceCompositions::Current(bool shared,
                                            const std::optional<std::string>& activeDocumentId) {
    const std::string key = CompositionFile::Key(shared, activeDocumentId);
    if (auto it = entries_.find(key); it != entries_.end()) {
        return it->second->composition;
    }
    return Load(key);
}

Composition* WorkspaceCompositions::Shared() {
    auto it = entries_.find("shared");
    return it == entries_.end() ? nullptr : &it->second->composition;
}

Composition& WorkspaceCompositions::Load(const std::string& key) {
    std::optional<std::string> path;
    if (CompositionFile::FileKey(key)) {
        try {
            SafeFiles::CreateFolders(folder_, 0700);
        } catch (const std::exception& e) {
            // Reading still tells the user why; writing will fail the same way later.
            error_(R::Error(&e));
        }
        path = SafeFiles::Join(folder_, key + ".qxsheet");
    }
    auto entry = std::make_unique<Entry>(make_(), std::move(path));
    if (std::optional<std::string> failure = entry->file.Load(entry->composition)) {
        error_(*failure);
    }
    Entry* raw = entry.get();
    // Subscribing after the load keeps a change reported during it from being stored straight
    // back. The raw pointer survives the move into the map, as the Entry itself stays in place.
    raw->token = raw->composition.AddChanged([this, raw] {
        try {
            raw->file.Store(raw->composition);
        } catch (const std::exception& e) {
            error_(R::Error(&e));
        }
    });
    auto& slot = entries_[key];
    slot = std::move(entry);
    return slot->composition;
}

const CompositionFile* WorkspaceCompositions::FileOf(const Composition& composition) const {
    for (const auto& [key, entry] : entries_) {
        // Compares addresses, so a copy with equal content is not found.
        if (&entry->composition == &composition) {
            return &entry->file;
        }
    }
    return nullptr;
}

}  // namespace daduz
