#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/json/Json.h"
#include "render/scene/Scene.h"

namespace daduz {

// The rules of opening and saving label files that do not need a window: which save asks
// for a name, the names it suggests, the texts of its questions and failures, and the
// picture every saved label carries.
class DocumentFiles {
  public:
    static constexpr const char* kUntitled = "Без названия";
    static constexpr const char* kDefaultName = "Этикетка.qx";
    static constexpr const char* kOpenTitle = "Открыть этикетки";
    static constexpr const char* kSaveTitle = "Сохранить этикетку .qx";
    static constexpr const char* kFilterName = "Этикетка .qx";
    static constexpr const char* kChanged = "Этикетка изменилась. Повторите сохранение";
    static constexpr const char* kNotQx = "Сохраните этикетку с расширением .qx";
    static constexpr const char* kFollowUp =
        "Этикетка сохранена, но не удалось обновить данные о документе. Если ошибка "
        "повторится, сохраните отчёт для поддержки.";
    static constexpr int32_t kPictureSide = 1024;

    // ".qx", in any case.
    static bool IsQx(const std::string& path);
    // Save as, a document never saved, or a file that is not ".qx".
    static bool NeedsPanel(bool saveAs, const std::optional<std::string>& path);
    // The suggestion, else the present file's name, else "Этикетка.qx".
    static std::string SuggestedName(const std::optional<std::string>& suggestion,
                                     const std::optional<std::string>& path);
    // The same name in the folder of the label's file, so that the save panel opens there;
    // the name alone for a label that has no file yet.
    static std::string SuggestedPath(const std::optional<std::string>& suggestion,
                                     const std::optional<std::string>& path);
    // "S (копия).qx" for S.qx.
    static std::string CopyName(const std::string& fileName);
    // The title a save stores: the file's name when the label is still untitled.
    static std::string SavedTitle(const std::string& title, const std::string& path);
    static std::string DirtyQuestion(const std::string& name);
    static std::string FileChangedText(const std::string& fileName, const std::string& hhmm);
    // "Не удалось открыть «x.qx»: <reason>", the reason read from the failure; a file that
    // is not there (a recent one deleted since) is told so.
    static std::string OpenFailure(const std::string& fileName, const std::exception_ptr& failure,
                                   bool missing = false);
    // Whether a failure of opening is the user's file (wrapped in the message above) rather
    // than a fault of the program.
    static bool FileFailure(const std::exception_ptr& failure);

    // The picture's pixels: the longer side 1024, none for an empty label.
    static std::optional<std::pair<int32_t, int32_t>> PictureSize(double widthPt, double heightPt);
    // The Base64 PNG of the label: white inside its outline, transparent outside. None when
    // the label cannot be drawn (running out of memory passes on).
    static std::optional<std::string> Picture(
        const JsonValue& document, const std::function<Scene(const JsonValue&)>& build);
    // The same picture of a built scene; touches nothing but the scene, so a save draws it
    // on the worker pool.
    static std::optional<std::string> Picture(const Scene& scene);
};

}  // namespace daduz
