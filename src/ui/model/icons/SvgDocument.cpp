/*
 * Parses XML bytes into a flat list of elements in document order, in which parents name their
 * children by index. Expat calls the start and end handlers while it reads, and a shared builder
 * tracks which elements are open. Text between tags is dropped, as no handler takes it. A document
 * type declaration stops the parse, and a failed parse ends in an exception, so a partly built
 * document is not returned.
 */
#include "ui/model/icons/SvgDocument.h"

#include <expat.h>

#include <fmt/format.h>

#include <limits>
#include <memory>

#include "ui/model/icons/SvgXmlError.h"

namespace daduz {

namespace {

// Never part of valid UTF-8, so it cannot occur in a namespace name or a local name.
constexpr char kSeparator = '\xFF';

// Expat joins namespace and local name with the separator; a name in no namespace comes without
// one, and ns ends up empty.
void Split(const char* name, std::string& ns, std::string& local) {
    const std::string_view text(name);
    const size_t at = text.rfind(kSeparator);
    if (at == std::string_view::npos) {
        ns.clear();
        local.assign(text);
    } else {
        ns.assign(text.substr(0, at));
        local.assign(text.substr(at + 1));
    }
}

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

struct Builder {
    XML_Parser parser = nullptr;
    std::vector<SvgDocument::Element>* elements = nullptr;
    // Indexes of the elements not yet closed, innermost last.
    std::vector<uint32_t> open;
    bool doctype = false;
    size_t doctypeLine = 0, doctypeColumn = 0;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* b = static_cast<Builder*>(data);
    SvgDocument::Element e;
    std::string ns;
    Split(name, ns, e.Local);
    // Names and values alternate, and a null pointer ends the array.
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        SvgDocument::Attribute attr;
        Split(a[0], attr.Namespace, attr.Local);
        attr.Value = a[1];
        e.Attributes.push_back(std::move(attr));
    }
    // Indexes stay right when the vector grows and moves its elements; pointers would not. A root
    // with two childless children gets index 0, they get 1 and 2, and the root lists 1 and 2.
    const auto index = static_cast<uint32_t>(b->elements->size());
    if (!b->open.empty()) {
        (*b->elements)[b->open.back()].Children.push_back(index);
    }
    b->elements->push_back(std::move(e));
    b->open.push_back(index);
}

void OnEnd(void* data, const XML_Char*) {
    static_cast<Builder*>(data)->open.pop_back();
}

void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* b = static_cast<Builder*>(data);
    b->doctype = true;
    b->doctypeLine = XML_GetCurrentLineNumber(b->parser);
    // Expat counts columns from 0, the reported position from 1.
    b->doctypeColumn = XML_GetCurrentColumnNumber(b->parser) + 1;
    XML_StopParser(b->parser, XML_FALSE);
}

}  // namespace

std::string SvgDocument::Attribute::FullName() const {
    return Namespace.empty() ? Local : "{" + Namespace + "}" + Local;
}

const std::string* SvgDocument::Element::Find(std::string_view local) const {
    for (const Attribute& a : Attributes) {
        // A prefixed attribute such as xlink:href carries a namespace, so it does not match
        // "href".
        if (a.Namespace.empty() && a.Local == local) {
            return &a.Value;
        }
    }
    return nullptr;
}

SvgDocument SvgDocument::Read(std::string_view bytes) {
    // XML_Parse takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw SvgXmlError("Документ XML слишком велик.", 0, 0);
    }
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
        XML_ParserCreateNS(nullptr, kSeparator));
    if (!parser) {
        throw std::bad_alloc();
    }
    SvgDocument doc;
    Builder b;
    b.parser = parser.get();
    b.elements = &doc.elements_;
    XML_SetUserData(parser.get(), &b);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // The final flag makes empty input or an unclosed element an error.
    const XML_Status status =
        XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    // Checked before the status, since a stopped parse also reports an error, but only a general
    // one about being aborted.
    if (b.doctype) {
        throw SvgXmlError(fmt::format("Объявление типа документа (DOCTYPE) запрещено (строка {}).",
                                      b.doctypeLine),
                          b.doctypeLine, b.doctypeColumn);
    }
    if (status != XML_STATUS_OK) {
        const size_t line = XML_GetCurrentLineNumber(parser.get());
        const size_t column = XML_GetCurrentColumnNumber(parser.get()) + 1;
        throw SvgXmlError(
            fmt::format("Ошибка XML: {} (строка {}, позиция {}).",
                        XML_ErrorString(XML_GetErrorCode(parser.get())), line, column),
            line, column);
    }
    return doc;
}

}  // namespace daduz
