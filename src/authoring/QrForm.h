#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/QrTemplates.h"

namespace daduz {

// The state of the QR-by-template form: the template shown, what was typed in every
// template (kept while the window is open), which field is reported and whether the
// content still fits into a QR code. The window shows what Preview and Marks say.
class QrForm {
  public:
    // Whether a content encodes as a QR code of the label (false: it does not fit).
    using Fits = std::function<bool(const std::string& content)>;

    struct Preview {
        std::string Content;
        std::string Payload;  // at most 300 characters, then "…"
        bool Placeholder = false;
        bool Overflow = false;
        bool Symbol = false;
    };
    struct FieldMark {
        bool Error = false;
        // The note under the field: none hides it.
        std::optional<std::string> Note;
        bool NoteIsError = false;
    };
    // What Insert asks of the window.
    struct Insert {
        std::optional<std::string> Content;  // close with it
        std::optional<std::string> Focus;    // the missing field to focus
    };

    QrForm(std::optional<std::string> content, Fits fits);

    const std::string& Template() const { return template_; }
    const QrTemplates::Template& Current() const { return QrTemplates::Find(template_); }
    // Makes another template current (its values are kept) and clears the reports.
    void Show(std::string_view key);
    const QrTemplates::Values& Values() const { return values_.at(template_); }
    std::string Value(std::string_view key) const;
    // A keystroke in a field.
    void Type(std::string_view key, std::string text);
    // The Wi-Fi security and hidden-network choices (the form is built again after them).
    void SetSecurity(std::string key);
    void ToggleHidden();
    std::string Security() const;
    bool PasswordEnabled() const { return template_ != "wifi" || Security() != "nopass"; }

    // The fields shown, in order: the contact card's "phone" stands for its phone fields.
    std::vector<QrTemplates::Field> Fields() const;
    Preview Draw();
    bool Overflow() const { return overflow_; }
    // The field marked when the content does not fit.
    std::string LongField() const;
    FieldMark Mark(std::string_view key) const;
    const std::optional<std::string>& ErrorKey() const { return errorKey_; }
    Insert Confirm();

    static std::string Shorten(const std::string& content, size_t characters = 300);

  private:
    Fits fits_;
    std::string template_ = "link";
    std::map<std::string, QrTemplates::Values, std::less<>> values_;
    std::optional<std::string> errorKey_;
    std::string errorMessage_;
    std::optional<std::string> lastEdited_;
    bool overflow_ = false;
};

}  // namespace daduz
