#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/scene/Scene.h"

namespace daduz {

class PdfCappedStream;
class RasterAsset;

// What the pages of one document share, each written once: every distinct closed shape
// that can repeat (a glyph's outline, found as a group of contours of a filled path) as a
// form drawn by reference, every distinct picture by its hash. Pages are made on any
// thread, in any order; a shared object's name comes from its content, and the object is
// written just before the first page in page order that uses it, so the same pages make
// the same file however many threads draw them.
class PdfShared {
  public:
    // Past this much kept form data new shapes are written in their pages.
    static constexpr size_t kMaxFormBytes = 16u << 20;

    struct Object {
        char Kind = 'F';        // 'F' a form, 'I' a picture
        std::string Name;        // without the slash: "F" or "I" and hexadecimal digits
        std::string Dictionary;  // the entries but /Length, without the brackets
        std::string Data;        // the stream's bytes
        // A picture's transparency (its own image object) when it has any.
        std::string MaskDictionary;
        std::string MaskData;
    };
    // One shared object; its address stays for the document's life.
    struct Entry {
        Object Value;
        bool Ready = false;    // a picture is encoded by the first page that shows it
        bool Written = false;  // by the document writer
        std::exception_ptr Failure;
    };

    // The form drawing `body` (path operators in the writer's units, then the fill) whose
    // bounding box is `box`; none when no more forms are kept or, never in practice, when
    // another shape took its name.
    Entry* Form(std::string_view body, const int32_t box[4]);
    // The picture; its pixels are encoded by the first page that shows it.
    Entry* Picture(const RasterAsset& asset);
    // The entry once its object is ready (waiting for another page's encoding); the
    // encoding's failure.
    Object& Ready(Entry& entry);
    // Marks a transparency used: the resources name it /a<alpha>.
    void Alpha(uint8_t alpha);
    bool AlphaUsed(uint8_t alpha) const;
    int32_t FormCount() const;
    int32_t PictureCount() const;

  private:
    // A name of the content's hash: 48 bits, free of the names handed out so far.
    std::optional<std::string> NameOf(char kind, std::string_view content);
    std::optional<std::string> NameOfHash(char kind, size_t hash);
    struct StoredForm {
        std::string Body;
        std::unique_ptr<Entry> Value;
    };
    // The forms by their body's hash, in parts of their own lock each: the pages of every
    // thread look their glyphs up here, and one lock for all of them made them queue.
    struct FormPart {
        std::mutex Lock;
        std::unordered_map<size_t, std::vector<StoredForm>> Forms;
    };
    static constexpr size_t kFormParts = 16;
    FormPart& PartOf(size_t hash) { return formParts_[(hash >> 8) % kFormParts]; }
    // The kept form of the body whose hash is `hash`; under its part's lock.
    static Entry* KeptForm(const FormPart& part, std::string_view body, size_t hash);

    mutable std::mutex lock_;  // the pictures, the names and the forms' size and count
    std::condition_variable encoded_;
    FormPart formParts_[kFormParts];
    int32_t formCount_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Entry>> pictures_;  // by picture hash
    std::unordered_set<std::string> names_;
    size_t formBytes_ = 0;
    std::atomic<uint64_t> alphas_[4] = {};
};

// One page's content as the document writer takes it.
struct PdfPageContent {
    float Width = 0;   // the page box as written, before the page update sets it exactly
    float Height = 0;
    std::string Stream;  // deflated page content
    // The shared objects the page draws, in the order it first draws them.
    std::vector<PdfShared::Entry*> Uses;
};

// Writes PDF pages from scenes without a drawing library: the scene's outlines as path
// operators in hundredths of a point (integers), its colours, transparency, clips and
// pictures; page content deflated. Draws what SceneDrawing draws for a PDF page.
class PdfSceneWriter {
  public:
    // Units a point.
    static constexpr double kUnits = 100;

    // InvalidDataError for an outline that is not path data; std::bad_alloc.
    static PdfPageContent Page(const Scene& scene, PdfShared& shared);
};

// The objects of one document streamed in page order: the shared objects as they are
// named, each page's content and page object, then the page tree, the shared resources,
// the information, the catalog and a classic cross-reference table. Pages carry
// "/MediaBox [0 0 w h]" and one "/Contents n 0 R", as the page update reads them.
class PdfDocumentWriter {
  public:
    explicit PdfDocumentWriter(PdfCappedStream& out);
    PdfDocumentWriter(const PdfDocumentWriter&) = delete;
    PdfDocumentWriter& operator=(const PdfDocumentWriter&) = delete;

    // The bytes the page and the shared objects it is the first to use add to the file;
    // waits for those still being encoded.
    int64_t Cost(const PdfPageContent& page, PdfShared& shared) const;
    void Add(const PdfPageContent& page, PdfShared& shared);
    void Finish(PdfShared& shared);
    int32_t Pages() const { return static_cast<int32_t>(kids_.size()); }

  private:
    int64_t Begin();  // the next object's number at the current position
    void Put(std::string_view bytes);
    void Write(PdfShared::Entry& entry, PdfShared& shared);

    PdfCappedStream& out_;
    std::vector<int64_t> offsets_{0, 0, 0};  // by object number; 1 the page tree, 2 the resources
    std::vector<int64_t> kids_;
    std::vector<std::pair<std::string, int64_t>> names_;  // resource name, object
};

}  // namespace daduz
