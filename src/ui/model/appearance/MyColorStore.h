#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"

namespace daduz {

// The colours the user saved for reuse ("Мои цвета"): at most 20 RGBA colours, oldest
// first, in my-colors.json of the profile. A file that could not be read is left as it is
// and never written over.
class MyColorStore {
  public:
    using Color = std::vector<double>;
    static constexpr int32_t kLimit = 8'192;
    static constexpr size_t kMaxColors = 20;
    static constexpr const char* kReadProblem = "«Мои цвета» не прочитаны. Файл оставлен как есть.";

    explicit MyColorStore(std::string path);

    const std::vector<Color>& Colors() const { return colors_; }
    const std::optional<std::string>& ReadProblem() const { return readProblem_; }
    // Runs after every change of the list.
    void OnChanged(std::function<void()> handler) { changed_.push_back(std::move(handler)); }

    bool Contains(const Color& color) const;
    // Nothing when the colour is saved already or 20 are saved.
    void Add(const Color& color);
    // Every saved colour that is the same; saves only when one matched.
    void Remove(const Color& color);
    // The values differ by less than half of 1/255 at every index both have.
    static bool Same(const Color& a, const Color& b);
    // Writes the list (four decimals, halves to even) and then keeps it; a failure changes
    // nothing.
    void Save(const std::vector<Color>& colors);

    static void Validate(const JsonValue& tree);
    static Color Decode(const JsonValue& entry);

  private:
    PrivateValueFile file_;
    std::vector<Color> colors_;
    std::optional<std::string> readProblem_;
    std::vector<std::function<void()>> changed_;
};

}  // namespace daduz
