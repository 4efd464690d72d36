#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/support/SupportClient.h"
#include "core/base/Task.h"

namespace daduz {

// The rules of the feedback form: kinds, the files it takes, its limits, the text check, and
// the one multipart request that carries it all to "/support/feedback".
class FeedbackForm {
  public:
    struct Kind {
        const char* Key;
        const char* Caption;
    };
    static constexpr std::array<Kind, 3> kKinds = {{
        {"idea", "Предложение"},
        {"missing", "Чего не хватает"},
        {"other", "Другое"},
    }};
    static constexpr std::array<const char*, 8> kEndings = {".qx",  ".dorvane", ".csv", ".xlsx",
                                                            ".png", ".jpg",     ".jpeg", ".pdf"};
    static constexpr size_t kMaxTextUnits = 5'000;
    static constexpr size_t kMaxFiles = 10;
    static constexpr int64_t kMaxBytes = 10'485'760;
    static constexpr size_t kChunk = 81'920;
    static constexpr const char* kPath = "/support/feedback";
    static constexpr const char* kBoundaryPrefix = "----labeldorvane";

    static constexpr const char* kEmptyText = "Введите текст отзыва.";
    static constexpr const char* kAttachments =
        "Можно прикрепить этикетку, таблицу, снимок экрана или PDF, всего до 10 МБ";
    static constexpr const char* kNotSent =
        "Не удалось отправить отзыв. Проверьте подключение к интернету и попробуйте снова.";
    static std::string TooLongText();

    struct Attachment {
        std::string Path;
        std::string Name;
        int64_t Size = 0;
        bool operator==(const Attachment&) const = default;
    };
    using Attachments = std::vector<Attachment>;

    // An attachment's bytes passed what is left of the budget.
    class TooLarge : public std::runtime_error {
      public:
        TooLarge() : std::runtime_error("attachment over the feedback budget") {}
    };

    // The empty-text or too-long message, or none.
    static std::optional<std::string> Check(std::string_view text);
    // Adds the file, or gives the attachments message (missing, not a regular file, another
    // kind, inside the program's private folders, over the total or past the tenth). A path
    // already listed adds nothing and gives none.
    static std::optional<std::string> Attach(Attachments& list, const std::string& path);
    // The file's bytes, never more than `budget` of them (TooLarge). Only a regular file is
    // read, opened without waiting, so a FIFO put in its place cannot stall the send;
    // IoError for anything else.
    static std::string ReadLimited(const std::string& path, int64_t budget);
    // The multipart body: id, kind, text, version, platform, consent, then one "file" part
    // per attachment, read again (and checked again) now.
    static std::string Body(const std::string& id, std::string_view kind, std::string_view text,
                            const Attachments& attachments, const std::string& boundary);
    // A file name as it may stand in a part header: `"`, CR and LF percent-encoded.
    static std::string HeaderName(std::string_view name);
    // "----labeldorvane" and 32 random hex digits.
    static std::string NewBoundary();

    // None when the server accepted the feedback; else the message to show.
    static Task<std::optional<std::string>> Send(FlowContext flow, std::string kind,
                                                 std::string text, Attachments attachments,
                                                 const std::string* base = nullptr,
                                                 const SupportClient* client = nullptr);

    // The size of an attachment row: "1 КБ", "1,5 МБ".
    static std::string SupportReportSize(int64_t bytes);
};

}  // namespace daduz
