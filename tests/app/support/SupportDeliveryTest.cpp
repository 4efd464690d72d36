#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/support/MakerServerSettings.h"
#include "app/support/ReportSender.h"
#include "app/support/SupportDelivery.h"
#include "app/support/SupportTestSupport.h"
#include "app/support/SupportText.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/FaultLog.h"

namespace daduz::test {
namespace {

using SupportDeliveryTest = SupportFixture;

TEST_F(SupportDeliveryTest, KeyIsTheUpperCaseDigestOfThePartsJoinedWithU0001) {
    EXPECT_EQ(SupportDelivery::Key({"report text", "a comment"}),
              "C38B1560B85757E6892EB0412CB05E1A42743979DA213BFCD31587BEEC04DA07");
    // The separator keeps the parts apart: moving text across it changes the key.
    EXPECT_NE(SupportDelivery::Key({"ab", "c"}), SupportDelivery::Key({"a", "bc"}));
}

TEST_F(SupportDeliveryTest, IdStaysWhileTheContentIsRetriedAndIsNewAfterAcceptance) {
    const std::string a = SupportDelivery::Key({"A", ""});
    const std::string b = SupportDelivery::Key({"B", ""});
    const std::string first = SupportDelivery::IdFor("report", a);
    EXPECT_TRUE(Guid::ParseHyphenated(first));
    EXPECT_EQ(first, Guid::ParseHyphenated(first)->Hyphenated());  // lower-case 8-4-4-4-12
    EXPECT_EQ(SupportDelivery::IdFor("report", a), first);         // a retry
    // The other kind keeps its own entry.
    const std::string feedback = SupportDelivery::IdFor("feedback", a);
    EXPECT_NE(feedback, first);
    // Delivered with another fingerprint forgets nothing.
    SupportDelivery::Delivered("report", b);
    EXPECT_EQ(SupportDelivery::IdFor("report", a), first);
    SupportDelivery::Delivered("report", a);
    const std::string second = SupportDelivery::IdFor("report", a);
    EXPECT_NE(second, first);
    // A-B-A: B replaces A's entry, so A comes back with a new id.
    const std::string forB = SupportDelivery::IdFor("report", b);
    EXPECT_NE(forB, second);
    EXPECT_NE(SupportDelivery::IdFor("report", a), second);
    EXPECT_EQ(SupportDelivery::IdFor("feedback", a), feedback);
}

TEST_F(SupportDeliveryTest, AcceptedOnlyWithReceivedTrueAndTheSameId) {
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const struct {
        const char* body;
        bool accepted;
    } cases[] = {
        {R"({"received":true,"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", true},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","received":true,"more":1})", true},
        {R"({"received":"true","id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", false},
        {R"({"received":false,"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", false},
        {R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", false},
        {R"({"received":true,"id":"1f8fad5b-d9cb-469f-a165-70867728950e"})", false},
        {R"({"received":true,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", false},
        {R"({"received":true})", false},
        {R"({"received":true,"id":7})", false},
        {R"(["received",true])", false},
        {"<html>ok</html>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportDelivery::Accepted(c.body, id), c.accepted) << c.body;
    }
}

TEST_F(SupportDeliveryTest, PayloadIsTheCompactObjectWithTheCommentCut) {
    EXPECT_EQ(ReportSender::Payload("id-1", "Отчёт\n", "Коммент"),
              R"j({"id":"id-1","text":"\u041E\u0442\u0447\u0451\u0442\n","comment":)j"
              R"j("\u041A\u043E\u043C\u043C\u0435\u043D\u0442","version":"1.0.10 (1128)",)j"
              R"j("platform":"Linux","consent":true})j");
    const std::string longComment(2'500, 'x');
    const JsonValue payload = JsonReader::Parse(ReportSender::Payload("i", "t", longComment));
    EXPECT_EQ(payload.Find("comment")->AsString(), std::string(2'000, 'x'));
    // A character outside the basic plane at the cut is left out whole.
    const std::string pairs = std::string(1'999, 'y') + "\U0001F600\U0001F600";
    const std::string cut = JsonReader::Parse(ReportSender::Payload("i", "t", pairs))
                                .Find("comment")
                                ->AsString();
    EXPECT_EQ(cut, std::string(1'999, 'y'));
    EXPECT_EQ(SupportText::Length(std::string(1'998, 'y') + "\U0001F600"), 2'000u);
    // The same from the end, for the fault's last characters.
    EXPECT_EQ(SupportText::Tail("\U0001F600ab\U0001F600", 3), "b\U0001F600");
    EXPECT_EQ(SupportText::Tail("\U0001F600ab\U0001F600", 5), "ab\U0001F600");
    EXPECT_EQ(SupportText::Tail("\U0001F600ab\U0001F600", 6), "\U0001F600ab\U0001F600");
    EXPECT_EQ(SupportText::Tail("жжж", 2), "жж");
}

TEST_F(SupportDeliveryTest, AddressHasOneSlashBeforeThePathAndRefusesUnsafeBases) {
    const struct {
        const char* base;
        const char* address;
    } cases[] = {
        {"https://maker.example/api/v1", "https://maker.example/api/v1/support/reports"},
        {"https://maker.example/api/v1///", "https://maker.example/api/v1/support/reports"},
        {"HTTPS://127.0.0.1:8443/api/v1/", "HTTPS://127.0.0.1:8443/api/v1/support/reports"},
        {"http://maker.example/api/v1", ""},
        {"https://user:secret@maker.example/api/v1", ""},
        {"https://maker.example/api/v2", ""},
        {"https://maker.example/api/v1?x=1", ""},
        {"https:///api/v1", ""},
        {"ftp://maker.example/api/v1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportDelivery::Address(c.base, "/support/reports"), c.address) << c.base;
    }
}

TEST_F(SupportDeliveryTest, ConsentPageLiesAtTheSiteRoot) {
    const std::string base = "https://maker.example:8443/api/v1//";
    EXPECT_EQ(SupportDelivery::ConsentPage("report", &base), "https://maker.example:8443/legal/consent/#report");
    const std::string plain = "http://maker.example/api/v1";
    EXPECT_EQ(SupportDelivery::ConsentPage("feedback", &plain), "");
    EXPECT_EQ(SupportDelivery::ConsentPage("feedback"), "");  // nothing configured
}

TEST_F(SupportDeliveryTest, ServerSettingsAreStrictAndRefuseUnsafeValues) {
    const std::string resources = temp_ + "/Resources";
    std::filesystem::create_directories(resources);
    Write("Resources/extra-ca.pem", "-----BEGIN CERTIFICATE-----\n");
    Write("outside.pem", "x");
    std::filesystem::create_symlink(temp_ + "/outside.pem", resources + "/link.pem");
    auto json = [](const std::string& api, const std::string& trust, const std::string& extra = {}) {
        return R"({"api":")" + api + R"(","updates":"","updateKey":"","domain":"","trust":")" +
               trust + "\"" + extra + "}";
    };
    const MakerServerSettings good = MakerServerSettings::Parse(
        json("https://127.0.0.1:9/api/v1", "extra-ca.pem"), resources);
    EXPECT_EQ(good.Api, "https://127.0.0.1:9/api/v1");
    EXPECT_EQ(good.Trust, resources + "/extra-ca.pem");
    const std::string refused[] = {
        json("http://127.0.0.1:9/api/v1", ""),
        json("https://user:pass@maker.example/api/v1", ""),
        json("https://maker.example/", ""),
        json("https://maker.example/api/v1", "../outside.pem"),
        json("https://maker.example/api/v1", "/etc/ssl/certs/ca-certificates.crt"),
        json("https://maker.example/api/v1", "link.pem"),
        json("https://maker.example/api/v1", "missing.pem"),
        json("", "", R"(,"token":"")"),
        json("", "", R"(,"api":"")"),
        R"({"api":"","updates":"","updateKey":"","domain":""})",
        R"({"api":"","updates":"","updateKey":"","domain":"","trust":false})",
        "[]",
        "{",
    };
    for (const std::string& text : refused) {
        EXPECT_THROW(MakerServerSettings::Parse(text, resources), InvalidDataError) << text;
    }
}

TEST_F(SupportDeliveryTest, ShippedSettingsAreEmptyAndARefusedFileLeavesOneFault) {
    const std::filesystem::path shipped = std::filesystem::path(DADUZ_BUILD_DIR) / "Resources";
    EXPECT_EQ(MakerServerSettings::Load(shipped), MakerServerSettings{});
    EXPECT_FALSE(FaultLog::Last());

    Write("Bad/maker-server.json",
          R"({"api":"http://maker.example/api/v1","updates":"","updateKey":"","domain":"","trust":""})");
    EXPECT_EQ(MakerServerSettings::Load(temp_ + "/Bad"), MakerServerSettings{});
    ASSERT_TRUE(FaultLog::Last());
    EXPECT_NE(FaultLog::Last()->find("InvalidDataError"), std::string::npos) << *FaultLog::Last();
}

TEST_F(SupportDeliveryTest, WithTheShippedSettingsNothingIsSent) {
    // The test program's Resources are the shipped ones: no base, so no request at all.
    EXPECT_EQ(MakerServerSettings::Current().Api, "");
    EXPECT_FALSE(SupportDelivery::Offered());
    EXPECT_FALSE(Run(ReportSender::Send({}, "text", "")));
    const std::string empty;
    EXPECT_FALSE(Run(ReportSender::Send({}, "text", "", &empty)));
}

}  // namespace
}  // namespace daduz::test
