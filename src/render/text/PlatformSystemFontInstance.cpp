/*
 * Asks the platform for the system font's instance settings and caches the answers. Resolve
 * chooses the weight and style, Query turns a missing answer into an exception, Get looks in the
 * cache first, and ReadWith calls the platform export and parses its JSON. The cache and the
 * export pointer share one lock, which Get holds through the platform call and Read holds only
 * while binding.
 */
#include "render/text/PlatformSystemFontInstance.h"

#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "render/text/InterfaceFaceTraits.h"
#include "core/base/PlatformBridge.h"

namespace daduz {

namespace {

// The size enters by its bit pattern: a NaN size must not compare equal to every key.
using Key = std::tuple<uint64_t, int32_t, InterfaceFontStyle>;

struct State {
    std::mutex lock;
    std::map<Key, std::optional<PlatformSystemFontInstance::NativeInstance>> cache;
    PlatformSystemFontInstance::Export bound = nullptr;
};

State& Shared() {
    static State* state = new State();  // lives for the process
    return *state;
}

// Looks the export up on first use and keeps it. It takes no lock, so the caller must hold
// Shared().lock; that mutex is not recursive, and locking it here again would break Get.
PlatformSystemFontInstance::Export Bind() {
    State& s = Shared();
    if (s.bound == nullptr) {
        s.bound = reinterpret_cast<PlatformSystemFontInstance::Export>(
            PlatformBridge::Export("labelpexton_system_font_instance_utf8"));
    }
    return s.bound;
}

// Reads with the instance lock held (Get) or not (Read called alone binds under it too).
std::optional<PlatformSystemFontInstance::NativeInstance> ReadWith(
    PlatformSystemFontInstance::Export call, int32_t weight, InterfaceFontStyle style,
    double pointSize) {
    // The platform is told only upright or italic, so Oblique asks for the same as Italic, though
    // the cache keys them apart.
    const int32_t italic = style != InterfaceFontStyle::Normal ? 1 : 0;
    // The first call passes no buffer and only learns the byte count; the second fills a buffer of
    // that size.
    const int32_t n = call(pointSize, weight, italic, nullptr, 0);
    if (n < 1 || n > 32'768) {
        return std::nullopt;
    }
    auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    const int32_t m = call(pointSize, weight, italic, buffer.get(), n);
    // The second answer may be shorter than the first, but a count above n would make the parse
    // read past the buffer.
    if (m < 1 || m > n) {
        return std::nullopt;
    }
    // The count includes one last byte that is not part of the JSON: an answer of 120 bytes parses
    // 119.
    const JsonValue json = JsonReader::Parse(
        std::string_view(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(m - 1)));
    PlatformSystemFontInstance::NativeInstance out;
    out.Settings.PointSize = static_cast<float>(ValueRules::N(json, "pointSize"));
    const JsonValue* axes = json.Find("axes");
    if (axes == nullptr || !axes->IsArray()) {
        throw PraloError("INVALID_ARRAY", "axes");
    }
    for (const JsonValue& axis : axes->Items()) {
        const double tag = ValueRules::N(axis, "tag");
        // The range is tested first because converting a double too large for uint32_t is
        // undefined. The round trip then refuses fractions: 2.5 converts to 2, which no longer
        // matches.
        if (tag < 0 || tag > 4294967295.0 ||
            tag != static_cast<double>(static_cast<uint32_t>(tag))) {
            throw PraloError("INVALID_NUMBER", "tag");
        }
        out.Settings.Variations.push_back(
            {static_cast<uint32_t>(tag), static_cast<float>(ValueRules::N(axis, "value"))});
    }
    out.Postscript = ValueRules::S(json, "postscript");
    out.Family = ValueRules::S(json, "family");
    return out;
}

}  // namespace

std::optional<PlatformSystemFontInstance::NativeInstance> PlatformSystemFontInstance::Get(
    int32_t weight, InterfaceFontStyle style, double pointSize) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    const Key key{std::bit_cast<uint64_t>(pointSize), weight, style};
    if (auto it = s.cache.find(key); it != s.cache.end()) {
        return it->second;
    }
    auto result = ReadWith(Bind(), weight, style, pointSize);
    // A full cache is emptied as a whole before the new entry goes in, so it never holds more than
    // 256.
    if (s.cache.size() >= 256) {
        s.cache.clear();
    }
    // Empty results are stored too, so a refusal is not asked again until the cache is cleared. An
    // exception from ReadWith skips this line, and the next call asks afresh.
    s.cache.emplace(key, result);
    return result;
}

HarfBuzzFontInstance PlatformSystemFontInstance::Query(int32_t weight, InterfaceFontStyle style,
                                                       double pointSize) {
    auto instance = Get(weight, style, pointSize);
    if (!instance) {
        throw InvalidDataError("Системный шрифт не предоставил параметры экземпляра.");
    }
    return instance->Settings;
}

std::optional<HarfBuzzFontInstance> PlatformSystemFontInstance::Resolve(
    const InterfaceTypeface& typeface, double pointSize) {
    // A remembered face wins over the family names. If the platform has no answer for it, Query
    // throws, while the family branch below falls through to an empty result.
    if (auto trait = InterfaceFaceTraits::Find(typeface.Identity)) {
        return Query(trait->Weight, trait->Style, pointSize);
    }
    if (typeface.FamilyName == "System Font" || typeface.FamilyName == ".SF NS" ||
        typeface.PlatformFamilyName == InterfaceFaceTraits::kInterfaceFamily) {
        auto instance = Get(typeface.PlatformWeight, typeface.PlatformStyle, pointSize);
        if (instance) {
            return instance->Settings;
        }
    }
    return std::nullopt;
}

// Neither reads nor fills the cache, and makes the platform call after the lock is released.
std::optional<PlatformSystemFontInstance::NativeInstance> PlatformSystemFontInstance::Read(
    int32_t weight, InterfaceFontStyle style, double pointSize) {
    Export call;
    {
        std::lock_guard<std::mutex> guard(Shared().lock);
        call = Bind();
    }
    return ReadWith(call, weight, style, pointSize);
}

size_t PlatformSystemFontInstance::CachedCountForTesting() {
    std::lock_guard<std::mutex> guard(Shared().lock);
    return Shared().cache.size();
}

void PlatformSystemFontInstance::UseExportForTesting(Export e) {
    std::lock_guard<std::mutex> guard(Shared().lock);
    Shared().bound = e;
    // Cached answers came from the former export, so they go in the same locked step.
    Shared().cache.clear();
}

}  // namespace daduz
