/*
 * Checks the way from a pasted Google Sheets link to CSV bytes: recognising the link, turning it
 * into an export address, then downloading it under limits on redirects, size and time. The
 * download tests talk to a local TLS server, whose routes each test sets before it asks, through
 * network settings that lead each host name there. Failures are told apart by exception type,
 * IoError for the connection or server and InvalidDataError for the answer itself, and by the
 * exact text the user reads. Cancellation is a third outcome with its own exception.
 */
#include "data/GoogleSheets.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/net/MakerServer.h"
#include "core/base/Errors.h"
#include "core/base/Task.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNoAccessText =
    "Нет доступа к таблице. Откройте доступ «Все, у кого есть ссылка».";
const std::string kOfflineText =
    "Нет доступа к Google Таблице без интернета — подключитесь к сети и повторите загрузку.";
const std::string kTooLargeText =
    "Таблица больше 20 МБ. Оставьте в ней только нужные строки и столбцы";
const std::string kEmptyText = "В таблице нет данных.";
const std::string kFailedText =
    "Не удалось получить таблицу Google. Проверьте ссылку и доступ к таблице, затем "
    "попробуйте ещё раз.";
const std::string kNoSheetIdText =
    "В ссылке нет номера таблицы. Скопируйте ссылку заново из адресной строки таблицы";
const std::string kNotALinkText =
    "Это не ссылка на Google Таблицу. Скопируйте ссылку в «Настройках доступа».";
const std::string kNotFoundText =
    "Таблица или лист по ссылке не найдены. Скопируйте ссылку заново, открыв нужный лист";

using test::MakerServer;

constexpr const char* kId = "1AbCdEfGhIj_kLmNoP-qRsTuV";

TEST(GoogleSheetsLinks, AcceptedLinks) {
    struct Case {
        const char* text;
        bool link;
    };
    // Space around the link, a no-break space included, is ignored, while a space inside it
    // refuses it. The host is compared whole and without regard to case, and https is required.
    // The id is not judged here: "d/x" passes as a link, and a poor id is left for CsvAddress to
    // report.
    const Case cases[] = {
        {"https://docs.google.com/spreadsheets/d/1AbCdEfGhIj/edit", true},
        {"  \u00a0https://docs.google.com/spreadsheets/d/1AbCdEfGhIj/edit#gid=0\n ", true},
        {"https://DOCS.google.com/spreadsheets/d/x", true},
        {"http://docs.google.com/spreadsheets/d/1AbCdEfGhIj/edit", false},
        {"https://docs.google.com.evil.example/spreadsheets/d/1AbCdEfGhIj", false},
        {"https://sheets.google.com/spreadsheets/d/1AbCdEfGhIj", false},
        {"https://docs.google.com/document/d/1AbCdEfGhIj", false},
        {"https://docs.google.com/spreadsheets/1AbCdEfGhIj", false},
        {"docs.google.com/spreadsheets/d/1AbCdEfGhIj", false},
        {"", false},
        {"https://docs.google.com/spreadsheets/d/1AbCd EfGhIj", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GoogleSheets::IsLink(c.text), c.link) << c.text;
    }
}

TEST(GoogleSheetsLinks, CsvAddresses) {
    const std::string host = "https://docs.google.com/spreadsheets/d/";
    struct Case {
        std::string link;
        std::string address;  // empty: none, with `error`
        std::string error;
    };
    // A gid in the fragment wins over one in the query: "?gid=1&x=2#gid=77" exports sheet 77. A
    // gid that is not a number, or has twenty digits, is dropped and the address goes without one.
    // Published links, those with "e/", take the pub form, with single=true when a sheet is named.
    // An id of 200 characters is accepted and one of 201 refused, as are one of nine and one with
    // a dot.
    const Case cases[] = {
        {host + kId + "/edit#gid=0", host + kId + "/export?format=csv&gid=0", ""},
        {host + kId + "/edit", host + kId + "/export?format=csv", ""},
        {host + kId + "/edit?usp=sharing#gid=12a", host + kId + "/export?format=csv", ""},
        {host + kId + "/edit?gid=1&x=2#gid=77", host + kId + "/export?format=csv&gid=77", ""},
        {host + kId + "/edit?gid=12345678901234567890", host + kId + "/export?format=csv", ""},
        {host + "e/2PACX-1vQabcdefghijk/pubhtml?gid=5", host + "e/2PACX-1vQabcdefghijk/pub?output=csv&gid=5&single=true", ""},
        {host + "e/2PACX-1vQabcdefghijk/pubhtml", host + "e/2PACX-1vQabcdefghijk/pub?output=csv", ""},
        {host + "123456789/edit", "", kNoSheetIdText},
        {host + "1234567.890/edit", "", kNoSheetIdText},
        {host + std::string(201, 'a') + "/edit", "", kNoSheetIdText},
        {host + std::string(200, 'a') + "/edit", host + std::string(200, 'a') + "/export?format=csv", ""},
        {host, "", kNoSheetIdText},
        {"https://example.com/spreadsheets/d/" + std::string(kId), "", kNotALinkText},
    };
    for (const Case& c : cases) {
        const GoogleSheets::Address got = GoogleSheets::CsvAddress(c.link);
        // An empty expected address marks a refusal, so the error text is compared; otherwise the
        // address must exist before it is dereferenced.
        if (c.address.empty()) {
            EXPECT_FALSE(got.address) << c.link;
            EXPECT_EQ(got.error, c.error) << c.link;
        } else {
            ASSERT_TRUE(got.address) << c.link << ": " << got.error;
            EXPECT_EQ(*got.address, c.address) << c.link;
        }
    }
}

// A server that answers for the Google host and the user-content domain; every host name is
// connected to it, so nothing leaves the machine.
class GoogleSheetsDownload : public ::testing::Test {
  protected:
    // The certificate carries the Google names, so host checking works as with real addresses. In
    // connectTo the first two fields, host and port, are empty and so match every request; the
    // last two name the local server. Its own authority is given as caFile, without which the
    // handshake would fail.
    GoogleSheetsDownload()
        : server_(MakerServer::Kind::Tls, {}, {},
                  {"docs.google.com", "*.googleusercontent.com", "accounts.google.com"}) {
        network_.caFile = server_.CaPem();
        network_.connectTo = {"::127.0.0.1:" + std::to_string(server_.Port())};
    }

    std::string Link() const { return std::string("https://docs.google.com/spreadsheets/d/") + kId + "/edit#gid=0"; }
    std::string ExportPath() const { return std::string("/spreadsheets/d/") + kId + "/export"; }

    // Blocks the calling thread until the download ends. network_ is read at each call, so a test
    // can change limits or the target between downloads.
    std::string Download(std::stop_token stop = {}) { return GoogleSheets::DownloadWithin(Link(), stop, network_); }

    // Returns the message of the expected exception. A download that succeeds is recorded as a
    // failure and gives an empty string; an exception of another type passes through and fails the
    // test.
    template <class Error>
    std::string FailureOf() {
        try {
            Download();
        } catch (const Error& error) {
            return error.what();
        }
        ADD_FAILURE() << "no failure of the expected kind";
        return {};
    }

    // routeJson is pasted inside the route's braces after the path, so it is a list of JSON
    // members without braces of its own. The path has no query, though the download asks for one.
    void Answer(const std::string& routeJson) {
        server_.Routes(R"({"routes":[{"path":")" + ExportPath() + "\"," + routeJson + "}]}");
    }

    MakerServer server_;
    GoogleSheetsNetwork network_;
};

TEST_F(GoogleSheetsDownload, TakesTheCsvAndSaysWhoAsks) {
    Answer(R"("text":"Артикул;Цена\nA-1;100\n","headers":{"Content-Type":"text/csv; charset=utf-8"})");
    EXPECT_EQ(Download(), "Артикул;Цена\nA-1;100\n");
    const std::vector<std::string> log = server_.Log();
    // Must hold before log[0] is read, hence ASSERT.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"user-agent\": \"DaduzDorvane/1.0\""), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("format=csv&gid=0"), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find("cookie"), std::string::npos) << log[0];
}

// Builds a chain from the export path through /hop1, /hop2 and so on, the last of which serves the
// CSV. Five redirects make 1 + 5 = 6 requests. With six redirects there are six requests too: the
// answer of /hop5 is the sixth redirect, which is refused, so /hop6 is never asked for.
TEST_F(GoogleSheetsDownload, FollowsFiveRedirectsAndRefusesTheSixth) {
    for (const int redirects : {5, 6}) {
        std::string routes = R"({"routes":[)";
        std::string from = ExportPath();
        for (int i = 1; i <= redirects; ++i) {
            const std::string to = "/hop" + std::to_string(i);
            // Alternate relative and absolute locations, on both allowed hosts.
            const std::string location =
                i % 2 ? "https://doc-0s-sheets.googleusercontent.com" + to : to;
            routes += R"({"path":")" + from + R"(","redirect":")" + location + R"("},)";
            // The next route starts where this one points, which links the chain.
            from = to;
        }
        routes += R"({"path":")" + from + R"(","text":"a,b\n1,2\n"}]})";
        server_.Routes(routes);
        server_.ClearLog();
        if (redirects == 5) {
            EXPECT_EQ(Download(), "a,b\n1,2\n");
            EXPECT_EQ(server_.Log().size(), 6u);
        } else {
            EXPECT_EQ(FailureOf<InvalidDataError>(), kNoAccessText);
            EXPECT_EQ(server_.Log().size(), 6u);
        }
    }
}

TEST_F(GoogleSheetsDownload, AnswersAndTheirTexts) {
    struct Case {
        const char* route;
        std::string text;
        bool io;  // an I/O error rather than invalid data
        size_t requests;  // 0: not counted (a dropped reused connection is tried again)
    };
    // Each refused redirect comes with a count of one: the target is judged before it is asked
    // for. "evilgoogleusercontent.com" ends in the right letters but lacks the dot before them, so
    // a plain suffix match would let it in. User info, a port of its own, plain http and bare IP
    // addresses are refused even where the rest looks right. A 302 without a location is a server
    // failure, not a lack of access. The content type is matched without regard to case, and a
    // body of blanks alone counts as empty.
    const Case cases[] = {
        {R"("redirect":"https://accounts.google.com/v3/signin?continue=x")", kNoAccessText, false, 1},
        {R"("redirect":"/ServiceLogin?continue=x")", kNoAccessText, false, 1},
        {R"("redirect":"http://docs.google.com/x")", kNoAccessText, false, 1},
        {R"("redirect":"https://example.com/x.csv")", kNoAccessText, false, 1},
        {R"("redirect":"https://evilgoogleusercontent.com/x.csv")", kNoAccessText, false, 1},
        {R"("redirect":"https://user@doc-0s-sheets.googleusercontent.com/x.csv")", kNoAccessText, false, 1},
        {R"("redirect":"https://docs.google.com:8443/x.csv")", kNoAccessText, false, 1},
        {R"("redirect":"https://127.0.0.1/x.csv")", kNoAccessText, false, 1},
        {R"("redirect":"https://[::1]/x.csv")", kNoAccessText, false, 1},
        {R"("status":404,"text":"no")", kNotFoundText, false, 1},
        {R"("status":400,"text":"no")", kNoAccessText, false, 1},
        {R"("status":401,"text":"no")", kNoAccessText, false, 1},
        {R"("status":403,"text":"no")", kNoAccessText, false, 1},
        {R"("status":500,"text":"no")", kFailedText, true, 1},
        {R"("status":302,"text":"no location")", kFailedText, true, 1},
        {R"("text":"<html></html>","headers":{"Content-Type":"text/HTML; charset=utf-8"})", kNoAccessText, false, 1},
        {R"("text":"\n\n \r\n\t")", kEmptyText, false, 1},
        {R"("text":"")", kEmptyText, false, 1},
        {R"("drop":true)", kOfflineText, true, 0},
    };
    for (const Case& c : cases) {
        Answer(c.route);
        server_.ClearLog();
        // Both are reset for each case, so a result left from the case before cannot satisfy this
        // one.
        std::string text;
        bool io = false;
        try {
            Download();
            ADD_FAILURE() << c.route << " was taken";
        } catch (const IoError& error) {
            text = error.what();
            io = true;
        } catch (const InvalidDataError& error) {
            text = error.what();
        }
        EXPECT_EQ(text, c.text) << c.route;
        EXPECT_EQ(io, c.io) << c.route;
        // Zero skips the count, as the dropped connection may be tried more than once.
        if (c.requests) {
            EXPECT_EQ(server_.Log().size(), c.requests) << c.route;
        }
    }
}

TEST_F(GoogleSheetsDownload, OtherStatusCarriesIt) {
    Answer(R"("status":503,"text":"busy")");
    try {
        Download();
        FAIL();
    } catch (const IoError& error) {
        // Rethrowing a null exception_ptr is undefined, so the cause is checked first. The outer
        // error holds the user's text, while the nested one keeps the status for the program.
        ASSERT_TRUE(error.Cause());
        try {
            std::rethrow_exception(error.Cause());
        } catch (const HttpStatusError& status) {
            EXPECT_EQ(status.Status(), 503);
            EXPECT_STREQ(status.what(), "Google answered 503");
        }
    }
}

// The limit is inclusive: exactly kLargest bytes pass, with or without a declared length, and one
// more is refused.
TEST_F(GoogleSheetsDownload, TwentyMebibytesAndNotOneByteMore) {
    const std::string exact = std::to_string(GoogleSheets::kLargest);
    const std::string over = std::to_string(GoogleSheets::kLargest + 1);
    Answer(R"("fill":"ab,c\n","size":)" + exact);
    EXPECT_EQ(Download().size(), GoogleSheets::kLargest);
    Answer(R"("fill":"ab,c\n","no_length":true,"size":)" + exact);
    EXPECT_EQ(Download().size(), GoogleSheets::kLargest);
    // Without a declared length the excess can be noticed only by counting the bytes as they
    // arrive, so that way is tried both as a plain and as a chunked body.
    for (const std::string& extra : {std::string(), std::string(R"("no_length":true,)"),
                                     std::string(R"("chunked":true,)")}) {
        Answer(R"("fill":"ab,c\n",)" + extra + R"("size":)" + over);
        EXPECT_EQ(FailureOf<InvalidDataError>(), kTooLargeText) << extra;
    }
    // A declared length past the limit is refused before the body is read.
    Answer(R"("text":"a,b\n","content_length":)" + over);
    EXPECT_EQ(FailureOf<InvalidDataError>(), kTooLargeText);
}

TEST_F(GoogleSheetsDownload, BudgetAndCancellation) {
    // The body stalls past this budget, which covers the whole download. Running out of time reads
    // to the user as being offline.
    network_.downloadBudget = std::chrono::milliseconds(800);
    Answer(R"("text":"a,b\n1,2\n","stall":5)");
    EXPECT_EQ(FailureOf<IoError>(), kOfflineText);
    // One request that never answers ends at its own limit, well inside the budget.
    network_.downloadBudget = std::chrono::seconds(60);
    network_.requestTimeout = std::chrono::milliseconds(500);
    Answer(R"("text":"a,b\n1,2\n","delay":5)");  // accepts, never answers in time
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf<IoError>(), kOfflineText);
    // The bound lies far under the 60-second budget, so passing it shows that the 500 ms request
    // limit ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The slow route from above is still set. With the request limit left at 500 ms, a late stop
    // could lose to the timeout and give IoError, so the limit is raised well out of the way.
    network_.requestTimeout = std::chrono::seconds(30);

    network_.downloadBudget = std::chrono::seconds(60);
    std::stop_source stop;
    // Download blocks this thread, so the stop has to come from another one.
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    EXPECT_THROW(Download(stop.get_token()), OperationCancelled);
    // EXPECT_THROW lets the test go on after a failure, so the join is reached; a thread destroyed
    // while joinable would end the process.
    cancel.join();
}

TEST_F(GoogleSheetsDownload, TheAwaitedDownloadRunsOffTheCallingThread) {
    Answer(R"("text":"a;b\n1;2\n")");
    WorkQueue queue;
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    // The coroutine uses the captures through the lambda object, so the lambda is kept in a named
    // variable that outlives the run.
    const auto flow = [&]() -> Task<std::string> {
        std::string bytes = co_await GoogleSheets::Download(Link(), {}, network_);
        ranOn = std::this_thread::get_id();
        co_return bytes;
    };
    EXPECT_EQ(RunToEnd(queue, flow()), "a;b\n1;2\n");
    EXPECT_EQ(ranOn, caller);  // the flow goes on where it was awaited

    // The same stop as for the blocking call, here through the awaited form: the exception has to
    // come out of the task and through RunToEnd.
    Answer(R"("text":"a,b\n1,2\n","stall":5)");
    std::stop_source stop;
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    EXPECT_THROW(RunToEnd(queue, GoogleSheets::Download(Link(), stop.get_token(), network_)),
                 OperationCancelled);
    cancel.join();
}

TEST_F(GoogleSheetsDownload, AServerOfAnotherAuthorityIsNotTrusted) {
    MakerServer other(MakerServer::Kind::Tls, R"({"default":{"text":"a,b\n"}})", {},
                      {"docs.google.com"});
    // Connections now go to the other server while caFile still names the authority of the
    // fixture's own. The host name on the certificate is right, so the issuer is what fails the
    // handshake.
    network_.connectTo = {"::127.0.0.1:" + std::to_string(other.Port())};
    EXPECT_EQ(FailureOf<IoError>(), kOfflineText);
    for (const std::string& line : other.Log()) {
        EXPECT_EQ(line.find("\"method\""), std::string::npos) << line;  // no request got through
    }
}

}  // namespace
}  // namespace daduz
