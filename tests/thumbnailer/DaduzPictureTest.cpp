// Finding the picture a label or sheet file carries, and the sizes of its preview and
// thumbnail, over the files of tests/data/previews (make_previews.py) and files made here
// at the edges of the caps.
#include "thumbnailer/DaduzPicture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/Base64.h"
#include "thumbnailer/PreviewFiles.h"
#include "thumbnailer/PreviewProvider.h"
#include "thumbnailer/ThumbnailProvider.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

using test::Preview;

// The width of the picture found (the fixtures' candidates are told apart by it); 0 for
// none, -1 when the file itself gives nothing.
int64_t FoundWidth(const std::optional<DaduzPicture::Contents>& contents) {
    if (!contents) {
        return -1;
    }
    if (!contents->Png) {
        return 0;
    }
    const std::optional<DaduzPicture::Pixels> size = DaduzPicture::Decodable(*contents->Png);
    return size ? size->Width : -2;
}

TEST(DaduzPicture, FindsTheFirstValidPictureInItsOrder) {
    const struct {
        const char* file;
        int64_t width;  // as FoundWidth
    } cases[] = {
        {"label-100x50.qx", 1024},
        {"no-picture.qx", 0},
        {"root-wins.qx", 11},                // the root's own before any nested one
        {"root-not-base64.qx", 22},          // then members in key order, not file order
        {"key-order.qx", 33},                // "Z" < "a" < "я"
        {"depth-5.qx", 50},
        {"depth-6.qx", 0},
        {"depth-5-arrays.qx", 55},           // an array is a level too
        {"item-200.qx", 200},
        {"item-201.qx", 0},
        {"line-breaks.qx", 0},               // strict Base64: no line breaks
        {"line-breaks-then-good.qx", 41},    // a refused occurrence is skipped
        {"empty-then-good.qx", 42},
        {"gif-under-key.qx", 0},
        {"jpeg-under-key.qx", 0},
        {"number-under-key.qx", 0},
        {"array-under-key.qx", 0},
        {"sheet.qxsheet", 72},               // "imports" before "placements"
        {"root-array.qx", -1},
        {"truncated.qx", -1},
        {"not-utf8.qx", -1},
        {"missing.qx", -1},
        // A picture over the raster cap is found, and only refused as one that does not decode.
        {"huge-declared.qx", -2},
        {"over-side-cap.qx", -2},
        {"over-pixel-cap.qx", -2},
        {"signature-only.qx", -2},
        {"rows-missing.qx", -2},              // its data ends after 20 of 200 rows
        {"at-side-cap.qx", 32767},
        {"at-pixel-cap.qx", 6000},
        {"bad-crc.qx", 64},                  // its header is sound; its data is not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoundWidth(DaduzPicture::Read(Preview(c.file))), c.width) << c.file;
    }
    EXPECT_EQ(DaduzPicture::Png(Preview("root-wins.qx")),
              DaduzPicture::Read(Preview("root-wins.qx"))->Png);
}

TEST(DaduzPicture, LabelSizeGivesThePreviewsLongerSide) {
    const struct {
        const char* file;
        std::optional<double> width;
        int32_t previewWidth;  // of a 10 × 7 picture
    } cases[] = {
        {"label-100x50.qx", 100, 0},
        {"sizes-20x10.qx", 20, 260},
        {"sizes-200x150.qx", 200, 640},
        {"sizes-none.qx", std::nullopt, 420},
        {"sizes-zero.qx", std::nullopt, 420},
        {"sizes-text.qx", std::nullopt, 420},
        {"sheet.qxsheet", std::nullopt, 420},  // the size is the root's own label's only
    };
    for (const auto& c : cases) {
        const std::optional<DaduzPicture::MM> mm = DaduzPicture::SizeMM(Preview(c.file));
        EXPECT_EQ(mm ? std::optional<double>(mm->Width) : std::nullopt, c.width) << c.file;
        if (c.previewWidth) {
            EXPECT_EQ(PreviewProvider::Size({10, 7}, mm).Width, c.previewWidth) << c.file;
        }
    }
}

TEST(DaduzPicture, PreviewAndThumbnailSizes) {
    using MM = DaduzPicture::MM;
    const struct {
        DaduzPicture::Pixels image;
        std::optional<MM> mm;
        int32_t width, height;
    } previews[] = {
        {{1024, 512}, MM{100, 50}, 500, 250},
        {{512, 1024}, MM{50, 100}, 250, 500},
        {{1024, 512}, MM{20, 10}, 260, 130},
        {{1024, 512}, MM{200, 150}, 640, 320},
        {{1024, 512}, std::nullopt, 420, 210},
        {{1024, 1024}, MM{1e308, 1e308}, 640, 640},
        {{1024, 1024}, MM{1e-20, 1e-20}, 260, 260},
        {{3, 2}, MM{100, 50}, 500, 333},          // 333.33 rounds down
        {{1, 32767}, MM{1, 100}, 1, 500},         // never a side of 0
    };
    for (const auto& c : previews) {
        const DaduzPicture::Pixels size = PreviewProvider::Size(c.image, c.mm);
        EXPECT_EQ(size.Width, c.width) << c.image.Width << "x" << c.image.Height;
        EXPECT_EQ(size.Height, c.height) << c.image.Width << "x" << c.image.Height;
    }
    const struct {
        DaduzPicture::Pixels image;
        int32_t maxWidth, maxHeight, width, height;
    } thumbnails[] = {
        {{1024, 512}, 256, 256, 256, 128},
        {{512, 1024}, 256, 256, 128, 256},
        {{100, 100}, 128, 64, 64, 64},
        {{10, 7}, 256, 256, 256, 179},           // a small picture is enlarged
        {{32767, 1}, 256, 256, 256, 1},          // at least 1
        {{3, 2}, 5, 5, 5, 3},                    // 3.33 to 3
    };
    for (const auto& c : thumbnails) {
        const DaduzPicture::Pixels size = ThumbnailProvider::Size(c.image, c.maxWidth, c.maxHeight);
        EXPECT_EQ(size.Width, c.width) << c.image.Width << "x" << c.image.Height;
        EXPECT_EQ(size.Height, c.height) << c.image.Width << "x" << c.image.Height;
    }
}

// The border darkens each outer pixel once, corners included, and nothing inside.
TEST(DaduzPicture, BorderCoversTheOuterRingOnce) {
    for (const auto& [w, h] : {std::pair{5, 4}, {1, 1}, {1, 3}, {3, 1}, {2, 2}}) {
        const size_t stride = size_t(w) * 3 + 2;  // rows padded, as gdk-pixbuf pads them
        std::vector<uint8_t> rgb(stride * h, 255);
        ThumbnailProvider::Border(rgb.data(), w, h, stride);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(rgb[y * stride + x * 3 + c], edge ? 209 : 255)
                        << w << "x" << h << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(rgb[y * stride + w * 3], 255) << "padding of row " << y;
        }
    }
}

class DaduzPictureFiles : public test::PreviewFolder {
  protected:
    static std::string Marker() {
        const std::optional<DaduzPicture::Contents> c = DaduzPicture::Read(Preview("root-wins.qx"));
        return Base64::Encode(*c->Png);
    }
    // A label of exactly `size` bytes whose picture is the marker, padded by a member.
    static std::string OfSize(size_t size) {
        const std::string head = "{\"previewPNGBase64\":\"" + Marker() + "\",\"pad\":\"";
        const std::string tail = "\"}";
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    }
};

TEST_F(DaduzPictureFiles, ReadsUpToTheLimitAndNotOneByteMore) {
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(Put("limit.qx", OfSize(DaduzPicture::kLimit)))), 11);
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(Put("over.qx", OfSize(DaduzPicture::kLimit + 1)))), -1);
    // The same limit for bytes handed over by a host.
    EXPECT_EQ(FoundWidth(DaduzPicture::FromBytes(OfSize(DaduzPicture::kLimit))), 11);
    EXPECT_EQ(FoundWidth(DaduzPicture::FromBytes(OfSize(DaduzPicture::kLimit + 1))), -1);
}

// What a file manager may be handed under a label's name: links are followed to a file,
// and nothing but a regular file is read, so nothing waits.
TEST_F(DaduzPictureFiles, OnlyRegularFilesAreRead) {
    fs::create_symlink(Preview("label-100x50.qx"), folder_ / "link.qx");
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(folder_ / "link.qx")), 1024);
    fs::create_symlink("/dev/zero", folder_ / "zero.qx");
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(folder_ / "zero.qx")), -1);
    ASSERT_EQ(::mkfifo((folder_ / "fifo.qx").c_str(), 0600), 0);
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(folder_ / "fifo.qx")), -1);
    fs::create_directory(folder_ / "folder.qx");
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(folder_ / "folder.qx")), -1);
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling.qx");
    EXPECT_EQ(FoundWidth(DaduzPicture::Read(folder_ / "dangling.qx")), -1);
}

TEST_F(DaduzPictureFiles, HostileShapesGiveNothingOrTheRootPicture) {
    const std::string marker = "\"" + Marker() + "\"";
    std::string items;
    for (int i = 0; i < 1'000'000; ++i) {
        items += i ? ",{}" : "{}";
    }
    const struct {
        const char* name;
        std::string text;
        int64_t width;
    } cases[] = {
        {"deep", std::string(10'000, '[') + std::string(10'000, ']'), -1},
        {"deep-object", "{\"previewPNGBase64\":" + marker + ",\"a\":" + std::string(10'000, '[') +
                            std::string(10'000, ']') + "}",
         -1},
        {"wide-then-root", "{\"a\":[" + items + "],\"previewPNGBase64\":" + marker + "}", 11},
        {"picture-last-of-many", "{\"a\":[" + items + ",{\"previewPNGBase64\":" + marker + "}]}", 0},
        {"text-not-base64", "{\"previewPNGBase64\":\"" + std::string(60 << 20, '!') + "\"}", 0},
        {"base64-not-png", "{\"previewPNGBase64\":\"" + std::string(60 << 20, 'A') + "\"}", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoundWidth(DaduzPicture::Read(Put(std::string(c.name) + ".qx", c.text))), c.width)
            << c.name;
    }
}

}  // namespace
}  // namespace daduz
