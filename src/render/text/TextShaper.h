#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/text/FontManager.h"
#include "render/text/TextEngine.h"

namespace daduz {

// Creates and owns the program's text engine over the shipped resources and the
// installed fonts, and lists the families and faces the label editor offers.
class TextShaper {
  public:
    TextShaper();
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    TextEngine& Engine() { return *engine_; }
    std::vector<std::string> Families() const;
    std::vector<std::pair<std::string, std::string>> Faces(const std::string& family) const;
    // Disposes the engine; nothing may be called afterwards.
    void Dispose();

    // The providers handed to the engine.
    static std::string ReadResourceBytes(const std::string& fileName);
    // The same, one copy a process while any engine holds it.
    static std::shared_ptr<const std::string> SharedResourceBytes(const std::string& fileName);
    static std::string ReadResourceText(const std::string& relativePath);
    static std::shared_ptr<FontManager> AcquireFontManager();
    static std::unique_ptr<ITextBudget> CreateBudget();

  private:
    std::unique_ptr<TextEngine> engine_;
};

}  // namespace daduz
