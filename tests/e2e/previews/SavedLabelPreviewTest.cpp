// A label saved the way the program saves it (its picture drawn from the document's scene,
// the locked publication), then shown by the file previews: the reader finds the saved
// picture, the preview takes the label's millimetres, and the thumbnail's QR code is read
// by zxing-cpp's own reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "authoring/DocumentFiles.h"
#include "core/base/Base64.h"
#include "core/document/CompleteValues.h"
#include "editor/DocumentSession.h"
#include "editor/EditorTestSupport.h"
#include "render/text/TextShaper.h"
#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/PreviewProvider.h"
#include "thumbnailer/Programs.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kValue = "https://example.ru/p/4607001234567?партия=24-117";

class SavedLabelPreviewTest : public test::EditorFixture {
  protected:
    // Saves a 100 × 50 mm label holding one large QR code, as the editor's save does.
    std::string Save() {
        JsonValue qr = test::Element("qr", 27, 2, 46, 46);
        qr.Set("barcodeValue", JsonValue::String(kValue));
        TextShaper shaper;
        DocumentSession session(shaper);
        session.New(test::Label(100, 50, {qr}), true);
        JsonValue draft = *session.Current();
        draft.Set("previewPNGBase64", JsonValue::Null());
        const Scene drawn = session.OffThread()(draft, shaper);
        const std::optional<std::string> picture = DocumentFiles::Picture(drawn);
        EXPECT_TRUE(picture);
        picture_ = picture.value_or("");
        draft.Set("previewPNGBase64", JsonValue::String(picture_));
        const std::string path = docs_ + "/Сыр.qx";
        DocumentSession::PreparedSave prepared =
            session.PrepareSave(Paths::Selection::Make(path, true), &draft, std::nullopt);
        CompleteValues::Validate(prepared.Written);
        DocumentSession::Published published = DocumentSession::WritePrepared(prepared);
        session.FinishSave(std::move(prepared), std::move(published));
        return path;
    }
    std::string picture_;
};

TEST_F(SavedLabelPreviewTest, TheSavedPictureIsShownAndItsCodeReads) {
    const std::string label = Save();
    const std::optional<DaduzPicture::Contents> contents = DaduzPicture::Read(label);
    ASSERT_TRUE(contents && contents->Png) << test::ReadFile(label).substr(0, 400);
    EXPECT_EQ(*contents->Png, *Base64::Decode(picture_));
    const std::optional<DaduzPicture::Pixels> size = DaduzPicture::Decodable(*contents->Png);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, DocumentFiles::kPictureSide);
    EXPECT_EQ(size->Height, DocumentFiles::kPictureSide / 2);
    const DaduzPicture::Pixels preview = PreviewProvider::Size(*size, contents->SizeMM);
    EXPECT_EQ(preview.Width, 500);
    EXPECT_EQ(preview.Height, 250);

    const fs::path out = fs::path(temp_) / "thumbnail.png";
    const test::Ran thumbnail =
        test::Run({DADUZ_THUMBNAILER, "-s", "512", label, out.string()}, {}, temp_);
    ASSERT_EQ(thumbnail.exit, 0) << thumbnail.err;
    const test::Ran read = test::Run({"ZXingReader", "-format", "QRCode", out.string()},
                                     {{"PATH", "/usr/bin:/bin"}}, temp_);
    EXPECT_EQ(read.exit, 0) << read.out << read.err;
    EXPECT_NE(read.out.find(std::string("Text:       \"") + kValue + "\""), std::string::npos)
        << read.out;
}

}  // namespace
}  // namespace daduz
