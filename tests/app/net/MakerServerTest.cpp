#include "app/net/MakerServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace daduz::test {
namespace {

// The curl tool as an outside client: its exit code and what it printed.
std::pair<int, std::string> Curl(const std::string& args) {
    std::string out;
    FILE* p = ::popen(("/usr/bin/curl -s " + args + " 2>/dev/null").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    const int status = ::pclose(p);
    return {WEXITSTATUS(status), out};
}

TEST(MakerServerTest, ServesItsRoutesOverVerifiedTlsAndLogsEachRequest) {
    MakerServer server(MakerServer::Kind::Tls,
                       R"({"routes":[{"path":"/a.csv","text":"x;y\n"},)"
                       R"({"path":"/go","redirect":"/a.csv"}]})");
    EXPECT_EQ(Curl("--cacert " + server.CaPem() + " " + server.Url("/a.csv")),
              std::make_pair(0, std::string("x;y\n")));
    EXPECT_EQ(Curl("-L --cacert " + server.CaPem() + " " + server.Url("/go")).second, "x;y\n");
    // Without the run's CA the certificate is refused (curl's code 60) and nothing is asked.
    EXPECT_EQ(Curl(server.Url("/a.csv")).first, 60);
    server.Routes(R"({"routes":[{"path":"/a.csv","status":500,"text":"later"}]})");
    EXPECT_EQ(Curl("--cacert " + server.CaPem() + " " + server.Url("/a.csv")).second, "later");
    const auto log = server.Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[0].find(R"("path": "/a.csv")"), std::string::npos) << log[0];
    // The refused handshake is logged from its own thread, so only its count is certain.
    int refused = 0;
    for (const std::string& line : log) {
        refused += line.find(R"("event": "tls-failed")") != std::string::npos;
    }
    EXPECT_EQ(refused, 1);
}

TEST(MakerServerTest, PlainServerSpeaksHttp) {
    MakerServer server(MakerServer::Kind::Plain, R"({"default":{"text":"plain"}})");
    EXPECT_EQ(server.Base().rfind("http://", 0), 0u);
    EXPECT_EQ(Curl(server.Url("/")).second, "plain");
}

}  // namespace
}  // namespace daduz::test
