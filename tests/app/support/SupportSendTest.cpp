/*
 * Sends reports and feedback to a local TLS server and checks both sides: what the caller is told
 * and what the server logged. The server's routes decide its answer, and its log shows how many
 * requests arrived and with what content. A send counts as accepted only if the answer confirms
 * the id that was sent. That id is kept for a retry of the same content and replaced after
 * acceptance, so the order of sends within a test matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <stop_token>
#include <thread>
#include <filesystem>
#include <fstream>

#include "app/net/MakerServer.h"
#include "app/support/FeedbackForm.h"
#include "app/support/ReportSender.h"
#include "app/support/SupportTestSupport.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kAttachmentsText =
    "Можно прикрепить этикетку, таблицу, снимок экрана или PDF, всего до 10 МБ";
const std::string kEmptyTextText = "Введите текст отзыва.";
const std::string kNotSentText =
    "Не удалось отправить отзыв. Проверьте подключение к интернету и попробуйте снова.";

// The server puts the id it received in place of "{id}", so this route accepts any request under
// the prefix.
constexpr const char* kAccept = R"({"prefix":"/api/v1/","json":{"received":true,"id":"{id}"}})";

// Takes one route object or several joined by commas.
std::string Routes(const std::string& route) { return R"({"routes":[)" + route + "]}"; }

// Each test gets its own server with an empty log and the accepting route; tests that need other
// answers replace the routes.
class SupportSendTest : public SupportFixture {
  protected:
    void SetUp() override {
        SupportFixture::SetUp();
        base_ = server_.Url("/api/v1");
    }
    SupportClient Client(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        // The client is given this server's own CA certificate, without which the handshake would
        // fail.
        return SupportClient({timeout, server_.CaPem()});
    }
    // Run returns the finished result, so the local client outlives the send that holds its
    // address.
    bool SendReport(const std::string& text, const std::string& comment,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const SupportClient client = Client(timeout);
        return Run(ReportSender::Send({}, text, comment, &base_, &client));
    }
    // An empty result means the feedback was accepted; otherwise it is the message for the user.
    std::optional<std::string> SendFeedback(const std::string& text,
                                            const FeedbackForm::Attachments& files,
                                            const std::string& kind = "idea") {
        const SupportClient client = Client();
        return Run(FeedbackForm::Send({}, kind, text, files, &base_, &client));
    }
    std::vector<JsonValue> Log() const { return Parsed(server_.Log()); }

    MakerServer server_{MakerServer::Kind::Tls, Routes(kAccept)};
    std::string base_;
};

TEST_F(SupportSendTest, ReportIsPostedOnceAsJsonWithOnlyItsOwnHeaders) {
    ASSERT_TRUE(SendReport("Отчёт", "до ошибки"));
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    const JsonValue& request = log[0];
    EXPECT_EQ(Text(request, "method"), "POST");
    EXPECT_EQ(Text(request, "path"), "/api/v1/support/reports");
    const JsonValue& headers = *request.Find("headers");
    EXPECT_EQ(Text(headers, "x-client"), "desktop");
    EXPECT_EQ(Text(headers, "content-type"), "application/json; charset=utf-8");
    // Headers that HTTP clients often add by themselves; the log lists names in lower case.
    for (const char* absent : {"user-agent", "expect", "accept", "cookie"}) {
        EXPECT_FALSE(headers.Contains(absent)) << absent;
    }
    const JsonValue& body = *request.Find("json");
    EXPECT_EQ(Text(body, "text"), "Отчёт");
    EXPECT_EQ(Text(body, "comment"), "до ошибки");
    EXPECT_EQ(Text(body, "platform"), "Linux");
    EXPECT_EQ(Text(body, "version"), "1.0.10 (1128)");
    EXPECT_TRUE(body.Find("consent")->AsBool());
}

TEST_F(SupportSendTest, EveryAnswerButAcceptanceOfTheSentIdIsNotSent) {
    server_.Put("big.json", std::string(300 * 1024, ' ') + "{}");
    // Each answer misses acceptance in its own way. The redirect's target would accept, so
    // following it would show up as a success and a second request. The 500 answer carries the
    // right id, which shows that a good body does not make up for a bad status.
    const struct {
        const char* route;
        const char* why;
    } cases[] = {
        {R"({"prefix":"/","json":{"received":true,"id":"another"}})", "another id"},
        {R"({"prefix":"/","json":{"received":"true","id":"{id}"}})", "received as a string"},
        {R"({"prefix":"/","text":"<html>thanks</html>"})", "not JSON"},
        {R"({"prefix":"/","status":302,"redirect":"/api/v1/ok"},{"path":"/api/v1/ok","json":{"received":true,"id":"{id}"}})",
         "a redirect, not followed"},
        {R"({"prefix":"/","status":413,"text":"too large"})", "413"},
        {R"({"prefix":"/","status":400,"json":{"field":"file"}})", "400"},
        {R"({"prefix":"/","status":500,"json":{"received":true,"id":"{id}"}})", "500 with the id"},
        {R"({"prefix":"/","file":"big.json"})", "a 300 KiB answer"},
        {R"({"prefix":"/","drop":true})", "a dropped connection"},
        {R"({"prefix":"/","stall":5,"text":"{}"})", "a stall past the time-out"},
    };
    for (const auto& c : cases) {
        server_.Routes(Routes(c.route));
        // Cleared so that the count below belongs to this case alone.
        server_.ClearLog();
        // The 1.5 s limit ends the stalled case well before its 5 s stall is over.
        EXPECT_FALSE(SendReport("r", c.why, std::chrono::milliseconds(1'500))) << c.why;
        EXPECT_EQ(server_.Log().size(), 1u) << c.why;  // one request, nothing followed
    }
}

TEST_F(SupportSendTest, CancellingTheFlowEndsAStalledSend) {
    server_.Routes(Routes(R"({"prefix":"/","stall":30,"text":"{}"})"));
    std::stop_source stop;
    // The send below blocks this thread, so the stop has to come from another one; the 300 ms
    // delay gives the request time to get under way.
    std::thread canceller([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const SupportClient client = Client();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run(ReportSender::Send(FlowContext(false, stop.get_token()), "r", "", &base_, &client)));
    // Joined before the scope ends, because destroying a thread that is still joinable terminates
    // the process.
    canceller.join();
    // Well before the 20 s time-out and the 30 s stall.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(SupportSendTest, RetryReusesTheIdUntilAcceptedThenANewOne) {
    // The first route answers once with 500 and is then used up, so later requests fall through to
    // the accepting one.
    server_.Routes(Routes(R"({"prefix":"/","status":500,"times":1},)" + std::string(kAccept)));
    EXPECT_FALSE(SendReport("same", "comment"));
    // Each call builds a new client, so the id to reuse must be remembered outside it.
    EXPECT_TRUE(SendReport("same", "comment"));
    EXPECT_TRUE(SendReport("same", "comment"));
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    auto id = [](const JsonValue& r) { return Text(*r.Find("json"), "id"); };
    EXPECT_EQ(id(log[0]), id(log[1]));
    // The content is the same a third time, but the second send was accepted, so this one counts
    // as a new report.
    EXPECT_NE(id(log[2]), id(log[1]));
    // The fingerprint is the whole comment, while 2,000 characters are sent.
    EXPECT_TRUE(SendReport("same", std::string(2'500, 'c')));
    EXPECT_EQ(Text(*Log().back().Find("json"), "comment"), std::string(2'000, 'c'));
}

TEST_F(SupportSendTest, NothingReachesAServerOfAnotherCaOrPlainHttp) {
    // A second TLS server with a CA the client has not been given, so the handshake itself must
    // fail.
    MakerServer other(MakerServer::Kind::Tls, Routes(kAccept));
    MakerServer plain(MakerServer::Kind::Plain, Routes(kAccept));
    const SupportClient client = Client();
    for (const MakerServer* server : {&other, &plain}) {
        const std::string base = server->Url("/api/v1");
        EXPECT_FALSE(Run(ReportSender::Send({}, "r", "", &base, &client))) << base;
        EXPECT_EQ(Run(FeedbackForm::Send({}, "idea", "t", {}, &base, &client)),
                  kNotSentText);
        // A failed handshake may be logged, but an entry for a request would mean that data had
        // left the client.
        for (const JsonValue& entry : Parsed(server->Log())) {
            EXPECT_EQ(Text(entry, "event"), "tls-failed") << base;  // no request line
        }
    }
    // The plain server was never even connected to: the base is refused before sending.
    EXPECT_TRUE(plain.Log().empty());
}

TEST_F(SupportSendTest, FeedbackPartsReachTheServerAsSent) {
    const std::string pdf = "%PDF-1.4\n\x00\xff\r\n--not a boundary\r\n" + std::string(70'000, 'p');
    FeedbackForm::Attachments files;
    // The upper-case extension must be accepted too.
    ASSERT_EQ(FeedbackForm::Attach(files, Write("docs/Счёт.PDF", pdf)), std::nullopt);
    // A name that could break the form: quotes and line breaks, 1,000 characters long.
    std::string name = "a\"b\r\nContent-Type: text/html\r\n\r\n\"";
    // The opening is 33 characters, so 963 fillers and the 4 of ".csv" bring the name to exactly
    // 1,000.
    name += std::string(1'000 - name.size() - 4, 'n') + ".csv";
    // Added directly, not through Attach, so that the shown name can differ from the one on disk;
    // 4 is the file's size in bytes.
    files.push_back({Write("docs/t.csv", "x;y\n"), name, 4});
    EXPECT_EQ(SendFeedback("  Хочу печать на A5 \U0001F600 \n", files, "missing"), std::nullopt);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Text(log[0], "path"), "/api/v1/support/feedback");
    EXPECT_EQ(Text(*log[0].Find("headers"), "x-client"), "desktop");
    const auto& parts = log[0].Find("parts")->Items();
    // Six text fields and then the two files, in this order.
    ASSERT_EQ(parts.size(), 8u);
    // The id is left blank because it is new for each send; the loop skips its value, and its form
    // is checked afterwards.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"id", ""}, {"kind", "missing"}, {"text", "Хочу печать на A5 \U0001F600"},
        {"version", "1.0.10 (1128)"}, {"platform", "Linux"}, {"consent", "true"}};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Text(parts[i], "name"), texts[i].first);
        if (i > 0) {
            EXPECT_EQ(Text(parts[i], "text"), texts[i].second);
        }
    }
    EXPECT_TRUE(Guid::ParseHyphenated(Text(parts[0], "text")));
    EXPECT_EQ(Text(parts[6], "name"), "file");
    EXPECT_EQ(Text(parts[6], "filename_decoded"), "Счёт.PDF");
    // The type sent is the generic one, although the name ends in PDF.
    EXPECT_EQ(Text(parts[6], "content_type"), "application/octet-stream");
    // Comparing digests shows that all the bytes arrived without printing 70,000 characters on a
    // failure.
    EXPECT_EQ(Text(parts[6], "sha256"), Sha256::Hex(pdf));
    EXPECT_EQ(Text(parts[7], "filename_decoded"), name);
    EXPECT_EQ(Text(parts[7], "sha256"), Sha256::Hex("x;y\n"));
}

TEST_F(SupportSendTest, FeedbackRefusalsAndFailuresGiveTheirMessages) {
    const std::string path = Write("docs/a.png", std::string(1'000, 'i'));
    FeedbackForm::Attachments files;
    ASSERT_EQ(FeedbackForm::Attach(files, path), std::nullopt);
    // Only 413, or 400 with "file" as the rejected field, blames the attachments. A 400 about
    // another field and the remaining failures give the general message.
    const struct {
        const char* route;
        std::string message;
    } cases[] = {
        {R"({"prefix":"/","status":413})", kAttachmentsText},
        {R"({"prefix":"/","status":400,"text":"{\"field\":\"file\"}"})", kAttachmentsText},
        {R"({"prefix":"/","status":400,"text":"{\"field\":\"text\"}"})", kNotSentText},
        {R"({"prefix":"/","status":500})", kNotSentText},
        {R"({"prefix":"/","json":{"received":true,"id":"another"}})", kNotSentText},
        {R"({"prefix":"/","status":302,"redirect":"/x"})", kNotSentText},
        {R"({"prefix":"/","drop":true})", kNotSentText},
    };
    for (const auto& c : cases) {
        server_.Routes(Routes(c.route));
        EXPECT_EQ(SendFeedback("text", files), c.message) << c.route;
    }
    server_.Routes(Routes(kAccept));
    EXPECT_EQ(SendFeedback(" \n\t", files), kEmptyTextText);
    EXPECT_EQ(SendFeedback(std::string(5'001, 'x'), files), FeedbackForm::TooLongText());
    // The baseline for the cases below: each must be refused before a request is made, so the
    // count has to be the same at the end.
    const size_t requests = server_.Log().size();

    // The file grew past the budget since it was attached: nothing is posted.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(10'485'761, 'g');
    // The file is one byte over 10 MiB now, but was 1,000 bytes when attached, so the size has to
    // be taken again at sending.
    EXPECT_EQ(SendFeedback("text", files), kAttachmentsText);
    // A FIFO in its place is refused at once, never waited on.
    std::filesystem::remove(path);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(SendFeedback("text", files), kNotSentText);
    // A link into the data root in its place.
    std::filesystem::remove(path);
    std::ofstream(root_ + "/runtime/profile/secret.png") << "x";
    // The link keeps the harmless name and extension, so the refusal has to come from where it
    // leads.
    std::filesystem::create_symlink(root_ + "/runtime/profile/secret.png", path);
    EXPECT_EQ(SendFeedback("text", files), kAttachmentsText);
    // The file vanished.
    std::filesystem::remove(path);
    EXPECT_EQ(SendFeedback("text", files), kNotSentText);
    EXPECT_EQ(server_.Log().size(), requests);
    // Without the file the same text goes through, so the refusals above were about the attachment
    // and not the server.
    EXPECT_EQ(SendFeedback("text", {}), std::nullopt);
}

TEST_F(SupportSendTest, FeedbackRetryOfTheSameContentKeepsItsId) {
    server_.Routes(Routes(R"({"prefix":"/","status":500,"times":1},)" + std::string(kAccept)));
    EXPECT_EQ(SendFeedback("idea text", {}), kNotSentText);
    EXPECT_EQ(SendFeedback("  idea text ", {}), std::nullopt);  // the same once trimmed
    EXPECT_EQ(SendFeedback("idea text", {}), std::nullopt);
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    // The form's first part is the id.
    auto id = [](const JsonValue& r) { return Text(r.Find("parts")->Items()[0], "text"); };
    EXPECT_EQ(id(log[0]), id(log[1]));
    // Acceptance ended the life of the earlier id, as it does for reports.
    EXPECT_NE(id(log[2]), id(log[1]));
}

}  // namespace
}  // namespace daduz::test
