#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/support/FeedbackForm.h"

namespace daduz {

// What the feedback window shows, decided without a toolkit: the kind, the attachment
// rows, which error texts are visible, the banner, and the state after sending. The window
// draws this and hands the user's actions to it.
struct FeedbackWindowState {
    std::string Kind = FeedbackForm::kKinds[0].Key;
    FeedbackForm::Attachments Files;
    bool TextError = false;
    bool AttachmentsError = false;
    std::string Banner;  // hidden while empty
    bool Sent = false;   // the sent note shown; send hidden; consent, attach and text locked
    bool Offered = true; // a server is configured; else no send button, kFeedbackNotConfigured shown

    struct Row {
        std::string Name;
        std::string Size;  // "1,5 МБ"
        std::string RemoveId;
    };
    std::vector<Row> Rows() const;
    // The cancel button's caption: "Отмена", or "Закрыть" once sent.
    std::string CloseCaption() const;

    // A kind button; unknown keys change nothing.
    void Choose(const std::string& key);
    // Files chosen in the open panel, in order; an empty path is a file without a local one.
    void AttachChosen(const std::vector<std::string>& paths);
    void Remove(size_t index);
    // Before sending: true when the text may go. Sets the text error or the banner.
    bool BeforeSend(const std::string& text);
    // What FeedbackForm::Send yielded.
    void AfterSend(const std::optional<std::string>& message);
};

}  // namespace daduz
