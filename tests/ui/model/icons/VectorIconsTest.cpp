/*
 * Covers the way of an icon from file to pixels, and the check made at start-up. Draw fits
 * compiled artwork into a box, VectorIconStore loads artwork by theme and name and keeps it, and
 * ValidateResources compiles a whole folder and throws at the first bad icon. The store tests run
 * with their own data root, because they count records in the fault log. The validation tests work
 * on a copy of the shipped set, which they damage and repair, and turn the thrown errors into text
 * to compare.
 */
#include "ui/model/icons/VectorIcons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/base/Errors.h"
#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "ui/model/icons/IconTestSupport.h"
#include "ui/model/icons/InterfaceIconNames.h"
#include "ui/model/icons/SvgXmlError.h"
#include "ui/model/icons/VectorIconStore.h"

namespace daduz {
namespace {

using testing::MessageOf;
using testing::ReadFile;
using testing::Svg;
using testing::TempFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

// Ink from 2 to 22 both ways; it also serves below as the icon that is known to compile.
const std::string kSquare = Svg("<rect x=\"2\" y=\"2\" width=\"20\" height=\"20\"/>");

// The ink's box in a 64 × 64 raster when drawn into the box (8, 8, 48, 48).
RectF InkBox(const VectorIconArtwork& art, std::optional<uint32_t> brush, bool own) {
    Bitmap b(64, 64, false);
    b.Clear(0);
    {
        Canvas canvas(b);
        testing::PaintDrawing(canvas, VectorIcons::Draw(art, brush, own, 8, 8, 48, 48));
    }
    // Starts inside out, so the first inked pixel sets all four sides. A blank raster returns this
    // box unchanged.
    RectF box{64, 64, 0, 0};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Pixels at most about half covered are ignored, so a faint antialiased edge does not
            // widen the box. Right and bottom lie one past the last pixel: ink in columns 8 to 55
            // gives 8 and 56.
            if (testing::AlphaAt(b, x, y) > 127) {
                box = {std::min<float>(box.Left, x), std::min<float>(box.Top, y),
                       std::max<float>(box.Right, x + 1), std::max<float>(box.Bottom, y + 1)};
            }
        }
    }
    return box;
}

TEST(VectorIconsDraw, FitsTheInkNotTheViewBox) {
    const auto full = VectorIcons::Compile(kSquare);
    const auto middle =
        VectorIcons::Compile(Svg("<rect x=\"10\" y=\"10\" width=\"4\" height=\"4\"/>"));
    // Both squares must fill the same 48 pixels, so the first is scaled by 48 / 20 = 2.4 and the
    // second by 48 / 4 = 12.
    const RectF expected{8, 8, 56, 56};
    EXPECT_EQ(InkBox(full, 0xFF000000, false), expected);
    EXPECT_EQ(InkBox(middle, 0xFF000000, false), expected);
    // A wide icon is as wide as the box and centred in its height.
    const auto wide = VectorIcons::Compile(Svg("<rect width=\"24\" height=\"6\"/>"));
    // 24 by 6 is scaled by 2 to 48 by 12; the 36 pixels left over are split evenly, so the top is
    // 8 + 18 = 26 and the bottom 38.
    EXPECT_EQ(InkBox(wide, 0xFF000000, false), (RectF{8, 26, 56, 38}));
}

TEST(VectorIconsDraw, OneBrushKeepsOnlyTheAlphas) {
    const auto art = VectorIcons::Compile(
        Svg("<rect width=\"5\" height=\"5\" fill=\"#FF0000\" fill-opacity=\"0.5\"/>"
            "<rect x=\"6\" width=\"5\" height=\"5\" fill=\"#00FF00\"/>"));
    auto drawing = VectorIcons::Draw(art, 0xFF123456, false, 0, 0, 22, 10);
    ASSERT_EQ(drawing.Fills.size(), 2u);
    EXPECT_EQ(drawing.Fills[0].Color, 0xFF123456u);
    // The brush replaces the part's colour, but its alpha, 0.5 rounded to 128, survives as the
    // opacity of the fill.
    EXPECT_DOUBLE_EQ(drawing.Fills[0].Opacity, 128 / 255.0);
    EXPECT_EQ(drawing.Fills[1].Color, 0xFF123456u);
    EXPECT_DOUBLE_EQ(drawing.Fills[1].Opacity, 1);
    // The fill points into the artwork instead of holding a copy, so art must live as long as the
    // drawing.
    EXPECT_EQ(drawing.Fills[0].Outline, &art.Parts[0].Geometry());

    drawing = VectorIcons::Draw(art, std::nullopt, true, 0, 0, 22, 10);
    ASSERT_EQ(drawing.Fills.size(), 2u);
    // With the icon's own colours the alpha stays in the colour, so the opacity must be 1 or it
    // would be applied twice.
    EXPECT_EQ(drawing.Fills[0].Color, 0x80FF0000u);
    EXPECT_DOUBLE_EQ(drawing.Fills[0].Opacity, 1);

    // With neither a brush nor the icon's own colours there is nothing to paint with; an empty
    // artwork and a box without width also give no fills.
    EXPECT_TRUE(VectorIcons::Draw(art, std::nullopt, false, 0, 0, 22, 10).Fills.empty());
    EXPECT_TRUE(
        VectorIcons::Draw(VectorIconArtwork::Empty(), 0xFF000000, false, 0, 0, 9, 9).Fills.empty());
    EXPECT_TRUE(VectorIcons::Draw(art, 0xFF000000, false, 0, 0, 0, 10).Fills.empty());
}

// Each test gets its own data root, so the fault log it writes is its own.
class VectorIconStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("HOME", (temp_.Path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_.Path() / "home/.local/share").c_str(), 1);
        fs::create_directories(temp_.Path() / "home");
        // Stands after the variables are set and before the first Paths::At, so that the root is
        // worked out from the temporary folder and not taken from an earlier test.
        Paths::ResetRootForTesting();
        FaultLog::ResetForTesting();
        // The fault log that Faults() reads lies in this folder.
        fs::create_directories(Paths::At("runtime/profile"));
        icons_ = temp_.Path() / "icons";
        WriteFile(icons_ / "light/square.svg", kSquare);
    }
    // The next test must not begin with a root inside this test's temporary folder.
    void TearDown() override { Paths::ResetRootForTesting(); }

    // How many fault records mention the store.
    static int Faults() {
        const std::string log = ReadFile(Paths::At("runtime/profile/faults.log"));
        // Counts occurrences of the text, not lines, so it relies on each record naming the store
        // once.
        int n = 0;
        for (size_t at = log.find("VectorIconStore::Get"); at != std::string::npos;
             at = log.find("VectorIconStore::Get", at + 1)) {
            ++n;
        }
        return n;
    }

    TempFolder temp_;
    fs::path icons_;
};

TEST_F(VectorIconStoreTest, CompilesOnceAndKeepsTheArtwork) {
    VectorIconStore store(icons_);
    const auto& first = store.Get("light", "square");
    EXPECT_EQ(first.Parts.size(), 1u);
    // A changed file is seen only by a new store.
    WriteFile(icons_ / "light/square.svg", Svg("<circle r=\"3\"/>"));
    // Compares addresses, not contents: the second call must hand out the very object the first
    // one did.
    EXPECT_EQ(&store.Get("light", "square"), &first);
    EXPECT_NE(VectorIconStore(icons_).Get("light", "square"), first);
    EXPECT_EQ(Faults(), 0);
}

TEST_F(VectorIconStoreTest, AMissingIconDrawsNothingAndIsLoggedOnce) {
    VectorIconStore store(icons_);
    EXPECT_EQ(store.Get("light", "absent"), VectorIconArtwork::Empty());
    EXPECT_EQ(store.Get("light", "absent"), VectorIconArtwork::Empty());
    EXPECT_EQ(store.Get("dark", "square"), VectorIconArtwork::Empty());
    // One record for the absent icon in spite of two calls, and one for the dark theme, which has
    // no folder here.
    EXPECT_EQ(Faults(), 2);
}

// Names may come from document data: only lower-case letters, digits and hyphens reach a
// file name, so no name can lead the store to another file.
TEST_F(VectorIconStoreTest, NamesOutsideTheRuleDrawNothing) {
    // This is exactly where "../../secret" leads from icons/light, so a store that merely joined
    // the path would find a valid icon and the test would notice.
    WriteFile(temp_.Path() / "secret.svg", kSquare);
    // Makes the name "Square" point to a real file, so that only the rule on letters can keep it
    // from being drawn.
    WriteFile(icons_ / "light/Square.svg", kSquare);
    VectorIconStore store(icons_);
    const char* names[] = {"../../secret", "../square", "Square",  "square.svg",  "",
                           "sq uare",      "квадрат",   "square/", "/etc/passwd", "square\n"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Asked twice, so that the count below also shows that a repeated refusal is not logged
        // again.
        EXPECT_EQ(store.Get("light", name), VectorIconArtwork::Empty());
        EXPECT_EQ(store.Get("light", name), VectorIconArtwork::Empty());
    }
    // The theme is held to the rule too: this one would lead back to the real folder and find the
    // icon.
    EXPECT_EQ(store.Get("../icons/light", "square"), VectorIconArtwork::Empty());
    // Ten names and one theme, each logged once, make 11.
    EXPECT_EQ(Faults(), int(std::size(names)) + 1);
    const std::string log = ReadFile(Paths::At("runtime/profile/faults.log"));
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the name itself is not logged";
    EXPECT_EQ(store.Get("light", "square").Parts.size(), 1u);
}

TEST_F(VectorIconStoreTest, ABrokenIconIsTheCallersErrorEveryTime) {
    WriteFile(icons_ / "light/bad.svg", Svg("<line/>"));
    WriteFile(icons_ / "light/broken.svg", "<svg>");
    VectorIconStore store(icons_);
    // The second pass shows that a failure is not remembered as an empty icon: the caller gets the
    // same error again.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(MessageOf([&] { store.Get("light", "bad"); }), "Неподдерживаемый узел SVG: line");
        EXPECT_THROW(store.Get("light", "broken"), SvgXmlError);
    }
    EXPECT_EQ(Faults(), 0);
}

TEST_F(VectorIconStoreTest, AFifoOrFolderInPlaceOfAFileIsUnreadable) {
    // Opening a FIFO for reading normally blocks until someone writes to it, so a store that just
    // opened the path would hang here.
    ASSERT_EQ(::mkfifo((icons_ / "light/fifo.svg").c_str(), 0600), 0);
    fs::create_directories(icons_ / "light/folder.svg");
    VectorIconStore store(icons_);
    EXPECT_EQ(store.Get("light", "fifo"), VectorIconArtwork::Empty());
    EXPECT_EQ(store.Get("light", "folder"), VectorIconArtwork::Empty());
    EXPECT_EQ(Faults(), 2);
}

TEST_F(VectorIconStoreTest, AFileOverTheLimitIsRefused) {
    // The blanks alone are one byte over the limit of 131,072, whatever the length of the icon
    // before them.
    WriteFile(icons_ / "light/big.svg", kSquare + std::string(131'073, ' '));
    VectorIconStore store(icons_);
    EXPECT_EQ(MessageOf([&] { store.Get("light", "big"); }), "SVG превышает лимит.");
}

// The shipped set, copied so that a test can spoil it.
class ValidateResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = temp_.Path() / "InterfaceIcons";
        fs::copy(VectorIcons::Folder(), folder_, fs::copy_options::recursive);
    }
    TempFolder temp_;
    fs::path folder_;
};

// A damaged icon as start-up reports it: "<icon below the folder>: <the reason>".
std::string DamageOf(const std::function<void()>& validate) {
    try {
        validate();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "INTERFACE_ICON_DAMAGED");
        try {
            // The outer error names the icon and carries the reason as a nested exception. This
            // call throws that reason, or does nothing when there is none, and then "no cause" is
            // returned.
            std::rethrow_if_nested(e);
        } catch (const std::exception& cause) {
            return e.Field() + ": " + cause.what();
        }
        return e.Field() + ": no cause";
    }
    // Empty means that validation passed. Exceptions that are not a PraloError are not caught here
    // and fail the test.
    return "";
}

TEST_F(ValidateResourcesTest, TheShippedSetPasses) {
    EXPECT_NO_THROW(VectorIcons::ValidateResources());
    // The untouched copy has to pass as well, or the tests below could fail for a reason other
    // than the damage they do.
    EXPECT_NO_THROW(VectorIcons::ValidateResources(folder_));
}

TEST_F(ValidateResourcesTest, ALineInTheDarkPreviousIconStopsStartUp) {
    const fs::path file = folder_ / "dark/previous.svg";
    std::string svg = ReadFile(file);
    // Inserted before the last closing tag, so the file stays well-formed and the added line is
    // all that is wrong with it.
    svg.insert(svg.rfind("</svg>"),
               "<line x1=\"4\" y1=\"4\" x2=\"20\" y2=\"20\" stroke=\"#000\"/>");
    WriteFile(file, svg);
    // Attributes are checked before the element's name.
    EXPECT_EQ(DamageOf([&] { VectorIcons::ValidateResources(folder_); }),
              "dark/previous.svg: Неподдерживаемое свойство SVG: x1");
    // Without attributes the check gets as far as the element's name.
    WriteFile(file, Svg("<line/>"));
    EXPECT_EQ(DamageOf([&] { VectorIcons::ValidateResources(folder_); }),
              "dark/previous.svg: Неподдерживаемый узел SVG: line");
}

TEST_F(ValidateResourcesTest, TheStartUpIconsComeFirstAndMustExist) {
    // A broken icon that sorts first is met only after the six start-up icons of both themes.
    WriteFile(folder_ / "a/aaa.svg", Svg("<defs/>"));
    // Now two things are wrong, and the missing start-up icon must be reported before the broken
    // one.
    fs::remove(folder_ / "dark/sheet-duplicate.svg");
    try {
        VectorIcons::ValidateResources(folder_);
        FAIL() << "validated";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("dark/sheet-duplicate.svg"), std::string::npos)
            << e.what();
    }
    // With the required icon back, validation goes on and meets the broken one, although "a" is
    // not a theme.
    WriteFile(folder_ / "dark/sheet-duplicate.svg", kSquare);
    EXPECT_EQ(DamageOf([&] { VectorIcons::ValidateResources(folder_); }),
              "a/aaa.svg: Неподдерживаемый узел SVG: defs");
}

TEST_F(ValidateResourcesTest, EverySvgFileBelowIsCompiledExceptDotFiles) {
    // The content would be refused if it were compiled, so passing shows that the file was
    // skipped.
    WriteFile(folder_ / "light/.editor-backup.svg", Svg("<line/>"));
    WriteFile(folder_ / "light/notes.txt", "not an icon");
    EXPECT_NO_THROW(VectorIcons::ValidateResources(folder_));
    WriteFile(folder_ / "spare/deeper/extra.svg", "<!DOCTYPE svg><svg/>");
    EXPECT_EQ(DamageOf([&] {
                  // rfind with position 0 looks only at the beginning, so this is a starts-with
                  // check; the reader's own words after the name are left open.
                  VectorIcons::ValidateResources(folder_);
              }).rfind("spare/deeper/extra.svg: ", 0),
              0u);
    fs::remove(folder_ / "spare/deeper/extra.svg");
    // A folder link back up is not followed.
    fs::create_directory_symlink(folder_, folder_ / "spare/loop");
    EXPECT_NO_THROW(VectorIcons::ValidateResources(folder_));
}

// What start-up says of an icon that cannot be read: its code, and the file or folder
// with what stands there.
std::string UnreadableOf(const fs::path& folder) {
    try {
        VectorIcons::ValidateResources(folder);
    } catch (const PraloError& e) {
        return e.Code() + ": " + e.Field();
    }
    // Stands for success, so that a test can compare it like any other outcome.
    return "validated";
}

TEST_F(ValidateResourcesTest, AnIconThatIsNoFileIsNamedWithWhatItIs) {
    struct Case {
        const char* icon;
        std::function<void(const fs::path&)> make;
        std::string said;
    };
    // None of these may be read like a file: the FIFO could block, and /dev/zero never ends. Each
    // expected text gives the code, the icon's path below the folder and what was found there.
    const Case cases[] = {
        {"light/pipe.svg", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "INTERFACE_ICON_UNREADABLE: «light/pipe.svg» — канал (FIFO), а не файл"},
        // A required icon, read before any other.
        {"light/import.svg", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "INTERFACE_ICON_UNREADABLE: «light/import.svg» — ссылка на устройство «/dev/zero», а не "
         "файл"},
        {"dark/previous.svg", [](const fs::path& p) { fs::create_directory(p); },
         "INTERFACE_ICON_UNREADABLE: «dark/previous.svg» — папка, а не файл"},
    };
    for (const Case& c : cases) {
        const fs::path icon = folder_ / c.icon;
        // Stays empty when no icon of that name ships, as with the pipe, and then nothing is put
        // back afterwards.
        const std::string saved = fs::exists(icon) ? ReadFile(icon) : "";
        // The path must be free first: neither a FIFO nor a link can be created over an existing
        // file.
        fs::remove(icon);
        c.make(icon);
        EXPECT_EQ(UnreadableOf(folder_), c.said) << c.icon;
        // Removes the link itself and not the device it points to; the folder goes too, since it
        // is empty.
        fs::remove(icon);
        if (!saved.empty())
            WriteFile(icon, saved);
    }
    // Shows that every case cleaned up after itself, so no expectation above was met by the
    // leftovers of another.
    EXPECT_EQ(UnreadableOf(folder_), "validated");
}

TEST_F(ValidateResourcesTest, AnUnreadableIconOrFolderIsNamed) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    fs::permissions(folder_ / "light/import.svg", fs::perms::none);
    EXPECT_EQ(UnreadableOf(folder_),
              "INTERFACE_ICON_UNREADABLE: «light/import.svg» — нет прав на чтение");
    // Makes the icon readable again, so that the next failure can come only from the folder.
    fs::permissions(folder_ / "light/import.svg", fs::perms::owner_read);
    fs::permissions(folder_ / "dark", fs::perms::none);
    // A folder has a code of its own and is named by its full path, unlike an icon, which is named
    // below the folder.
    EXPECT_EQ(UnreadableOf(folder_),
              "INTERFACE_ICONS_UNREADABLE: «" + (folder_ / "dark").string() + "» — нет прав на чтение");
    // Gives the rights back, so that the temporary copy can be emptied and removed.
    fs::permissions(folder_ / "dark", fs::perms::owner_all);
}

}  // namespace
}  // namespace daduz
