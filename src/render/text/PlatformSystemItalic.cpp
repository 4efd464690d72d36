/*
 * Makes an italic family of the system interface font per weight on first request and remembers
 * the outcome. TryFamily holds the shared lock while Create reads the font file through the bound
 * export, Instantiate cuts a face from it with HarfBuzz, and the registrar hands the result to the
 * toolkit. Invalid data at a step leaves a remembered absence and a message for LastFailure, and
 * PlatformInterfaceFont then falls back to the ordinary interface family. The registrar has to be
 * set before the first request, since a weight that failed for lack of one stays failed.
 */
#include "render/text/PlatformSystemItalic.h"

#include <hb-subset.h>
#include <hb.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/PlatformBridge.h"

namespace daduz {

namespace {

constexpr int32_t kFileLimit = 33'554'432;

struct State {
    std::mutex lock;
    std::map<int32_t, std::optional<std::string>> families;
    std::optional<std::string> lastFailure;
    PlatformSystemItalic::Export bound = nullptr;
    PlatformSystemItalic::Registrar registrar;
};

State& Shared() {
    static State* state = new State();  // lives for the process
    return *state;
}

// Owns one HarfBuzz reference and drops it at scope end, also when a step throws. Copying is off,
// as two owners would drop the same reference twice.
template <class T, void (*Destroy)(T*)>
struct Hb {
    T* p;
    explicit Hb(T* value) : p(value) {}
    ~Hb() { Destroy(p); }
    Hb(const Hb&) = delete;
    Hb& operator=(const Hb&) = delete;
};

}  // namespace

void PlatformSystemItalic::SetRegistrar(Registrar registrar) {
    std::lock_guard<std::mutex> guard(Shared().lock);
    Shared().registrar = std::move(registrar);
}

// Weights other than 100, 200 and so on up to 900 are refused before the lock and leave no entry:
// 450 % 100 is 50, so 450 gives none.
std::optional<std::string> PlatformSystemItalic::TryFamily(int32_t weight, bool italic) {
    if (!italic || weight < 100 || weight > 900 || weight % 100 != 0) {
        return std::nullopt;
    }
    State& s = Shared();
    // Held through Create, so two threads cannot make the same weight twice. The mutex is not
    // recursive: Create and the registrar it calls must not come back to a method here that locks.
    std::lock_guard<std::mutex> guard(s.lock);
    if (auto it = s.families.find(weight); it != s.families.end()) {
        return it->second;
    }
    std::optional<std::string> family;
    try {
        family = Create(weight);
        // A success clears the message of an earlier weight's failure; a cached answer leaves it
        // as it is.
        s.lastFailure.reset();
    } catch (const InvalidDataError& e) {
        s.lastFailure = e.what();
    } catch (const std::invalid_argument& e) {
        s.lastFailure = e.what();
    }
    // A weight that failed is not tried again in this process.
    s.families.emplace(weight, family);
    return family;
}

std::optional<PlatformSystemItalic::Trait> PlatformSystemItalic::TryTrait(const void* identity) {
    return InterfaceFaceTraits::Find(identity);
}

// Uses the shared state without locking, so the caller has to hold the lock, as TryFamily does.
std::string PlatformSystemItalic::Create(int32_t weight) {
    State& s = Shared();
    if (s.bound == nullptr) {
        s.bound = reinterpret_cast<Export>(PlatformBridge::Export("labelpexton_system_font_sfnt"));
    }
    const int32_t n = s.bound(weight, 1, nullptr, 0);
    if (n < 1 || n > kFileLimit) {
        throw InvalidDataError("Системный курсив не предоставил допустимые таблицы шрифта.");
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    // The same length must come back, or the buffer may hold a cut or mixed file.
    if (s.bound(weight, 1, reinterpret_cast<uint8_t*>(bytes.data()), n) != n) {
        throw InvalidDataError("Таблицы системного курсива изменились во время чтения.");
    }
    const HarfBuzzFontInstance settings =
        PlatformSystemFontInstance::Query(weight, InterfaceFontStyle::Italic, 13);
    const std::string instance = Instantiate(bytes, settings);
    // Weight 700 registers under a key ending in Italic700, and the returned name is that key, a #
    // and the family the registrar reported.
    const std::string key = "fonts:DaduzPextonInstalledSystemItalic" + std::to_string(weight);
    std::optional<Registered> registered;
    if (s.registrar) {
        registered = s.registrar(key, "labelpexton-installed:memory-only", instance, weight);
    }
    if (!registered) {
        throw InvalidDataError(
            "Не удалось создать системное начертание через публичный интерфейс шрифтов.");
    }
    // Lets TryTrait find the weight and slant later from the toolkit's identity alone.
    InterfaceFaceTraits::Remember(registered->Identity, Trait{weight, InterfaceFontStyle::Italic});
    return key + "#" + registered->Family;
}

std::string PlatformSystemItalic::Instantiate(const std::string& bytes,
                                              const HarfBuzzFontInstance& settings) {
    Hb<hb_blob_t, hb_blob_destroy> blob(hb_blob_create(bytes.data(),
                                                       static_cast<unsigned>(bytes.size()),
                                                       HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
    Hb<hb_face_t, hb_face_destroy> face(hb_face_create(blob.p, 0));
    Hb<hb_subset_input_t, hb_subset_input_destroy> input(hb_subset_input_create_or_fail());
    if (input.p == nullptr) {
        throw std::bad_alloc();
    }
    // Keep everything: every glyph (ids retained), every character the face maps, every
    // name, feature and script; no table dropped.
    hb_set_add_range(hb_subset_input_glyph_set(input.p), 0, hb_face_get_glyph_count(face.p) - 1);
    hb_face_collect_unicodes(face.p, hb_subset_input_unicode_set(input.p));
    for (hb_subset_sets_t set :
         {HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG,
          HB_SUBSET_SETS_LAYOUT_SCRIPT_TAG}) {
        // The sets start with HarfBuzz's defaults, so they are emptied first: inverting an empty
        // set gives the full one, while inverting the defaults would leave those out.
        hb_set_clear(hb_subset_input_set(input.p, set));
        hb_set_invert(hb_subset_input_set(input.p, set));
    }
    hb_set_clear(hb_subset_input_set(input.p, HB_SUBSET_SETS_DROP_TABLE_TAG));
    hb_subset_input_set_flags(input.p, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NAME_LEGACY |
                                           HB_SUBSET_FLAGS_PASSTHROUGH_UNRECOGNIZED);
    // Optical size stays variable, so the face still follows the size it is shaped at.
    for (const auto& v : settings.Variations) {
        if (v.Tag == HB_TAG('o', 'p', 's', 'z')) {
            continue;
        }
        // An axis the face does not have makes this fail and ends the whole attempt, rather than
        // giving a face in the wrong style.
        if (!hb_subset_input_pin_axis_location(input.p, face.p, v.Tag, v.Value)) {
            throw InvalidDataError("Не удалось выбрать системную ось начертания.");
        }
    }
    Hb<hb_face_t, hb_face_destroy> subset(hb_subset_or_fail(face.p, input.p));
    if (subset.p == nullptr) {
        throw InvalidDataError("Не удалось создать временный системный экземпляр шрифта.");
    }
    Hb<hb_blob_t, hb_blob_destroy> result(hb_face_reference_blob(subset.p));
    unsigned length = 0;
    const char* data = hb_blob_get_data(result.p, &length);
    if (data == nullptr || length == 0 || length > static_cast<unsigned>(kFileLimit)) {
        throw InvalidDataError("Недопустимый размер системного экземпляра шрифта.");
    }
    // The data belongs to the blob, which goes at return, so it is copied out.
    return std::string(data, length);
}

std::optional<std::string> PlatformSystemItalic::LastFailure() {
    std::lock_guard<std::mutex> guard(Shared().lock);
    return Shared().lastFailure;
}

void PlatformSystemItalic::UseExportForTesting(Export e) {
    std::lock_guard<std::mutex> guard(Shared().lock);
    Shared().bound = e;
}

// Drops the registrar as well, so a test has to set one again before it asks for a family.
void PlatformSystemItalic::ResetForTesting() {
    std::lock_guard<std::mutex> guard(Shared().lock);
    State& s = Shared();
    s.families.clear();
    InterfaceFaceTraits::Clear();
    s.lastFailure.reset();
    s.bound = nullptr;
    s.registrar = nullptr;
}

std::string PlatformInterfaceFont::Family(int32_t weight, bool italic) {
    if (auto family = PlatformSystemItalic::TryFamily(weight, italic)) {
        return *family;
    }
    return PlatformSystemItalic::kInterfaceFamily;
}

}  // namespace daduz
