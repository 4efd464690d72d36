/*
 * Turns the user's actions in the feedback window into flags, rows and a banner, leaving the text
 * and file rules to FeedbackForm. A send runs BeforeSend, then FeedbackForm::Send, then AfterSend
 * with what it yielded. Once AfterSend sets Sent, the kind and the files can no longer change and
 * BeforeSend refuses.
 */
#include "app/support/FeedbackWindowState.h"

#include <filesystem>

namespace daduz {

std::vector<FeedbackWindowState::Row> FeedbackWindowState::Rows() const {
    std::vector<Row> rows;
    // The id ends in the file's position, so after Remove(0) the row that had id 1 has id 0.
    for (size_t i = 0; i < Files.size(); ++i) {
        rows.push_back({Files[i].Name, FeedbackForm::SupportReportSize(Files[i].Size),
                        "feedback.file.remove." + std::to_string(i)});
    }
    return rows;
}

std::string FeedbackWindowState::CloseCaption() const { return Sent ? "Закрыть" : "Отмена"; }

void FeedbackWindowState::Choose(const std::string& key) {
    if (Sent) {
        return;
    }
    for (const auto& kind : FeedbackForm::kKinds) {
        if (key == kind.Key) {
            Kind = key;
        }
    }
}

void FeedbackWindowState::AttachChosen(const std::vector<std::string>& paths) {
    if (Sent) {
        return;
    }
    AttachmentsError = false;
    // A refused path raises the flag without ending the loop, so the good files of a mixed choice
    // are still added.
    for (const std::string& path : paths) {
        if (path.empty() || FeedbackForm::Attach(Files, path)) {
            AttachmentsError = true;
        }
    }
}

void FeedbackWindowState::Remove(size_t index) {
    if (Sent || index >= Files.size()) {
        return;
    }
    Files.erase(Files.begin() + std::ptrdiff_t(index));
    AttachmentsError = false;
}

bool FeedbackWindowState::BeforeSend(const std::string& text) {
    Banner.clear();
    const std::optional<std::string> problem = FeedbackForm::Check(text);
    // Empty text gets its own mark; another problem goes to the banner instead.
    TextError = problem == std::optional<std::string>(FeedbackForm::kEmptyText);
    if (problem && !TextError) {
        Banner = *problem;
    }
    return !Sent && Offered && !problem;
}

void FeedbackWindowState::AfterSend(const std::optional<std::string>& message) {
    if (!message) {
        Sent = true;
        AttachmentsError = false;
        return;
    }
    if (*message == FeedbackForm::kAttachments) {
        AttachmentsError = true;
    } else {
        Banner = *message;
    }
}

}  // namespace daduz
