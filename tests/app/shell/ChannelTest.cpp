#include <sys/socket.h>
#include <poll.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "app/shell/ChannelClient.h"
#include "app/shell/ChannelFrame.h"
#include "app/shell/ChannelRendezvous.h"
#include "app/shell/ChannelServer.h"
#include "app/shell/ChannelSocket.h"
#include "app/shell/ShellTestSupport.h"
#include "core/base/Errors.h"
#include "core/storage/SafeFiles.h"

namespace daduz::testing {
namespace {

using Outcome = ChannelClient::Outcome;

TEST(ChannelFrame, LengthsAtAndPastTheCap) {
    struct Case {
        std::array<unsigned char, 4> bytes;
        std::optional<uint32_t> length;
    } cases[] = {
        {{0, 0, 0, 0}, 0u},
        {{0x00, 0x00, 0x02, 0x00}, 131'072u},
        {{0x01, 0x00, 0x02, 0x00}, std::nullopt},  // 131,073
        {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},  // -1
        {{0x00, 0x00, 0x00, 0x80}, std::nullopt},  // most negative
        {{0x2A, 0x00, 0x00, 0x00}, 42u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelFrame::Length(c.bytes), c.length);
    }
    EXPECT_EQ(ChannelFrame::Request("ab"), std::string("\x02\x00\x00\x00"
                                                       "ab",
                                                       6));
    EXPECT_EQ(ChannelFrame::Request(""), std::string(4, '\0'));
    EXPECT_THROW(ChannelFrame::Request(std::string(131'073, 'a')), InvalidDataError);
    EXPECT_THROW(ChannelFrame::Text("\xC3\x28"), InvalidDataError);
    EXPECT_EQ(ChannelFrame::Text("/дом/a.qx"), "/дом/a.qx");
}

TEST(ChannelRendezvous, NamesFollowTheUser) {
    EXPECT_EQ(ChannelRendezvous::PipeNameFor("user"),
              "DaduzPexton-open-dod.odidizirave.zuz-04f8996da763");
    EXPECT_NE(ChannelRendezvous::PipeNameFor("root"), ChannelRendezvous::PipeNameFor("user"));
}

class ChannelTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        socket_ = runtime_ + "/open.sock";
    }
    // A server whose handler records what came and answers as told.
    std::unique_ptr<ChannelServer> Serve(ChannelServer::Reply answer = ChannelServer::Reply::Done,
                                         ChannelServer::Timing timing = {300ms, 300ms}) {
        auto server = std::make_unique<ChannelServer>(
            socket_,
            [this, answer](const std::string& text) {
                std::lock_guard<std::mutex> guard(lock_);
                got_.push_back(text);
                return answer;
            },
            timing);
        server->Start();
        return server;
    }
    std::vector<std::string> Got() {
        std::lock_guard<std::mutex> guard(lock_);
        return got_;
    }
    Outcome Ask(const std::string& text) {
        return ChannelClient::Ask(socket_, text, 2000ms, 2000ms);
    }
    // Connects and sends the bytes as they are; returns the answer bytes until the server
    // closes (or 3 seconds pass).
    std::string Raw(const std::string& bytes) {
        UniqueFd fd;
        if (ChannelSocket::ConnectTo(socket_, std::chrono::steady_clock::now() + 2s, fd) !=
            ChannelSocket::Connect::Connected) {
            return "<no server>";
        }
        const auto until = std::chrono::steady_clock::now() + 3s;
        ChannelSocket::WriteAll(fd.Get(), bytes, until);
        std::string answer;
        char c;
        while (ChannelSocket::ReadExact(fd.Get(), &c, 1, until)) {
            answer.push_back(c);
        }
        return answer;
    }

    std::string socket_;
    std::mutex lock_;
    std::vector<std::string> got_;
};

TEST_F(ChannelTest, RequestsUpToTheCapAreCarriedAndAnswered) {
    auto server = Serve();
    const std::string longest(131'072, 'p');
    EXPECT_EQ(Ask(""), Outcome::Answered);
    EXPECT_EQ(Ask("/home/u/Этикетка.qx"), Outcome::Answered);
    EXPECT_EQ(Raw(ChannelFrame::Request(longest)), "\x01");
    EXPECT_EQ(Got(), (std::vector<std::string>{"", "/home/u/Этикетка.qx", longest}));
    EXPECT_EQ(server->Failures(), 0);
    EXPECT_EQ(fs::status(socket_).permissions() & fs::perms::others_all, fs::perms::none);
}

// Bad requests are dropped unanswered; the next one is served as usual.
TEST_F(ChannelTest, BadRequestsAreDroppedWithoutAnAnswer) {
    auto server = Serve();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"131,073", std::string("\x01\x00\x02\x00", 4) + std::string(131'073, 'x')},
        {"-1", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"short body", std::string("\x05\x00\x00\x00"
                                   "ab",
                                   6)},
        {"half a length", std::string("\x05\x00", 2)},
        {"nothing", ""},
        {"not UTF-8", std::string("\x02\x00\x00\x00\xC3\x28", 6)},
    };
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(Raw(c.bytes), "");
        // The request wait (300 ms here) ends a silent client; the bound leaves room for a
        // loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
        // Counted just after the connection closes.
        ++failures;
        for (int i = 0; i < 100 && server->Failures() < failures; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(server->Failures(), failures);
        EXPECT_EQ(Ask("/next.qx"), Outcome::Answered);
    }
    EXPECT_EQ(Got().size(), std::size(cases));
}

// Peers that connect and say nothing, however many, never reach a serving thread: they are
// closed after a short wait while a real request is answered at once. A few that stall
// halfway hold only their own serving thread until their deadline.
TEST_F(ChannelTest, IdlePeersNeverHoldUpARealRequest) {
    auto server = Serve(ChannelServer::Reply::Done, {2000ms, 1000ms, 500ms});
    std::vector<UniqueFd> silent(96);
    for (auto& fd : silent) {
        ASSERT_EQ(ChannelSocket::ConnectTo(socket_, std::chrono::steady_clock::now() + 2s, fd),
                  ChannelSocket::Connect::Connected);
    }
    std::vector<UniqueFd> stalled(ChannelServer::kConnections / 2);
    for (auto& fd : stalled) {
        ASSERT_EQ(ChannelSocket::ConnectTo(socket_, std::chrono::steady_clock::now() + 2s, fd),
                  ChannelSocket::Connect::Connected);
        ChannelSocket::WriteAll(fd.Get(), std::string("\x09\x00\x00\x00" "ab", 6),
                                std::chrono::steady_clock::now() + 1s);
    }
    for (int round = 0; round < 3; ++round) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(Ask("/a.qx"), Outcome::Answered);
        // Served one after another, the silent ones alone would hold it for minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    }
    // The server closed every silent connection (the peer reads the end), also those that
    // came when it already held more than it keeps.
    std::vector<UniqueFd> flood(ChannelServer::kWaiting + 8);
    for (auto& fd : flood) {
        ASSERT_EQ(ChannelSocket::ConnectTo(socket_, std::chrono::steady_clock::now() + 2s, fd),
                  ChannelSocket::Connect::Connected);
    }
    EXPECT_EQ(ChannelClient::Ask(socket_, "/late.qx", 1000ms, 2000ms), Outcome::Answered);
    for (auto* group : {&silent, &flood}) {
        for (auto& fd : *group) {
            char c;
            EXPECT_FALSE(ChannelSocket::ReadExact(fd.Get(), &c, 1,
                                                  std::chrono::steady_clock::now() + 10s));
            pollfd closed{fd.Get(), POLLIN, 0};
            ASSERT_EQ(::poll(&closed, 1, 0), 1) << "still open, not closed by the server";
        }
    }
    EXPECT_EQ(Got(), (std::vector<std::string>{"/a.qx", "/a.qx", "/a.qx", "/late.qx"}));
}

// Not carried out: no answer byte; handed back by a copy that is ending: the byte 2.
TEST_F(ChannelTest, ARequestNotCarriedOutIsToldFromOneHandedBack) {
    const struct {
        ChannelServer::Reply reply;
        Outcome outcome;
        const char* raw;
    } cases[] = {
        {ChannelServer::Reply::None, Outcome::NoAnswer, ""},
        {ChannelServer::Reply::Ending, Outcome::Ending, "\x02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        auto server = Serve(c.reply);
        EXPECT_EQ(Ask("/a.qx"), c.outcome);
        EXPECT_EQ(Raw(ChannelFrame::Request("/b.qx")), c.raw);
        EXPECT_EQ(Got(), (std::vector<std::string>{"/a.qx", "/b.qx"}));
        server.reset();
        std::lock_guard<std::mutex> guard(lock_);
        got_.clear();
    }
}

TEST_F(ChannelTest, NobodyListening) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ChannelClient::Ask(socket_, "", 300ms, 300ms), Outcome::NoChannel);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

// A socket left by a copy that ended is replaced; a file of another kind at the name is not
// ours to remove.
TEST_F(ChannelTest, StaleSocketsAreReplacedOtherFilesKept) {
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_.c_str());
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(fs::is_socket(socket_));
    {
        auto server = Serve();
        EXPECT_EQ(Ask(""), Outcome::Answered);
    }
    // The server removes its own socket when it stops.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket_)));
    Put(socket_, "not a socket");
    auto server = Serve();
    EXPECT_EQ(ChannelClient::Ask(socket_, "", 500ms, 500ms), Outcome::NoChannel);
    EXPECT_EQ(Get(socket_), "not a socket");
    EXPECT_GE(server->Failures(), 1);
}

// The socket's folder must be the user's own, and nobody else may make a name in it.
TEST_F(ChannelTest, FoldersOthersMayWriteInAreRefused) {
    fs::permissions(runtime_, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_exec);
    auto server = Serve();
    EXPECT_EQ(ChannelClient::Ask(socket_, "", 500ms, 500ms), Outcome::NoChannel);
    EXPECT_TRUE(Got().empty());
    EXPECT_THROW(ChannelRendezvous::Prepare(socket_), AccessError);
    // Others may pass through; the socket itself is the owner's alone.
    fs::permissions(runtime_, fs::perms::owner_all | fs::perms::others_exec);
    EXPECT_NO_THROW(ChannelRendezvous::Prepare(socket_));
    fs::remove_all(runtime_);
    EXPECT_THROW(ChannelRendezvous::Prepare(socket_), IoError);
    fs::create_symlink(temp_, runtime_);
    EXPECT_THROW(ChannelRendezvous::Prepare(socket_), AccessError);
}

// The channel lives in the data root whatever the runtime folder is, and a data root too
// deep for a socket address is reached through its folder's descriptor: nothing is made
// under /tmp.
TEST_F(ChannelTest, TheChannelLivesInTheDataRootAtAnyDepth) {
    const auto tmpBefore = [] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("/tmp")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("daduz-dorvane", 0) == 0) {
                names.insert(name);
            }
        }
        return names;
    };
    const auto before = tmpBefore();
    std::string deep = temp_ + "/data";
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    const std::string shallow = deep;
    while (deep.size() < 200) {
        deep += "/" + std::string(30, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    for (const std::string& root : {shallow, deep}) {
        SCOPED_TRACE(root.size());
        for (const char* runtime : {"", "/nonexistent"}) {
            ::setenv("XDG_RUNTIME_DIR", runtime, 1);
            EXPECT_EQ(SafeFiles::Parent(ChannelRendezvous::SocketPath(root)), root);
        }
        socket_ = ChannelRendezvous::SocketPath(root);
        {
            auto server = Serve();
            EXPECT_EQ(Ask("/a.qx"), Outcome::Answered);
            EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket_)));
            EXPECT_EQ(server->Failures(), 0);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(socket_)));
    }
    EXPECT_EQ(Got(), (std::vector<std::string>{"/a.qx", "/a.qx"}));
    EXPECT_EQ(tmpBefore(), before);
}

// Another user may neither be heard nor answer: the server drops such a peer unread, and a
// client refuses a server of another user. One side runs as nobody.
TEST_F(ChannelTest, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    // A server of ours; the folder opened only for this test, after the server took it.
    {
        auto server = Serve();
        ASSERT_EQ(Ask(""), Outcome::Answered);
        fs::permissions(temp_, fs::perms::all);
        fs::permissions(runtime_, fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(socket_, fs::perms::all);
        std::vector<std::string> args = asNobody;
        args.insert(args.end(), {Peer(), socket_, "/etc/passwd.qx"});
        Process client("/usr/bin/setpriv", args, Output("client"), {"DADUZ_PEER_MODE=send"});
        ASSERT_EQ(client.Wait(), 0) << client.Err();
        EXPECT_EQ(client.Out(), "answer:\n");
        // Our own client, run as nobody, refuses our server before it sends anything.
        args.back() = "";
        Process asking("/usr/bin/setpriv", args, Output("asking"), {"DADUZ_PEER_MODE=ask"});
        ASSERT_EQ(asking.Wait(), 0) << asking.Err();
        EXPECT_EQ(asking.Out(), "peer-refused\n");
        EXPECT_EQ(Got(), (std::vector<std::string>{""}));
    }
    // A server of nobody's, in nobody's folder: our client connects (root may) and refuses.
    const std::string theirs = temp_ + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    fs::permissions(temp_, fs::perms::all);
    const std::string theirSocket = theirs + "/open.sock";
    std::vector<std::string> args = asNobody;
    args.insert(args.end(), {Peer(), theirSocket});
    Process server("/usr/bin/setpriv", args, Output("server"), {"DADUZ_PEER_MODE=serve"});
    ASSERT_TRUE(server.WaitFor("ready")) << server.Err();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(fs::symlink_status(theirSocket)) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ChannelClient::Ask(theirSocket, "/home/u/secret.qx", 2000ms, 2000ms),
              Outcome::PeerRefused);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.Out(), "ready\n");
}

}  // namespace
}  // namespace daduz::testing
