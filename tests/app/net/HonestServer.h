#pragma once
// The marking system's stand-in (tests/app/net/honest_server.py) from a C++ test or
// benchmark: its sign-in and order station on both stands, its own signing tools (stand-ins
// of tests/data/cryptopro) and the identities a connection needs; cases scripted by
// replacing its control file.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/net/ScriptProcess.h"

namespace daduz::test {

class HonestServer {
  public:
    static std::string Script() { return DADUZ_TEST_DATA "/../app/net/honest_server.py"; }
    static std::string ToolSource() { return DADUZ_TEST_DATA "/cryptopro"; }

    HonestServer() : process_("daduz-honest-server") {
        process_.Start({Script(), "--dir", process_.Folder(), "--tools", ToolSource()});
    }

    const std::string& Folder() const { return process_.Folder(); }
    // The hosts settings the stand-in wrote: its four bases, its CA and its tools.
    std::string HostsFile() const { return Folder() + "/hosts.json"; }
    std::string Tools() const { return Folder() + "/tools"; }
    std::string Oms() const { return Read("oms"); }
    std::string Connection() const { return Read("connection"); }
    std::string Thumbprint() const { return Read("thumbprint"); }

    // {"switch": value, …} (see the script's top comment); read again by the next request.
    void Control(const std::string& json) const { process_.Replace("control.json", json); }
    // The signing tools' modes: {"certmgr": MODE, "csptest": MODE}.
    void ToolControl(const std::string& json) const { process_.Replace("tools/control.json", json); }

    std::vector<std::string> Log() const { return process_.Lines("requests.jsonl"); }
    std::vector<std::string> ToolCalls() const { return process_.Lines("tools/calls.jsonl"); }
    void ClearLogs() const {
        std::error_code ignored;
        std::filesystem::remove(Folder() + "/requests.jsonl", ignored);
        std::filesystem::remove(Folder() + "/tools/calls.jsonl", ignored);
    }

  private:
    std::string Read(const std::string& name) const {
        std::ifstream in(Folder() + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScriptProcess process_;
};

}  // namespace daduz::test
