#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daduz {

// The choice of a file export's format and resolution ("export-choice"), without a
// toolkit: what the two rows show, which picks they offer and what "Продолжить" answers.
class ExportChoice {
  public:
    using Entries = std::vector<std::pair<std::string, std::string>>;  // key, title

    static constexpr const char* kId = "export-choice";
    static constexpr double kWidth = 460;
    static constexpr double kHeight = 240;
    static constexpr double kContentWidth = 400;
    static constexpr const char* kColumns = "110,10,*";
    static constexpr double kRowHeight = 28;
    static constexpr double kButtonWidth = 260;
    static constexpr const char* kFormatsMenu = "export-choice.formats";
    static constexpr const char* kResolutionsMenu = "export-choice.resolutions";
    static constexpr const char* kCancelId = "export-choice.cancel";
    static constexpr const char* kContinueId = "export-choice.continue";

    struct Result {
        std::string Format;
        int32_t Dpi = 300;
        bool operator==(const Result&) const = default;
    };
    struct Row {
        std::string Key;  // "format", "dpi"
        std::string Caption;
        std::string CaptionId;
        std::string ButtonId;
        std::string MenuId;
    };

    // PDF, PNG, JPEG and SVG.
    static const Entries& DefaultFormats();
    static const Entries& Resolutions();

    // Without a caller's list: the default one, SVG only when allowed.
    ExportChoice(bool allowSvg, std::optional<Entries> formats = std::nullopt);

    const Entries& Formats() const { return formats_; }
    static const std::vector<Row>& Rows();
    // The entries a row's menu offers.
    const Entries& Choices(const std::string& rowKey) const;
    // What a row's button shows.
    const std::string& Caption(const std::string& rowKey) const;
    bool Visible(const std::string& rowKey) const;
    // A pick from a row's menu; a key the row does not offer changes nothing.
    void Pick(const std::string& rowKey, const std::string& key);

    const std::string& Format() const { return format_; }
    int32_t Dpi() const { return dpi_; }
    Result Continue() const { return {format_, dpi_}; }

  private:
    Entries formats_;
    bool ownList_ = false;
    std::string format_ = "pdf";
    int32_t dpi_ = 300;
    std::string formatCaption_;
    std::string dpiCaption_ = "300 dpi";
};

}  // namespace daduz
