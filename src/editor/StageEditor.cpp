/*
 * Sets up the editing engine over its own document session and brings pictures in from files.
 * Import reads a bounded file, tells its type from the leading bytes and passes the data on to
 * ImportBytes. The CheckPicture overloads check a picture without placing it.
 */
#include "editor/StageEditor.h"

#include <cstring>

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/document/EditorGeometry.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

// The engine base takes session.get(), so StageSessionHolder must come before it in the class's
// base list: bases are built in that order, whatever is written here.
StageEditor::StageEditor(TextShaper& shaper, EditorClock::Monotonic clock, daduz::SceneBuilder builder)
    : StageSessionHolder{std::make_unique<DocumentSession>(shaper, std::move(clock), std::move(builder))},
      EditorEngine<Scene>(
          session.get(), [](std::string_view key) { return R::Get(key); },
          [](JsonValue& element) { BarcodePolicy::MetricsToFrame(element); },
          []() -> std::unique_ptr<IRasterBudget> { return TextShaper::CreateBudget(); }),
      shaper_(shaper) {}

CheckedPicture StageEditor::CheckPicture(std::span<const uint8_t> file, std::string mime) {
    // Each check gets a budget of its own, so earlier pictures do not use it up.
    std::unique_ptr<IRasterBudget> budget = TextShaper::CreateBudget();
    return CheckedPicture::Check(file, std::move(mime), *budget);
}

CheckedPicture StageEditor::CheckPicture(const EncodedPng& png) {
    std::unique_ptr<IRasterBudget> budget = TextShaper::CreateBudget();
    return CheckedPicture::Check(png, *budget);
}

std::string StageEditor::PictureType(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length test comes first, so short or empty input is never read past its end.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
        return "image/png";
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return "image/jpeg";
    }
    throw PraloError("IMAGE_FORMAT", "");
}

void StageEditor::Import(const Paths::Selection& file, const std::optional<MmPoint>& drop) {
    file.Revalidate(false);
    const auto limit = [] { return std::make_exception_ptr(PraloError("IMAGE_LIMIT", "")); };
    const auto changed = [] {
        return std::make_exception_ptr(IoError("Файл изменился при чтении"));
    };
    // The size is checked on the open file before anything is read; a FIFO or a folder in
    // the file's place is refused without blocking.
    const std::optional<std::string> bytes =
        Paths::ReadBounded(file.Path, kImportLimit, limit, changed, nullptr, false);
    // Checked again because the file may have been replaced during the read.
    file.Revalidate(false);
    // Only a view: the bytes stay owned by the local string above until ImportBytes returns.
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()),
                                        bytes->size());
    // The type comes from the content, so a misleading file extension has no effect.
    const std::string mime = PictureType(data);
    ImportBytes(data, mime, R::Get("kind.image"), false, drop);
}

UiRect StageEditor::Frame(const JsonValue& element) {
    return MmGeometryAdapters::ToRect(EditorGeometry::Frame(element));
}

}  // namespace daduz
