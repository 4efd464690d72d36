#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

// What the main window reads of the update service. The service lives in the program; tests
// feed their own.
struct UpdateSnapshot {
    int State = 0;  // 0 nothing .. 7 no disk space
    int64_t Received = 0;
    int64_t Total = 0;
    int64_t Required = 0;
    std::optional<std::string> Title;  // of the offered release
    int64_t ReleaseSize = 0;
    std::string Description;
    std::string Failure;
    std::string InstalledVersion;
    bool FromDiskImage = false;
    bool SourceConfigured = false;
};

class IUpdateSource {
  public:
    virtual ~IUpdateSource() = default;
    virtual UpdateSnapshot Snapshot() const = 0;
    virtual int Subscribe(std::function<void()> changed) = 0;
    virtual void Unsubscribe(int id) = 0;
    // 0 nothing newer, 1 a newer release, 2 the check failed.
    virtual Task<int> Check() = 0;
    virtual void Download() = 0;
    virtual void Retry() = 0;
    virtual void Later() = 0;
    virtual void InstallOnExit(bool on) = 0;
    // Start the program again once the update is installed.
    virtual void Relaunch(bool on) = 0;
    virtual bool AutoCheck() const = 0;
    virtual void AutoCheck(bool on) = 0;
};

// The texts, buttons and drawing values of the update icon, its popover and the settings
// window's updates block.
class UpdateNotice {
  public:
    static constexpr const char* kUnavailable = "Проверка обновлений пока недоступна";

    struct Button {
        std::string Id;
        std::string Caption;
        bool Primary = false;
        bool Enabled = true;
        bool operator==(const Button&) const = default;
    };
    struct Popover {
        std::string Heading;
        std::optional<std::string> SubLine;
        std::vector<std::string> Notes;
        std::optional<std::string> Warning;
        std::optional<std::string> ProgressText;
        double Progress = 0;
        std::optional<Button> Secondary;
        std::optional<Button> Main;
        double MinWidth = 400;
    };

    // `printing`: a print runs (installing waits for it). Unsaved labels do not hold the
    // restart: its quit asks about them.
    static Popover Fill(const UpdateSnapshot& state, bool printing);
    static std::optional<std::string> Tooltip(int state);
    static bool ErrorLook(int state) { return state >= 4 && state <= 7; }
    // Done over total within 0..1; 0 when the total is below 1.
    static double Progress(int64_t done, int64_t total);
    // Whole megabytes with " МБ".
    static std::string Megabytes(int64_t bytes);
    // The first eight non-empty lines of the release notes without markup and bullets.
    static std::vector<std::string> Notes(const std::string& description);

    // The ring's arc on the 28 × 28 icon: from the top point clockwise to `End`.
    struct Arc {
        double Angle = 0;  // radians, θ
        double X = 0;
        double Y = 0;
        bool Large = false;
    };
    static std::optional<Arc> Ring(double progress);

    // The settings block's message line; none when nothing applies.
    static std::optional<std::string> BlockMessage(const UpdateSnapshot& state, bool checking,
                                                   const std::string& lastResult);
};

}  // namespace daduz
