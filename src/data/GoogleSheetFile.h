#pragma once

#include <string>
#include <string_view>

namespace daduz {

// A downloaded Google sheet on its way into the data library: "google-<32 hex>.csv" in the
// profile folder, held (a shared lock on it) while the connection runs and deleted at its
// end. A copy killed meanwhile leaves the file unheld, and the start-up tidy removes it.
class GoogleSheetFile {
  public:
    static constexpr std::string_view kPrefix = "google-";
    static constexpr std::string_view kSuffix = ".csv";

    // Written atomically under a new name and held; IoError when it cannot be.
    GoogleSheetFile(const std::string& profileFolder, std::string_view bytes);
    ~GoogleSheetFile();
    GoogleSheetFile(const GoogleSheetFile&) = delete;
    GoogleSheetFile& operator=(const GoogleSheetFile&) = delete;

    const std::string& Path() const { return path_; }

    // "google-" + 32 of 0-9a-f + ".csv".
    static bool OwnName(std::string_view name);
    // Deletes the sheet files of the folder that no running copy holds; never follows a
    // link, never fails. Returns how many went.
    static int SweepUnheld(const std::string& profileFolder) noexcept;

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace daduz
