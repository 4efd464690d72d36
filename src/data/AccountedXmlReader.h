#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/OperationAccounting.h"

namespace daduz {

// A name met in a document: its namespace, local name and the qualified name as written.
struct XmlName {
    std::string Namespace;
    std::string Local;
    std::string Qualified;

    // Callers ask about the same few namespace constants again and again: the last answer
    // is kept by the constant's address, so a large sheet compares each name once. `ns`
    // must therefore be a constant (static storage), as every namespace of the readers is.
    bool InNamespace(std::string_view ns) const {
        if (lastNsKnown_ && ns.data() == lastNs_ && ns.size() == lastNsSize_)
            return lastNsMatch_;
        lastNsKnown_ = true;
        lastNs_ = ns.data();
        lastNsSize_ = ns.size();
        lastNsMatch_ = Namespace == ns;
        return lastNsMatch_;
    }

  private:
    mutable const char* lastNs_ = nullptr;
    mutable size_t lastNsSize_ = 0;
    mutable bool lastNsMatch_ = false;
    mutable bool lastNsKnown_ = false;
};

// A small element tree: one record of a streamed part, or a whole small part. Names point
// into the reader's table of names, which the tree keeps alive. Namespaces passed to the
// queries below are string constants (see XmlName::InNamespace). The reader refuses
// documents nested deeper than AccountedXmlReader::kMaxDepth, so the recursion of ForEach
// and of the destructor is bounded whatever the input.
struct XmlElement {
    const XmlName* Name = nullptr;
    std::vector<std::pair<const XmlName*, std::string>> Attributes;
    std::vector<XmlElement> Children;
    std::string Text;  // the element's own text, its children's left out
    std::shared_ptr<const void> Names;

    bool Is(std::string_view local, std::string_view ns) const {
        return Name->Local == local && Name->InNamespace(ns);
    }
    // An attribute without a namespace unless one is given; none when missing.
    const std::string* Attribute(std::string_view local, std::string_view ns = {}) const;
    // The first child with the local name in the namespace; none when missing.
    const XmlElement* Child(std::string_view local, std::string_view ns) const;
    // Every element below this one (this one included) in document order.
    template <class F>
    void ForEach(F&& f) const {
        f(*this);
        for (const XmlElement& child : Children)
            child.ForEach(f);
    }
};

// A malformed part: bad XML, a document type declaration, an external entity.
class XmlDamagedError : public std::runtime_error {
  public:
    explicit XmlDamagedError(const std::string& message) : std::runtime_error(message) {}
};

// An XML reader that charges every node it reads to the operation's budget: the value
// length × 4 + the qualified name length × 2 + 128 bytes, each attribute its name × 2 +
// 96 + its value × 4, and each name once when first met. Document type declarations stop
// the parser at once (so no entity is ever expanded), nothing external is resolved, and
// nesting deeper than kMaxDepth is damage.
class AccountedXmlReader {
  public:
    // Elements open at once; a workbook's parts nest about ten deep.
    static constexpr size_t kMaxDepth = 64;

    // `read` fills a buffer and returns how much it wrote, 0 at the end.
    using Source = std::function<size_t(char* buffer, size_t size)>;

    AccountedXmlReader(Source source, OperationAccounting& budget, std::stop_token stop);
    ~AccountedXmlReader();
    AccountedXmlReader(const AccountedXmlReader&) = delete;
    AccountedXmlReader& operator=(const AccountedXmlReader&) = delete;

    // The whole document as a tree (its root element).
    XmlElement Load();
    // The next element with this local name and namespace, with its subtree; false at the
    // end. What was charged for the previous record is released first.
    bool Next(std::string_view local, std::string_view ns, XmlElement& out);
    // The bytes charged since the last release.
    int64_t Charged() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace daduz
