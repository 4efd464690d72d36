#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/EditorArrangement.h"
#include "core/json/Json.h"

namespace daduz {

class PrivateValueFile;

// "editor-layout.json": the editor screen's panel widths and visibility, open sections,
// block orders and toolbar, as one validated object of at most 8 KiB.
class EditorLayoutFile {
  public:
    static constexpr const char* kFile = "editor-layout.json";
    static constexpr int32_t kLimit = 8'192;
    static constexpr const char* kUnknownKey = "Неизвестные настройки расположения";
    static constexpr const char* kUnknownVersion = "Неизвестная версия расположения";
    static constexpr const char* kBadSize = "Неверный размер панели";
    static constexpr const char* kBadOrder = "Неверный порядок панелей";
    static constexpr const char* kBadButton = "Неверная кнопка панели";
    static constexpr const char* kNotLoaded =
        "Не удалось загрузить расположение панелей. Используется стандартное";

    // The file's validator: returns, or InvalidDataError with one of the texts above (a
    // missing or mistyped required value with the reader's own text).
    static void Validate(const JsonValue& object);

    // What an accepted file gives; the widths already clamped.
    struct Values {
        double Left = 270;
        double Right = 370;
        bool LeftVisible = true;
        bool RightVisible = true;
        std::vector<std::pair<std::string, bool>> Sections;
        const JsonValue* LeftOrder = nullptr;
        const JsonValue* RightOrder = nullptr;
        const JsonValue* Toolbar = nullptr;
    };
    // Reads an accepted object (refuses what Validate refuses, a version above 1 included).
    static Values Read(const JsonValue& object);

    struct Saved {
        PanelWidths Widths;
        bool LeftVisible = true;
        bool RightVisible = true;
        std::vector<std::pair<std::string, bool>> Sections;
        std::vector<std::string> LeftOrder;
        std::vector<std::string> RightOrder;
        JsonValue Toolbar = JsonValue::MakeArray();
    };
    // The object to write: the loaded one (empty when no file was read) with its keys in
    // their places, "sheetPreviewHeight" dropped, the values set and unknown sections kept.
    static JsonValue Compose(const JsonValue& loaded, const Saved& saved);
};

// The main window's hold on "editor-layout.json": read once, then rewritten on every change
// of the arrangement. A file that could not be loaded is never rewritten: each save says so
// instead, and the file stays for the user to restore.
class EditorLayoutStore {
  public:
    explicit EditorLayoutStore(std::string profileFolder);
    ~EditorLayoutStore();
    EditorLayoutStore(const EditorLayoutStore&) = delete;
    EditorLayoutStore& operator=(const EditorLayoutStore&) = delete;

    // Where the loaded values go; a step that raises makes the layout unusable (what the
    // steps before it applied stays).
    struct Restore {
        std::function<void(const std::vector<std::pair<std::string, bool>>&)> Sections;
        std::function<void(const JsonValue*)> LeftOrder;
        std::function<void(const JsonValue*)> RightOrder;
        std::function<void(const JsonValue*)> Toolbar;
    };
    // Never raises. The widths, visibility and compact widths go into `state`.
    void Load(ArrangeState& state, const Restore& restore);
    bool Usable() const { return usable_; }
    bool Exists() const { return exists_; }
    const JsonValue& Loaded() const { return loaded_; }

    // Never raises: the text for the error line when the file was not written, or the
    // maintenance warning of a write that kept no previous generation; none when saved.
    std::optional<std::string> Save(const EditorLayoutFile::Saved& saved);

  private:
    std::string folder_;
    std::unique_ptr<PrivateValueFile> file_;
    bool usable_ = true;
    bool exists_ = false;
    JsonValue loaded_ = JsonValue::MakeObject();
};

}  // namespace daduz
