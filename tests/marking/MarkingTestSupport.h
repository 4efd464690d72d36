#pragma once
// The marking-system services against stand-ins: signing tools of their own in a folder
// made by tests/data/cryptopro/make_tools.py, the marking system's stand-in started once per
// test program, and a private data root per case.
#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/HonestServer.h"
#include "core/base/Task.h"
#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "marking/CryptoProSigner.h"
#include "marking/HonestSignConnector.h"

namespace daduz::testing {

// A folder of stand-in signing tools with a signer certificate of its own.
class SigningTools {
  public:
    SigningTools() {
        std::string pattern = "/tmp/daduz-signing-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no folder for the signing tools");
        }
        root_ = pattern;
        const std::string command = "/usr/bin/python3 " DADUZ_TEST_DATA "/cryptopro/make_tools.py --dir " +
                                    Folder() + " >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("make_tools.py failed");
        }
    }
    ~SigningTools() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    SigningTools(const SigningTools&) = delete;
    SigningTools& operator=(const SigningTools&) = delete;

    std::string Folder() const { return root_ + "/tools"; }
    std::string Thumbprint() const { return Read("thumbprint"); }
    std::string CaPem() const { return Folder() + "/signing-ca.pem"; }
    // {"certmgr": MODE, "csptest": MODE}.
    void Control(const std::string& json) const { Write("control.json", json); }
    void Listing(const std::string& text) const { Write("listing.txt", text); }
    // The tools' calls, one JSON text each; none since the last Forget.
    std::vector<JsonValue> Calls() const {
        std::vector<JsonValue> calls;
        std::ifstream in(Folder() + "/calls.jsonl");
        for (std::string line; std::getline(in, line);) {
            calls.push_back(JsonReader::Parse(line));
        }
        return calls;
    }
    void Forget() const {
        std::error_code ignored;
        std::filesystem::remove(Folder() + "/calls.jsonl", ignored);
        Control("{}");
    }

    std::string Read(const std::string& name) const {
        std::ifstream in(Folder() + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Folder() + "/" + name + ".part", std::ios::binary) << text;
        std::filesystem::rename(Folder() + "/" + name + ".part", Folder() + "/" + name);
    }

  private:
    std::string root_;
};

// Whether a process of the group is still alive (a zombie waiting for its reaper is not).
inline bool GroupAlive(long group) {
    DIR* proc = ::opendir("/proc");
    bool alive = false;
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) {
            continue;
        }
        // pid (comm) state ppid pgrp …: the name may hold blanks and parentheses.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        rest >> state >> parent >> pgrp;
        alive = alive || (pgrp == group && state != 'Z' && state != 'X');
    }
    if (proc) {
        ::closedir(proc);
    }
    return alive;
}

// Whether the group has ended within `limit`: a killed process ends once the scheduler runs
// it, which on a loaded machine is not at once.
inline bool GroupEnds(long group, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (GroupAlive(group)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs a task to its end on this thread.
template <class T>
T Await(Task<T> task) {
    WorkQueue queue;
    return RunToEnd(queue, std::move(task));
}

// The message of the IntegrationProblem `call` ends with; "ok" when it ends well.
inline std::string Problem(const std::function<void()>& call) {
    try {
        call();
        return "ok";
    } catch (const IntegrationProblem& e) {
        return e.what();
    }
}

// Openssl's verdict on a Base64 signature: the content an attached one holds, or
// "verified" for a detached one over `content`; the failure's text otherwise.
inline std::string Verify(const std::string& base64, const std::string& caPem,
                          const std::optional<std::string>& content = std::nullopt) {
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("daduz-verify-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::ofstream(work / "sig.b64") << base64;
    if (content) {
        std::ofstream(work / "content", std::ios::binary) << *content;
    }
    std::string command = "openssl base64 -d -A -in " + (work / "sig.b64").string() + " -out " +
                          (work / "sig.der").string() + " && openssl cms -verify -inform DER -purpose any -in " +
                          (work / "sig.der").string() + " -CAfile " + caPem + " -out " + (work / "out").string();
    if (content) {
        command += " -binary -content " + (work / "content").string();
    }
    const std::string output = IntegrationsHome::Output(command);
    std::string result;
    if (output.find("Verification successful") == std::string::npos) {
        result = "refused: " + output;
    } else {
        result = content ? "verified" : IntegrationsHome::ReadText(work / "out");
    }
    std::filesystem::remove_all(work);
    return result;
}

// A private data root; the signing tools of `tools` and, when given, the marking system's
// stand-in as the hosts every connector reads.
class MarkingHome : public IntegrationsHome {
  protected:
    void UseHosts(const std::string& hostsFile, const std::string& tools) {
        IntegrationHosts hosts = IntegrationHosts::Read(hostsFile);
        hosts.SigningTools = {tools};
        IntegrationHosts::Use(hosts);
        IntegrationNetwork network;
        network.caFile = hosts.Trust;
        IntegrationHttp::UseNetwork(network);
    }
    void SetUp() override {
        IntegrationsHome::SetUp();
        HonestSignConnector::ForgetTokensForTesting();
        HonestSignConnector::SetClockForTesting({});
    }
    void TearDown() override {
        CryptoProSigner::SetTimeoutsForTesting(std::nullopt);
        HonestSignConnector::SetClockForTesting({});
        HonestSignConnector::ForgetTokensForTesting();
        IntegrationHttp::UseNetwork({});
        IntegrationHosts::Use(std::nullopt);
        IntegrationsHome::TearDown();
    }
    // The "qx-sign-" folders left in the program's temporary folder.
    static std::vector<std::string> SigningFolders() {
        std::vector<std::string> left;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(Paths::At("runtime/temp"), ignored)) {
            if (entry.path().filename().string().starts_with(CryptoProSigner::kFolderPrefix)) {
                left.push_back(entry.path().string());
            }
        }
        return left;
    }
};

// MarkingHome over the marking system's stand-in, started once per test program: a
// connection's keys, its logs.
class HonestTest : public MarkingHome {
  public:
    static void SetUpTestSuite() { server_ = std::make_unique<test::HonestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    static const test::HonestServer& Server() { return *server_; }

    static IntegrationKeys Keys(const std::string& stand = "work") {
        return IntegrationKeys({{"stand", stand},
                                {"omsId", Server().Oms()},
                                {"connection", Server().Connection()},
                                {"certificate", Server().Thumbprint()}});
    }
    static IntegrationKeys With(const IntegrationKeys& keys, const std::string& field, const std::string& value) {
        std::map<std::string, std::string> values = keys.Values();
        values[field] = value;
        return IntegrationKeys(values);
    }
    // The requests since the case began, parsed.
    static std::vector<JsonValue> Log() {
        std::vector<JsonValue> out;
        for (const std::string& line : Server().Log()) {
            out.push_back(JsonReader::Parse(line));
        }
        return out;
    }
    // The same as "service path".
    static std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const JsonValue& entry : Log()) {
            out.push_back(IntegrationHttp::Text(entry.Find("service")) + " " + IntegrationHttp::Text(entry.Find("path")));
        }
        return out;
    }

  protected:
    void SetUp() override {
        MarkingHome::SetUp();
        UseHosts(Server().HostsFile(), Server().Tools());
        Server().Control("{}");
        Server().ToolControl("{}");
        Server().ClearLogs();
    }

  private:
    static inline std::unique_ptr<test::HonestServer> server_;
};

}  // namespace daduz::testing
