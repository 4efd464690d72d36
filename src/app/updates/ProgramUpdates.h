#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/updates/Ed25519Verifier.h"
#include "app/updates/FeedItem.h"
#include "app/updates/UpdateSettings.h"
#include "app/updates/UpdateStatus.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"

namespace daduz {

// Keeps the program up to date: checks the maker's signed feed for a newer release,
// downloads and verifies it, and after the program's loop has ended hands it to the
// installer. The state belongs to the interface thread; work elsewhere reaches it only
// through Set, OnUi and Post. This is the update-state source of the main window's update
// icon and popover.
class ProgramUpdates {
  public:
    struct Prepared {
        std::string File;
        FeedItem Item;
        bool operator==(const Prepared&) const = default;
        std::string Text() const;
    };

    // Where the service works and what it trusts; Standard() is the running program's.
    struct Environment {
        Executor* ui = nullptr;
        Executor* pool = nullptr;
        std::string work;
        std::string programRoot;
        // Empty when updates are off (no base, or settings that are not usable).
        std::string updateSource;
        std::optional<Ed25519Verifier::Key> key;
        std::string domain;
        std::string trustFile;
        std::string installedVersion;
        std::string installer;
        std::chrono::milliseconds startDelay{3000};
        std::chrono::milliseconds feedTimeout{20000};
        std::chrono::milliseconds archiveTimeout{3'600'000};

        // The running program's: `settings` of its Resources folder, TMPDIR and the program
        // folder. A base or key that cannot be used turns updates off with one fault record.
        static Environment Standard(Executor& ui, const UpdateSettings& settings);
    };

    static constexpr const char* kPlatform = "linux";
    static constexpr const char* kInstaller = "daduz-update-install";
    static constexpr const char* kNoConnection =
        "Нет подключения к интернету. Подключитесь и повторите.";

    static void Configure(Environment environment);
    static const Environment& Current();
    // Back to the state of a new process (tests).
    static void ResetForTesting();

    // --- state, on the interface thread
    static UpdateStatus Status();
    static const std::optional<FeedItem>& Offered();
    static const std::optional<Prepared>& Pending();
    static std::string FailureText();
    static int64_t Received();
    static int64_t Total();
    static int64_t Required();
    static bool InstallOnExit();
    static void SetInstallOnExit(bool value);
    static bool RelaunchAfterInstall();
    static void SetRelaunchAfterInstall(bool value);

    // Raised on the interface thread after a change the interface shows. Handlers may be
    // added and removed from any thread.
    static int AddChanged(std::function<void()> handler);
    static void RemoveChanged(int id);

    // --- the switch of automatic checks (runtime/profile/updates.json)
    static bool AutoCheck();
    static void AutoCheck(bool value);

    // --- operations
    static void CheckAtStart();
    // 0 nothing newer, 1 a newer release (or one downloading or ready), 2 off or failed.
    static Task<int> Check();
    static void Download();
    static void Retry();
    static Task<void> CheckThenDownload();
    static void Later();
    static void AfterExit();

    static void Set(UpdateStatus status);
    static Task<void> OnUi(std::function<void()> action);
    static void Post(std::function<void()> action);

    // --- pure parts
    static std::string Title(const FeedItem& item);
    static std::string Megabytes(int64_t bytes);
    static std::string ServerHost();
    static std::string Work();
    static std::string ProgramRoot();
    static bool FromDiskImage();
    // True where the program must not replace its own folder: installed under /usr, or a
    // folder (or its parent) the user cannot write.
    static bool CannotReplace(const std::string& root);
    static std::optional<FeedItem> Newest(const std::string& updateSource);
    // The feed's text and its detached signature through the feed client.
    static std::string DownloadFeed(const std::string& address, const std::string& feed);
    // The text the popover and the settings screen show for a failed check or download.
    static void Failed(const std::exception_ptr& error);
    static std::optional<std::string> VerifiedBytes(const FeedItem& item, const std::string& path);
    static void Delete(const std::string& path);

  private:
    static void FetchArchive(FeedItem item);
    static void RaiseChanged();
};

}  // namespace daduz
