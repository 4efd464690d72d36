#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/updates/FeedItem.h"

namespace daduz {

// Text that is not a well-formed appcast: an XML syntax error, an unbound namespace
// prefix, a document type declaration (entities are never expanded), no rss root.
class XmlFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The update feed: RSS 2.0 whose items carry the release in the update namespace
// ("version", "shortVersionString" elements; "edSignature", "os", "version",
// "shortVersionString" attributes of the enclosure).
class Appcast {
  public:
    static constexpr const char* kNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

    // The items in feed order. Call only on text whose signature has verified.
    static std::vector<FeedItem> Parse(std::string_view text);
};

}  // namespace daduz
