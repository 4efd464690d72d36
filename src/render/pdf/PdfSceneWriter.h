#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/scene/Scene.h"

namespace daduz {

class PdfCappedStream;
class RasterAsset;

// What the pages of one document share, each written once: every distinct closed shape
// that can repeat (a glyph's outline, found as a group of contours of a filled path) as a
// form drawn by reference, every distinct picture by its hash. Names are handed out as the
// pages are made, on any thread; the objects behind them are written by the document.
class PdfShared {
  public:
    // Past this much kept form data new shapes are written in their pages.
    static constexpr size_t kMaxFormBytes = 16u << 20;

    struct Object {
        char Kind = 'F';        // 'F' a form, 'I' a picture
        int32_t Index = 0;      // its name: /F<index> or /I<index>
        std::string Dictionary;  // the entries but /Length, without the brackets
        std::string Data;        // the stream's bytes
        // A picture's transparency (its own image object) when it has any.
        std::string MaskDictionary;
        std::string MaskData;
    };

    // The name of the form drawing `body` (path operators in the writer's units, then the
    // fill) whose bounding box is `box`; -1 when no more forms are kept.
    int32_t Form(std::string_view key, std::string_view body, const int32_t box[4]);
    // The name of the picture; its pixels are encoded by the first page that shows it.
    int32_t Picture(const RasterAsset& asset);
    // The objects named since the last call.
    std::vector<Object> Take();
    // Marks a transparency used: the resources name it /a<alpha>.
    void Alpha(uint8_t alpha);
    bool AlphaUsed(uint8_t alpha) const;
    int64_t PendingBytes() const;
    int32_t FormCount() const;
    int32_t PictureCount() const;

  private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, int32_t> forms_;
    std::unordered_map<std::string, int32_t> pictures_;
    std::vector<Object> pending_;
    size_t formBytes_ = 0;
    int64_t pendingBytes_ = 0;
    std::atomic<uint64_t> alphas_[4] = {};
};

// One page's content as the document writer takes it.
struct PdfPageContent {
    float Width = 0;   // the page box as written, before the page update sets it exactly
    float Height = 0;
    std::string Stream;  // deflated page content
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

    // The bytes the page and the shared objects named so far add to the file.
    int64_t Cost(const PdfPageContent& page, const PdfShared& shared) const;
    void Add(const PdfPageContent& page, PdfShared& shared);
    void Finish(PdfShared& shared);
    int32_t Pages() const { return static_cast<int32_t>(kids_.size()); }

  private:
    int64_t Begin();  // the next object's number at the current position
    void Put(std::string_view bytes);
    void Write(std::vector<PdfShared::Object> objects);

    PdfCappedStream& out_;
    std::vector<int64_t> offsets_{0, 0, 0};  // by object number; 1 the page tree, 2 the resources
    std::vector<int64_t> kids_;
    std::vector<std::pair<std::string, int64_t>> names_;  // resource name, object
};

}  // namespace daduz
