#include "integrations/base/IntegrationHttp.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/base/TextForms.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "app/net/MakerServer.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {
namespace {

using test::MakerServer;
using namespace std::chrono_literals;

const std::string kRights =
    " отказал в запросе. Проверьте ключ и его права в кабинете продавца и попробуйте ещё раз.";

// What a call gave: its bytes' length, or the message of its problem.
std::string Outcome(const std::function<std::string()>& call) {
    try {
        return "ok " + std::to_string(call().size());
    } catch (const IntegrationProblem& e) {
        return e.what();
    }
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(IntegrationHttpAnswersTest, StatusesBecomeTheServicesTexts) {
    struct Case {
        long status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string text;
    };
    const std::string limit = "Ozon: слишком много запросов. Повторите";
    const Case cases[] = {
        {401, {}, R"({"message":"Invalid Api-Key"})",
         "Ozon: ключ не подходит или устарел. Проверьте его в кабинете продавца. Ответ сервиса: «Invalid Api-Key»."},
        {401, {}, "", "Ozon: ключ не подходит или устарел. Проверьте его в кабинете продавца."},
        {402, {}, "", "Ozon: доступ к API требует оплаты или принятия условий в кабинете."},
        {403, {}, R"({"message":"All DISABLED partners here"})",
         "Ozon: доступ по API закрыт — все магазины кабинета отключены площадкой. Ответ сервиса: «All DISABLED partners here»."},
        {403, {}, R"({"message":"no scope"})", "Ozon: у ключа нет прав на это действие. Ответ сервиса: «no scope»."},
        {429, {{"Retry-After", "0"}}, "", limit + " через 1 с."},
        {429, {{"Retry-After", "30"}}, "", limit + " через 30 с."},
        {420, {{"X-Ratelimit-Retry", "3"}}, "", limit + " через 3 с."},
        {429, {{"x-ratelimit-retry", "2.2"}}, "", limit + " через 3 с."},
        {429, {}, "", limit + " чуть позже."},
        {429, {{"Retry-After", "1e308"}}, "", limit + " чуть позже."},
        {429, {{"Retry-After", "-5"}}, "", limit + " чуть позже."},
        {429, {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, "", limit + " чуть позже."},
        // A wait past five minutes is not counted out in seconds.
        {429, {{"Retry-After", "300"}}, "", limit + " через 300 с."},
        {429, {{"Retry-After", "301"}}, "", limit + " позже."},
        {429, {{"Retry-After", "1000000000"}}, "", limit + " позже."},
        {429, {{"X-Ratelimit-Retry", "300.5"}}, "", limit + " позже."},
        {429, {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"X-Ratelimit-Retry", "1,200"}}, "",
         limit + " позже."},
        {429, {{"X-Ratelimit-Retry", "-5"}}, "", limit + " через 1 с."},
        {503, {}, R"({"message":"maintenance"})", "Сервер Ozon временно не работает. Повторите через несколько минут."},
        {500, {}, "", "Сервер Ozon временно не работает. Повторите через несколько минут."},
        {404, {}, R"({"errors":[{"message":"no such posting"}]})", "Ozon" + kRights + " Ответ сервиса: «no such posting»."},
        {302, {}, "", "Ozon" + kRights},
        {100, {}, "", "Ozon" + kRights},
    };
    for (const Case& c : cases) {
        const IntegrationAnswer answer(c.status, c.headers);
        EXPECT_EQ(IntegrationHttp::Problem(answer, "Ozon", c.body), c.text) << c.status << " " << c.body;
    }
}

TEST(IntegrationHttpAnswersTest, TheServicesOwnMessage) {
    const std::string long250 = std::string(250, 'm');
    const std::string cyrillic = "Ключ " + std::string(195, 'x') + "ёжик";  // 204 characters
    const std::string pairs = std::string(199, 'a') + "\xF0\x9F\x98\x80" + "tail";  // a pair at 200-201
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {R"({"message":"  one\ntwo  "})", "one two"},
        {R"({"message":")" + long250 + R"("})", std::string(200, 'm') + "…"},
        {R"({"message":")" + cyrillic + R"("})", "Ключ " + std::string(195, 'x') + "…"},
        {R"({"message":")" + pairs + R"("})", std::string(199, 'a') + "…"},
        {R"({"message":null,"detail":"the detail"})", "the detail"},
        {R"({"message":"","detail":"the detail"})", ""},
        {R"({"message":"   ","detail":"the detail"})", ""},
        {R"({"errorText":"e1","error_message":"e2"})", "e1"},
        {R"({"error_message":"e2","description":"d"})", "e2"},
        {R"({"description":42})", "42"},
        {R"({"message":{"code":5}})", R"({"code":5})"},
        {R"({"errors":[{"message":"first"},{"message":"second"}]})", "first"},
        {R"({"errors":[null],"globalErrors":[{"error":"global"}]})", "global"},
        {R"({"errors":[{"code":1}],"globalErrors":[{"error":"global"}]})", "global"},
        {R"({"errors":{"message":"x"}})", ""},
        {R"({"errors":[]})", ""},
        {R"({"errors":["text"]})", ""},
        {R"({"globalErrors":[]})", ""},
        {R"({"message":"right\u202eleft\u0000nul"})", "right\u202eleft" + std::string(1, '\0') + "nul"},
        {R"(["message"])", ""},
        {R"({"a":)" + Nested(15) + R"(,"message":"deep"})", "deep"},
        {R"({"a":)" + Nested(16) + R"(,"message":"too deep"})", ""},
        {"not json", ""},
        {"", ""},
        {"{\"message\":\"\xff\"}", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntegrationHttp::ServiceMessage(c.body), c.message) << c.body.substr(0, 80);
    }
    EXPECT_EQ(IntegrationHttp::ServiceMessage(R"({"message":")" + std::string(10'000, 'z') + R"("})").size(),
              200 + std::string("…").size());
}

TEST(IntegrationHttpAnswersTest, WildberriesRetryReadsInvariantNumbers) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"3", 3.0},   {" 2.5 ", 2.5}, {"+4", 4.0},   {"-5", -5.0}, {"1,000", 1000.0}, {"1e2", 100.0},
        {"1E-1", 0.1}, {".5", 0.5},   {"1e308", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"1.2.3", std::nullopt}, {"Infinity", std::nullopt}, {"NaN", std::nullopt},
        {"3s", std::nullopt}, {",5", std::nullopt}, {"1e", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(IntegrationHttp::WildberriesRetry(IntegrationAnswer(429, {{"X-Ratelimit-Retry", text}})), seconds)
            << text;
    }
    EXPECT_EQ(IntegrationHttp::WildberriesRetry(IntegrationAnswer(429, {})), std::nullopt);
}

TEST(IntegrationHttpAnswersTest, TransportFailuresFromLibcurlAndTheSocket) {
    using Kind = TransportFailure::Kind;
    const std::string service = "Я.Маркет";
    const std::string interrupted =
        "Соединение с сервером Я.Маркет прервалось. Повторите. Если ошибка повторится, проверьте работу VPN или прокси.";
    struct Case {
        int code;
        int osErrno;
        long connect;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, 0, Kind::NameResolution,
         "Не удалось найти сервер Я.Маркет. Проверьте подключение к интернету. Если включён VPN, проверьте его работу."},
        {CURLE_COULDNT_CONNECT, ENETDOWN, 0, Kind::Connect, ""},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, 0, Kind::Connect, ""},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, 0, Kind::Connect,
         "Сервер Я.Маркет не ответил. Проверьте подключение к интернету. Если включён VPN, проверьте его работу."},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, Kind::Connect,
         "Сервер Я.Маркет не ответил. Проверьте подключение к интернету. Если включён VPN, проверьте его работу."},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, Kind::Connect,
         "Сервер Я.Маркет не принял подключение. Повторите через несколько минут. Если включён VPN или прокси, проверьте его работу."},
        {CURLE_COULDNT_CONNECT, EACCES, 0, Kind::Connect, interrupted},
        {CURLE_SSL_CONNECT_ERROR, ECONNRESET, 0, Kind::SecureInterrupted,
         "Соединение с сервером Я.Маркет прервалось при установке защищённого соединения. Проверьте подключение к интернету. Если включён VPN или прокси, проверьте его работу."},
        {CURLE_SSL_CONNECT_ERROR, EPIPE, 0, Kind::SecureInterrupted,
         "Соединение с сервером Я.Маркет прервалось при установке защищённого соединения. Проверьте подключение к интернету. Если включён VPN или прокси, проверьте его работу."},
        {CURLE_SSL_CONNECT_ERROR, 0, 0, Kind::Secure,
         "Не удалось установить защищённое соединение с сервером Я.Маркет. Проверьте дату и время на компьютере. Если VPN или антивирус проверяет защищённые соединения, отключите эту проверку для Я.Маркет."},
        {CURLE_PEER_FAILED_VERIFICATION, 0, 0, Kind::Secure,
         "Не удалось установить защищённое соединение с сервером Я.Маркет. Проверьте дату и время на компьютере. Если VPN или антивирус проверяет защищённые соединения, отключите эту проверку для Я.Маркет."},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, Kind::Proxy,
         "Прокси-сервер не пропустил подключение к Я.Маркет. Проверьте настройки прокси или VPN."},
        {CURLE_RECV_ERROR, 0, 403, Kind::Proxy,
         "Прокси-сервер не пропустил подключение к Я.Маркет. Проверьте настройки прокси или VPN."},
        {CURLE_OPERATION_TIMEDOUT, 0, 0, Kind::TimedOut,
         "Сервер Я.Маркет не ответил за 60 секунд. Проверьте подключение к интернету и повторите."},
        {CURLE_RECV_ERROR, ECONNRESET, 0, Kind::Interrupted, interrupted},
        {CURLE_GOT_NOTHING, 0, 0, Kind::Interrupted, interrupted},
        {CURLE_WEIRD_SERVER_REPLY, 0, 0, Kind::Interrupted, interrupted},
        {CURLE_OUT_OF_MEMORY, 0, 0, Kind::NotSent,
         "Не удалось отправить запрос серверу Я.Маркет. Повторите. Если ошибка повторится, обратитесь в поддержку."},
    };
    for (const Case& c : cases) {
        const TransportFailure failure = IntegrationHttp::Classify(c.code, c.osErrno, c.connect);
        EXPECT_EQ(failure.kind, c.kind) << c.code << "/" << c.osErrno;
        EXPECT_EQ(IntegrationHttp::TransportText(service, failure, 60s), c.text) << c.code << "/" << c.osErrno;
    }
}

TEST(IntegrationHttpAnswersTest, AddressesHeadersAndJsonReaders) {
    EXPECT_EQ(IntegrationHttp::Address("https://api-seller.ozon.ru/v1/roles"), "https://api-seller.ozon.ru/v1/roles");
    EXPECT_EQ(IntegrationHttp::Address("HTTPS://API.example"), "https://API.example/");
    for (const char* refused : {"http://api-seller.ozon.ru/v1", "ftp://host/x", "wss://host/x"}) {
        try {
            IntegrationHttp::Address(refused);
            ADD_FAILURE() << refused;
        } catch (const IntegrationProblem& e) {
            EXPECT_STREQ(e.what(), "Адрес сервиса должен начинаться с https.");
        }
    }
    for (const char* malformed : {"/v1/roles", "api-seller.ozon.ru", "", "https://host/a\r\nX: y", "mailto:a@b"}) {
        EXPECT_THROW(IntegrationHttp::Address(malformed), std::invalid_argument) << malformed;
    }
    IntegrationHeaders headers;
    headers.Add("Api-Key", "abc");
    EXPECT_THROW(headers.Add("Api-Key", "abc\r\nX-Injected: 1"), std::invalid_argument);
    EXPECT_THROW(headers.Add("Api Key", "abc"), std::invalid_argument);
    EXPECT_THROW(headers.Add("Api-Key", std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(headers.All().size(), 1u);

    const JsonValue root = JsonReader::Parse(R"({"s":"text","n":12.50,"b":false,"z":null,"o":{},"a":[1,2]})");
    const std::pair<const char*, const char*> texts[] = {{"s", "text"}, {"n", "12.50"}, {"b", "false"},
                                                         {"z", ""},     {"o", ""},      {"a", ""},
                                                         {"missing", ""}};
    for (const auto& [key, text] : texts) {
        EXPECT_EQ(IntegrationHttp::Text(root.Find(key)), text) << key;
    }
    EXPECT_EQ(IntegrationHttp::Array(root.Find("a")).size(), 2u);
    EXPECT_TRUE(IntegrationHttp::Array(root.Find("o")).empty());
    EXPECT_TRUE(IntegrationHttp::Array(nullptr).empty());
}

// A TCP listener on 127.0.0.1 that resets every connection once it has read the client's
// first bytes: a network that breaks the TLS handshake.
class ResettingListener {
  public:
    ResettingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no listener");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    continue;
                }
                char hello[16];
                (void)::recv(client, hello, sizeof hello, 0);
                const linger reset{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(client);
            }
        });
    }
    ~ResettingListener() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A proxy that refuses every tunnel.
class RefusingProxy {
  public:
    RefusingProxy() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                char request[4096];
                (void)::recv(client, request, sizeof request, 0);
                const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
                (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~RefusingProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

class IntegrationHttpServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new MakerServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { Trust(server_->CaPem()); }
    void TearDown() override { IntegrationHttp::UseNetwork({}); }

    static void Trust(const std::string& ca, std::chrono::milliseconds request = 20s,
                      std::chrono::milliseconds body = 20s) {
        IntegrationNetwork network;
        network.caFile = ca;
        network.requestTimeout = request;
        network.bodyLimit = body;
        IntegrationHttp::UseNetwork(network);
    }
    static std::string Url(const std::string& path) { return server_->Url(path); }
    static std::string Json(const std::string& path) {
        return Outcome([&] {
            return JsonWriter::Compact(IntegrationHttp::JsonWithin("GET", Url(path), "Ozon", {}, std::nullopt, {}));
        });
    }
    static std::string Send(const std::string& path) {
        return Outcome([&] { return IntegrationHttp::SendWithin("GET", Url(path), "Ozon", {}, std::nullopt, {}); });
    }
    static std::string Download(const std::string& path) {
        return Outcome([&] { return IntegrationHttp::DownloadWithin(Url(path), "Ozon", {}); });
    }

    static MakerServer* server_;
};

MakerServer* IntegrationHttpServerTest::server_ = nullptr;

TEST_F(IntegrationHttpServerTest, EveryAnswerGivesItsBytesOrItsMessage) {
    server_->Routes(R"({"routes":[
        {"path":"/v1/roles","status":401,"json":{"message":"Invalid Api-Key"}},
        {"path":"/empty-401","status":401},
        {"path":"/disabled","status":403,"json":{"message":"Disabled Partners"}},
        {"path":"/retry-0","status":429,"headers":{"Retry-After":"0"}},
        {"path":"/retry-30","status":429,"headers":{"Retry-After":"30"}},
        {"path":"/wb-3","status":429,"headers":{"X-Ratelimit-Retry":"3"}},
        {"path":"/retry-none","status":429},
        {"path":"/down","status":503,"json":{"message":"maintenance"}},
        {"path":"/long","status":400,"json":{"message":")" + std::string(250, 'q') + R"("}},
        {"path":"/errors","status":400,"json":{"errors":[{"message":"bad field"}]}},
        {"path":"/detail","status":400,"json":{"message":null,"detail":"see detail"}},
        {"path":"/empty-200"},
        {"path":"/null-200","text":"null"},
        {"path":"/ok","json":{"result":[1,2,3]}},
        {"path":"/deep-64","text":")" + Nested(64) + R"("},
        {"path":"/deep-65","text":")" + Nested(65) + R"("},
        {"path":"/latin1","file":"latin1.json"},
        {"path":"/declared-huge","content_length":40000000},
        {"path":"/exactly-cap","size":33554432,"fill":"a"},
        {"path":"/endless-chunks","size":40000000,"fill":"b","chunked":true},
        {"path":"/cut-short","content_length":100,"text":"abc"},
        {"path":"/drop-mid-body","text":")" + std::string(1000, 'x') + R"(","drop_after":10},
        {"path":"/five/1","redirect":"https://127.0.0.1:{port}/five/2"},
        {"path":"/five/2","status":301,"redirect":"https://127.0.0.1:{port}/five/3"},
        {"path":"/five/3","status":303,"redirect":"/five/4"},
        {"path":"/five/4","status":307,"redirect":"5"},
        {"path":"/five/5","status":308,"redirect":"https://127.0.0.1:{port}/file"},
        {"path":"/six/1","redirect":"/five/1"},
        {"path":"/to-http","redirect":"http://127.0.0.1:{port}/file"},
        {"path":"/no-location","status":302,"text":"moved"},
        {"path":"/crlf-location","redirect":"/file\r\nSet-Cookie: a=b"},
        {"path":"/file","text":"%PDF-label"}
    ]})");
    server_->Put("latin1.json", "{\"a\":\"\xff\"}");
    const std::string manyRequests = "Ozon: слишком много запросов. Повторите";
    const std::pair<std::function<std::string()>, std::string> cases[] = {
        {[] { return Json("/v1/roles"); },
         "Ozon: ключ не подходит или устарел. Проверьте его в кабинете продавца. Ответ сервиса: «Invalid Api-Key»."},
        {[] { return Json("/empty-401"); }, "Ozon: ключ не подходит или устарел. Проверьте его в кабинете продавца."},
        {[] { return Json("/disabled"); },
         "Ozon: доступ по API закрыт — все магазины кабинета отключены площадкой. Ответ сервиса: «Disabled Partners»."},
        {[] { return Json("/retry-0"); }, manyRequests + " через 1 с."},
        {[] { return Json("/retry-30"); }, manyRequests + " через 30 с."},
        {[] { return Json("/wb-3"); }, manyRequests + " через 3 с."},
        {[] { return Json("/retry-none"); }, manyRequests + " чуть позже."},
        {[] { return Json("/down"); }, "Сервер Ozon временно не работает. Повторите через несколько минут."},
        {[] { return Json("/long"); }, "Ozon" + kRights + " Ответ сервиса: «" + std::string(200, 'q') + "…»."},
        {[] { return Json("/errors"); }, "Ozon" + kRights + " Ответ сервиса: «bad field»."},
        {[] { return Json("/detail"); }, "Ozon" + kRights + " Ответ сервиса: «see detail»."},
        {[] { return Json("/empty-200"); }, "Ozon: неверный ответ сервера"},
        {[] { return Json("/null-200"); }, "Ozon прислал пустой ответ."},
        {[] { return Json("/ok"); }, "ok 18"},
        {[] { return Json("/deep-64"); }, "ok 128"},
        {[] { return Json("/deep-65"); }, "Ozon: неверный ответ сервера"},
        {[] { return Json("/latin1"); }, "Ozon: неверный ответ сервера"},
        {[] { return Send("/declared-huge"); }, "Ozon прислал слишком большой ответ."},
        {[] { return Send("/exactly-cap"); }, "ok 33554432"},
        {[] { return Send("/endless-chunks"); }, "Ozon прислал слишком большой ответ."},
        {[] { return Send("/cut-short"); }, "Соединение с Ozon прервано. Повторите попытку"},
        {[] { return Send("/drop-mid-body"); }, "Соединение с Ozon прервано. Повторите попытку"},
        {[] { return Download("/five/1"); }, "ok 10"},
        {[] { return Download("/six/1"); }, "Ozon: ссылка на файл перенаправляет слишком много раз."},
        {[] { return Download("/to-http"); }, "Ozon прислал ссылку на файл без защищённого соединения."},
        {[] { return Download("/no-location"); }, "Ozon" + kRights},
        {[] { return Download("/crlf-location"); }, "ok 10"},
        {[] { return Outcome([] { return IntegrationHttp::DownloadWithin("/file", "Ozon", {}); }); },
         "Ozon прислал неверную ссылку на файл."},
        {[] { return Outcome([] { return IntegrationHttp::DownloadWithin("http://127.0.0.1/x", "Ozon", {}); }); },
         "Ozon прислал ссылку на файл без защищённого соединения."},
        // Any other request sees a redirect as a refusal.
        {[] { return Send("/five/1"); }, "Ozon" + kRights},
    };
    for (const auto& [call, outcome] : cases) {
        EXPECT_EQ(call(), outcome);
    }
}

// A service that echoes the key it was sent: no part of it reaches the user's text, also
// when the echo runs past the length the service's message is cut to.
TEST_F(IntegrationHttpServerTest, AKeyTheServiceEchoesIsMaskedWhole) {
    const std::string token = "eyJhbGciOiJFUzI1NiJ9." + std::string(380, 'T') + ".sig";
    server_->Routes(R"({"routes":[
        {"path":"/whole","status":401,"json":{"message":"Invalid token: Bearer )" + token + R"("}},
        {"path":"/word","status":401,"json":{"message":"Invalid token: )" + token + R"("}},
        {"path":"/escaped","status":401,"text":"{\"message\":\"Invalid token: \\u0065)" +
                       token.substr(1) + R"(\"}"},
        {"path":"/folded","status":401,"json":{"message":"Invalid token: )" + TextForms::LowerAscii(token) + R"("}}
    ]})");
    const IntegrationHeaderAction keys = [&](IntegrationHeaders& h) { h.Add("Authorization", "Bearer " + token); };
    // Escaped in the body, the key is whole only once its message is decoded.
    for (const char* path : {"/whole", "/word", "/escaped", "/folded"}) {
        const std::string outcome = Outcome([&] {
            return IntegrationHttp::SendWithin("GET", Url(path), "Wildberries", keys, std::nullopt, {});
        });
        EXPECT_EQ(outcome, "Wildberries: ключ не подходит или устарел. Проверьте его в кабинете продавца. "
                           "Ответ сервиса: «Invalid token: …».")
            << path;
        EXPECT_EQ(outcome.find("yJhbGci"), std::string::npos) << path;
        EXPECT_EQ(outcome.find("yjhbgci"), std::string::npos) << path;
    }
}

// A key stored with a line break inside (by an older version), or typed with an invisible
// character inside when it is first checked, is never sent: the request is refused before it
// leaves, in the user's words, for the service.
TEST_F(IntegrationHttpServerTest, AKeyWithALineBreakIsRefusedBeforeTheRequest) {
    server_->Routes(R"({"routes":[{"path":"/v1/roles","json":{}}]})");
    server_->ClearLog();
    for (const char* key : {"0f2c\n-4c3a", "0f2c\r-4c3a", "Bearer a\r\nX-Injected: 1", "0f2c\u200b-4c3a"}) {
        const IntegrationHeaderAction keys = [&](IntegrationHeaders& h) { h.Add("Api-Key", key); };
        EXPECT_EQ(Outcome([&] { return IntegrationHttp::SendWithin("GET", Url("/v1/roles"), "Ozon", keys, std::nullopt, {}); }),
                  "Ozon: ключ содержит перевод строки или другой служебный символ. Скопируйте ключ из кабинета "
                  "продавца ещё раз.");
    }
    EXPECT_TRUE(server_->Log().empty());
}

TEST_F(IntegrationHttpServerTest, RequestsCarryTheCallersHeadersThenTheProgramsNameAndNoCookie) {
    server_->Routes(R"({"routes":[
        {"path":"/v2/product/list","json":{"result":{}},"headers":{"Set-Cookie":"session=abc; Path=/"}},
        {"path":"/labels/1.pdf","text":"%PDF"}
    ]})");
    server_->ClearLog();
    const IntegrationHeaderAction keys = [](IntegrationHeaders& h) {
        h.Add("Client-Id", "1");
        h.Add("Api-Key", "SECRET-1234");
        h.Add("Authorization", "Bearer token");
    };
    JsonValue body = JsonValue::MakeObject();
    body.Set("filter", JsonValue::String("Всё"));
    for (int i = 0; i < 2; ++i) {
        IntegrationHttp::JsonWithin("POST", Url("/v2/product/list"), "Ozon", keys, body, {});
    }
    EXPECT_EQ(IntegrationHttp::DownloadWithin(Url("/labels/1.pdf"), "Ozon", {}), "%PDF");
    const std::vector<std::string> log = server_->Log();
    ASSERT_EQ(log.size(), 3u);
    std::vector<long long> peers;
    for (size_t i = 0; i < log.size(); ++i) {
        const JsonValue line = JsonReader::Parse(log[i]);
        const JsonValue& headers = *line.Find("headers");
        EXPECT_EQ(headers.Find("user-agent")->AsString(), "DaduzPexton/1.0");
        EXPECT_FALSE(headers.Find("cookie")) << "no cookie is ever sent back";
        EXPECT_FALSE(headers.Find("accept-encoding"));
        peers.push_back(*line.Find("peer")->ToInt64());
        if (i < 2) {
            EXPECT_EQ(line.Find("method")->AsString(), "POST");
            EXPECT_EQ(headers.Find("content-type")->AsString(), "application/json; charset=utf-8");
            EXPECT_EQ(line.Find("json")->Find("filter")->AsString(), "Всё");
            std::vector<std::string> order;
            for (const auto& [name, value] : headers.Members()) {
                if (*name == "client-id" || *name == "api-key" || *name == "authorization" || *name == "user-agent") {
                    order.push_back(*name);
                }
            }
            EXPECT_EQ(order, (std::vector<std::string>{"client-id", "api-key", "authorization", "user-agent"}));
        } else {
            EXPECT_FALSE(headers.Find("authorization")) << "a file link never gets the keys";
            EXPECT_FALSE(headers.Find("api-key"));
        }
    }
    EXPECT_EQ(peers[0], peers[1]) << "the connection is reused";
    EXPECT_EQ(peers[1], peers[2]);
}

TEST_F(IntegrationHttpServerTest, TransportFailuresAreTheUsersTexts) {
    server_->Routes(R"({"routes":[{"path":"/slow","delay":3,"text":"{}"},
                                  {"path":"/stall","text":")" + std::string(100, 's') + R"(","stall":4,"stall_after":10},
                                  {"path":"/never-ends","no_length":true,"text":"abc","stall":4,"stall_after":3}]})");
    // A port nobody listens on.
    const int closed = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }();
    const auto get = [](const std::string& url) {
        return Outcome([&] { return IntegrationHttp::SendWithin("GET", url, "Ozon", {}, std::nullopt, {}); });
    };
    EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(closed) + "/v1"),
              "Сервер Ozon не принял подключение. Повторите через несколько минут. Если включён VPN или прокси, проверьте его работу.");
    EXPECT_EQ(get("https://no-such-host.invalid/v1"),
              "Не удалось найти сервер Ozon. Проверьте подключение к интернету. Если включён VPN, проверьте его работу.");
    {
        ResettingListener reset;
        EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(reset.Port()) + "/v1"),
                  "Соединение с сервером Ozon прервалось при установке защищённого соединения. Проверьте подключение к интернету. Если включён VPN или прокси, проверьте его работу.");
    }
    {
        // A leaf its own authority signed, which this client does not trust.
        MakerServer other;
        EXPECT_EQ(get(other.Url("/v1")),
                  "Не удалось установить защищённое соединение с сервером Ozon. Проверьте дату и время на компьютере. Если VPN или антивирус проверяет защищённые соединения, отключите эту проверку для Ozon.");
        EXPECT_TRUE(other.Log().empty() || other.Log()[0].find("tls-failed") != std::string::npos);
    }
    {
        RefusingProxy proxy;
        ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
        ::setenv("no_proxy", "", 1);
        const std::string text = get("https://api-seller.ozon.ru/v1");
        ::unsetenv("https_proxy");
        ::unsetenv("no_proxy");
        EXPECT_EQ(text, "Прокси-сервер не пропустил подключение к Ozon. Проверьте настройки прокси или VPN.");
    }
    Trust(server_->CaPem(), 1s, 1s);
    EXPECT_EQ(get(Url("/slow")), "Сервер Ozon не ответил за 1 секунд. Проверьте подключение к интернету и повторите.");
    EXPECT_EQ(get(Url("/stall")), "Ozon: ответ прерван. Повторите попытку позже");
    EXPECT_EQ(get(Url("/never-ends")), "Ozon: ответ прерван. Повторите попытку позже");
}

TEST_F(IntegrationHttpServerTest, CancellationEndsARequestAsCancellation) {
    server_->Routes(R"({"routes":[{"path":"/slow","delay":10,"text":"{}"},
                                  {"path":"/stall","text":")" + std::string(100, 's') + R"(","stall":10,"stall_after":10}]})");
    for (const char* path : {"/slow", "/stall"}) {
        std::stop_source stop;
        std::thread canceller([&] {
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(IntegrationHttp::SendWithin("GET", Url(path), "Ozon", {}, std::nullopt, stop.get_token()),
                     OperationCancelled)
            << path;
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << path;
    }
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(IntegrationHttp::DownloadWithin(Url("/slow"), "Ozon", early.get_token()), OperationCancelled);

    // On the worker pool, as the connectors call it.
    WorkQueue queue;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(RunToEnd(queue, IntegrationHttp::Send("GET", Url("/slow"), "Ozon", {}, std::nullopt, stop.get_token())),
                 OperationCancelled);
}

TEST_F(IntegrationHttpServerTest, ManyRequestsAtOnceShareTheOneClient) {
    server_->Routes(R"({"routes":[{"prefix":"/item/","json":{"ok":true}}]})");
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const JsonValue answer = IntegrationHttp::JsonWithin(
                    "GET", Url("/item/" + std::to_string(t * 10 + i)), "Ozon", {}, std::nullopt, {});
                answered += answer.Find("ok")->AsBool() ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, 80);
}

TEST(IntegrationHttpNetworkTest, AServicesHostReachesALocalServerThroughConnectTo) {
    MakerServer server(MakerServer::Kind::Tls, R"({"routes":[{"path":"/v1/roles","json":{"roles":[]}}]})", {},
                       {"api-seller.ozon.ru"});
    IntegrationNetwork network;
    network.caFile = server.CaPem();
    network.connectTo = {"api-seller.ozon.ru:443:127.0.0.1:" + std::to_string(server.Port())};
    IntegrationHttp::UseNetwork(network);
    const JsonValue answer =
        IntegrationHttp::JsonWithin("GET", "https://api-seller.ozon.ru/v1/roles", "Ozon", {}, std::nullopt, {});
    IntegrationHttp::UseNetwork({});
    EXPECT_TRUE(answer.Find("roles")->IsArray());
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_NE(server.Log()[0].find("\"host\": \"api-seller.ozon.ru\""), std::string::npos) << server.Log()[0];
}

TEST_F(IntegrationHttpServerTest, AnHttpAddressIsRefusedBeforeAnythingIsSent) {
    // A server of the case's own: the suite's may still be logging a request whose client
    // gave up in a case before (a cancelled or timed-out one).
    const MakerServer server;
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/v1/roles";
    EXPECT_EQ(Outcome([&] {
                  return JsonWriter::Compact(IntegrationHttp::JsonWithin("GET", plain, "Ozon", {}, std::nullopt, {}));
              }),
              "Адрес сервиса должен начинаться с https.");
    EXPECT_TRUE(server.Log().empty());
}

}  // namespace
}  // namespace daduz
