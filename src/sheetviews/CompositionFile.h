#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

class Composition;

// The stored sheet format of one workspace composition: "sheet-sets/<key>.qxsheet" in the
// profile folder. Only the active sheet's format is kept (template, orientation, cut
// borders); placements and sources come back from the open documents. A file that failed
// to load is never written in this run, so a damaged file stays as it was.
class CompositionFile {
  public:
    static constexpr size_t kLimit = 67'108'864;
    static constexpr std::string_view kFolder = "sheet-sets";

    // Which keys may name a file: "shared", "starter" and document ids (the hyphenated
    // GUID form); any other key gives a composition that is never stored.
    static bool FileKey(std::string_view key);
    // The composition's key: "shared" in shared mode, else the active document's id, or
    // "starter" without one.
    static std::string Key(bool shared, const std::optional<std::string>& activeDocumentId);

    // No path: nothing is read or written.
    explicit CompositionFile(std::optional<std::string> path);

    // Reads the file into a composition fresh from its constructor: the stored format
    // replaces the start sheet and the history is forgotten. Gives the status text
    // ("Личная компоновка не изменена: " + reason) when the file exists and cannot be
    // used; the composition then stays as it was and the file is never written.
    std::optional<std::string> Load(Composition& composition);
    // After a change: writes the active sheet's format when its bytes differ from the last
    // ones read or written. True when it wrote. A failure is the caller's to report; the
    // next change tries again.
    bool Store(const Composition& composition);

    const std::optional<std::string>& Path() const { return path_; }
    bool Writable() const { return writable_; }

  private:
    std::optional<std::string> path_;
    std::optional<std::string> lastBytes_;
    bool writable_ = true;
};

}  // namespace daduz
