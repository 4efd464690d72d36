#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace daduz {

// Serialises the read-change-write cycles of all running copies of the program on one
// file through a lock file beside it (flock on a descriptor of its own; the system drops
// the hold when the descriptor closes or the process ends, so a file left by a crash is
// no obstacle). Holds are counted per process: a path already held is taken again without
// touching the file. Callers take their own in-process monitor first, so two threads never
// compete for the same lock file.
class CrossProcessLock {
  public:
    struct Timing {
        std::chrono::milliseconds wait{15'000};
        std::chrono::milliseconds poll{50};
    };

    // One hold; releasing is idempotent and happens at the latest when it is destroyed.
    class Release {
      public:
        Release(Release&& other) noexcept;
        Release& operator=(Release&& other) noexcept;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release();

        void Dispose() noexcept;
        bool Released() const noexcept { return released_; }
        const std::string& Path() const noexcept { return path_; }

      private:
        friend class CrossProcessLock;
        explicit Release(std::string path) : path_(std::move(path)) {}
        std::string path_;
        bool released_ = false;
    };

    static constexpr std::string_view kBusySuffix = " Закройте её или подождите и повторите.";
    static constexpr std::string_view kProgramOpen =
        "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.";

    // Blocks up to the default wait (15 s). Another copy holding the file for longer is an
    // InvalidDataError "busyMessage + kBusySuffix"; a link on the path is PraloError
    // "SYMLINK_REFUSED" before anything is created; a missing folder is created.
    static Release Take(const std::filesystem::path& lockPath, const std::string& busyMessage);
    static Release Take(const std::filesystem::path& lockPath, const std::string& busyMessage,
                        const Timing& timing);

    // True while another process (or another descriptor of this one outside the table)
    // holds the file; false for a path this process holds, a missing file or denied access.
    static bool HeldElsewhere(const std::filesystem::path& lockPath);

    // Tests shorten the wait of every Take that uses the default.
    static void SetDefaultTimingForTesting(const Timing& timing);
    static Timing DefaultTiming();
};

}  // namespace daduz
