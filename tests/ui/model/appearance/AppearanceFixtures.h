#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiDescriptor.h"

namespace daduz::testing {

// A descriptor as the builder context makes one: the window is the id's first segment,
// the parts are the family's.
inline UiDescriptor Element(const std::string& id, const std::string& family,
                            std::optional<std::string> role = std::string()) {
    return UiDescriptor(id, id.substr(0, id.find('.')), id, family, std::move(role), std::nullopt,
                        std::nullopt, UiContracts::For(family));
}

// "#RRGGBB / α A", the colour's display, or "(not a colour: …)".
inline std::string Shown(const PaintValue& value) {
    if (!value.Rgba()) {
        return "(not a colour: " + value.Display() + ")";
    }
    return value.Display();
}

inline DoubleArray Channels(const PaintValue& value) {
    return value.Rgba() ? **value.Rgba() : DoubleArray{};
}

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "daduz-ui-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path path_;
};

}  // namespace daduz::testing
