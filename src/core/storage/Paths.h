#pragma once

#include <sys/types.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The open staging file handed to an atomic write's writer.
class StagingStream {
  public:
    StagingStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Write(std::string_view bytes);
    void Flush();
    // The staging file starts private (0600); a file written for the user can widen it.
    void SetMode(mode_t mode);
    const std::string& Path() const { return path_; }

  private:
    int fd_;
    std::string path_;
    std::string buffer_;
};

// Where the program's own data lives, which paths may be read or written, and the
// atomic write every private file goes through. Links are refused on every path.
class Paths {
  public:
    using Failure = std::function<std::exception_ptr()>;
    using Writer = std::function<void(StagingStream&)>;
    using StagedCallback = std::function<void(const std::string& stagingPath)>;
    using KeepStaged = std::function<bool()>;

    // A file the user chose, validated for reading or writing; check again before use.
    struct Selection {
        std::string Path;
        bool Writable = false;

        static Selection Make(const std::string& path, bool write) {
            return Selection{ValidateSelected(path, write), write};
        }
        // For an output that replaces the file at the name: links in the folders above it
        // are resolved as Make resolves them, a link at the name itself is SYMLINK_REFUSED
        // (the output would replace whatever it points to).
        static Selection ForOutput(const std::string& path);
        // FILE_CAPABILITY when not granted for writing or when the path now resolves
        // elsewhere; the validation's own codes otherwise.
        void Revalidate(bool write) const;
        bool operator==(const Selection&) const = default;
    };

    // ${XDG_DATA_HOME:-$HOME/.local/share}/Daduz Dorvane; neither tested nor created.
    static std::string CustomerRoot();
    // CustomerRoot, made (0700) and cached on first use. SYMLINK_REFUSED, naming the link,
    // before anything is made when a link is on its path; tested for links on every call.
    static std::string Root();
    // "fixtures/..." from the program's folder, anything else under Root.
    static std::string At(std::string_view relative);
    // PATH_OUTSIDE_STAGE unless strictly inside one of the roots; then NoLinks.
    static std::string Checked(std::string_view path, const std::vector<std::string>& roots);

    // None only for a missing file when allowed. The failures are the caller's.
    static std::optional<std::string> ReadBounded(const std::string& path, size_t limit,
                                                  const Failure& tooLarge, const Failure& changed,
                                                  const Failure& isFolder, bool allowMissing);

    static std::string RealPath(std::string_view path, int depth = 0);
    static void NoLinks(std::string_view path);
    static std::string ValidateSelected(std::string_view path, bool write);
    static bool SameDocumentPath(const std::optional<std::string>& a, const std::string& b);

    static void Replace(const std::string& source, const std::string& destination,
                        const std::function<void()>& beforeMove = {});

    static void Atomic(const std::string& path, std::string_view bytes, size_t limit);
    static void Atomic(const std::string& path, std::string_view bytes, size_t limit,
                       const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                       const KeepStaged& keepStaged);
    static void Atomic(const std::string& path, const Writer& writer,
                       const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                       const KeepStaged& keepStaged);

    // The mode any program gives a new file: 0666 less the process's umask.
    static mode_t NewFileMode();
    // The mode a file written for the user gets: that of the regular file it replaces (with
    // the owner's reading and writing), else NewFileMode. The program's own files stay
    // private (0600).
    static mode_t UserFileMode(const std::string& path);
    // `writer` for a file the user chose: the staging file first gets UserFileMode.
    static Writer UserWriter(const std::string& path, Writer writer);
    // As Atomic, for a file the user chose (an export, a saved list): it gets UserFileMode,
    // so that colleagues sharing the folder can open it as they would any other file there.
    static void AtomicUserFile(const std::string& path, std::string_view bytes, size_t limit);

    // As Atomic, but the final move never replaces: false, leaving nothing behind, when a
    // file is already at the name.
    static bool AtomicNew(const std::string& path, std::string_view bytes, size_t limit);
    // As Atomic, with the staging file's name (NewStagingName) chosen by the caller before
    // it exists, so that a record naming it can be written first: a crash while the file is
    // being written then never leaves a staging file nobody knows of.
    static void AtomicStagedAs(const std::string& path, std::string_view bytes, size_t limit,
                               const std::string& stagingName,
                               const StagedCallback& beforeReplace, const KeepStaged& keepStaged);
    // The same, the staging file filled by `writer`: a large file goes through in pieces
    // instead of being held whole. The writer keeps within the caller's limit.
    static void AtomicStagedAs(const std::string& path, const Writer& writer,
                               const std::string& stagingName,
                               const StagedCallback& beforeReplace, const KeepStaged& keepStaged);

    // Deletes the staging files below `folder` that no live writer holds (a writer locks its
    // staging file until the move is done, and a killed one loses the lock), never following
    // a link and never entering the folders listed in `skip` (full paths). A file that cannot
    // be removed is reported as "private-temp-retained".
    static void RemoveAbandonedStaging(const std::string& folder,
                                       const std::vector<std::string>& skip);

    // ".pralo-" + 32 hexadecimal digits + ".tmp".
    static bool StagingName(std::string_view name);
    static std::string NewStagingName();

    // Linux volumes are case-sensitive except FAT/exFAT and case-folding folders.
    static bool CaseSensitiveVolume(const std::string& path);

    // For tests only: forget the cached root.
    static void ResetRootForTesting();

  private:
    static bool AtomicWrite(const std::string& path, const Writer& writer,
                            const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                            const KeepStaged& keepStaged, const std::string* givenName,
                            bool noReplace);
};

}  // namespace daduz
