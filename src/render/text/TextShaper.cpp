#include "render/text/TextShaper.h"

#include <memory>
#include <mutex>

#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "render/budget/OperationBudget.h"
#include "render/text/SystemFonts.h"

namespace daduz {

namespace {

// The largest resource read: the CJK face is about 16 MiB.
constexpr size_t kResourceLimit = 64u << 20;

// The shipped faces of every shaper alive: the CJK face alone holds 16 MiB, which a shaper
// a thread of the pool would otherwise read and keep again. Loaded again once no shaper
// holds them.
TextEngine::ShippedFaces SharedShippedFaces() {
    static std::mutex lock;
    static std::weak_ptr<const FontBytes> regular, fallback;
    std::lock_guard<std::mutex> guard(lock);
    TextEngine::ShippedFaces faces{regular.lock(), fallback.lock()};
    if (!faces.Regular || !faces.Fallback) {
        faces = TextEngine::LoadShipped(TextShaper::ReadResourceBytes, TextShaper::ReadResourceText);
        regular = faces.Regular;
        fallback = faces.Fallback;
    }
    return faces;
}

}  // namespace

TextShaper::TextShaper()
    : engine_(std::make_unique<TextEngine>(ReadResourceBytes, SharedShippedFaces(), AcquireFontManager,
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
