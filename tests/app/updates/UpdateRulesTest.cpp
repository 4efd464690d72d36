// The pure rules of updates: release order, texts, the feed reader, keys and signatures,
// the archive's length, and the identity of an unpacked release.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "app/updates/UpdateTestSupport.h"
#include "app/updates/Appcast.h"
#include "app/updates/Ed25519Verifier.h"
#include "app/updates/ProgramUpdates.h"
#include "app/updates/ReleaseKey.h"
#include "app/updates/UpdateArchive.h"
#include "app/updates/UpdateSettings.h"
#include "app/updates/UpdateUnpack.h"
#include "core/base/Errors.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

// Checks the update rules one at a time by calling them directly, without a server or a second
// process. The order follows an update's path: choosing a release, reading the feed, checking keys
// and settings, copying the archive, verifying its bytes and accepting the unpacked identity. Most
// tests walk a table of accepted and refused inputs. They also fix how a refusal is told: some
// functions throw, others return false or an empty optional, and callers depend on which. Tests
// that need files or keys make them in their own temporary folder.
TEST(ReleaseOrderTest, NewerThanTheInstalledBuildByTheTable) {
    // The build, the last number, decides: 1.1.1100 is not newer than 1.0.1128 because 1100 is
    // below 1128. Signs, empty parts, a fifth part, fewer than three parts and a number as large
    // as 99999999999 make a version unusable, and an unusable version is never newer.
    const struct {
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.0.1129", true},  {"1.0.0.1129", true}, {"1.0.1128", false}, {"1.0.0.1128", false},
        {"1.1.1100", false}, {"2.0", false},       {"abc", false},      {"1.0.1129.1.1", false},
        {"1.0.-1129", false}, {"1..1129", false},  {"", false},         {"1.0.+1129", false},
        {"1.0.99999999999", false},
    };
    const auto installed = ReleaseKey::ReleaseOrder("1.0.1128");
    for (const auto& c : cases) {
        EXPECT_EQ(ReleaseKey::NewerRelease(ReleaseKey::ReleaseOrder(c.candidate), installed), c.newer)
            << c.candidate;
    }
    // Three and four parts with the same build compare equal, so changing the form alone offers no
    // update.
    EXPECT_EQ(ReleaseKey::ReleaseOrder("1.0.1128"), ReleaseKey::ReleaseOrder("1.0.0.1128"));
    EXPECT_FALSE(ReleaseKey::ReleaseOrder(std::nullopt));
}

TEST(ReleaseOrderTest, TheFilterKeepsNewerItemsForThisPlatformNewestFirst) {
    const auto item = [](std::string version, std::string os, std::string signature = "c2ln") {
        FeedItem i;
        i.version = std::move(version);
        i.os = std::move(os);
        i.url = "https://127.0.0.1/u.zip";
        i.signature = std::move(signature);
        return i;
    };
    // Of the six, 1140 is for another platform, 1150 has no signature, 1128 is the installed build
    // and 1100 is older. The two left stand in ascending order here, so the expected result also
    // proves the sorting. "Linux-x64" shows that case and the architecture suffix do not matter.
    std::vector<FeedItem> items = {item("1.0.1130", "linux"), item("1.0.1135", "Linux-x64"),
                                   item("1.0.1140", "windows"), item("1.0.1150", "linux", ""),
                                   item("1.0.1128", "linux"),  item("1.1.1100", "linux")};
    const auto kept = ReleaseFilter::ForPlatform(
        ReleaseFilter("1.0.1128").GetFilteredAppCastItems(items), ProgramUpdates::kPlatform);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].version, "1.0.1135");
    EXPECT_EQ(kept[1].version, "1.0.1130");
}

TEST(UpdateTextsTest, MegabytesAndTitle) {
    // Rounds to the nearest 1,048,576 bytes, halves upward: 524,288 is exactly half and gives 1,
    // while 45,000,000 is about 42.9 and gives 43. Negative sizes show as 0. With INT64_MAX,
    // adding half a megabyte before dividing would overflow.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 МБ"},           {524'287, "0 МБ"},          {524'288, "1 МБ"},
                 {1'572'864, "2 МБ"},   {45'000'000, "43 МБ"},      {-5, "0 МБ"},
                 {INT64_MAX, "8796093022208 МБ"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgramUpdates::Megabytes(c.bytes), c.text) << c.bytes;
    // The short version is shown when there is one; otherwise the full version takes its place.
    FeedItem item;
    item.version = "1.0.1140";
    item.shortVersion = "1.0.12";
    EXPECT_EQ(ProgramUpdates::Title(item), "Daduz Dorvane 1.0.12");
    item.shortVersion.clear();
    EXPECT_EQ(ProgramUpdates::Title(item), "Daduz Dorvane 1.0.1140");
}

// Leaves rss and channel open, so text appended to it must close both. Nothing may come before the
// XML declaration.
constexpr const char* kFeedHead =
    R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";

TEST(AppcastTest, ItemsTakeElementsBeforeEnclosureAttributes) {
    // The first item gives its version twice, and the element 1.0.1129 must win over the attribute
    // 9.9.9. Its short version exists only as an attribute, which is then used, as is the version
    // of the second item.
    const std::string feed = std::string(kFeedHead) + R"(
<item><title>x</title><sparkle:version>1.0.1129</sparkle:version>
<description>  Исправления
</description>
<enclosure url="https://h/u.zip" length="1234" sparkle:version="9.9.9" sparkle:shortVersionString="1.0.11"
 sparkle:edSignature="c2ln" sparkle:os="linux"/></item>
<item><enclosure url="https://h/v.zip" length="-1" sparkle:version="1.0.1130"/></item>
<item><enclosure url="https://h/w.zip" length="9223372036854775808" sparkle:version="1.0.1131"/></item>
</channel></rss>)";
    const auto items = Appcast::Parse(feed);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].version, "1.0.1129");
    EXPECT_EQ(items[0].shortVersion, "1.0.11");
    // Spaces and line breaks around the description are trimmed.
    EXPECT_EQ(items[0].description, "Исправления");
    EXPECT_EQ(items[0].length, 1234);
    EXPECT_EQ(items[0].signature, "c2ln");
    EXPECT_EQ(items[0].os, "linux");
    EXPECT_EQ(items[1].version, "1.0.1130");
    EXPECT_EQ(items[1].length, -1);
    EXPECT_EQ(items[2].length, -1);  // 2^63 does not fit
}

TEST(AppcastTest, RefusesWhatIsNotAWellFormedFeed) {
    // In order: no text at all, unclosed elements, a document type with an entity, a prefix that
    // was never declared, and a root other than rss. The third and the last are well-formed XML
    // and are refused all the same.
    const std::string cases[] = {
        "",
        "<rss><channel>",
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaa">]><rss><channel/></rss>)",
        R"(<rss><channel><item><sparkle:version>1.0.1129</sparkle:version></item></channel></rss>)",
        R"(<feed/>)",
    };
    for (const std::string& text : cases)
        EXPECT_THROW(Appcast::Parse(text), XmlFormatError) << text;
}

// The namespace address decides, not the prefix or the local name. The item is kept with an empty
// version, which the release order never treats as newer, so it cannot be offered.
TEST(AppcastTest, AnItemOutsideTheUpdateNamespaceHasNoVersion) {
    const auto items = Appcast::Parse(
        R"(<rss xmlns:s="urn:other"><channel><item><s:version>1.0.1129</s:version></item></channel></rss>)");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].version, "");
}

TEST(Ed25519Test, KeysAndSignaturesAreStrict) {
    test::TempFolder folder;
    test::TestKey key(folder.Path());
    // A folder of its own keeps the second key pair apart from the first.
    test::TestKey other(folder / "other");
    const Ed25519Verifier verifier(key.PublicBytes());
    const std::string text = "<rss/>";
    EXPECT_TRUE(verifier.Verify(text, key.Sign(text)));
    EXPECT_FALSE(verifier.Verify(text + " ", key.Sign(text)));
    EXPECT_FALSE(verifier.Verify(text, other.Sign(text)));
    EXPECT_FALSE(verifier.Verify(text, ""));
    EXPECT_FALSE(verifier.Verify(text, "not base64!"));
    // Dropping four characters leaves valid base64 that decodes to 61 bytes instead of 64, so this
    // tests the signature's length rather than its encoding. Bad signatures give false, not an
    // exception.
    EXPECT_FALSE(verifier.Verify(text, key.Sign(text).substr(4)));

    EXPECT_TRUE(Ed25519Verifier::ParseKey(key.Public()));
    EXPECT_FALSE(Ed25519Verifier::ParseKey(key.Public().substr(1)));          // 43
    EXPECT_FALSE(Ed25519Verifier::ParseKey(key.Public() + "A"));              // 45
    EXPECT_FALSE(Ed25519Verifier::ParseKey(""));
    // 44 characters, the right count, but the last is a space where the padding belongs: counting
    // characters is not enough, and white space is not trimmed.
    EXPECT_FALSE(Ed25519Verifier::ParseKey(std::string(43, 'A') + " "));
}

// For https the host must be present and the path exactly /updates. The address with a query ends
// in "/updates" as text, so a plain suffix test would let it through. A file address is accepted
// too, and its path may have folders before /updates.
TEST(UpdateSettingsTest, OnlyAnHttpsBaseEndingInUpdatesIsUsed) {
    EXPECT_EQ(UpdateSettings::UpdateBase("https://updates.example/updates"),
              "https://updates.example/updates");
    EXPECT_FALSE(UpdateSettings::UpdateBase("http://updates.example/updates"));
    EXPECT_FALSE(UpdateSettings::UpdateBase("https://updates.example/other/updates"));
    EXPECT_FALSE(UpdateSettings::UpdateBase("https:///updates"));
    EXPECT_FALSE(UpdateSettings::UpdateBase("https://h/updates?x=/updates"));
    EXPECT_FALSE(UpdateSettings::UpdateBase(""));
    EXPECT_TRUE(UpdateSettings::UpdateBase("file:///tmp/feed/updates"));
}

TEST(UpdateSettingsTest, TheTrustFileIsAPlainNameInResources) {
    test::TempFolder folder;
    // The refusals' fault records go to the test's own data root.
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    Paths::ResetRootForTesting();
    const auto write = [&](const std::string& trust) {
        test::Put(folder / "maker-server.json",
                  R"({"api":"","updates":"","updateKey":"","domain":"","trust":")" + trust + R"("})");
    };
    test::Put(folder / "ca.pem", "pem");
    write("ca.pem");
    EXPECT_EQ(UpdateSettings::Read(folder.Path()).trust, folder / "ca.pem");
    // An absolute path, a way out of the folder, a name with no file behind it, and a name without
    // a slash that is still not a file.
    for (const char* refused : {"/etc/ssl/certs/ca-certificates.crt", "../ca.pem", "none.pem", ".."}) {
        write(refused);
        EXPECT_THROW(UpdateSettings::Read(folder.Path()), InvalidDataError) << refused;
        // Read throws on bad settings, while Load swallows the same error and returns settings
        // with an empty trust file.
        EXPECT_EQ(UpdateSettings::Load(folder.Path()).trust, "") << refused;
    }
    test::Put(folder / "maker-server.json", R"({"updates":1})");
    EXPECT_THROW(UpdateSettings::Read(folder.Path()), InvalidDataError);
}

// Empty values keep updates off, since neither UpdateBase nor ParseKey accepts an empty string.
TEST(UpdateSettingsTest, TheShippedSettingsHaveNoUpdateAddressAndNoKey) {
    const UpdateSettings shipped =
        UpdateSettings::Read(DADUZ_BUILD_DIR "/Resources");
    EXPECT_EQ(shipped.updates, "");
    EXPECT_EQ(shipped.updateKey, "");
}

TEST(CopyArchiveTest, TheLengthIsHeldExactly) {
    // A source of `total` zero bytes that returns 0 at its end. The remaining count sits behind a
    // shared pointer so that copies of the lambda go on from the same position.
    const auto zeros = [](int64_t total) {
        auto left = std::make_shared<int64_t>(total);
        return [left](char* data, size_t size) -> size_t {
            const size_t n = static_cast<size_t>(std::min<int64_t>(*left, size));
            std::memset(data, 0, n);
            *left -= n;
            return n;
        };
    };
    const auto discard = [](const char*, size_t) {};
    // A length of 0 is refused even though the empty source matches it; the next call asks for one
    // byte more than the 512 MiB that pass below.
    EXPECT_THROW(UpdateArchive::CopyArchive(zeros(0), discard, 0, nullptr, {}), InvalidDataError);
    EXPECT_THROW(UpdateArchive::CopyArchive(zeros(10), discard, 536'870'913, nullptr, {}),
                 InvalidDataError);
    std::vector<int64_t> reports;
    UpdateArchive::CopyArchive(zeros(536'870'912), discard, 536'870'912,
                               [&](int64_t n) { reports.push_back(n); }, {});
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 536'870'912);
    // Reports are at least 1 MiB apart. The final one is left out because it comes at the end of
    // the data, however short the last stretch is.
    for (size_t i = 1; i + 1 < reports.size(); ++i)
        EXPECT_GE(reports[i] - reports[i - 1], 1'048'576);

    reports.clear();
    // 2.5 MiB gives reports near 1 MiB and 2 MiB and one at the exact end. The tolerance leaves
    // the read size open, as a report need not fall on the exact megabyte.
    const int64_t twoAndAHalf = 2'621'440;
    UpdateArchive::CopyArchive(zeros(twoAndAHalf), discard, twoAndAHalf,
                               [&](int64_t n) { reports.push_back(n); }, {});
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NEAR(reports[0], 1'048'576, 81'920);
    EXPECT_NEAR(reports[1], 2'097'152, 81'920);
    EXPECT_EQ(reports[2], twoAndAHalf);

    // One byte longer fails before it is written; one shorter fails at the end.
    int64_t written = 0;
    const auto count = [&](const char*, size_t n) { written += n; };
    EXPECT_THROW(UpdateArchive::CopyArchive(zeros(1001), count, 1000, nullptr, {}), InvalidDataError);
    // The surplus byte must not reach the writer. Fewer than 1000 is fine, since the piece that
    // holds it may be dropped whole.
    EXPECT_LE(written, 1000);
    // A short source is noticed only when it ends, after its bytes were written, so a caller must
    // discard the output when this throws.
    EXPECT_THROW(UpdateArchive::CopyArchive(zeros(999), count, 1000, nullptr, {}), InvalidDataError);
}

TEST(SignedSnapshotTest, TheBytesReturnedAreTheBytesVerified) {
    test::TempFolder folder;
    test::TestKey key(folder.Path());
    const Ed25519Verifier verifier(key.PublicBytes());
    const std::string path = folder / "update.zip";
    test::Put(path, "PK archive bytes");
    const std::string signature = key.SignFile(path);
    // The content is returned from memory, so what is unpacked later is what was verified even if
    // the file changes. The text is 16 bytes long; a wrong length fails even with a good
    // signature.
    EXPECT_EQ(UpdateArchive::SignedSnapshot(path, 16, signature, verifier), "PK archive bytes");
    EXPECT_FALSE(UpdateArchive::SignedSnapshot(path, 15, signature, verifier));
    EXPECT_FALSE(UpdateArchive::SignedSnapshot(path, 16, "", verifier));
    // Same length with one letter changed, so only the signature can tell.
    test::Put(path, "PK archive bytez");
    EXPECT_FALSE(UpdateArchive::SignedSnapshot(path, 16, signature, verifier));
    ::symlink(path.c_str(), (folder / "link.zip").c_str());
    // A link is an error with an exception, unlike a failed check, which returns nothing.
    EXPECT_ANY_THROW(UpdateArchive::SignedSnapshot(folder / "link.zip", 16, signature, verifier));
    ::mkfifo((folder / "fifo.zip").c_str(), 0600);
    // A plain open for reading would block here, as the pipe has no writer; the call has to return
    // without one.
    EXPECT_FALSE(UpdateArchive::SignedSnapshot(folder / "fifo.zip", 16, signature, verifier));
}

TEST(ValidateIdentityTest, OnlyThisProgramForThisPlatformWithTheOfferedBuild) {
    const auto identity = [](const std::string& json) { return StrictJson::ParseComposition(json); };
    const std::string good = R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1131})";
    EXPECT_EQ(UpdateUnpack::ValidateIdentity(identity(good), "1.0.1131", "linux-x64", "1.0.1128"),
              1131);
    // Each entry breaks one rule: another build than offered, another platform, another product, a
    // build given as text, a fractional build, no product. The last matches its offer but equals
    // the installed 1128, so it is not newer.
    const struct {
        std::string json;
        std::string offered;
    } refused[] = {
        {R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1130})", "1.0.1131"},
        {R"({"productId":"dod.odidizirave.zuz","rid":"osx-arm64","build":1131})", "1.0.1131"},
        {R"({"productId":"other.product","rid":"linux-x64","build":1131})", "1.0.1131"},
        {R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":"1131"})", "1.0.1131"},
        {R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1131.5})", "1.0.1131"},
        {R"({"rid":"linux-x64","build":1131})", "1.0.1131"},
        {R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1128})", "1.0.1128"},
    };
    for (const auto& c : refused) {
        try {
            UpdateUnpack::ValidateIdentity(identity(c.json), c.offered, "linux-x64", "1.0.1128");
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.json;
        } catch (const InvalidDataError& error) {
            // The text is the same for each reason, and EXPECT_THROW alone would not check it.
            EXPECT_STREQ(error.what(), "Обновление для другой программы");
        }
    }
}

}  // namespace
}  // namespace daduz
