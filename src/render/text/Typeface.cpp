/*
 * Turns a font's bytes into glyph ids, scaled metrics and vector outlines through FreeType. A
 * typeface built from bytes opens its face at once, while one that names an installed file opens
 * it in Load on first need. After construction the face is used only under faceLock_, and the
 * library lock is taken inside it when a face is opened or closed. Results are kept in forms that
 * need no face: blocks of glyph ids, one set of metrics in font units, and outlines both in font
 * units and at the sizes asked for. The outline lock is never held together with faceLock_.
 */
#include "render/text/Typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/base/FileBytes.h"

namespace daduz {

namespace {

// FreeType needs one library object, and opening or closing faces on it must not overlap.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    std::mutex lock;
    FreeTypeLibrary() {
        // A throw here leaves the static in Library() unset, so the next call tries to start
        // FreeType again.
        if (FT_Init_FreeType(&library) != 0) {
            throw std::runtime_error("FreeType could not start");
        }
    }
};

// The object is never deleted, so a face closed while the process is ending still finds the
// library and its lock.
FreeTypeLibrary& Library() {
    static FreeTypeLibrary* instance = new FreeTypeLibrary();  // lives for the process
    return *instance;
}

// FreeType reads from the given bytes for as long as the face is open and does not copy them, so
// the caller must keep the string alive and unchanged until the face is closed. Returns null when
// no usable face can be opened.
FT_Face OpenFace(const std::string& bytes, int index) {
    auto& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), index, &face) != 0) {
        return nullptr;
    }
    // A face with bitmaps only has no outlines to give, and later code divides by the em size, so
    // neither kind gets past this point. The guard is still held for the close.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

struct OutlineBuilder {
    VectorPath* out;
    double scale;
    double skewX;

    // Fonts measure y upwards and the path measures it downwards, hence the minus. At size 12 with
    // 1000 units per em the scale is 0.012, so (500, 700) becomes (6, -8.4). A skewX of -0.25 then
    // moves x to 8.1: a negative skew leans the tops to the right.
    PointF Map(const FT_Vector* v) const {
        const double x = v->x * scale;
        const double y = -v->y * scale;
        return {static_cast<float>(x + skewX * y), static_cast<float>(y)};
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    // FreeType reports no end of a contour, so the start of the next one closes the last. The
    // final contour has no move after it and is closed by Typeface::Outline.
    if (!b->out->IsEmpty()) {
        b->out->Close();
    }
    const PointF p = b->Map(to);
    b->out->MoveTo(p.X, p.Y);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    const PointF p = b->Map(to);
    b->out->LineTo(p.X, p.Y);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    const PointF c = b->Map(control), p = b->Map(to);
    b->out->QuadTo(c.X, c.Y, p.X, p.Y);
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    const PointF a = b->Map(c1), c = b->Map(c2), p = b->Map(to);
    b->out->CubicTo(a.X, a.Y, c.X, c.Y, p.X, p.Y);
    return 0;
}

// A glyph's outline in font units as FreeType decomposes it, kept so that each size is
// made from it without the face: the sizes a text fit tries made every thread wait for the
// face's lock to load the same glyphs again.
struct UnitOutline {
    enum class Step : uint8_t { Move, Line, Conic, Cubic };
    std::vector<Step> steps;
    // One point for a move or a line, two for a conic, three for a cubic: x and y as font
    // units, which fit 32 bits; a reading with one that does not keeps them all at full width.
    std::vector<int32_t> units;
    // Receives each point during the reading. After Settle at most one of the two vectors holds
    // points, and Replay tells which by whether this one is empty.
    std::vector<FT_Vector> wide;
    // Stays 0 when nothing was drawn, so drawn must be checked before dividing by it.
    FT_UShort unitsPerEm = 0;
    bool drawn = false;  // FreeType gave the glyph an outline

    static int Move(const FT_Vector* to, void* user) {
        return static_cast<UnitOutline*>(user)->Add(Step::Move, {to});
    }
    static int Line(const FT_Vector* to, void* user) {
        return static_cast<UnitOutline*>(user)->Add(Step::Line, {to});
    }
    static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        return static_cast<UnitOutline*>(user)->Add(Step::Conic, {control, to});
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        return static_cast<UnitOutline*>(user)->Add(Step::Cubic, {c1, c2, to});
    }
    // Points go in flat, in the order of the steps, with no count stored: the kind of step alone
    // tells Replay how many to take. Returning 0 lets FreeType go on, as any other value would
    // stop the decomposition.
    int Add(Step step, std::initializer_list<const FT_Vector*> at) {
        steps.push_back(step);
        for (const FT_Vector* v : at) {
            wide.push_back(*v);
        }
        return 0;
    }
    // Once read: the points narrowed where they all fit, and no room kept beyond them.
    void Settle() {
        // FT_Pos is a signed long, which is 64 bits wide on some platforms and 32 on others, where
        // this test always holds.
        const auto fits = [](FT_Pos v) {
            return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        };
        if (std::all_of(wide.begin(), wide.end(), [&](const FT_Vector& v) { return fits(v.x) && fits(v.y); })) {
            units.reserve(wide.size() * 2);
            for (const FT_Vector& v : wide) {
                units.push_back(static_cast<int32_t>(v.x));
                units.push_back(static_cast<int32_t>(v.y));
            }
            // Swapping with a fresh vector frees the memory, which clear() would keep, and leaves
            // wide empty as Replay expects.
            std::vector<FT_Vector>().swap(wide);
        } else {
            wide.shrink_to_fit();
        }
        steps.shrink_to_fit();
    }

    // The outline as the builder makes it, step by step as FreeType gave them.
    void Replay(OutlineBuilder& builder) const {
        // Counts points, not steps. For a move, a conic and a line, the move takes point 0 (units
        // 0 and 1), the conic points 1 and 2 (units 2 to 5), and the line point 3 (units 6 and 7).
        size_t next = 0;
        FT_Vector p[3];
        const auto take = [&](int n) {
            for (int k = 0; k < n; ++k, ++next) {
                p[k] = wide.empty() ? FT_Vector{units[2 * next], units[2 * next + 1]} : wide[next];
            }
        };
        for (const Step step : steps) {
            switch (step) {
                case Step::Move:
                    take(1);
                    MoveTo(p, &builder);
                    break;
                case Step::Line:
                    take(1);
                    LineTo(p, &builder);
                    break;
                case Step::Conic:
                    take(2);
                    ConicTo(p, p + 1, &builder);
                    break;
                case Step::Cubic:
                    take(3);
                    CubicTo(p, p + 1, p + 2, &builder);
                    break;
            }
        }
    }
};

}  // namespace

// Owns one open FreeType face. Its destructor takes the library lock, so it must not be destroyed
// by code that already holds that lock.
struct Typeface::Face {
    FT_Face handle;

    explicit Face(FT_Face face) : handle(face) {}
    ~Face() {
        auto& lib = Library();
        std::lock_guard<std::mutex> guard(lib.lock);
        FT_Done_Face(handle);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

// Glyph, size bits, skew bits, synthetic bold.
struct Typeface::Outlines {
    // Applies to each of the two maps separately; a full map is emptied whole before the next
    // entry goes in.
    static constexpr size_t kLimit = 4096;
    using Key = std::tuple<uint32_t, uint32_t, uint32_t, bool>;
    // Read under a shared lock, the outline copied out there: the pages drawn on every
    // thread read the same glyphs, and a count on a shared outline made them queue.
    std::shared_mutex lock;
    // Sizes and skews are compared by their bits, which keeps the ordering valid even for a NaN;
    // 0.0 and -0.0 count as different keys.
    std::map<Key, VectorPath> kept;
    // By glyph and synthetic bold, under the same lock.
    std::map<std::pair<uint32_t, bool>, std::shared_ptr<const UnitOutline>> units;
};

// Metrics in font units, copied out of the face once so that any size can be computed without its
// lock.
struct Typeface::Units {
    int UnitsPerEm = 0;
    int Ascender = 0;
    int Descender = 0;
    int Height = 0;
    int UnderlineThickness = 0;
    int UnderlinePosition = 0;
    bool Strikeout = false;
    int StrikeoutSize = 0;
    int StrikeoutPosition = 0;
};

// Glyph ids of the basic plane in blocks of 256 code points, each filled under the face's
// lock on first use and read without it afterwards: shaping asks for a glyph per code
// unit, from every thread at once.
struct Typeface::Glyphs {
    static constexpr size_t kBlock = 256;
    using Block = std::array<uint32_t, kBlock>;
    // 256 slots of 256 code points each; null means the block has not been filled yet.
    std::array<std::atomic<const Block*>, 0x10000 / kBlock> blocks{};
    // Blocks are not removed while the typeface lives, so a pointer read from a slot stays valid
    // without a lock.
    std::vector<std::unique_ptr<const Block>> owned;  // under the face's lock
};

Typeface::Typeface() : outlines_(std::make_unique<Outlines>()), glyphs_(std::make_unique<Glyphs>()) {}

// Returns null for missing bytes, a negative index or data FreeType cannot open. The typeface
// shares ownership of the bytes because the open face keeps reading them.
std::shared_ptr<Typeface> Typeface::FromBytes(std::shared_ptr<const std::string> bytes,
                                              int faceIndex) {
    if (!bytes || faceIndex < 0) {
        return nullptr;
    }
    FT_Face face = OpenFace(*bytes, faceIndex);
    if (face == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Typeface> t(new Typeface());
    t->bytes_ = std::move(bytes);
    t->loaded_ = t->bytes_;
    t->face_ = std::make_unique<Face>(face);
    t->faceIndex_ = faceIndex;
    if (const char* ps = FT_Get_Postscript_Name(face)) {
        t->postscript_ = ps;
    }
    t->family_ = face->family_name != nullptr ? face->family_name : t->postscript_;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. Without a usable weight there, the
    // bold style flag chooses between 700 and 400.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0) {
        t->weight_ = os2->usWeightClass;
    } else {
        t->weight_ = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    }
    const bool oblique = os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & 0x200);
    t->upright_ = (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 && !oblique;
    return t;
}

// Nothing is opened or checked here: the description is taken as given, and a file that cannot be
// read or opened shows up later as an exception from Load.
std::shared_ptr<Typeface> Typeface::Installed(std::string file, int faceIndex, std::string family,
                                              std::string postscript, int weight, bool upright) {
    std::shared_ptr<Typeface> t(new Typeface());
    t->file_ = std::move(file);
    t->faceIndex_ = faceIndex;
    t->family_ = std::move(family);
    t->postscript_ = std::move(postscript);
    t->weight_ = weight;
    t->upright_ = upright;
    return t;
}

// The face is closed before the members holding its bytes are destroyed, whatever order they are
// declared in.
Typeface::~Typeface() {
    std::lock_guard<std::mutex> guard(faceLock_);
    face_.reset();
}

std::optional<std::string> Typeface::ReadFontData(size_t limit) const {
    if (bytes_) {
        if (bytes_->size() > limit) {
            return std::nullopt;
        }
        return *bytes_;
    }
    if (file_.empty()) {
        return std::nullopt;
    }
    try {
        // Asking for one byte beyond the limit lets a file that is too long be told from one that
        // fits exactly. The sum must not wrap, which is why Load passes npos - 1 and not npos.
        std::string data = FileBytes::ReadAll(file_, limit + 1);
        if (data.size() > limit) {
            return std::nullopt;
        }
        return data;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The caller must hold faceLock_. On failure it throws and face_ stays null, so the next call
// tries again.
void Typeface::Load() const {
    if (face_ != nullptr) {
        return;
    }
    // Installed faces are opened only when a glyph or metric of them is needed.
    auto data = ReadFontData(std::string::npos - 1);
    if (!data) {
        throw std::runtime_error("font file cannot be read");
    }
    // The bytes are moved to their lasting place before the face is opened, since FreeType keeps
    // pointing into them.
    loaded_ = std::make_shared<const std::string>(std::move(*data));
    FT_Face face = OpenFace(*loaded_, faceIndex_);
    if (face == nullptr) {
        throw std::runtime_error("font file cannot be opened");
    }
    face_ = std::make_unique<Face>(face);
}

// Needs faceLock_ held by the caller. FreeType answers 0 for a character the font has no glyph
// for.
uint32_t Typeface::GlyphForLocked(char32_t c) const {
    Load();
    return FT_Get_Char_Index(face_->handle, c);
}

uint32_t Typeface::GlyphFor(char32_t c) const {
    // Code points above the basic plane are not kept: each call takes the lock and asks the face.
    if (c >= 0x10000) {
        std::lock_guard<std::mutex> guard(faceLock_);
        return GlyphForLocked(c);
    }
    // For U+4E2D this is slot 0x4E; the block starts at U+4E00 and the glyph sits at offset 0x2D.
    std::atomic<const Glyphs::Block*>& slot = glyphs_->blocks[c / Glyphs::kBlock];
    const Glyphs::Block* block = slot.load(std::memory_order_acquire);
    if (block == nullptr) {
        std::lock_guard<std::mutex> guard(faceLock_);
        // Another thread may have filled the block while this one waited. The mutex already orders
        // the two, so a relaxed load is enough.
        block = slot.load(std::memory_order_relaxed);
        if (block == nullptr) {
            auto filled = std::make_unique<Glyphs::Block>();
            const char32_t first = c - c % Glyphs::kBlock;
            for (size_t k = 0; k < Glyphs::kBlock; ++k) {
                (*filled)[k] = GlyphForLocked(first + char32_t(k));
            }
            block = filled.get();
            glyphs_->owned.push_back(std::move(filled));
            // The release pairs with the acquire load above, so a reader that sees the pointer
            // also sees the filled block. Storing comes after owned has taken the block; if
            // filling throws, the slot stays null and a later call starts over.
            slot.store(block, std::memory_order_release);
        }
    }
    return (*block)[c % Glyphs::kBlock];
}

int Typeface::UnitsPerEm() const {
    std::lock_guard<std::mutex> guard(faceLock_);
    Load();
    return face_->handle->units_per_EM;
}

FontMetrics Typeface::Metrics(float size) const {
    // If Load throws, the once flag is not set and the next call tries again. Once it succeeds,
    // units_ no longer changes and is read without a lock.
    std::call_once(unitsOnce_, [this] {
        std::lock_guard<std::mutex> guard(faceLock_);
        Load();
        FT_Face face = face_->handle;
        auto units = std::make_unique<Units>();
        units->UnitsPerEm = face->units_per_EM;
        units->Ascender = face->ascender;
        units->Descender = face->descender;
        units->Height = face->height;
        units->UnderlineThickness = face->underline_thickness;
        units->UnderlinePosition = face->underline_position;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            units->Strikeout = true;
            units->StrikeoutSize = os2->yStrikeoutSize;
            units->StrikeoutPosition = os2->yStrikeoutPosition;
        }
        units_ = std::move(units);
    });
    const Units& u = *units_;
    // With size 10, 1000 units per em, ascender 800, descender -200 and height 1200, k is 0.01:
    // ascent becomes -8, descent 2 and leading (1200 - 1000) * 0.01 = 2.
    const double k = static_cast<double>(size) / u.UnitsPerEm;
    FontMetrics m;
    m.ascent = static_cast<float>(-u.Ascender * k);
    m.descent = static_cast<float>(-u.Descender * k);
    m.leading = static_cast<float>((u.Height - (u.Ascender - u.Descender)) * k);
    m.underlineThickness = static_cast<float>(u.UnderlineThickness * k);
    // FreeType gives the middle of the underline, and adding half the thickness yields its top
    // edge. Position -100 and thickness 50 at k = 0.01 give 0.75, below the baseline.
    m.underlinePosition = static_cast<float>(-(u.UnderlinePosition + u.UnderlineThickness / 2.0) * k);
    m.underlineValid = u.UnderlineThickness > 0;
    if (u.Strikeout) {
        m.strikeoutThickness = static_cast<float>(u.StrikeoutSize * k);
        // The OS/2 value is already the top edge of the stroke, so only its sign changes.
        m.strikeoutPosition = static_cast<float>(-u.StrikeoutPosition * k);
        m.strikeoutValid = true;
    }
    return m;
}

// Looks first for the finished path, then for the glyph in font units, and goes to the face only
// when both are missing. A glyph without an outline gives an empty path.
VectorPath Typeface::Outline(uint32_t glyph, float size, bool embolden, float skewX) const {
    const Outlines::Key key{glyph, std::bit_cast<uint32_t>(size), std::bit_cast<uint32_t>(skewX),
                            embolden};
    {
        std::shared_lock<std::shared_mutex> guard(outlines_->lock);
        const auto it = outlines_->kept.find(key);
        if (it != outlines_->kept.end()) {
            return it->second;
        }
    }
    std::shared_ptr<const UnitOutline> unit;
    {
        std::shared_lock<std::shared_mutex> guard(outlines_->lock);
        const auto it = outlines_->units.find({glyph, embolden});
        if (it != outlines_->units.end()) {
            unit = it->second;
        }
    }
    if (!unit) {
        auto read = std::make_shared<UnitOutline>();
        {
            // The glyph slot the outline is read from belongs to the face: loading,
            // emboldening and reading it hold the face's lock, so no other thread loads
            // over it meanwhile.
            std::lock_guard<std::mutex> face(faceLock_);
            Load();
            FT_Face handle = face_->handle;
            // Loading unscaled and unhinted gives font units, so one reading serves every size and
            // skew.
            if (FT_Load_Glyph(handle, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                handle->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Outline* outline = &handle->glyph->outline;
                if (embolden) {
                    // The strength is in font units too, by whole division: 41 for an em of 1000,
                    // 85 for one of 2048. It therefore grows with the size when replayed.
                    FT_Outline_Embolden(outline, handle->units_per_EM / 24);
                }
                FT_Outline_Funcs funcs{};
                funcs.move_to = UnitOutline::Move;
                funcs.line_to = UnitOutline::Line;
                funcs.conic_to = UnitOutline::Conic;
                funcs.cubic_to = UnitOutline::Cubic;
                FT_Outline_Decompose(outline, &funcs, read.get());
                // Must happen before the outline goes into the map, where other threads read it
                // without changing it.
                read->Settle();
                read->unitsPerEm = handle->units_per_EM;
                read->drawn = true;
            }
        }
        std::unique_lock<std::shared_mutex> guard(outlines_->lock);
        if (outlines_->units.size() >= Outlines::kLimit) {
            // Threads still replaying an outline hold their own shared pointer, so emptying the
            // map does not take it from them.
            outlines_->units.clear();
        }
        // Two threads may have read the same glyph at once; emplace keeps the first entry and both
        // go on with that one. A glyph that failed to load is kept as well, with drawn false,
        // which spares the face another try.
        unit = outlines_->units.emplace(std::pair{glyph, embolden}, std::move(read)).first->second;
    }
    VectorPath out;
    if (!unit->drawn) {
        return out;
    }
    OutlineBuilder builder{&out, static_cast<double>(size) / unit->unitsPerEm, skewX};
    unit->Replay(builder);
    if (!out.IsEmpty()) {
        out.Close();
    }
    std::unique_lock<std::shared_mutex> guard(outlines_->lock);
    if (outlines_->kept.size() >= Outlines::kLimit) {
        outlines_->kept.clear();
    }
    // Does nothing if another thread has stored the same key meanwhile; both paths come from the
    // same inputs.
    outlines_->kept.emplace(key, out);
    return out;
}

}  // namespace daduz
