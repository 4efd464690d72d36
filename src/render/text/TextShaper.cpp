#include "render/text/TextShaper.h"

#include <map>
#include <mutex>

#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "render/budget/OperationBudget.h"
#include "render/text/SystemFonts.h"

namespace daduz {

namespace {

// The largest resource read: the CJK face is about 16 MiB.
constexpr size_t kResourceLimit = 64u << 20;

}  // namespace

TextShaper::TextShaper()
    : engine_(std::make_unique<TextEngine>(TextEngine::SharedResourceBytes(SharedResourceBytes),
                                           ReadResourceText, AcquireFontManager,
                                           CreateBudget)) {}

TextShaper::~TextShaper() = default;

std::vector<std::string> TextShaper::Families() const {
    return TextEngine::Families(AcquireFontManager);
}

std::vector<std::pair<std::string, std::string>> TextShaper::Faces(
    const std::string& family) const {
    return TextEngine::Faces(family, AcquireFontManager);
}

void TextShaper::Dispose() {
    engine_.reset();
}

std::string TextShaper::ReadResourceBytes(const std::string& fileName) {
    return FileBytes::ReadAll(ProgramFolder::Resources() / fileName, kResourceLimit);
}

std::shared_ptr<const std::string> TextShaper::SharedResourceBytes(const std::string& fileName) {
    // Every pool thread's engine opens the shipped faces (the CJK one about 16 MiB): read
    // once, not a copy each. Held weakly, so the bytes go with the last engine.
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const std::string>> shared;
    std::lock_guard<std::mutex> guard(lock);
    std::weak_ptr<const std::string>& entry = shared[fileName];
    if (std::shared_ptr<const std::string> held = entry.lock())
        return held;
    auto bytes = std::make_shared<const std::string>(ReadResourceBytes(fileName));
    entry = bytes;
    return bytes;
}

std::string TextShaper::ReadResourceText(const std::string& relativePath) {
    return FileBytes::ReadAll(ProgramFolder::Path() / relativePath, kResourceLimit);
}

std::shared_ptr<FontManager> TextShaper::AcquireFontManager() {
    return SystemFonts::Default();
}

std::unique_ptr<ITextBudget> TextShaper::CreateBudget() {
    return std::make_unique<OperationBudget>();
}

}  // namespace daduz
