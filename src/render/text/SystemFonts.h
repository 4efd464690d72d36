#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/text/FontManager.h"

namespace daduz {

// The installed fonts as fontconfig lists them: every family name a scalable face
// declares, and per family its faces in a stable order (upright first, then nearest the
// regular weight, then by file and index).
class SystemFonts : public FontManager {
  public:
    // The system's configuration, shared by the process.
    static std::shared_ptr<SystemFonts> Default();
    // Only the fonts in the given folders (tests use private font sets this way).
    static std::shared_ptr<SystemFonts> FromFolders(const std::vector<std::filesystem::path>& dirs);
    ~SystemFonts() override;

    std::vector<std::string> FamilyNames() override;
    bool HasFamily(const std::string& family) override;
    int StyleCount(const std::string& family) override;
    std::shared_ptr<Typeface> CreateTypeface(const std::string& family, int index) override;

  private:
    struct Face {
        std::string file;
        int index;
        std::string family;
        std::string postscript;
        int weight;
        bool upright;
    };
    struct Config;  // the fontconfig configuration, defined in SystemFonts.cpp

    explicit SystemFonts(std::unique_ptr<Config> config);
    // Lists the fonts once; the caller holds lock_.
    void List();
    // The fonts listed: after the first listing, read without the lock (they never change),
    // since every text element's face is looked up here on every drawing thread.
    void Listed();
    const std::vector<Face>& StyleSet(const std::string& family);

    std::unique_ptr<Config> config_;
    std::mutex lock_;
    std::atomic<bool> listed_{false};
    std::vector<std::string> families_;  // sorted by code unit
    std::map<std::string, std::vector<Face>> styles_;
};

}  // namespace daduz
