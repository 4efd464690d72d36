/*
 * Reads XML through expat and builds either the whole tree or one wanted element at a time,
 * reserving an estimated memory cost from a budget along the way. Pump feeds input to expat, whose
 * callbacks resolve namespaces, charge the budget and grow the element in `built`; when a record
 * closes, the parser is suspended and the next call resumes it. Exceptions raised in callbacks are
 * stored and rethrown after expat returns, since they must not unwind through C code. The
 * callbacks share `open` for every open element and `stack` for those being built.
 */
#include "data/AccountedXmlReader.h"

#include <expat.h>

#include <deque>
#include <unordered_map>

#include "core/base/Task.h"

namespace daduz {

const std::string* XmlElement::Attribute(std::string_view local, std::string_view ns) const {
    for (const auto& [name, value] : Attributes)
        if (name->Local == local && name->InNamespace(ns))
            return &value;
    return nullptr;
}

const XmlElement* XmlElement::Child(std::string_view local, std::string_view ns) const {
    for (const XmlElement& child : Children)
        if (child.Is(local, ns))
            return &child;
    return nullptr;
}

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// Names by their qualified text and namespace, looked up without copying; namespaces are
// interned so that a name's key is its text and one pointer. The entries never move.
struct NameTable {
    struct Key {
        std::string_view qualified;
        const std::string* ns;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::string_view>{}(k.qualified) ^ (std::hash<const void*>{}(k.ns) << 1);
        }
    };
    std::deque<XmlName> entries;
    std::unordered_map<Key, const XmlName*, KeyHash> byKey;
    std::deque<std::string> namespaces;
    std::unordered_map<std::string_view, const std::string*> byUri;

    const std::string* Namespace(std::string_view uri) {
        const auto found = byUri.find(uri);
        if (found != byUri.end())
            return found->second;
        // The map's key views the stored copy, not `uri`, which may point into memory that expat
        // reuses after the callback.
        const std::string* stored = &namespaces.emplace_back(uri);
        byUri.emplace(*stored, stored);
        return stored;
    }
};

// A prefix bound by an xmlns attribute of the element at `depth`.
struct Binding {
    std::string prefix;
    const std::string* uri;
    size_t depth;
};

}  // namespace

struct AccountedXmlReader::Impl {
    Source source;
    OperationAccounting& budget;
    std::stop_token stop;
    XML_Parser parser = nullptr;
    std::shared_ptr<NameTable> names = std::make_shared<NameTable>();

    // What has been reserved since the last Next began, skipped elements included. Interned names
    // are reserved straight from the budget and are not counted here, because they outlive a
    // record.
    int64_t charged = 0;
    size_t pendingText = 0;
    // The first exception from a callback. Once it is set, Guard ignores later callbacks.
    std::exception_ptr failure;

    // What is being built: everything (Load) or the subtree of a wanted record.
    bool whole = false;
    std::string_view wantLocal, wantNs;
    // The path from `built` down to the innermost element under construction; empty while elements
    // are being skipped.
    std::vector<XmlElement*> stack;
    std::vector<const XmlName*> open;  // every open element, built or not
    std::vector<Binding> bindings;
    // These three are initialised through `names`, so they must stay declared after it. Being
    // interned, they can stand for their URI by pointer alone.
    const std::string* noNamespace = names->Namespace("");
    const std::string* xmlNamespace = names->Namespace(kXmlNamespace);
    const std::string* xmlnsNamespace = names->Namespace(kXmlnsNamespace);
    XmlElement built;
    bool ready = false;
    bool finished = false;  // the whole input was given to the parser
    std::vector<char> buffer = std::vector<char>(64 * 1024);

    Impl(Source s, OperationAccounting& b, std::stop_token t)
        : source(std::move(s)), budget(b), stop(std::move(t)) {
        // Namespaces are resolved here rather than by expat: names stay as short as they
        // are written, which is most of the work per cell of a large sheet.
        parser = XML_ParserCreate(nullptr);
        if (!parser)
            throw std::bad_alloc();
        // Callbacks get this address back, so the Impl must not move while the parser lives; the
        // reader holds it by unique_ptr.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Impl::OnStart, &Impl::OnEnd);
        XML_SetCharacterDataHandler(parser, &Impl::OnText);
        XML_SetStartDoctypeDeclHandler(parser, &Impl::OnDoctype);
        XML_SetEntityDeclHandler(parser, &Impl::OnEntity);
        XML_SetExternalEntityRefHandler(parser, &Impl::OnExternal);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Impl() { XML_ParserFree(parser); }

    void Charge(int64_t bytes) {
        // Reserve comes first: if it throws, `charged` still equals what was really taken, and
        // Next releases no more than that.
        budget.Reserve(bytes);
        charged += bytes;
    }

    const XmlName* Intern(std::string_view qualified, const std::string* ns) {
        const auto found = names->byKey.find(NameTable::Key{qualified, ns});
        if (found != names->byKey.end())
            return found->second;
        XmlName name;
        name.Namespace = *ns;
        name.Qualified = qualified;
        const size_t colon = qualified.find(':');
        name.Local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        // Paid once per distinct name, before it is stored: "x:row" costs 5 * 2 + 64 = 74. Later
        // uses find the entry and cost nothing here.
        budget.Reserve(static_cast<int64_t>(name.Qualified.size()) * 2 + 64);
        const XmlName& entry = names->entries.emplace_back(std::move(name));
        // The key must view the entry's own text, because the argument points into expat's memory
        // and is gone after the callback.
        names->byKey.emplace(NameTable::Key{entry.Qualified, ns}, &entry);
        return &entry;
    }

    const std::string* Resolve(std::string_view prefix) {
        // Checked before the bindings, so a document cannot rebind this prefix.
        if (prefix == "xml")
            return xmlNamespace;
        // Searched from the newest, so an inner declaration hides an outer one with the same
        // prefix. An xmlns="" stores the interned empty URI, the same pointer as noNamespace, and
        // so undoes an outer default.
        for (auto b = bindings.rbegin(); b != bindings.rend(); ++b)
            if (b->prefix == prefix)
                return b->uri;
        if (prefix.empty())
            return noNamespace;
        throw XmlDamagedError("XML: префикс без пространства имён: " + std::string(prefix));
    }

    // An element's name, or an attribute's (an unprefixed attribute is in no namespace).
    const XmlName* Name(std::string_view qualified, bool element) {
        const size_t colon = qualified.find(':');
        if (colon == std::string_view::npos)
            return Intern(qualified, element ? Resolve({}) : noNamespace);
        return Intern(qualified, Resolve(qualified.substr(0, colon)));
    }

    void FlushText() {
        if (pendingText == 0)
            return;
        // Expat may deliver one run of text in several pieces, so the run is charged once at the
        // next tag: pieces of 6 and 4 bytes cost 10 * 4 + 128 = 168 together.
        Charge(static_cast<int64_t>(pendingText) * 4 + 128);
        pendingText = 0;
    }

    void Fail(std::exception_ptr error) {
        // The first error is kept, since a later one may only follow from it. Stopping without the
        // resumable flag makes the running parse call return an error, which leads to
        // RaiseParseError.
        if (!failure)
            failure = std::move(error);
        XML_StopParser(parser, XML_FALSE);
    }

    template <class F>
    static void Guard(void* data, F&& f) {
        auto* self = static_cast<Impl*>(data);
        // Expat may still deliver some callbacks after being stopped; they must not touch a
        // half-updated state.
        if (self->failure)
            return;
        try {
            f(*self);
        } catch (...) {
            self->Fail(std::current_exception());
        }
    }

    static void OnStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
        Guard(data, [&](Impl& self) {
            // Checked at each start tag, so a long parse can be cancelled in the middle of a
            // buffer.
            if (self.stop.stop_requested())
                throw OperationCancelled();
            if (self.open.size() >= kMaxDepth)
                throw XmlDamagedError("XML: вложенность элементов глубже " +
                                      std::to_string(kMaxDepth) + " уровней");
            // Text before this tag ends here and is charged as a run of its own.
            self.FlushText();
            // Bindings first: an element's own xmlns attributes apply to its name.
            size_t count = 0;
            // `atts` alternates names and values up to a null, and `count` counts both, hence the
            // halving below. The prefix test lets "xmlns" (default, empty prefix) and "xmlns:r"
            // (prefix "r") through but not "xmlnsr".
            for (const XML_Char** a = atts; *a; a += 2, count += 2) {
                const std::string_view attribute(a[0]);
                if (attribute.substr(0, 5) != "xmlns" || (attribute.size() > 5 && attribute[5] != ':'))
                    continue;
                const std::string_view prefix = attribute.size() > 5 ? attribute.substr(6) : std::string_view();
                // The depth is the number of open elements before this one is pushed, which is
                // what OnEnd sees again after popping it.
                self.bindings.push_back(
                    Binding{std::string(prefix), self.names->Namespace(a[1]), self.open.size()});
            }
            const XmlName* name = self.Name(rawName, true);
            // An estimate of the node's memory. For <c r="A1"> it is 1 * 2 + 128 for the name plus
            // 1 * 2 + 96 + 2 * 4 for the attribute, 236 in all.
            int64_t cost = static_cast<int64_t>(name->Qualified.size()) * 2 + 128;
            std::vector<std::pair<const XmlName*, std::string>> attributes;
            attributes.reserve(count / 2);
            for (const XML_Char** a = atts; *a; a += 2) {
                const std::string_view raw(a[0]);
                const bool declaration = raw.substr(0, 5) == "xmlns" && (raw.size() == 5 || raw[5] == ':');
                const XmlName* attribute =
                    declaration ? self.Intern(raw, self.xmlnsNamespace) : self.Name(raw, false);
                const size_t length = std::char_traits<char>::length(a[1]);
                cost += static_cast<int64_t>(attribute->Qualified.size()) * 2 + 96 +
                        static_cast<int64_t>(length) * 4;
                attributes.emplace_back(attribute, std::string(a[1], length));
            }
            // Charged before the element joins the tree, and for skipped elements too.
            self.Charge(cost);
            self.open.push_back(name);
            // Inside a wanted element everything is kept, so a nested element of the same name
            // becomes a child and not a record of its own.
            const bool wanted = self.whole || !self.stack.empty() ||
                                (name->Local == self.wantLocal && name->InNamespace(self.wantNs));
            if (!wanted)
                return;
            XmlElement* element;
            if (self.stack.empty()) {
                self.built = XmlElement();
                element = &self.built;
            } else {
                auto& siblings = self.stack.back()->Children;
                if (siblings.empty())
                    siblings.reserve(self.stack.size() == 1 ? 8 : 2);  // a row's cells; a cell's value
                // Growing this vector may move the earlier siblings, but those are closed and off
                // the stack. The stack points only to open elements, so its pointers stay valid.
                element = &siblings.emplace_back();
            }
            element->Name = name;
            element->Attributes = std::move(attributes);
            self.stack.push_back(element);
        });
    }

    static void OnEnd(void* data, const XML_Char*) {
        Guard(data, [&](Impl& self) {
            self.FlushText();
            // An empty element (<a/>) is one node; a closing tag is a node of its own.
            const XmlName* name = self.open.back();
            self.open.pop_back();
            // Drops the bindings this element declared. Those of the root have depth 0 and go when
            // its end tag leaves `open` empty.
            while (!self.bindings.empty() && self.bindings.back().depth == self.open.size())
                self.bindings.pop_back();
            if (XML_GetCurrentByteCount(self.parser) > 0)
                self.Charge(static_cast<int64_t>(name->Qualified.size()) * 2 + 128);
            if (self.stack.empty())
                return;
            self.stack.pop_back();
            if (self.stack.empty()) {
                self.ready = true;
                // A resumable stop: the rest of the buffer stays with expat until Next asks for
                // another record. A whole load goes on, so that what follows the root is parsed as
                // well.
                if (!self.whole)
                    XML_StopParser(self.parser, XML_TRUE);
            }
        });
    }

    static void OnText(void* data, const XML_Char* text, int length) {
        Guard(data, [&](Impl& self) {
            self.pendingText += static_cast<size_t>(length);
            // Text around children is joined: <a>x<b/>y</a> leaves "xy" in a. The piece is not
            // null-terminated, so the length is needed.
            if (!self.stack.empty())
                self.stack.back()->Text.append(text, static_cast<size_t>(length));
        });
    }

    static void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Impl*>(data)->Fail(std::make_exception_ptr(
            XmlDamagedError("Описания типа документа XLSX не поддерживаются")));
    }

    static void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Impl*>(data)->Fail(std::make_exception_ptr(
            XmlDamagedError("Описания типа документа XLSX не поддерживаются")));
    }

    static int OnExternal(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                          const XML_Char*) {
        auto* self = static_cast<Impl*>(XML_GetUserData(parser));
        self->Fail(std::make_exception_ptr(
            XmlDamagedError("Внешние сущности XLSX не поддерживаются")));
        return XML_STATUS_ERROR;
    }

    void RaiseParseError() {
        // After a stop from Fail, expat reports only that parsing was aborted; the stored
        // exception has the real cause.
        if (failure)
            std::rethrow_exception(failure);
        throw XmlDamagedError(std::string("XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                              ", строка " + std::to_string(XML_GetCurrentLineNumber(parser)));
    }

    // Runs the parser until a record is ready or the input ends.
    void Pump() {
        XML_ParsingStatus status;
        XML_GetParsingStatus(parser, &status);
        // Input already handed over may hold further records, so it is used up before more is
        // read. XML_Parse would also fail on a suspended parser.
        if (status.parsing == XML_SUSPENDED) {
            if (XML_ResumeParser(parser) == XML_STATUS_ERROR)
                RaiseParseError();
            if (failure)
                std::rethrow_exception(failure);
            if (ready)
                return;
        }
        while (!finished) {
            const size_t got = source(buffer.data(), buffer.size());
            // An empty read marks the end. The parser still gets a final call with no bytes, which
            // is how it finds elements left unclosed.
            finished = got == 0;
            const XML_Status result =
                XML_Parse(parser, buffer.data(), static_cast<int>(got), finished ? XML_TRUE : XML_FALSE);
            if (result == XML_STATUS_ERROR)
                RaiseParseError();
            if (failure)
                std::rethrow_exception(failure);
            if (ready)
                return;
        }
    }
};

AccountedXmlReader::AccountedXmlReader(Source source, OperationAccounting& budget,
                                       std::stop_token stop)
    : impl_(std::make_unique<Impl>(std::move(source), budget, std::move(stop))) {}

AccountedXmlReader::~AccountedXmlReader() = default;

XmlElement AccountedXmlReader::Load() {
    impl_->whole = true;
    impl_->Pump();
    // Pump returns as soon as the root has closed, so it is repeated to the end of the input; an
    // error after the root still fails the load.
    while (!impl_->finished)
        impl_->Pump();
    if (!impl_->ready)
        throw XmlDamagedError("XML: пустой документ");
    // Elements point to names in this table, so the root takes a share in it and must be kept as
    // long as its children are used.
    impl_->built.Names = impl_->names;
    return std::move(impl_->built);
}

bool AccountedXmlReader::Next(std::string_view local, std::string_view ns, XmlElement& out) {
    Impl& impl = *impl_;
    // Returns the previous record's cost, so records read one by one do not add up in the budget.
    // A caller that keeps earlier records holds memory no longer counted here.
    impl.budget.Release(impl.charged);
    impl.charged = 0;
    impl.wantLocal = local;
    impl.wantNs = ns;
    impl.ready = false;
    XML_ParsingStatus status;
    XML_GetParsingStatus(impl.parser, &status);
    // The last buffer may still hold records while the parser is suspended, so the end of input
    // alone does not mean the end of the records.
    if (impl.finished && status.parsing != XML_SUSPENDED)
        return false;
    impl.Pump();
    // The input ended without another match, and `out` is left untouched.
    if (!impl.ready)
        return false;
    impl.built.Names = impl.names;
    out = std::move(impl.built);
    impl.built = XmlElement();
    return true;
}

// After Load this covers the whole document, since nothing is released there; after Next it covers
// the latest record and what was skipped before it.
int64_t AccountedXmlReader::Charged() const { return impl_->charged; }

}  // namespace daduz
