// Exercises the QR content form end to end: a template is picked, its fields are filled, and the
// preview, payload text and confirm button are checked before the dialog's result is read. Encode
// is handed to the window as its encoder, and Read decodes the preview picture again, so the test
// compares what a scanner would see with what QrTemplates builds. ShowForm carries the result out
// of the coroutine, and tests pump the event loop after each action so that the form can catch up.
// The macro must precede the ZXing header, as it makes text() return a UTF-8 std::string.
#define ZX_USE_UTF8 1

#include "app/authoring/QrTemplateWindow.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "editor/EditorTestSupport.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// Stores the result before setting done, so a test that has waited for the flag can read it. The
// pointers must stay valid until then.
Task<void> ShowForm(QrTemplateWindow* window, UiWindow* owner, std::optional<std::string>* out,
                    bool* done) {
    *out = co_await window->Show(*owner);
    *done = true;
}

// What zxing-cpp reads in the preview, with a quiet zone added around it.
std::string Read(const QLabel& preview) {
    // Grayscale8 gives one byte per pixel, which the copy loop and the Lum view below both rely
    // on.
    const QImage shown = preview.pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    // Adds 20 white pixels on each side, so a 100 pixel wide preview becomes 140 wide with its
    // first pixel at (20, 20). QR readers need such a light margin to find the code.
    QImage framed(shown.width() + 40, shown.height() + 40, QImage::Format_Grayscale8);
    framed.fill(255);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            framed.scanLine(y + 20)[x + 20] = shown.constScanLine(y)[x];
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The row stride is passed explicitly because QImage pads rows to a multiple of four bytes: a
    // width of 141 takes 144 bytes per row. The view does not own the pixels, so framed must
    // outlive it.
    const ZXing::ImageView view(framed.constBits(), framed.width(), framed.height(),
                                ZXing::ImageFormat::Lum, framed.bytesPerLine());
    const auto result = ZXing::ReadBarcode(view, hints);
    // A failed decode gives an empty string, which then fails the comparison with the expected
    // content.
    return result.isValid() ? result.text() : "";
}

class QrTemplateWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // Up to a few hundred bytes fit, as in a small QR code of the label.
    static std::optional<BarcodeRecord> Encode(const std::string& content) {
        // The limit counts UTF-8 bytes, not characters: 300 Latin letters pass, while 151 Cyrillic
        // ones take 302 bytes and are refused.
        if (content.size() > 300)
            return std::nullopt;
        JsonValue element = test::Element("qr", 1, 1, 20, 20);
        element.Set("barcodeValue", JsonValue::String(content));
        // An encoder exception becomes nullopt, the same answer as for overlong content, so the
        // window has a single failure case to handle.
        try {
            return BarcodeRules::Encode(element);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
};

TEST_F(QrTemplateWindowTest, WifiFormPreviewsAReadableCodeAndInsertsItsContent) {
    QrTemplateWindow window(c.builder, std::nullopt, "Вставить на этикетку", Encode);
    std::optional<std::string> result;
    bool done = false;
    Start(ShowForm(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_TRUE(window.Template("link")->Selected());
    window.Template("wifi")->click();
    Pump();
    ASSERT_NE(window.Field("ssid"), nullptr);
    // Nothing typed: the network name is asked for, the window stays.
    window.Confirm()->click();
    Pump();
    EXPECT_TRUE(window.Field("ssid")->Invalid());
    EXPECT_TRUE(window.Note("ssid")->isVisibleTo(window.Window()));
    window.Field("ssid")->SetQText("Склад");
    window.Field("password")->SetQText("секрет 1");
    Pump();
    EXPECT_FALSE(window.Field("ssid")->Invalid());
    ASSERT_TRUE(window.Preview()->isVisibleTo(window.Window()));
    // The expected text is built from the form's current values, then compared with the decoded
    // picture, the shown payload and the final result, so all of them must agree.
    const std::string content = QrTemplates::Build("wifi", window.Form().Values());
    EXPECT_EQ(Read(*window.Preview()), content);
    EXPECT_EQ(window.Payload()->Text(), content);
    window.Confirm()->click();
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, content);
    // Parsing the content back checks that the Cyrillic password and its space survive the round
    // trip.
    EXPECT_EQ(QrTemplates::Parse(*result).second.at("password"), "секрет 1");
}

TEST_F(QrTemplateWindowTest, OverlongTextDisablesTheConfirmAndSwitchingKeepsWhatWasTyped) {
    QrTemplateWindow window(c.builder, std::string("tel:+79991234567"), "Сохранить", Encode);
    // A non-empty start value lets the last check prove that closing the window wrote nullopt.
    std::optional<std::string> result = "unset";
    bool done = false;
    Start(ShowForm(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    // The window was opened with existing content, so it has to recognise the tel: prefix, choose
    // the phone template and fill in the number without it.
    EXPECT_TRUE(window.Template("phone")->Selected());
    EXPECT_EQ(window.Field("phone")->Text(), "+79991234567");
    window.Template("text")->click();
    Pump();
    // 400 one-byte characters exceed the 300 that Encode accepts, so no code can be made. The
    // payload line is cut to the first 300 plus an ellipsis.
    window.Field("text")->SetQText(QString(400, 'x'));
    Pump();
    EXPECT_FALSE(window.Confirm()->isEnabled());
    EXPECT_TRUE(window.Field("text")->Invalid());
    EXPECT_EQ(window.Note("text")->Text(), "Текст не помещается в QR-код");
    EXPECT_EQ(window.Payload()->Text(), std::string(300, 'x') + "…");
    window.Template("phone")->click();
    Pump();
    EXPECT_EQ(window.Field("phone")->Text(), "+79991234567");
    // The overlong text belongs to the other template, so it no longer blocks confirming once the
    // phone form is back.
    EXPECT_TRUE(window.Confirm()->isEnabled());
    window.Window()->Close();
    PumpUntil([&] { return done; }, 2000);
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(QrTemplateWindowTest, LongFieldsTakeLineBreaksAndTheRestStayOneLine) {
    QrTemplateWindow window(c.builder, std::nullopt, "Вставить на этикетку", Encode);
    std::optional<std::string> result;
    bool done = false;
    Start(ShowForm(&window, &c.window, &result, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    window.Template("email")->click();
    Pump();
    EXPECT_FALSE(window.Field("to")->AcceptsReturn());
    EXPECT_EQ(window.Field("to")->height(), 28);
    ASSERT_TRUE(window.Field("body")->AcceptsReturn());
    EXPECT_EQ(window.Field("body")->height(), 70);
    window.Template("text")->click();
    Pump();
    UField* text = window.Field("text");
    ASSERT_TRUE(text->AcceptsReturn());
    EXPECT_EQ(text->height(), 120);
    // Keys go to the inner editor rather than to the UField, so Return takes the path of real
    // typing, where the dialog's default button could also claim it.
    text->PlainEditor()->setFocus();
    QTest::keyClicks(text->PlainEditor(), "Tea");
    QTest::keyClick(text->PlainEditor(), Qt::Key_Return);
    QTest::keyClicks(text->PlainEditor(), "green");
    Pump();
    // Return broke the line instead of pressing the default button.
    EXPECT_FALSE(done);
    EXPECT_EQ(text->Text(), "Tea\ngreen");
    window.Confirm()->click();
    PumpUntil([&] { return done; }, 2000);
    // value_or makes a missing result fail as a plain mismatch instead of dereferencing an empty
    // optional.
    EXPECT_EQ(result.value_or(""), "Tea\ngreen");
}

}  // namespace
}  // namespace daduz
