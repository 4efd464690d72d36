/*
 * Prepare turns a label into the document to export, and the write functions put finished bytes at
 * the chosen path. WritePrepared and WritePreparedFile recheck the selection, take the export lock
 * and end in PublishWith. That refuses unusable targets, reserves numbers under the staging file's
 * path, writes and moves the file, and then settles the numbering. A definite failure cancels a
 * reservation, while an uncertain one leaves it standing.
 */
#include "export/DaduzFileExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <limits>

#include "barcode/BarcodeRules.h"
#include "codes/FieldCounterNumbers.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "editor/ElementOperations.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

namespace {

bool IsBarcode(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind != nullptr && kind->IsString() &&
           std::find(DocumentValues::BarcodeKinds.begin(), DocumentValues::BarcodeKinds.end(),
                     kind->AsString()) != DocumentValues::BarcodeKinds.end();
}

bool Hidden(const JsonValue& element) {
    return AuthoringValues::Flag(element, "hidden", false);
}

bool KindIs(const JsonValue& element, std::string_view kind) {
    const JsonValue* k = element.Find("kind");
    return k != nullptr && k->IsString() && k->AsString() == kind;
}

std::string IdOf(const JsonValue& element) {
    const JsonValue* id = element.Find("id");
    return id != nullptr && id->IsString() ? id->AsString() : std::string();
}

JsonValue::Array& Elements(JsonValue& document) {
    JsonValue* elements = document.Find("elements");
    if (elements == nullptr || !elements->IsArray()) {
        throw InvalidDataError("Выберите один штрихкод");
    }
    return elements->Items();
}

// The first match wins. The pointer goes into the document's own list and must not be used after
// that list changes.
const JsonValue* FindElement(const JsonValue& document, const std::string& id) {
    const JsonValue* elements = document.Find("elements");
    if (elements == nullptr || !elements->IsArray()) {
        return nullptr;
    }
    for (const JsonValue& element : elements->Items()) {
        if (element.IsObject() && IdOf(element) == id) {
            return &element;
        }
    }
    return nullptr;
}

}  // namespace

// Works on a copy in a fixed order: cut the elements, then the bindings and variables left without
// a use, and number what remains. With a barcodeId, the numbered copy is then reduced to a new
// label around that barcode.
std::optional<JsonValue> DaduzFileExport::Prepare(const JsonValue& document,
                                                  const std::optional<std::string>& barcodeId,
                                                  ExportNumbering& numbering, TextShaper* shaper) {
    if (!barcodeId) {
        if (!numbering.Needed(document)) {
            return std::nullopt;
        }
        numbering.ValidateMarkPlacement(document);
    }
    JsonValue copy = document;
    if (barcodeId) {
        const JsonValue* chosen = FindElement(copy, *barcodeId);
        if (chosen == nullptr || !IsBarcode(*chosen)) {
            throw InvalidDataError("Выберите один штрихкод");
        }
        // Checked before the cuts below, which would erase a hidden barcode and leave only the
        // general message to report.
        if (Hidden(*chosen)) {
            throw InvalidDataError(
                "Скрытый штрихкод нельзя экспортировать. Включите видимость слоя.");
        }
    }
    JsonValue::Array& elements = Elements(copy);
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [&](const JsonValue& element) {
                                      if (!element.IsObject() || Hidden(element)) {
                                          return true;
                                      }
                                      // With a chosen barcode, visible daduzFill elements stay
                                      // too, because BarcodeDocument takes the new label's
                                      // background from them.
                                      return barcodeId && IdOf(element) != *barcodeId &&
                                             !KindIs(element, "daduzFill");
                                  }),
                   elements.end());
    // Runs after the elements are cut, so a binding goes with its element: if only b is kept of a
    // and b, the binding of a is dropped.
    if (JsonValue* bindings = copy.Find("dataColumnBindings"); bindings && bindings->IsArray()) {
        auto& items = bindings->Items();
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const JsonValue& binding) {
                                       const JsonValue* id =
                                           binding.IsObject() ? binding.Find("elementID") : nullptr;
                                       return id == nullptr || !id->IsString() ||
                                              FindElement(copy, id->AsString()) == nullptr;
                                   }),
                    items.end());
    }
    // The probe is copied after both cuts above, so a variable used only by a removed element
    // counts as unused.
    if (JsonValue* variables = copy.Find("variables"); variables && variables->IsArray()) {
        auto& items = variables->Items();
        JsonValue probe = copy;  // Uses reads the elements; the list changes under it
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const JsonValue& variable) {
                                       const JsonValue* name =
                                           variable.IsObject() ? variable.Find("name") : nullptr;
                                       return name == nullptr || !name->IsString() ||
                                              !DocumentFields::Uses(probe, name->AsString());
                                   }),
                    items.end());
    }
    const JsonValue* element = nullptr;
    if (barcodeId) {
        copy.Remove("backgroundImageBase64");
        if (auto dated = DocumentFields::FixDates(copy, PrintClock::Now())) {
            copy = std::move(*dated);
        }
        // The filter keeps every visible element with the chosen id, so two sharing it both
        // survive and found becomes 2. That is refused, since FindElement would silently take the
        // first.
        int found = 0;
        for (const JsonValue& e : Elements(copy)) {
            found += IdOf(e) == *barcodeId ? 1 : 0;
        }
        if (found != 1) {
            throw InvalidDataError("Выберите один штрихкод");
        }
    }
    JsonValue numbered = numbering.Number(copy).value_or(copy);
    if (!barcodeId) {
        return numbered;
    }
    element = FindElement(numbered, *barcodeId);
    if (element == nullptr) {
        throw InvalidDataError("Выберите один штрихкод");
    }
    const JsonValue chosen = *element;
    JsonValue result = BarcodeDocument(chosen, numbered, shaper, std::nullopt);
    numbering.RememberSelectedLayout(result, numbered, chosen);
    return result;
}

// Fields are resolved against the whole document, because the new label does not take over its
// variables. A given value replaces the resolved one, and the element is used as passed in when
// the document has none with its id.
JsonValue DaduzFileExport::BarcodeDocument(const JsonValue& element, const JsonValue& document,
                                           TextShaper* shaper,
                                           const std::optional<std::string>& value) {
    const JsonValue resolved =
        DocumentFields::Resolve(document, PrintClock::Now(), FieldCounterNumbers::Shown())
            .value_or(document);
    const JsonValue* found = FindElement(resolved, IdOf(element));
    JsonValue barcode = found != nullptr ? *found : element;
    if (value) {
        barcode.Set("barcodeValue", JsonValue::String(*value));
    }
    // The shown form serves only for encoding and measuring; the element placed in the new label
    // is barcode itself.
    const JsonValue shown = BarcodePolicy::Shown(barcode).value_or(barcode);
    const BarcodeRecord record = BarcodeRules::Encode(shown);
    const BarcodeMetrics metrics = BarcodePolicy::Metrics(shown, record, shaper, nullptr);
    const auto guarded = BarcodeRules::Protected(shown, record, metrics);
    const auto frame = BarcodeRules::FramePolygon(shown);
    // Starts inside out, so the first point sets all four bounds. Both polygons count, as either
    // may reach past the other: with a protected area from x 3 to 49 and a frame from 5 to 47, the
    // label is 46 mm wide and a barcode at xMM 5 moves to 2.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const auto* polygon : {&guarded, &frame}) {
        for (const BarcodePoint& p : *polygon) {
            left = std::min(left, p.X);
            top = std::min(top, p.Y);
            right = std::max(right, p.X);
            bottom = std::max(bottom, p.Y);
        }
    }
    JsonValue out = ElementOperations::Blank(right - left, bottom - top);
    out.Find("daduz")->Set("cornerRadiusMM", JsonValue::Integer(0));
    barcode.Set("xMM", JsonValue::Number(ValueRules::N(barcode, "xMM") - left));
    barcode.Set("yMM", JsonValue::Number(ValueRules::N(barcode, "yMM") - top));
    out.Set("elements", JsonValue::MakeArray({std::move(barcode)}));
    // The last visible daduzFill that has a fill wins over backgroundColor; with neither, the
    // background is set to null.
    JsonValue background = JsonValue::Null();
    if (const JsonValue* color = document.Find("backgroundColor")) {
        background = *color;
    }
    if (const JsonValue* elements = document.Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            if (e.IsObject() && KindIs(e, "daduzFill") && !Hidden(e) && e.Find("fill")) {
                background = *e.Find("fill");
            }
        }
    }
    out.Set("backgroundColor", std::move(background));
    return out;
}

// The bytes are produced only after a file is chosen, so a cancelled choice builds nothing. The
// numbering is held by reference across the co_await and must outlive the task.
Task<int> DaduzFileExport::Write(ExportNumbering& numbering, Chooser chooser, Producer producer) {
    const std::optional<Paths::Selection> selection = co_await chooser();
    if (!selection) {
        co_return kNotChosen;
    }
    const std::string bytes = producer();
    co_return WritePrepared(numbering, *selection, bytes);
}

int DaduzFileExport::WritePrepared(ExportNumbering& numbering, const Paths::Selection& selection,
                                   std::string_view bytes) {
    selection.Revalidate(true);
    return numbering.WithExportLock([&] { return Publish(numbering, selection.Path, bytes); });
}

namespace {

constexpr size_t kPiece = size_t{1} << 20;

// The first `size` bytes of `fd`, handed to `each` a piece at a time in order.
void Pieces(int fd, int64_t size, const std::function<void(std::string_view)>& each) {
    // With full reads, 2.5 MiB arrives as pieces of 1, 1 and 0.5 MiB; a size of 0 reads nothing.
    // The buffer is reused, so the view handed to each is valid only during that call.
    std::string piece(static_cast<size_t>(std::min<int64_t>(size, int64_t(kPiece))), '\0');
    int64_t done = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(int64_t(piece.size()), size - done));
        // pread leaves the descriptor's own position alone, so each pass can start at 0. It may
        // return less than asked, and done advances by what came.
        const ssize_t n = ::pread(fd, piece.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SafeFiles::Fail(errno, "Не удалось прочитать файл", "");
        }
        // The file ended before size bytes. Without the throw the loop would ask for the same
        // offset again and again.
        if (n == 0) {
            throw IoError("Файл оборвался при чтении");
        }
        each({piece.data(), static_cast<size_t>(n)});
        done += n;
    }
}

}  // namespace

int DaduzFileExport::WritePreparedFile(ExportNumbering& numbering, const Paths::Selection& selection,
                                       int fd, int64_t size) {
    // PublishWith checks the limit as well, but the branch for marks would have read the whole
    // file by then.
    if (size < 0 || uint64_t(size) > kMaxBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    if (numbering.CarriesMarks()) {
        std::string bytes;
        bytes.reserve(size_t(size));
        Pieces(fd, size, [&](std::string_view piece) { bytes.append(piece); });
        return WritePrepared(numbering, selection, bytes);
    }
    selection.Revalidate(true);
    return numbering.WithExportLock([&] {
        const std::string& path = selection.Path;
        return PublishWith(
            numbering, path, size_t(size),
            [&](const std::string& stage) {
                // The file is read here for the digest and again below for the copy, so its
                // content must not change in between, or the recorded digest would not match. This
                // first pass is skipped when nothing needs reserving.
                Sha256 digest;
                Pieces(fd, size, [&](std::string_view piece) { digest.Update(piece); });
                numbering.ReserveDigestedExport(path, stage, digest.HexDigest(HexText::Case::Upper));
            },
            [&](StagingStream& stream) { Pieces(fd, size, [&](std::string_view piece) { stream.Write(piece); }); });
    });
}

// Takes no lock and does not recheck the selection; WritePrepared does both before calling it.
int DaduzFileExport::Publish(ExportNumbering& numbering, const std::string& path,
                             std::string_view bytes) {
    return PublishWith(
        numbering, path, bytes.size(),
        [&](const std::string& stage) { numbering.ReserveExport(path, stage, bytes); },
        [bytes](StagingStream& stream) { stream.Write(bytes); });
}

int DaduzFileExport::PublishWith(ExportNumbering& numbering, const std::string& path, size_t size,
                                 const std::function<void(const std::string& stage)>& reserve,
                                 const Paths::Writer& write) {
    // Before anything is reserved or created.
    if (size > kMaxBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    // The staging file lives beside the target, outside the data root where no start-up
    // sweep reaches it: its record is written first, so that whatever ends the export, the
    // numbering's recovery finds the file and gives the numbers back or keeps them.
    // What the move would refuse is refused before anything is reserved, so that a link,
    // a FIFO or a folder at the name costs no store write.
    Paths::NoLinks(path);
    struct stat existing {};
    // lstat looks at the name itself, not at a link's target. When it fails, as for a new file,
    // both type checks are passed over.
    if (::lstat(path.c_str(), &existing) == 0) {
        // A folder is never replaced: the move would fail only after the reservation, and
        // its outcome would stay uncertain until the next start settles it.
        if (S_ISDIR(existing.st_mode))
            throw IoError("Не удалось заменить файл: " + path + " (это папка)");
        if (!S_ISREG(existing.st_mode))
            throw IoError("Не удалось заменить файл: " + path + " (это не обычный файл)");
    }
    // A folder the user may not write into (or a read-only one) fails the staging file
    // only after the reservation; asked first, it costs no store write.
    const std::string folder = SafeFiles::Parent(path);
    // Creating and renaming entries needs write permission on the folder, reaching them needs
    // search permission. AT_EACCESS asks for the effective user, as the later file calls do.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        SafeFiles::Fail(errno, "Нет доступа к папке", folder);
    // Chosen here because reserve must record the path before the file exists, and AtomicStagedAs
    // must then use that same name.
    const std::string stagingName = Paths::NewStagingName();
    const std::string stage = SafeFiles::Join(SafeFiles::Parent(path), stagingName);
    bool reserved = false;
    try {
        if (numbering.CarriesMarks() || numbering.Any()) {
            reserve(stage);
            reserved = true;
        }
        // The user's file, readable as the files other programs save there.
        Paths::AtomicStagedAs(path, Paths::UserWriter(path, write), stagingName, {},
                              [&] { return reserved; });
    } catch (const PublicationException& failure) {
        // Cancelling now could give back numbers that a published file already carries. Without a
        // reservation, an uncertain result takes the ordinary path below.
        if (failure.State() == PublicationState::Uncertain && reserved) {
            throw;  // the file may exist: its recovery decides
        }
        // The test for marks also covers a reserve call that threw, when reserved is still false.
        if (reserved || numbering.CarriesMarks()) {
            numbering.CancelFileExport();
        }
        throw;
    } catch (...) {
        if (reserved || numbering.CarriesMarks()) {
            numbering.CancelFileExport();
        }
        throw;
    }
    // Stays outside the try block: the file is in place by now, so a settling failure must not
    // cancel its numbers.
    return FinishAccounting(numbering);
}

// These three errors become kUnsettled, as does a false result from FinishExport, because the file
// is already written. Other exceptions pass through to the caller.
int DaduzFileExport::FinishAccounting(ExportNumbering& numbering) {
    try {
        return numbering.FinishExport() ? kWritten : kUnsettled;
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return kUnsettled;
}

}  // namespace daduz
