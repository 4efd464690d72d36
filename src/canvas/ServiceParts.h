#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace daduz {

// The canvas's editing marks are coloured and shown through named parts of its appearance
// descriptor; the window layer resolves them and hands the canvas plain colours through
// this interface (0xAARRGGBB).
class ServiceParts {
  public:
    static constexpr uint32_t kMarkColor = 0xFF1E90FF;
    static constexpr uint32_t kGuideColor = 0xFF2E7AF2;

    virtual ~ServiceParts() = default;
    // The part's colour in state "normal" or "inactive".
    virtual uint32_t Paint(std::string_view part, std::string_view state) const = 0;
    virtual bool Visible(std::string_view part) const = 0;
    // Like Paint; "guide" and "smart" take the document's guide colour while the profile
    // has not set them.
    virtual uint32_t ServiceBrush(std::string_view part) const = 0;
};

// The parts of a canvas without an interface context: every mark visible and drawn in
// #FF1E90FF, guides in the document's "guideColor" (opaque).
class ContextFreeParts final : public ServiceParts {
  public:
    explicit ContextFreeParts(const JsonValue* document = nullptr) : document_(document) {}
    void SetDocument(const JsonValue* document) { document_ = document; }
    uint32_t Paint(std::string_view, std::string_view) const override { return kMarkColor; }
    bool Visible(std::string_view) const override { return true; }
    uint32_t ServiceBrush(std::string_view part) const override;
    // The document's guide colour, made opaque; the default without one.
    static uint32_t GuideColor(const JsonValue* document);

  private:
    const JsonValue* document_;
};

// Another set of parts, each answer kept after it was first asked: the marks of thousands of
// selected objects asked the interface's styles the same few parts for every handle. For
// one paint, while the parts cannot change.
class RememberedParts final : public ServiceParts {
  public:
    explicit RememberedParts(const ServiceParts& parts) : parts_(parts) {}
    uint32_t Paint(std::string_view part, std::string_view state) const override;
    bool Visible(std::string_view part) const override;
    uint32_t ServiceBrush(std::string_view part) const override;

  private:
    const ServiceParts& parts_;
    mutable std::map<std::pair<std::string, std::string>, uint32_t, std::less<>> paints_;
    mutable std::map<std::string, bool, std::less<>> visible_;
    mutable std::map<std::string, uint32_t, std::less<>> brushes_;
};

}  // namespace daduz
