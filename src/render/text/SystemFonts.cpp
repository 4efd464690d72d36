/*
 * Lists the fonts fontconfig knows on first use and answers family and face lookups from that
 * copy. Default and FromFolders load a configuration; the public lookups go through Listed, which
 * runs List under the lock and skips the lock once the listing is there. List fills families_ and
 * styles_, sorts them and sets listed_ last; after that neither changes, so threads can read them
 * together.
 */
#include "render/text/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <tuple>

namespace daduz {

namespace {

// Gives an empty string when the pattern has no value at this id. fontconfig owns the characters,
// so they are copied out before the pattern goes.
std::string StringOf(FcPattern* p, const char* object, int id = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, id, &value) == FcResultMatch && value != nullptr) {
        return reinterpret_cast<const char*>(value);
    }
    return {};
}

}  // namespace

struct SystemFonts::Config {
    FcConfig* handle;

    explicit Config(FcConfig* config) : handle(config) {}
    ~Config() { FcConfigDestroy(handle); }
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
};

SystemFonts::SystemFonts(std::unique_ptr<Config> config) : config_(std::move(config)) {}

SystemFonts::~SystemFonts() = default;

// If loading throws, the static stays unset and the next call tries again.
std::shared_ptr<SystemFonts> SystemFonts::Default() {
    static std::shared_ptr<SystemFonts> instance = [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr) {
            throw std::runtime_error("fontconfig could not load its configuration");
        }
        return std::shared_ptr<SystemFonts>(new SystemFonts(std::make_unique<Config>(config)));
    }();
    return instance;
}

std::shared_ptr<SystemFonts> SystemFonts::FromFolders(
    const std::vector<std::filesystem::path>& dirs) {
    FcConfig* created = FcConfigCreate();
    if (created == nullptr) {
        throw std::runtime_error("fontconfig could not create a configuration");
    }
    auto owned = std::make_unique<Config>(created);
    FcConfig* config = owned->handle;
    // A private configuration has no cache folder of its own; scans go to a temporary one.
    const auto cache = std::filesystem::temp_directory_path() / "daduz-fontconfig-cache";
    const std::string xml = "<fontconfig><cachedir>" + cache.string() + "</cachedir></fontconfig>";
    // Has to come before the folders: adding one scans it at once and looks for the cache folder
    // then.
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
    for (const auto& dir : dirs) {
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()));
    }
    return std::shared_ptr<SystemFonts>(new SystemFonts(std::move(owned)));
}

void SystemFonts::List() {
    // A thread that waited for the lock finds the work done here. Relaxed is enough, as the lock
    // already orders this read after the other thread's writes.
    if (!listed_.load(std::memory_order_relaxed)) {
        FcConfig* config = config_->handle;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        // fontconfig returns just the properties named here, so one that is read below but left
        // out would look absent.
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME,
                                                FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        std::vector<Face> faces;
        std::vector<std::vector<std::string>> familiesOf;
        if (set != nullptr) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* p = set->fonts[i];
                Face face;
                face.file = StringOf(p, FC_FILE);
                if (face.file.empty()) {
                    continue;
                }
                int index = 0;
                // A value of 65537 has 1 in its upper half and is skipped; 1 has 0 there and
                // becomes face 1.
                FcPatternGetInteger(p, FC_INDEX, 0, &index);
                // The upper 16 bits of a fontconfig index name a named instance of a
                // variable font; those are not separate faces of the file.
                if (index >> 16 != 0) {
                    continue;
                }
                face.index = index & 0xFFFF;
                face.family = StringOf(p, FC_FAMILY);
                face.postscript = StringOf(p, FC_POSTSCRIPT_NAME);
                double weight = FC_WEIGHT_REGULAR;
                // Without a single weight in the pattern the regular value stays. fontconfig's own
                // scale is turned into the OpenType one and rounded: 80 becomes 400, 200 becomes
                // 700.
                FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
                face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
                int slant = FC_SLANT_ROMAN;
                FcPatternGetInteger(p, FC_SLANT, 0, &slant);
                face.upright = slant == FC_SLANT_ROMAN;
                std::vector<std::string> names;
                for (int id = 0;; ++id) {
                    std::string name = StringOf(p, FC_FAMILY, id);
                    if (name.empty()) {
                        break;
                    }
                    names.push_back(std::move(name));
                }
                // Both lists grow together, so entry i of one belongs to entry i of the other.
                faces.push_back(std::move(face));
                familiesOf.push_back(std::move(names));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);

        std::set<std::string> seen;
        for (size_t i = 0; i < faces.size(); ++i) {
            for (const auto& name : familiesOf[i]) {
                if (seen.insert(name).second) {
                    families_.push_back(name);
                }
                // The face is filed under each of its names, while its own family field keeps the
                // first.
                styles_[name].push_back(faces[i]);
            }
        }
        for (auto& [name, list] : styles_) {
            // As fontconfig sorts a family for its default request: upright before
            // slanted, then by distance from the regular weight, so that the first face
            // that fits a bold or italic request is the plainest one.
            std::sort(list.begin(), list.end(), [](const Face& a, const Face& b) {
                const int sa = a.upright ? 0 : 1, sb = b.upright ? 0 : 1;
                const int da = std::abs(a.weight - 400), db = std::abs(b.weight - 400);
                // Upright 400, 300 and 700 have distances 0, 100 and 300 and sort in that order,
                // with an italic 400 after them. File and index settle ties.
                return std::tie(sa, da, a.file, a.index) < std::tie(sb, db, b.file, b.index);
            });
        }
        std::sort(families_.begin(), families_.end());
        // Set last: the release pairs with the acquire in Listed, so a thread that sees true also
        // sees the filled lists.
        listed_.store(true, std::memory_order_release);
    }
}

void SystemFonts::Listed() {
    if (listed_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(lock_);
    List();
}

std::vector<std::string> SystemFonts::FamilyNames() {
    Listed();
    return families_;
}

bool SystemFonts::HasFamily(const std::string& family) {
    Listed();
    return std::binary_search(families_.begin(), families_.end(), family);
}

// The reference stays good while this object lives, as the map does not change after listing; an
// unknown family gets a shared empty list.
const std::vector<SystemFonts::Face>& SystemFonts::StyleSet(const std::string& family) {
    Listed();
    static const std::vector<Face> none;
    auto it = styles_.find(family);
    return it == styles_.end() ? none : it->second;
}

int SystemFonts::StyleCount(const std::string& family) {
    return static_cast<int>(StyleSet(family).size());
}

// The index counts in List's sorted order; outside it the answer is null. A face found by another
// of its names is still made with its first family name.
std::shared_ptr<Typeface> SystemFonts::CreateTypeface(const std::string& family, int index) {
    const auto& set = StyleSet(family);
    if (index < 0 || static_cast<size_t>(index) >= set.size()) {
        return nullptr;
    }
    const Face& f = set[static_cast<size_t>(index)];
    return Typeface::Installed(f.file, f.index, f.family, f.postscript, f.weight, f.upright);
}

}  // namespace daduz
