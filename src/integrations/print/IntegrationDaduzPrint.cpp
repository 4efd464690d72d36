/*
 * Turns the PNG or PDF parts of a label file into editor pages that hold one image apiece, then
 * either prints those pages or saves the file, keeping a history of the job. ReadPages feeds both
 * routes: CapturePages collects its pages for printing, while SaveFileNow handles them one at a
 * time. PrintPages fits the rasters and reads the codes first, then checks and reserves the codes,
 * and only then sends commands to the printer. The code store of the profile is the shared state:
 * codes are checked and jobs started inside its lock, and a marked print also holds a lock on its
 * own job until its attempt is recorded.
 */
#include "integrations/print/IntegrationDaduzPrint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_map>

#include "codes/CodeShortageError.h"
#include "codes/MarketPageCodes.h"
#include "codes/PrintJobStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/ImageHeader.h"
#include "core/base/ParallelFor.h"
#include "core/culture/DateTimeOffset.h"
#include "core/culture/RussianCulture.h"
#include "core/json/ValueRules.h"
#include "core/storage/FaultLog.h"
#include "editor/EditorEngineBase.h"
#include "export/DaduzFileExport.h"
#include "marking/HonestPool.h"
#include "render/pdf/PdfPages.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/raster/RasterCodec.h"

namespace daduz {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStore = "runtime/profile/honest-codes.json";

// The tests run left to right, so the area is multiplied only after both sides have passed their
// own limit. A zero or negative side is refused as well.
bool PictureFits(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= IntegrationDaduzPrint::kMaxSide &&
           height <= IntegrationDaduzPrint::kMaxSide &&
           width * height <= IntegrationDaduzPrint::kMaxPixels;
}

// Only a view of the text: the string must outlive the span and stay unchanged while it is in use.
std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void CheckStop(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
}

// The temporary copy of a PDF part, gone when the reading of its pages ends however it ends.
class TemporaryPdf {
  public:
    TemporaryPdf(const std::string& bytes, const std::stop_token& stop) {
        const std::string folder = Paths::At("runtime/temp");
        fs::create_directories(folder);
        path_ = folder + "/" + Guid::New().Hex() + ".pdf";
        // Tested before the file is written, because a constructor that throws never runs its own
        // destructor and so could not remove the file.
        CheckStop(stop);
        Paths::Atomic(path_, bytes, bytes.size() + 1);
    }
    ~TemporaryPdf() {
        // The error_code overload keeps the destructor from throwing, which would end the program
        // if it ran while another exception was unwinding.
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    TemporaryPdf(const TemporaryPdf&) = delete;
    TemporaryPdf& operator=(const TemporaryPdf&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// A label file's part, never a link (the spool's own rule).
std::string PartText(const std::shared_ptr<const std::string>& part) {
    // A null part is read as empty bytes, so callers need no null test of their own.
    return part ? *part : std::string();
}

HonestCodeStore ProfileStore() { return HonestCodeStore(Paths::At(kStore)); }

using CodeMaps = std::map<const JsonValue*, IntegrationDaduzPrint::CodeMap>;

// The code texts of each distinct page, in page order.
std::vector<std::string> CodeTexts(const IntegrationDaduzPrint::Pages& pages, const CodeMaps& codes) {
    std::vector<std::string> texts;
    std::set<const JsonValue*> seen;
    for (const IntegrationDaduzPrint::Page& page : pages) {
        // Repeats are recognised by pointer, not by content. Pages of equal content count as one
        // only if the caller passes Prepared.Same, where they already share a pointer. The map
        // must hold an entry for each page given, since at() throws on a missing one.
        if (seen.insert(page.get()).second) {
            for (const auto& [key, text] : codes.at(page.get())) {
                texts.push_back(text);
            }
        }
    }
    return texts;
}

// What a print needs of its pages before anything is sent: the raster of each page and the
// codes of each distinct page, made on all cores. A page that cannot be fitted fails it
// first (the first such page), then a page whose codes cannot be read.
struct Prepared {
    std::vector<MonoRaster> Rasters;
    CodeMaps Codes;
    // The pages with each one of equal content to an earlier page replaced by that page:
    // what is saved and counted once per content.
    IntegrationDaduzPrint::Pages Same;
};

// Works in two steps of narrowing: pages to distinct pointers, then pointers to unique contents.
// For pages A, B, A, C where C has the content of A, distinct is A, B, C, unique is A, B and same
// is 0, 1, 0. Rasters then has four entries and Same reads A, B, A, A, so positions still match
// the input.
Prepared Prepare(const IntegrationDaduzPrint::Pages& pages, const DaduzPrinterProfile& profile) {
    std::vector<const JsonValue*> distinct;
    std::map<const JsonValue*, size_t> index;
    for (const IntegrationDaduzPrint::Page& page : pages) {
        if (index.emplace(page.get(), distinct.size()).second) {
            distinct.push_back(page.get());
        }
    }
    // Pages of equal content (a sticker printed many times) are fitted and read once.
    std::vector<std::string> digests(distinct.size());
    ParallelFor(distinct.size(), [&](size_t i) { digests[i] = ValueRules::Digest(*distinct[i]); });
    std::vector<size_t> same(distinct.size());
    std::vector<const JsonValue*> unique;
    {
        // The keys are views into digests, so that vector must not be resized or changed while
        // this map lives; the inner block ends the map early.
        std::unordered_map<std::string_view, size_t> byContent;
        for (size_t i = 0; i < distinct.size(); ++i) {
            const auto [at, added] = byContent.emplace(digests[i], unique.size());
            if (added) {
                unique.push_back(distinct[i]);
            }
            same[i] = at->second;
        }
    }
    std::vector<std::optional<MonoRaster>> rasters(unique.size());
    std::vector<IntegrationDaduzPrint::CodeMap> codes(unique.size());
    std::vector<std::exception_ptr> fitFailures(unique.size());
    std::vector<std::exception_ptr> codeFailures(unique.size());
    // Failures are kept per index instead of leaving the worker, so the error reported does not
    // depend on which thread fails first. Fitting and reading have separate handlers, so a failed
    // fit does not hide the result of reading. Workers write only to their own index, which needs
    // no lock.
    ParallelFor(unique.size(), [&](size_t i) {
        try {
            rasters[i] = IntegrationDaduzPrint::FitPage(*unique[i], profile);
        } catch (...) {
            fitFailures[i] = std::current_exception();
        }
        try {
            codes[i] = IntegrationDaduzPrint::PageCodes(*unique[i], false);
        } catch (...) {
            codeFailures[i] = std::current_exception();
        }
    });
    // Past this loop every entry of rasters is filled, which is what allows the unchecked
    // dereference below.
    for (const auto* failures : {&fitFailures, &codeFailures}) {
        for (const std::exception_ptr& failure : *failures) {
            if (failure) {
                std::rethrow_exception(failure);
            }
        }
    }
    Prepared prepared;
    prepared.Rasters.reserve(pages.size());
    prepared.Same.reserve(pages.size());
    std::vector<IntegrationDaduzPrint::Page> first(unique.size());
    for (const IntegrationDaduzPrint::Page& page : pages) {
        const size_t content = same[index.at(page.get())];
        prepared.Rasters.push_back(*rasters[content]);
        if (!first[content]) {
            first[content] = page;
        }
        prepared.Same.push_back(first[content]);
    }
    // Keyed by each distinct input pointer, not only by the first page of a content, so a lookup
    // works with the caller's pages as well as with Same.
    for (size_t i = 0; i < distinct.size(); ++i) {
        prepared.Codes.emplace(distinct[i], codes[same[i]]);
    }
    return prepared;
}

// StartMarkedJob over code maps already read.
std::unique_ptr<FieldNumbering> StartWith(const std::string& title, const std::string& printer,
                                          const IntegrationDaduzPrint::Pages& pages, const CodeMaps& codes,
                                          const IntegrationDaduzPrint::ShipmentIds& shipments,
                                          const std::function<void(FieldNumbering&)>& started) {
    bool any = false;
    for (const auto& [page, map] : codes) {
        any = any || !map.empty();
    }
    // No codes on any page means there is nothing to reserve. Callers take the null result as the
    // sign of an unmarked job.
    if (!any) {
        return nullptr;
    }
    const HonestCodeStore store = ProfileStore();
    // The check, the making of the job and the started callback share one hold of the store's
    // lock, so no other holder of it can take the codes between the check and the reservation made
    // in the callback. If the callback throws, the numbering is destroyed and the exception
    // reaches the caller.
    return store.WithLock([&] {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const IntegrationDaduzPrint::Page& page : pages) {
            // Codes are added once per printed position, not once per distinct page. A marked page
            // that appears twice therefore asks for its codes twice, and CheckAvailable refuses
            // the job.
            for (const auto& pair : codes.at(page.get())) {
                pairs.push_back(pair);
            }
        }
        IntegrationDaduzPrint::CheckAvailable(store, pairs);
        ReprintJob job =
            IntegrationDaduzPrint::PagesJob(title, printer, pages, codes, store.Organisation(), shipments);
        auto numbering = std::make_unique<FieldNumbering>(std::move(job));
        started(*numbering);
        return numbering;
    });
}

// Failures that recording a history may meet and that never stop a print or a save.
template <class F>
bool Recorded(F&& step) {
    // Returns false for the four listed kinds of failure and for types derived from them. Other
    // exceptions, such as a failed allocation, still pass to the caller, so a step must not count
    // on everything being absorbed here.
    try {
        step();
        return true;
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    } catch (const fs::filesystem_error&) {
    }
    FaultLog::Remember(std::current_exception());
    return false;
}

void RefuseSpecial(const std::string& path) {
    struct stat existing {};
    // lstat looks at the name itself without following it, so a symbolic link is refused too, even
    // one that leads to a regular file. If lstat fails, as it does when nothing exists at the
    // path, the function lets the path through.
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw IoError("Не удалось заменить файл: " + path + " (это не обычный файл)");
    }
}

}  // namespace

std::function<void()>& IntegrationDaduzPrint::SnapshotFaultForTesting() {
    // One hook for the whole process, empty until a test sets it. SaveFileNow calls it just before
    // staging a page, so a hook that throws imitates a failed snapshot. Access is not
    // synchronised, so set it before a save starts.
    static std::function<void()> fault;
    return fault;
}

JsonValue IntegrationDaduzPrint::MakePage(const std::string& png, double widthMm, double heightMm,
                                          const std::string& title) {
    JsonValue page = EditorEngineBase::Blank(widthMm, heightMm);
    page.Set("title", JsonValue::String(title));
    // The settings object of the blank page is copied when there is one, so its other fields
    // survive and only the corner radius is replaced.
    JsonValue daduz = page.Find("daduz") != nullptr && page.Find("daduz")->IsObject()
                          ? *page.Find("daduz")
                          : JsonValue::MakeObject();
    daduz.Set("cornerRadiusMM", JsonValue::Integer(0));
    page.Set("daduz", std::move(daduz));
    JsonValue element = ValueRules::Policy("element");
    element.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    element.Set("name", JsonValue::String("Этикетка"));
    element.Set("kind", JsonValue::String("image"));
    element.Set("widthMM", JsonValue::Number(widthMm));
    element.Set("heightMM", JsonValue::Number(heightMm));
    element.Set("xMM", JsonValue::Integer(0));
    element.Set("yMM", JsonValue::Integer(0));
    element.Set("imageBase64", JsonValue::String(Base64::Encode(BytesOf(png))));
    element.Set("imageMime", JsonValue::String("image/png"));
    // Replaces whatever elements the blank page had: the image is the sole element, starts at 0, 0
    // and has the full size of the page.
    JsonValue elements = JsonValue::MakeArray();
    elements.Push(std::move(element));
    page.Set("elements", std::move(elements));
    return page;
}

// Hands pages over one at a time in file order, so a consumer that does not keep them never has
// the whole file in memory. A consumer that returns false ends the reading of all parts, not just
// the current one. The optional before callback runs ahead of the costly work for a page and may
// throw to stop it.
void IntegrationDaduzPrint::ReadPages(const IntegrationDaduzFile& file, const std::string& title,
                                      std::stop_token cancellation,
                                      const std::function<bool(JsonValue page)>& consumer,
                                      const std::function<void()>& before) {
    int32_t counter = 0;
    const auto next = [&] {
        if (before) {
            before();
        }
    };
    // One counter runs through all parts. Two PDF parts of two pages each give titles ending in 1,
    // 2, 3 and 4, with no restart at the second part.
    const auto titled = [&] { return title + " · " + std::to_string(++counter); };
    const IntegrationDaduzParts& parts = file.Parts();
    for (size_t i = 0; i < parts.Count(); ++i) {
        CheckStop(cancellation);
        if (file.PartExtension() == "png") {
            next();
        }
        const std::string part = PartText(parts.At(i));
        if (file.PartExtension() == "png") {
            const std::optional<ImageHeader> header = ImageHeader::Read(BytesOf(part));
            // The header is judged before the picture goes any further, so a part with oversized
            // dimensions is refused without decoding its pixels.
            if (!header || header->Kind != ImageKind::Png ||
                !PictureFits(header->Width, header->Height)) {
                throw InvalidDataError(std::string(kUnreadablePart));
            }
            double w = double(header->Width) * 25.4 / kPictureDpi;
            double h = double(header->Height) * 25.4 / kPictureDpi;
            // A size in millimetres given by the file wins over the one worked out from pixels,
            // and then applies to every PNG part alike.
            if (file.PartSizeMm()) {
                w = file.PartSizeMm()->first;
                h = file.PartSizeMm()->second;
            }
            if (!consumer(MakePage(part, w, h, titled()))) {
                return;
            }
            continue;
        }
        // The PDF functions take a selected path rather than bytes, hence the copy on disk. The
        // object must stay in scope through the page loop below, as its destructor deletes the
        // file.
        TemporaryPdf pdf(part, cancellation);
        const Paths::Selection selection = Paths::Selection::Make(pdf.Path(), false);
        PdfPages::PageInfo first = PdfPages::Inspect(selection, 1, cancellation).get();
        for (int32_t n = 1; n <= first.Count; ++n) {
            CheckStop(cancellation);
            next();
            // The rendering describes its page as an inspection does: one opening of the
            // file a page instead of two.
            const PdfPages::PageImage image =
                PdfPages::Render(selection, n, kPdfLongest, cancellation).get();
            const PdfPages::PageInfo& info = n == 1 ? first : image.Page;
            // Width and height describe the page before its rotation, so a quarter turn swaps
            // them. A page of 288 × 432 pt turned by 90 becomes 432 × 288 pt, which is 152.4 ×
            // 101.6 mm. Rotations of -90 and 270 also give 90 here, while 180 gives 0 and leaves
            // the sides alone.
            const bool rotated = std::abs(info.Rotation) % 180 == 90;
            const double w = (rotated ? info.HeightPt : info.WidthPt) * 25.4 / 72;
            const double h = (rotated ? info.WidthPt : info.HeightPt) * 25.4 / 72;
            const std::string png(image.Png->begin(), image.Png->end());
            if (!consumer(MakePage(png, w, h, titled()))) {
                return;
            }
        }
    }
}

IntegrationDaduzPrint::Pages IntegrationDaduzPrint::CapturePagesNow(
    const IntegrationDaduzFile& file, const std::string& title, std::stop_token cancellation,
    std::optional<size_t> limit) {
    const size_t most = limit.value_or(kMaxPages);
    Pages pages;
    // Refused before it is read, so a page past the limit is never rendered.
    ReadPages(
        file, title, cancellation,
        [&](JsonValue page) {
            pages.push_back(std::make_shared<const JsonValue>(std::move(page)));
            return true;
        },
        [&] {
            // Exactly the limit is allowed. With a limit of 2, pages one and two are read and the
            // third is refused with an exception; the result is never a shortened list. A limit of
            // 0 refuses the first page.
            if (pages.size() >= most) {
                throw InvalidDataError(std::string(kTooManyPages));
            }
        });
    return pages;
}

Task<IntegrationDaduzPrint::Pages> IntegrationDaduzPrint::CapturePages(
    IntegrationDaduzFile file, std::string title, std::stop_token cancellation,
    std::optional<size_t> limit) {
    // The task owns its copies of the file and title, so it does not depend on objects of the
    // caller that may be gone when it runs.
    return Background([file = std::move(file), title = std::move(title), cancellation, limit] {
        return CapturePagesNow(file, title, cancellation, limit);
    });
}

bool IntegrationDaduzPrint::Turn(const DaduzPrinterProfile& profile, double width, double height) {
    const double w = profile.WidthDots();
    const double h = profile.HeightDots();
    // Turns only when picture and roll clearly lie in opposite directions, each with one side over
    // 5% longer than the other. A 600 × 400 picture on a 400 × 600 dot roll is turned; a 410 × 400
    // one counts as square and is not. Only proportions matter, so pixels, dots or points may be
    // passed.
    return (height * 1.05 < width && h > w * 1.05) || (w > h * 1.05 && width * 1.05 < height);
}

MonoRaster IntegrationDaduzPrint::FitPicture(std::string_view picture,
                                             const DaduzPrinterProfile& profile) {
    const std::optional<ImageHeader> header = ImageHeader::Read(BytesOf(picture));
    if (!header || header->Kind != ImageKind::Png) {
        throw InvalidDataError(std::string(kUnreadablePicture));
    }
    // This has to come before the pixel buffer is allocated, because its size is taken from the
    // header of a picture that arrives from outside.
    if (!PictureFits(header->Width, header->Height)) {
        throw InvalidDataError("Площадка прислала слишком большую картинку этикетки (" +
                               std::to_string(header->Width) + " × " +
                               std::to_string(header->Height) + " точек). Печать не начата.");
    }
    const int32_t pw = int32_t(header->Width);
    const int32_t ph = int32_t(header->Height);
    std::vector<uint32_t> pixels(size_t(pw) * size_t(ph));
    if (!RasterCodec::DecodePng(BytesOf(picture), pw, ph, pixels.data())) {
        throw InvalidDataError(std::string(kUnreadablePicture));
    }
    const int32_t W = profile.WidthDots();
    const int32_t H = profile.HeightDots();
    // An unusable profile is refused here, before a bitmap of that size is made.
    if (W < 1 || H < 1) {
        throw PraloError("RASTER_CAP", "");
    }
    const bool turned = Turn(profile, pw, ph);
    // The smaller ratio keeps the whole picture inside the label, and the sides trade places when
    // it is turned. For 800 × 400 on a 400 × 300 dot label the ratios are 0.5 and 0.75, so the
    // scale is 0.5 and the picture covers 400 × 200. A smaller picture is enlarged by the same
    // rule.
    const double scale = std::min(double(W) / (turned ? ph : pw), double(H) / (turned ? pw : ph));
    Bitmap canvasBits(W, H, true);
    // The margins that the fit leaves around the picture must be white, or they would come out as
    // printed dots.
    canvasBits.Clear(0xFFFFFFFFu);
    {
        Canvas canvas(canvasBits);
        // The origin moves to the middle of the label and the picture is drawn centred on it, so
        // turning and scaling keep it in the middle.
        canvas.Translate(float(W) / 2, float(H) / 2);
        if (turned) {
            canvas.RotateAbout(90, 0, 0);
        }
        canvas.Scale(float(scale), float(scale));
        const ImageView view{reinterpret_cast<const uint8_t*>(pixels.data()), pw, ph, pw * 4};
        canvas.DrawImage(view, RectF{-float(pw) / 2, -float(ph) / 2, float(pw) / 2, float(ph) / 2});
        // Drawing is flushed and the canvas closed before the bitmap's pixels are read below.
        canvas.Flush();
    }
    return MonoRaster::FromBgra({canvasBits.Pixels(), size_t(canvasBits.ByteCount())}, W, H,
                                canvasBits.Stride(), 128, nullptr);
}

MonoRaster IntegrationDaduzPrint::FitPage(const JsonValue& page,
                                          const DaduzPrinterProfile& profile) {
    const std::optional<std::vector<uint8_t>> picture = MarketPageCodes::Picture(page);
    if (!picture) {
        throw InvalidDataError(std::string(kUnreadablePicture));
    }
    return FitPicture({reinterpret_cast<const char*>(picture->data()), picture->size()}, profile);
}

std::optional<std::string> IntegrationDaduzPrint::RollNote(const DaduzPrinterProfile& profile,
                                                           double widthPt, double heightPt) {
    const bool turned = Turn(profile, widthPt, heightPt);
    const double w = widthPt / 72 * 25.4;
    const double h = heightPt / 72 * 25.4;
    // The share of its full size at which the label fits the roll. A label of 101.6 × 152.4 mm on
    // a 58 × 40 mm roll is turned, giving the smaller of 58 / 152.4 and 40 / 101.6, about 0.38.
    // The roll suggested for it would be 102 × 152 mm, shorter side first.
    const double fit = std::min(profile.DaduzWidthMm / (turned ? h : w),
                                profile.DaduzHeightMm / (turned ? w : h));
    // Written as a negation so that a fit that is not a number also yields no note.
    if (!(fit < kRollNoteFit)) {
        return std::nullopt;
    }
    // std::nearbyint rounds halves to even in the default rounding mode.
    const auto whole = [](double v) { return std::to_string(int64_t(std::nearbyint(v))); };
    return "Этикетка больше рулона и будет уменьшена, штрихкод может не читаться. Подойдёт рулон " +
           whole(std::min(w, h)) + " × " + whole(std::max(w, h)) + " мм.";
}

IntegrationDaduzPrint::CodeMap IntegrationDaduzPrint::PageCodes(const JsonValue& page,
                                                                bool parseOnly) {
    return MarketPageCodes::Read(page, parseOnly);
}

// Compares, for each group of keys with the same first 14 characters, how many codes the pages ask
// for with how many can be used. A key counts once however often it appears, so three pairs of
// which two are identical give 3 wanted and at most 2 usable, and throw. An empty list passes.
// Call it inside the store's lock, or the answer may be out of date before it is used.
void IntegrationDaduzPrint::CheckAvailable(
    const HonestCodeStore& store, const std::vector<std::pair<std::string, std::string>>& pairs) {
    struct Group {
        int32_t Wanted = 0;
        std::map<std::string, std::set<std::string>> Texts;  // key → texts met
    };
    // Keeps the groups in the order they were first met, since the map sorts them; the shortage
    // reported is then the first one in page order.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    for (const auto& [key, text] : pairs) {
        const std::string gtin = key.substr(0, 14);
        auto [at, added] = groups.try_emplace(gtin);
        if (added) {
            order.push_back(gtin);
        }
        ++at->second.Wanted;
        at->second.Texts[key].insert(text);
    }
    for (const std::string& gtin : order) {
        const Group& group = groups.at(gtin);
        int32_t usable = 0;
        for (const auto& [key, texts] : group.Texts) {
            // One key met with two different texts is ambiguous, so neither text counts as usable
            // and the group falls short.
            if (texts.size() == 1 && store.CanUseLiteral(*texts.begin())) {
                ++usable;
            }
        }
        if (usable != group.Wanted) {
            throw CodeShortageError(FieldNumbering::ShortageText(group.Wanted, usable) + "\n" +
                                    store.NameOf(gtin).value_or(gtin));
        }
    }
}

// Builds the job in memory, but saves the page documents on the way through ReprintDocs. Labels
// follow page order with positions from 1, and all take the time of the job.
ReprintJob IntegrationDaduzPrint::PagesJob(const std::string& title, const std::string& printer,
                                           const Pages& pages,
                                           const std::map<const JsonValue*, CodeMap>& codes,
                                           const std::optional<std::string>& owner,
                                           const ShipmentIds& shipments) {
    ReprintJob job;
    job.Id = "market-" + Guid::New().Hex();
    job.Title = title;
    job.At = DateTimeOffset::Now();
    job.Printer = printer;
    job.Total = int32_t(pages.size());
    job.Owner = owner;
    std::map<const JsonValue*, std::string> saved;
    for (size_t i = 0; i < pages.size(); ++i) {
        const JsonValue* page = pages[i].get();
        // Documents are saved once per page pointer, and repeated pages share the saved one.
        // Passing pages whose equal contents share a pointer therefore also avoids saving the same
        // content again.
        auto doc = saved.find(page);
        if (doc == saved.end()) {
            doc = saved.emplace(page, ReprintDocs::Save(*page, true)).first;
        }
        ReprintDaduz label;
        label.Position = int32_t(i) + 1;
        label.Doc = doc->second;
        // A page without an entry just gets a label without codes; RememberPlain relies on this
        // when it passes an empty map.
        if (const auto found = codes.find(page); found != codes.end()) {
            label.Codes = found->second;
        }
        label.At = job.At;
        // Shipments are matched to pages by position. The list may be absent or shorter than the
        // pages, and the remaining labels then have no shipment.
        if (shipments && i < shipments->size()) {
            label.Shipment = (*shipments)[i];
        }
        job.Labels.push_back(std::move(label));
    }
    return job;
}

std::unique_ptr<FieldNumbering> IntegrationDaduzPrint::StartMarkedJob(
    const std::string& title, const std::string& printer, const Pages& pages,
    const ShipmentIds& shipments, const std::function<void(FieldNumbering&)>& started) {
    CodeMaps codes;
    for (const Page& page : pages) {
        // A page repeated by pointer is read once. Unlike Prepare, this does not look for equal
        // content behind different pointers.
        if (!codes.count(page.get())) {
            codes.emplace(page.get(), PageCodes(*page, false));
        }
    }
    return StartWith(title, printer, pages, codes, shipments, started);
}

int32_t IntegrationDaduzPrint::Printed(const DirectPrintProgress::Result& result, int32_t pages) {
    // When the problem begins with kNotHanded, the fate of the batch after the handed labels is
    // unknown, so it is counted as printed too, up to the number of pages. Any other result is
    // taken at its word.
    if (result.Problem && result.Problem->starts_with(kNotHanded)) {
        return std::min(result.Handed + kUnknownBatch, pages);
    }
    return result.Handed;
}

// Runs as a coroutine in fixed steps: prepare, cover the codes, reserve, send, then record. A
// failure in the first three ends the run with nothing sent. Later failures are kept until the
// attempt has been recorded and the job's lock released.
Task<DirectPrintProgress::Result> IntegrationDaduzPrint::PrintPages(DirectPrintProgress::Ui ui,
                                                                    DaduzPrinterRoute route,
                                                                    Pages pages, std::string title,
                                                                    ShipmentIds shipments) {
    const int32_t count = int32_t(pages.size());
    // Every raster first: a page that cannot be fitted stops the run before anything is sent.
    Task<std::shared_ptr<const Prepared>> preparing = Background([pages, profile = route.Profile] {
        return std::make_shared<const Prepared>(Prepare(pages, profile));
    });
    const std::shared_ptr<const Prepared> prepared = co_await std::move(preparing);
    const std::vector<MonoRaster>* rasters = &prepared->Rasters;

    // Done before StartWith, so this work does not take place while the store's lock is held.
    Task<void> covering = Background([pages, prepared] {
        HonestPool::CoverLiterals(CodeTexts(prepared->Same, prepared->Codes), {});
    });
    co_await std::move(covering);

    // Shared between the coroutine and its background step, so that the numbering and the lock on
    // the job outlive the step that creates them.
    struct Held {
        std::unique_ptr<FieldNumbering> Numbering;
        std::optional<FileLock> Lock;
    };
    auto held = std::make_shared<Held>();
    Task<void> starting = Background([held, prepared, title, queue = route.Queue, shipments] {
        held->Numbering = StartWith(title, queue, prepared->Same, prepared->Codes, shipments, [&](FieldNumbering& n) {
            // The job's lock is taken before the job is marked as physical and its codes are
            // reserved, so it already covers both changes. It stays in Held after StartWith has
            // let go of the store's lock.
            held->Lock.emplace(
                PrintJobStore(Paths::At(PrintJobStore::kFolder)).HoldPhysical(n.JobId()));
            try {
                n.SetPhysical(true);
                n.SetPrinter(queue);
                n.Reserve();
            } catch (...) {
                // Nothing will be printed, so the lock is released at once instead of waiting for
                // the last owner of Held to go.
                held->Lock.reset();
                throw;
            }
        });
    });
    co_await std::move(starting);

    DirectPrintProgress::Result result;
    std::exception_ptr failure;
    bool sent = false;
    try {
        DirectPrintProgress::Job job;
        job.Route = route;
        job.Count = count;
        job.Kind = "integration";
        job.Label = [prepared, rasters, route](int32_t index, bool first) {
            return DaduzPrinterRoute::Commands(route, (*rasters)[size_t(index)], first, 1);
        };
        // A plain pointer is enough because held keeps the numbering alive until the run is over.
        // It is null for an unmarked job, which the notice below tests for.
        FieldNumbering* numbering = held->Numbering.get();
        job.BatchNotice = [numbering](int64_t, int64_t last) {
            if (numbering != nullptr) {
                numbering->Attempt(int32_t(last));
            }
        };
        Task<DirectPrintProgress::Result> running = DirectPrintProgress::RunCommands(ui, std::move(job));
        result = co_await std::move(running);
        sent = true;
    } catch (...) {
        // The exception is stored rather than handled here, because co_await is not allowed inside
        // a catch block and the recording below has to wait for background work.
        failure = std::current_exception();
    }
    const int32_t printed = sent ? Printed(result, count) : 0;
    // An unmarked job goes into the history only after the run has returned a result. A marked one
    // has been handled through its numbering since StartWith.
    if (!held->Numbering && sent) {
        Task<void> remembering = Background([=] {
            RememberPlain(title, route.Queue, prepared->Same, printed, shipments);
        });
        co_await std::move(remembering);
    }
    if (held->Numbering && held->Numbering->CarriesMarks()) {
        // If the run threw there is no result to count from, so the last attempt noted by the
        // batch notices is used instead.
        const int32_t attempted = sent ? printed : held->Numbering->LastAttempt();
        const std::string id = held->Numbering->JobId();
        Task<void> finishing = Background([id, attempted] {
            ProfileStore().FinishAttempt(id, attempted);
        });
        try {
            co_await std::move(finishing);
        } catch (...) {
            // The first failure wins: an error from printing is not replaced by one from recording
            // it.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // Released only after FinishAttempt, so another holder cannot take up this job before its
    // attempt is recorded.
    held->Lock.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

void IntegrationDaduzPrint::RememberPlain(const std::string& title, const std::string& printer,
                                          const Pages& pages, int32_t printed,
                                          const ShipmentIds& shipments) {
    if (printed <= 0) {
        return;
    }
    Recorded([&] {
        const HonestCodeStore store = ProfileStore();
        store.WithLock([&] {
            // Only the pages counted as printed get labels, while the total passed to Remember
            // covers the whole run. With 4 of 10 printed, the history has 4 labels and a total of
            // 10. The minimum keeps the end iterator inside the vector.
            const Pages first(pages.begin(), pages.begin() + std::min<size_t>(printed, pages.size()));
            std::map<const JsonValue*, CodeMap> none;
            const ReprintJob job = PagesJob(title, printer, first, none, store.Organisation(), shipments);
            HonestCodeStore(store).Remember(job.Id, title, printer, int32_t(pages.size()), job.Labels,
                                            job.Owner);
        });
    });
}

// Reads every page first and learns from the codes which route to take. An unmarked file is
// written first and its history follows as an optional extra. A marked file is written from inside
// the history step, under the store's lock, so a failed check of its codes leaves the target
// unwritten.
void IntegrationDaduzPrint::SaveFileNow(const Paths::Selection& target,
                                        const IntegrationDaduzFile& file, const std::string& title,
                                        std::stop_token cancellation) {
    const DateTimeOffset at = DateTimeOffset::Now();
    const std::string staging = Paths::At("runtime/temp/daduz-history-" + Guid::New().Hex());
    // Removes the staging folder on every way out, including exceptions. Where it was never
    // created, remove_all has nothing to do.
    struct Cleanup {
        std::string Folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } cleanup{staging};
    bool keepHistory = true;
    bool marked = false;
    std::vector<ReprintDaduz> labels;
    // The target is checked before anything is read, reserved or staged: a rename would
    // silently replace a FIFO or a device node at the name.
    target.Revalidate(true);
    RefuseSpecial(target.Path);
    ReadPages(file, title, cancellation, [&](JsonValue page) {
        CodeMap codes = PageCodes(page, false);
        marked = marked || !codes.empty();
        std::string doc;
        if (keepHistory) {
            // After one failed snapshot no more are tried, but reading goes on, because the
            // remaining codes are still needed to tell whether the file is marked.
            keepHistory = Recorded([&] {
                if (SnapshotFaultForTesting()) {
                    SnapshotFaultForTesting()();
                }
                fs::create_directories(staging);
                doc = ReprintDocs::Save(page, true, staging);
            });
            if (!keepHistory) {
                doc.clear();
            }
        }
        ReprintDaduz label;
        label.Position = int32_t(labels.size()) + 1;
        label.Doc = doc;
        label.Codes = std::move(codes);
        label.At = at;
        labels.push_back(std::move(label));
        return true;
    });
    CheckStop(cancellation);

    const HonestCodeStore store = ProfileStore();
    const auto record = [&] {
        store.WithLock([&] {
            // Only a marked save can throw here, since the unmarked route calls record only while
            // keepHistory holds. Marked codes are thus never written out without page snapshots to
            // go with them.
            if (!keepHistory) {
                throw InvalidDataError(std::string(kChanged));
            }
            if (marked) {
                std::vector<std::pair<std::string, std::string>> pairs;
                for (const ReprintDaduz& label : labels) {
                    pairs.insert(pairs.end(), label.Codes.begin(), label.Codes.end());
                }
                CheckAvailable(store, pairs);
            }
            // The folder exists only if a page was staged, so a file without pages skips this.
            // Publishing comes after the check of the codes, so a shortage leaves nothing
            // published.
            if (fs::exists(staging)) {
                ReprintDocs::PublishStaged(staging);
            }
            ReprintJob job;
            job.Id = "market-" + Guid::New().Hex();
            job.Title = title;
            job.At = at;
            job.Total = int32_t(labels.size());
            job.Labels = labels;
            job.Owner = store.Organisation();
            if (marked) {
                FieldNumbering numbering(job);
                const std::string bytes = file.AccountingBytes(cancellation);
                // A result of kNotChosen is treated as the user cancelling, so it leaves as an
                // exception and not as a finished save.
                if (DaduzFileExport::WritePrepared(numbering, target, bytes) ==
                    DaduzFileExport::kNotChosen) {
                    throw OperationCancelled();
                }
            } else {
                HonestCodeStore(store).Remember(job.Id, title, "", job.Total, job.Labels, job.Owner);
            }
        });
    };

    if (!marked) {
        target.Revalidate(true);
        // The whole output is built in memory first, so a failure or a stop while it is being made
        // leaves the target as it was.
        MemoryBundleOutput out;
        file.WriteTo(out, cancellation);
        Paths::Atomic(
            target.Path,
            // The user's own file, readable as the files other programs save.
            Paths::UserWriter(target.Path,
                              [&](StagingStream& stream) { stream.Write(out.Bytes()); }),
            [&](const std::string&) {
                CheckStop(cancellation);
                target.Revalidate(true);
            },
            {}, {});
        // The file is already in place here, so the failures that Recorded absorbs no longer turn
        // a finished save into an error.
        if (keepHistory) {
            Recorded(record);
        }
        return;
    }
    // As in printing, this comes before the store's lock is taken. The list repeats a text as
    // often as the labels do, since pages are not merged on this route.
    HonestPool::CoverLiterals(
        [&] {
            std::vector<std::string> texts;
            for (const ReprintDaduz& label : labels) {
                for (const auto& [key, text] : label.Codes) {
                    texts.push_back(text);
                }
            }
            return texts;
        }(),
        cancellation);
    // Called without Recorded, unlike the unmarked route: a failure here means the marked file was
    // not properly saved, and the caller has to learn of it.
    record();
}

Task<void> IntegrationDaduzPrint::SaveFile(Paths::Selection target, IntegrationDaduzFile file,
                                           std::string title, std::stop_token cancellation) {
    return Background([target = std::move(target), file = std::move(file),
                       title = std::move(title), cancellation] {
        SaveFileNow(target, file, title, cancellation);
    });
}

}  // namespace daduz
