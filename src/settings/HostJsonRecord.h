#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/json/Json.h"
#include "core/json/JsonWriter.h"
#include "settings/HostJsonCodec.h"
#include "settings/HostJsonShape.h"

namespace daduz {

// Builds a record's entry from its member list. A record is made through its constructor,
// which takes the readable members in declaration order:
//
//     static const auto entry = HostJsonRecordOf<SettingsRow>(
//         "SettingsRow",
//         HostJsonMember("version", &SettingsRow::version),
//         ...
//         HostJsonMember("captions", &SettingsRow::captions).OmitWhen(false));
//
// The names are escaped once, when the entry is made; writing walks the members in order
// with no look-up. Reading matches names exactly, keeps the last value of a repeated
// member, skips unknown ones (or refuses them under refuseUnknown) and fills what is
// missing with the member's default, else the empty value of its kind.

template <class T, class V, class Getter>
class HostJsonField {
  public:
    using Value = V;
    using Slot = std::optional<V>;

    HostJsonField(std::string_view name, Getter get)
        : name_(name), get_(get), sharedName_(std::make_shared<const std::string>(name)) {
        JsonWriter::String(name, prefix_);
        prefix_.push_back(':');
    }

    // The value a missing member takes.
    HostJsonField Default(V value) && {
        default_ = std::move(value);
        return std::move(*this);
    }
    // Left out of the JSON while it holds this value.
    HostJsonField OmitWhen(V value) && {
        omitWhen_ = std::move(value);
        return std::move(*this);
    }
    // The kind name a list or map shows in the text form, where it differs from the
    // default of its type.
    HostJsonField Kind(std::string_view kind) && {
        kind_ = kind;
        return std::move(*this);
    }

    std::string_view Name() const { return name_; }

    bool Take(std::string_view key, const JsonValue& value, const HostJsonOptions& options,
              Slot& slot) const {
        if (key != name_) {
            return false;
        }
        slot = HostJsonValue<V>::Read(value, options, name_);
        return true;
    }

    std::tuple<V> Arg(Slot& slot) const {
        if (slot) {
            return std::tuple<V>(std::move(*slot));
        }
        if (default_) {
            return std::tuple<V>(*default_);
        }
        return std::tuple<V>(HostJsonValue<V>::Missing());
    }

    void Write(const T& record, std::string& out, bool& first) const {
        const auto& value = (record.*get_)();
        if (omitWhen_ && value == *omitWhen_) {
            return;
        }
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out += prefix_;
        HostJsonValue<V>::Write(value, out);
    }

    void Tree(const T& record, JsonValue::Object& members) const {
        const auto& value = (record.*get_)();
        if (omitWhen_ && value == *omitWhen_) {
            return;
        }
        members.emplace_back(sharedName_, HostJsonValue<V>::Tree(value));
    }

    void Text(const T& record, std::string& out, bool& first) const {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += name_;
        out += " = ";
        HostJsonValue<V>::Text((record.*get_)(), out, kind_);
    }

    bool Same(const T& a, const T& b) const {
        return HostJsonValue<V>::Same((a.*get_)(), (b.*get_)());
    }
    size_t Hash(const T& record) const { return HostJsonValue<V>::Hash((record.*get_)()); }

  private:
    std::string name_;
    Getter get_;
    JsonString sharedName_;
    std::string prefix_;
    std::optional<V> default_;
    std::optional<V> omitWhen_;
    std::string_view kind_;
};

// A member derived from the others that the JSON carries only as an empty object: it is
// written as {} and skipped when read. It takes no part in equality or the text form.
template <class T>
class HostJsonEmptyObject {
  public:
    struct Slot {};

    explicit HostJsonEmptyObject(std::string_view name)
        : name_(name), sharedName_(std::make_shared<const std::string>(name)) {
        JsonWriter::String(name, prefix_);
        prefix_ += ":{}";
    }

    std::string_view Name() const { return name_; }
    bool Take(std::string_view key, const JsonValue&, const HostJsonOptions&, Slot&) const {
        return key == name_;
    }
    std::tuple<> Arg(Slot&) const { return {}; }
    void Write(const T&, std::string& out, bool& first) const {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out += prefix_;
    }
    void Tree(const T&, JsonValue::Object& members) const {
        members.emplace_back(sharedName_, JsonValue::MakeObject());
    }
    void Text(const T&, std::string&, bool&) const {}
    bool Same(const T&, const T&) const { return true; }
    size_t Hash(const T&) const { return 0; }

  private:
    std::string name_;
    JsonString sharedName_;
    std::string prefix_;
};

template <class T, class R>
auto HostJsonMember(std::string_view name, R (T::*get)() const) {
    return HostJsonField<T, std::remove_cvref_t<R>, R (T::*)() const>(name, get);
}
template <class T, class R>
auto HostJsonMember(std::string_view name, R (T::*get)() const noexcept) {
    return HostJsonField<T, std::remove_cvref_t<R>, R (T::*)() const noexcept>(name, get);
}

template <class T, class... Fields>
class HostJsonRecord final : public HostJsonRecordEntry<T> {
  public:
    HostJsonRecord(std::string_view name, Fields... fields)
        : name_(name), fields_(std::move(fields)...) {}

    std::string_view Name() const override { return name_; }

    void Write(const T& value, std::string& out) const override {
        out.push_back('{');
        bool first = true;
        std::apply([&](const auto&... f) { (f.Write(value, out, first), ...); }, fields_);
        out.push_back('}');
    }

    JsonValue Tree(const T& value) const override {
        JsonValue::Object members;
        members.reserve(sizeof...(Fields));
        std::apply([&](const auto&... f) { (f.Tree(value, members), ...); }, fields_);
        return JsonValue::MakeObject(std::move(members));
    }

    T Read(const JsonValue& node, const HostJsonOptions& options) const override {
        if (!node.IsObject()) {
            HostJsonFail("an object", name_);
        }
        Slots slots;
        for (const auto& [key, value] : node.Members()) {
            if (!TakeAny(*key, value, options, slots, Indices{}) && options.refuseUnknown) {
                HostJsonFail("no member named \"" + *key + "\"", name_);
            }
        }
        return Make(slots, Indices{});
    }

    T Missing() const override {
        Slots slots;
        return Make(slots, Indices{});
    }

    void Text(const T& value, std::string& out) const override {
        out += name_;
        out += " { ";
        bool first = true;
        std::apply([&](const auto&... f) { (f.Text(value, out, first), ...); }, fields_);
        out += first ? "}" : " }";
    }

    bool Same(const T& a, const T& b) const override {
        return std::apply([&](const auto&... f) { return (f.Same(a, b) && ...); }, fields_);
    }

    size_t Hash(const T& value) const override {
        size_t seed = std::hash<std::string_view>{}(name_);
        std::apply([&](const auto&... f) { ((seed = HostJsonCombine(seed, f.Hash(value))), ...); },
                   fields_);
        return seed;
    }

  private:
    using Slots = std::tuple<typename Fields::Slot...>;
    using Indices = std::index_sequence_for<Fields...>;

    template <size_t... I>
    bool TakeAny(std::string_view key, const JsonValue& value, const HostJsonOptions& options,
                 Slots& slots, std::index_sequence<I...>) const {
        return (std::get<I>(fields_).Take(key, value, options, std::get<I>(slots)) || ...);
    }

    template <size_t... I>
    T Make(Slots& slots, std::index_sequence<I...>) const {
        return std::make_from_tuple<T>(
            std::tuple_cat(std::get<I>(fields_).Arg(std::get<I>(slots))...));
    }

    std::string name_;
    std::tuple<Fields...> fields_;
};

template <class T, class... Fields>
HostJsonRecord<T, Fields...> HostJsonRecordOf(std::string_view name, Fields... fields) {
    return HostJsonRecord<T, Fields...>(name, std::move(fields)...);
}

}  // namespace daduz
