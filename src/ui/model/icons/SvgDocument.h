#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The element tree of an XML document, read with namespaces resolved and nothing else kept:
// text, comments and processing instructions are dropped. Namespace declarations are not
// attributes. Elements are stored flat in document order (index 0 is the root), so neither
// a deep tree nor its destruction recurses.
class SvgDocument {
  public:
    struct Attribute {
        std::string Namespace;  // empty when the attribute has none
        std::string Local;
        std::string Value;
        // "local", or "{namespace}local" when it has a namespace.
        std::string FullName() const;
    };
    struct Element {
        std::string Local;
        std::vector<Attribute> Attributes;  // in document order
        std::vector<uint32_t> Children;     // indices of child elements, in order
        // The value of the attribute of that name in no namespace, or nullptr.
        const std::string* Find(std::string_view local) const;
    };

    // Throws SvgXmlError for malformed XML and for any document type declaration (so no
    // entity can be declared, nor an outside resource named).
    static SvgDocument Read(std::string_view bytes);

    const Element& Root() const { return elements_.front(); }
    const Element& At(uint32_t index) const { return elements_[index]; }
    // Every element below the root.
    size_t DescendantCount() const { return elements_.size() - 1; }

  private:
    std::vector<Element> elements_;
};

}  // namespace daduz
