#include "data/AccountedXmlReader.h"

#include <expat.h>

#include <deque>
#include <unordered_map>

#include "core/base/Task.h"

namespace daduz {

const std::string* XmlElement::Attribute(std::string_view local, std::string_view ns) const {
    for (const auto& [name, value] : Attributes)
        if (name->Local == local && name->Namespace == ns)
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

constexpr char kSeparator = '\x01';

// Names by the text expat gives ("namespace\x01local\x01prefix"), looked up without
// copying it; the entries never move.
struct NameTable {
    std::deque<std::pair<std::string, XmlName>> entries;
    std::unordered_map<std::string_view, const XmlName*> byRaw;
};

}  // namespace

struct AccountedXmlReader::Impl {
    Source source;
    OperationAccounting& budget;
    std::stop_token stop;
    XML_Parser parser = nullptr;
    std::shared_ptr<NameTable> names = std::make_shared<NameTable>();

    int64_t charged = 0;
    size_t pendingText = 0;
    std::exception_ptr failure;

    // What is being built: everything (Load) or the subtree of a wanted record.
    bool whole = false;
    std::string_view wantLocal, wantNs;
    std::vector<XmlElement*> stack;
    std::vector<const XmlName*> open;  // every open element, built or not
    XmlElement built;
    bool ready = false;
    bool finished = false;  // the whole input was given to the parser
    std::vector<char> buffer = std::vector<char>(64 * 1024);

    Impl(Source s, OperationAccounting& b, std::stop_token t)
        : source(std::move(s)), budget(b), stop(std::move(t)) {
        parser = XML_ParserCreateNS(nullptr, kSeparator);
        if (!parser)
            throw std::bad_alloc();
        XML_SetReturnNSTriplet(parser, XML_TRUE);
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
        budget.Reserve(bytes);
        charged += bytes;
    }

    const XmlName* Intern(const XML_Char* raw) {
        const std::string_view text(raw);
        const auto found = names->byRaw.find(text);
        if (found != names->byRaw.end())
            return found->second;
        // "namespace\x01local\x01prefix", or a bare local name outside any namespace.
        XmlName name;
        const size_t first = text.find(kSeparator);
        if (first == std::string_view::npos) {
            name.Local = text;
        } else {
            name.Namespace = text.substr(0, first);
            const size_t second = text.find(kSeparator, first + 1);
            name.Local = text.substr(first + 1, second == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : second - first - 1);
            if (second != std::string_view::npos)
                name.Qualified = std::string(text.substr(second + 1)) + ":";
        }
        name.Qualified += name.Local;
        budget.Reserve(static_cast<int64_t>(name.Qualified.size()) * 2 + 64);
        auto& entry = names->entries.emplace_back(std::string(text), std::move(name));
        names->byRaw.emplace(entry.first, &entry.second);
        return &entry.second;
    }

    void FlushText() {
        if (pendingText == 0)
            return;
        Charge(static_cast<int64_t>(pendingText) * 4 + 128);
        pendingText = 0;
    }

    void Fail(std::exception_ptr error) {
        if (!failure)
            failure = std::move(error);
        XML_StopParser(parser, XML_FALSE);
    }

    template <class F>
    static void Guard(void* data, F&& f) {
        auto* self = static_cast<Impl*>(data);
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
            if (self.stop.stop_requested())
                throw OperationCancelled();
            self.FlushText();
            const XmlName* name = self.Intern(rawName);
            int64_t cost = static_cast<int64_t>(name->Qualified.size()) * 2 + 128;
            std::vector<std::pair<const XmlName*, std::string>> attributes;
            size_t count = 0;
            while (atts[count])
                count += 2;
            attributes.reserve(count / 2);
            for (const XML_Char** a = atts; *a; a += 2) {
                const XmlName* attribute = self.Intern(a[0]);
                const size_t length = std::char_traits<char>::length(a[1]);
                cost += static_cast<int64_t>(attribute->Qualified.size()) * 2 + 96 +
                        static_cast<int64_t>(length) * 4;
                attributes.emplace_back(attribute, std::string(a[1], length));
            }
            self.Charge(cost);
            self.open.push_back(name);
            const bool wanted = self.whole || !self.stack.empty() ||
                                (name->Local == self.wantLocal && name->Namespace == self.wantNs);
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
            if (XML_GetCurrentByteCount(self.parser) > 0)
                self.Charge(static_cast<int64_t>(name->Qualified.size()) * 2 + 128);
            if (self.stack.empty())
                return;
            self.stack.pop_back();
            if (self.stack.empty()) {
                self.ready = true;
                if (!self.whole)
                    XML_StopParser(self.parser, XML_TRUE);
            }
        });
    }

    static void OnText(void* data, const XML_Char* text, int length) {
        Guard(data, [&](Impl& self) {
            self.pendingText += static_cast<size_t>(length);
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
        if (failure)
            std::rethrow_exception(failure);
        throw XmlDamagedError(std::string("XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                              ", строка " + std::to_string(XML_GetCurrentLineNumber(parser)));
    }

    // Runs the parser until a record is ready or the input ends.
    void Pump() {
        XML_ParsingStatus status;
        XML_GetParsingStatus(parser, &status);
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
    while (!impl_->finished)
        impl_->Pump();
    if (!impl_->ready)
        throw XmlDamagedError("XML: пустой документ");
    impl_->built.Names = impl_->names;
    return std::move(impl_->built);
}

bool AccountedXmlReader::Next(std::string_view local, std::string_view ns, XmlElement& out) {
    Impl& impl = *impl_;
    impl.budget.Release(impl.charged);
    impl.charged = 0;
    impl.wantLocal = local;
    impl.wantNs = ns;
    impl.ready = false;
    XML_ParsingStatus status;
    XML_GetParsingStatus(impl.parser, &status);
    if (impl.finished && status.parsing != XML_SUSPENDED)
        return false;
    impl.Pump();
    if (!impl.ready)
        return false;
    impl.built.Names = impl.names;
    out = std::move(impl.built);
    impl.built = XmlElement();
    return true;
}

int64_t AccountedXmlReader::Charged() const { return impl_->charged; }

}  // namespace daduz
