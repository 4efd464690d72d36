#pragma once

#include <string>

#include "core/base/Task.h"
#include "home/HomeSceneCache.h"

namespace daduz {

// What the home window asks of the main window that owns it. The main window outlives its
// home window; the window keeps this as a plain reference.
class IHomeWindowOwner {
  public:
    // How a label size is shown: "мм" 1, "см" 10, "дюйм" 25.4.
    struct Units {
        std::string Caption = "мм";
        double MillimetresPerUnit = 1.0;
    };

    virtual ~IHomeWindowOwner() = default;

    // The folder of "recent-documents.json" and "recent-open-dates.json".
    virtual std::string ProfileFolder() = 0;
    virtual Units RecentUnits() { return {}; }
    // The scene builder of the recent documents' pictures. It runs on worker threads and
    // may still run after the window has gone, so what it captures must be safe to share
    // between threads and must not refer to the owner.
    virtual HomeSceneCache::Builder Preparation() = 0;

    // The three ways to begin. An action the owner cannot run yet answers false in
    // CanHomeAction and its tile is disabled.
    virtual Task<void> NewDaduzManual() = 0;
    virtual Task<void> ChooseFormat() = 0;
    virtual Task<void> OpenDocument() = 0;
    // Opens a label file by path; true when it opened. Throws the open's failures.
    virtual Task<bool> OpenPath(std::string path) = 0;
    // "home.actions.new", "home.actions.templates" or "home.actions.open".
    virtual bool CanHomeAction(const std::string& /*actionId*/) { return true; }
};

}  // namespace daduz
