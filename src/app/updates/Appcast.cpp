/*
 * Parses the update feed with Expat in one pass. Parse feeds the whole text to the parser, whose C
 * callbacks pass each event to a Reader; the Reader tracks the open elements on a stack and tells
 * by its depth whether it is in the channel, an item or an item's child. Finished items are
 * collected in order and handed out only if the entire document was accepted. A refusal is
 * recorded in the Reader and turned into an exception after the parser has returned.
 */
#include "app/updates/Appcast.h"

#include <expat.h>

#include <charconv>
#include <memory>
#include <optional>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// Expat puts this character between a namespace and the local name. XML 1.0 does not allow it in a
// document, so it cannot be part of either.
constexpr char kSeparator = '\x01';

struct Name {
    std::string space;
    std::string local;
};

// "uri\x01version" becomes {"uri", "version"}, while a name outside any namespace, such as
// "title", gets an empty space.
Name Split(const XML_Char* raw) {
    const std::string_view text(raw);
    const size_t at = text.find(kSeparator);
    if (at == std::string_view::npos)
        return {"", std::string(text)};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

int64_t Length(std::string_view raw) {
    const std::string trimmed = TextForms::TrimWhiteSpace(raw);
    const std::string_view text = trimmed;
    int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be one number: " 1024 " gives 1024, while "12kb", an empty text
    // or a number too large for 64 bits gives -1.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return -1;
    return value;
}

struct Reader {
    XML_Parser parser = nullptr;
    std::vector<Name> stack;
    std::vector<FeedItem> items;
    std::optional<FeedItem> item;
    // The item's own elements win over the enclosure's attributes of the same meaning.
    std::string elementVersion, elementShort, enclosureVersion, enclosureShort;
    // Kept apart from the texts so that an element which is present but empty still wins over the
    // enclosure's attribute.
    bool versionSeen = false, shortSeen = false;
    std::string text;
    // The first reason for a refusal; empty while the feed is acceptable.
    std::string refused;

    // Four open elements are rss, channel, item and one child of the item. Text nested deeper is
    // not collected.
    bool InItem() const { return item.has_value() && stack.size() == 4; }

    void Start(const XML_Char* raw, const XML_Char** attributes) {
        Name name = Split(raw);
        const size_t depth = stack.size();
        if (depth == 0 && !(name.space.empty() && name.local == "rss")) {
            // Handlers may still come after the stop (an empty element's end).
            stack.push_back(std::move(name));
            return Refuse("Список обновлений не RSS");
        }
        // Depth counts the elements already open, so 2 means directly inside the channel. The
        // version texts and flags are cleared so that nothing carries over from the previous item.
        if (depth == 2 && name.space.empty() && name.local == "item" &&
            stack[1].space.empty() && stack[1].local == "channel") {
            item.emplace();
            elementVersion.clear(), elementShort.clear();
            enclosureVersion.clear(), enclosureShort.clear();
            versionSeen = shortSeen = false;
        }
        if (item && depth == 3 && name.space.empty() && name.local == "enclosure") {
            // Expat passes names and values in turn and ends the array with a null, hence the step
            // of two.
            for (const XML_Char** a = attributes; *a; a += 2) {
                const Name attribute = Split(a[0]);
                const std::string value = a[1];
                if (attribute.space.empty() && attribute.local == "url")
                    item->url = value;
                else if (attribute.space.empty() && attribute.local == "length")
                    item->length = Length(value);
                else if (attribute.space == Appcast::kNamespace) {
                    if (attribute.local == "edSignature")
                        item->signature = value;
                    else if (attribute.local == "os")
                        item->os = value;
                    else if (attribute.local == "version")
                        enclosureVersion = value;
                    else if (attribute.local == "shortVersionString")
                        enclosureShort = value;
                }
            }
        }
        stack.push_back(std::move(name));
        // Cleared at every start and end tag, so a child's text never includes the blanks between
        // elements.
        text.clear();
    }

    void End() {
        if (stack.empty())
            return;
        const Name name = std::move(stack.back());
        stack.pop_back();
        // The closed element is already off the stack: 3 left means a child of the item has ended,
        // 2 left means the item itself has.
        if (item && stack.size() == 3) {
            if (name.space == Appcast::kNamespace && name.local == "version")
                elementVersion = TextForms::TrimWhiteSpace(text), versionSeen = true;
            else if (name.space == Appcast::kNamespace && name.local == "shortVersionString")
                elementShort = TextForms::TrimWhiteSpace(text), shortSeen = true;
            else if (name.space.empty() && name.local == "description")
                item->description = TextForms::TrimWhiteSpace(text);
        }
        if (item && stack.size() == 2) {
            // With an element "210" and an attribute "200" the item gets "210"; without the
            // element it gets "200".
            item->version = versionSeen ? elementVersion : enclosureVersion;
            item->shortVersion = shortSeen ? elementShort : enclosureShort;
            items.push_back(std::move(*item));
            // Moving from the optional leaves it engaged, so it is reset explicitly; otherwise the
            // code would still believe it is inside an item.
            item.reset();
        }
        text.clear();
    }

    void Refuse(std::string why) {
        if (refused.empty())
            refused = std::move(why);
        // XML_FALSE makes the stop final, and XML_Parse then reports an error. Only the first
        // reason is kept.
        XML_StopParser(parser, XML_FALSE);
    }
};

}  // namespace

std::vector<FeedItem> Appcast::Parse(std::string_view text) {
    // The encoding given here overrides the one the document declares.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", kSeparator), &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    Reader reader;
    reader.parser = parser.get();
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            static_cast<Reader*>(data)->Start(name, attributes);
        },
        [](void* data, const XML_Char*) { static_cast<Reader*>(data)->End(); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        auto* reader = static_cast<Reader*>(data);
        // Expat may deliver one text in several pieces without a terminating null, so they are
        // appended by length.
        if (reader->InItem())
            reader->text.append(s, static_cast<size_t>(length));
    });
    // A document type could declare entities that expand without bound: none is read.
    XML_SetStartDoctypeDeclHandler(
        parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            static_cast<Reader*>(data)->Refuse("Список обновлений объявляет тип документа");
        });
    // XML_Parse takes the length as an int, so a longer text has to be turned away before the
    // cast.
    if (text.size() > static_cast<size_t>(INT32_MAX))
        throw XmlFormatError("Список обновлений слишком большой");
    const XML_Status status =
        XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Checked before the status, because a refusal also makes the parse fail, and Expat's own
    // message would only say that parsing was aborted.
    if (!reader.refused.empty())
        throw XmlFormatError(reader.refused);
    if (status != XML_STATUS_OK) {
        throw XmlFormatError(std::string("Список обновлений не прочитан: ") +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + ", строка " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
    // A member of a local object is not moved implicitly on return, so the move is spelled out.
    return std::move(reader.items);
}

}  // namespace daduz
