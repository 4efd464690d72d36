/*
 * Keeps what is typed for each QR template and turns the current template's values into QR
 * content. Edits land in values_; Draw builds the content, asks fits_ about it and stores the
 * verdict in overflow_, which Mark and LongField then use. After an edit Draw has to run again
 * before the marks are read, or they describe the earlier content. Confirm looks for a missing
 * field first and then calls Draw itself.
 */
#include "authoring/QrForm.h"

#include "core/base/TextForms.h"

namespace daduz {

// Each known template gets an empty entry up front, because Values() reads with at(), which throws
// on an absent key. Without content the form stays on the default "link".
QrForm::QrForm(std::optional<std::string> content, Fits fits) : fits_(std::move(fits)) {
    for (const auto& t : QrTemplates::All())
        values_[t.Key] = {};
    if (content) {
        auto [key, values] = QrTemplates::Parse(*content);
        template_ = key;
        values_[key] = std::move(values);
    }
}

// Stores the key of the template that Find returns, not the argument. overflow_ keeps its value
// until the next Draw.
void QrForm::Show(std::string_view key) {
    template_ = QrTemplates::Find(key).Key;
    errorKey_.reset();
    lastEdited_.reset();
}

std::string QrForm::Value(std::string_view key) const {
    const auto& values = Values();
    const auto found = values.find(key);
    return found == values.end() ? "" : found->second;
}

// Trimming serves only the test; the text is stored as typed. A reported field loses its error
// once it holds something other than white space, while typing in another field leaves the report
// standing.
void QrForm::Type(std::string_view key, std::string text) {
    const bool filled = !TextForms::TrimWhiteSpace(text).empty();
    values_[template_][std::string(key)] = std::move(text);
    lastEdited_ = std::string(key);
    if (errorKey_ && *errorKey_ == key && filled)
        errorKey_.reset();
}

std::string QrForm::Security() const {
    const std::string security = Value("security");
    return security.empty() ? "WPA" : security;
}

void QrForm::SetSecurity(std::string key) {
    values_[template_]["security"] = std::move(key);
    // Showing the same template again clears the reports, so an error on the password does not
    // linger after "nopass" has disabled it.
    Show(template_);
}

void QrForm::ToggleHidden() {
    // Any value but "true", including none, counts as not hidden, so the first toggle of an
    // untouched form gives "true".
    values_[template_]["hidden"] = Value("hidden") == "true" ? "false" : "true";
    Show(template_);
}

std::vector<QrTemplates::Field> QrForm::Fields() const {
    std::vector<QrTemplates::Field> shown;
    for (const auto& field : *Current().Fields) {
        if (template_ == "contact" && field.Key == "phone") {
            for (auto& phone : QrTemplates::PhoneFields(Values()))
                shown.push_back(std::move(phone));
        } else {
            shown.push_back(field);
        }
    }
    return shown;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a cut never splits one.
// With a limit of 2, three two-byte letters start at bytes 0, 2 and 4; the third finds count at 2,
// and the first 4 bytes are kept. Text of exactly the limit returns whole.
std::string QrForm::Shorten(const std::string& content, size_t characters) {
    size_t count = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if ((static_cast<unsigned char>(content[i]) & 0xC0) != 0x80 && count++ == characters)
            return content.substr(0, i) + "…";
    }
    return content;
}

// Exactly one of Placeholder, Symbol and Overflow is set. Empty content never reaches fits_, and
// the fit is judged on the full content, not on the shortened Payload.
QrForm::Preview QrForm::Draw() {
    Preview preview;
    preview.Content = QrTemplates::Build(template_, Values());
    preview.Payload = Shorten(preview.Content);
    preview.Symbol = !preview.Content.empty() && fits_(preview.Content);
    overflow_ = !preview.Content.empty() && !preview.Symbol;
    preview.Overflow = overflow_;
    preview.Placeholder = preview.Content.empty();
    return preview;
}

// Prefers the field edited last if it is still shown, then the last multiline field, then the
// first field.
std::string QrForm::LongField() const {
    const auto fields = Fields();
    if (lastEdited_) {
        for (const auto& field : fields) {
            if (field.Key == *lastEdited_)
                return field.Key;
        }
    }
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        if (it->Multiline)
            return it->Key;
    }
    return fields.empty() ? "" : fields.front().Key;
}

QrForm::FieldMark QrForm::Mark(std::string_view key) const {
    FieldMark mark;
    const bool isError = errorKey_ && *errorKey_ == key;
    const bool isLong = overflow_ && LongField() == key;
    mark.Error = isLong || isError;
    // Overflow outranks a missing value when both fall on the same field, as there is room for one
    // note.
    if (isLong) {
        mark.Note = "Текст не помещается в QR-код";
        mark.NoteIsError = true;
    } else if (isError) {
        mark.Note = errorMessage_;
        mark.NoteIsError = true;
    }
    return mark;
}

QrForm::Insert QrForm::Confirm() {
    const QrTemplates::Missing missing = QrTemplates::MissingField(template_, Values());
    if (missing.IsMissing && missing.FieldKey) {
        bool shown = false;
        for (const auto& field : Fields())
            shown = shown || field.Key == *missing.FieldKey;
        // A missing field that is not on screen cannot take the focus, so it is passed over and
        // the drawing decides.
        if (shown) {
            errorKey_ = *missing.FieldKey;
            errorMessage_ = missing.Message.value_or("");
            while (!errorMessage_.empty() && errorMessage_.back() == '.')
                errorMessage_.pop_back();
            return {std::nullopt, errorKey_};
        }
    }
    const Preview preview = Draw();
    // An empty result neither closes the window nor moves the focus. Draw has just refreshed
    // overflow_, so Mark can now show the reason if the content is too long.
    if (!preview.Symbol)
        return {};
    return {preview.Content, std::nullopt};
}

}  // namespace daduz
