#include "app/shell/ProgramMain.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "app/shell/CustomerDataMove.h"
#include "app/shell/ExternalOpen.h"
#include "app/shell/HungCopy.h"
#include "app/shell/PraloApp.h"
#include "app/shell/ProgramState.h"
#include "app/shell/StageBootstrap.h"
#include "app/shell/StartupTidy.h"
#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/FaultLog.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "core/storage/TraceLedger.h"

namespace daduz {

namespace {

// The failures start-up shows in its error window instead of ending the process.
template <class F>
bool CatchExpected(F&& step) {
    try {
        step();
        return true;
    } catch (const IoError&) {
        ProgramState::SetStartupFailure(std::current_exception());
    } catch (const PraloError&) {
        ProgramState::SetStartupFailure(std::current_exception());
    } catch (const std::filesystem::filesystem_error&) {
        ProgramState::SetStartupFailure(std::current_exception());
    }
    return false;
}

void ConfigureStorage() {
    if (!DocumentsHost::Configured()) {
        DocumentsConfiguration::Configure();
    }
}

int PrintPath(const std::vector<std::string>& args, ProgramHost& host) {
    try {
        CustomerDataMove::Run(
            Paths::CustomerRoot(),
            [&](const std::string& source, const std::string& final, const std::string& target) {
                host.CopyKey(source, final, target);
            });
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    StageBootstrap::Initialize({});
    ConfigureStorage();
    return host.RunPrintClient(args);
}

void StartTidy() {
    std::thread([] {
        try {
            StartupTidy::Run();
        } catch (...) {
            FaultLog::Remember(std::current_exception());
        }
    }).detach();
}

// How long a second copy waits for a copy that said it is ending to let go of the lock: the
// end of a copy by a signal waits up to 20 seconds for a save under way.
constexpr auto kTakeOverWait = std::chrono::seconds(30);
constexpr auto kLockPoll = std::chrono::milliseconds(50);

// True once this process holds the lock that a copy ending let go of; false when the time
// is up or another copy took the lock first. The ending copy's exit is the sign: its lock
// and its channel go with it.
bool TakeOnceEnded(std::chrono::steady_clock::time_point until) {
    if (const auto ending = HungCopy::Running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        ending->WaitForExit(std::max(left, std::chrono::milliseconds(0)));
        return InstanceLock::Take();
    }
    // Without a record that names it, only the lock tells.
    for (;;) {
        if (InstanceLock::Take()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

// A second copy: the running one comes to the front and opens the label files of our
// command line. The code start-up shows: answered every request, never opened its channel
// (nothing to end: it is not known to hang), or hung. None once the running copy has ended
// and this one holds the lock instead: it opens its own command line, so a label handed to
// a copy that is ending is never lost.
std::optional<std::string> AskRunningCopy(const std::vector<std::string>& args) {
    std::vector<std::string> requests = ExternalOpen::LabelArguments(args);
    if (requests.empty()) {
        requests.push_back("");
    }
    const auto until = std::chrono::steady_clock::now() + kTakeOverWait;
    for (const std::string& request : requests) {
        for (;;) {
            const auto outcome = ExternalOpen::AskOutcome(request, ExternalOpen::kConnectLimit);
            if (outcome == ChannelClient::Outcome::Answered) {
                break;
            }
            // It may have ended while we asked.
            if (InstanceLock::Take()) {
                return std::nullopt;
            }
            if (outcome == ChannelClient::Outcome::Ending) {
                if (TakeOnceEnded(until)) {
                    return std::nullopt;
                }
                // Another copy took over first: it is asked instead.
                if (std::chrono::steady_clock::now() < until) {
                    continue;
                }
                return "HUNG_COPY";
            }
            return outcome == ChannelClient::Outcome::NoChannel ? "COPY_UNREACHABLE"
                                                                : "HUNG_COPY";
        }
    }
    return "ALREADY_RUNNING";
}

int WindowPath(const std::vector<std::string>& args, ProgramHost& host) {
    // Block A: the folder move and the environment; any failure is shown.
    try {
        CustomerDataMove::Run(
            Paths::CustomerRoot(),
            [&](const std::string& source, const std::string& final, const std::string& target) {
                host.CopyKey(source, final, target);
            });
        StageBootstrap::Initialize(args);
    } catch (...) {
        ProgramState::SetStartupFailure(std::current_exception());
    }
    // Block B: the data root, the definitions, the icons and the folders; the first failure
    // of A or B is the one shown.
    try {
        Paths::Root();
        Program::LoadCoreDefinitions();
        host.ValidateIcons();
        for (const char* folder : ProgramMain::kWorkingFolders) {
            SafeFiles::CreateFolders(Paths::At(folder), 0700);
        }
        ConfigureStorage();
    } catch (...) {
        if (!ProgramState::StartupFailure()) {
            ProgramState::SetStartupFailure(std::current_exception());
        }
    }
    // Block C: one copy per data root.
    bool served = false;
    if (!ProgramState::StartupFailure()) {
        CatchExpected([&] {
            if (!InstanceLock::Take()) {
                // Started by a print client that another copy already serves (a label named
                // beside it is still handed to that copy).
                if (std::find(args.begin(), args.end(), InstanceLock::kServeArgument) != args.end() &&
                    ExternalOpen::LabelArguments(args).empty()) {
                    served = true;
                    return;
                }
                HungCopy::SaveArguments(args);
                if (const auto code = AskRunningCopy(args)) {
                    throw PraloError(*code, "");
                }
            }
            HungCopy::Record();
            // Served from now on, so that a copy still starting is never taken for hung.
            ExternalOpen::StartServer();
        });
    }
    if (served) {
        return 0;
    }
    if (!ProgramState::StartupFailure()) {
        StartTidy();
    }
    PraloApp app(args);
    const int code = host.RunInterface(app);
    host.AfterExit();
    return code;
}

}  // namespace

int ProgramMain::Main(const std::vector<std::string>& args, ProgramHost& host) {
    try {
        if (!args.empty() && args.front() == "print") {
            return PrintPath(args, host);
        }
        return WindowPath(args, host);
    } catch (...) {
        return Fatal(std::current_exception());
    }
}

std::string ProgramMain::FatalLog() {
    return fmt::format("evidence/fatal-build{:04}.log", Program::kBuildNumber);
}

int ProgramMain::Fatal(const std::exception_ptr& failure) {
    std::string text;
    try {
        text = FailureText::Full(failure) + "\n";
    } catch (...) {
        text = "fatal failure\n";
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(2, rest.data(), rest.size());
        if (n <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    try {
        SafeFiles::CreateFolders(Paths::At("evidence"), 0700);
        TraceLedger::Append(FatalLog(), text);
    } catch (...) {
    }
    return 1;
}

}  // namespace daduz
