#include "core/base/FailureText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/base/Errors.h"

namespace daduz {

namespace {

constexpr int kMaxCauses = 16;

std::string Demangle(const char* mangled) {
    if (!mangled) {
        return "unknown";
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    const std::string name = status == 0 && text ? std::string(text.get()) : std::string(mangled);
    // std::throw_with_nested wraps the thrown type in a library type of its own; the failure
    // is the type it wraps.
    constexpr std::string_view kNested = "std::_Nested_exception<";
    if (name.size() > kNested.size() && name.rfind(kNested, 0) == 0 && name.back() == '>') {
        return name.substr(kNested.size(), name.size() - kNested.size() - 1);
    }
    return name;
}

// The type of the failure being handled, whatever was thrown.
std::string CurrentTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? Demangle(type->name()) : "unknown";
}

std::exception_ptr CauseOf(const std::exception& error) {
    if (auto* io = dynamic_cast<const IoError*>(&error)) {
        if (io->Cause()) {
            return io->Cause();
        }
    }
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
        return nested->nested_ptr();
    }
    return nullptr;
}

}  // namespace

std::string FailureText::TypeName(const std::exception_ptr& failure) {
    if (!failure) {
        return "none";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return Demangle(typeid(e).name());
    } catch (...) {
        return CurrentTypeName();
    }
}

std::string FailureText::ShortName(std::string_view typeName) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < typeName.size(); ++i) {
        const char c = typeName[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < typeName.size() && typeName[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return std::string(typeName.substr(start));
}

std::string FailureText::Full(const std::exception_ptr& failure) {
    std::string text;
    std::exception_ptr current = failure;
    for (int level = 0; current && level < kMaxCauses; ++level) {
        if (level > 0) {
            text += "\n ---> ";
        }
        std::exception_ptr next;
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text += Demangle(typeid(e).name());
            text += ": ";
            text += e.what();
            next = CauseOf(e);
        } catch (...) {
            text += CurrentTypeName();
        }
        current = next;
    }
    return failure ? text : "none";
}

}  // namespace daduz
