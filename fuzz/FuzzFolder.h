#pragma once
// A folder of one fuzz run's own, made in TMPDIR (else /tmp) and removed when the run ends
// as a timed run does; scripts/fuzz-smoke gives each run a TMPDIR it removes on every path,
// a crash included.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace daduz::fuzz {

class FuzzFolder {
  public:
    explicit FuzzFolder(const std::string& name) {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace daduz::fuzz
