#pragma once

#include <memory>
#include <optional>

#include "core/base/MmRect.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "editor/EditorClock.h"
#include "editor/EditorEngine.h"
#include "editor/MmGeometryAdapters.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// Holds the session the stage editor starts with, so it exists before the engine is built.
struct StageSessionHolder {
    std::unique_ptr<DocumentSession> session;
};

// The program's editor engine: over a fresh document session, with the language table for
// element names, the barcode frame rule, and picture budgets like the text shaper's.
class StageEditor : private StageSessionHolder, public EditorEngine<Scene> {
  public:
    static constexpr size_t kImportLimit = 16'777'216;

    // The shaper must outlive the editor. The program's editor draws counters at the
    // counter store's next number (FieldCounterNumbers::Builder); without a builder, at
    // their start.
    explicit StageEditor(TextShaper& shaper,
                         EditorClock::Monotonic clock = EditorClock::MonotonicMilliseconds,
                         daduz::SceneBuilder builder = daduz::SceneBuilder());

    TextShaper& Shaper() const { return shaper_; }
    // The session made with the editor (the engine may have been switched to another).
    DocumentSession& OwnSession() const { return *session; }

    // Inserts a picture file as an image element, at the drop point or centred. Files
    // over 16 MiB are IMAGE_LIMIT before anything is read; a file that is neither PNG
    // nor JPEG by its signature is IMAGE_FORMAT before anything is decoded.
    void Import(const Paths::Selection& file, const std::optional<MmPoint>& drop = std::nullopt);

    // A picture checked under the editor's picture budget, to place with ImportChecked.
    // Any thread: the check of a large picture belongs on a worker.
    static CheckedPicture CheckPicture(std::span<const uint8_t> file, std::string mime);
    // The same for a PNG encoded here, whose kept pixels stand for its decode.
    static CheckedPicture CheckPicture(const EncodedPng& png);

    // The media type a picture's signature shows: IMAGE_FORMAT for anything else.
    static std::string PictureType(std::span<const uint8_t> bytes);

    // The element's frame as a drawing rectangle.
    static UiRect Frame(const JsonValue& element);

  protected:
    void KeepPicture(const CheckedPicture& picture) override { shaper_.Engine().KeepPicture(picture); }

  private:
    TextShaper& shaper_;
};

}  // namespace daduz
