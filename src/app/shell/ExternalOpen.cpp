#include "app/shell/ExternalOpen.h"

#include <cerrno>

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/shell/AppFaults.h"
#include "app/shell/ChannelRendezvous.h"
#include "app/shell/ChannelServer.h"
#include "app/shell/ProgramState.h"
#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

struct State {
    // Guards `ui`, `pending`, `ending` and the completions, which the server's threads read
    // too; `changed` tells their waits of a carried request or of the end.
    std::mutex lock;
    std::condition_variable changed;
    Executor* ui = nullptr;
    std::vector<std::string> pending;
    bool ending = false;
    // The interface thread's alone.
    ExternalOpenWindow* window = nullptr;
    std::deque<std::string> queue;
    std::once_flag serverOnce;
};

// Never destroyed: the server thread may still hand over a request while the process exits.
State& S() {
    static State& state = *new State;
    return state;
}

// One request posted to the interface thread; guarded by the state's lock.
struct Completion {
    bool finished = false;
};

void ReportUiFailure(const std::exception_ptr& failure) {
    if (!AppFaults::UiThreadFailure(failure)) {
        AppFaults::Remember(failure);
    }
}

constexpr std::string_view kFileAddress = "file://";

// One request on the interface thread: nothing asks to come to the front.
void Carry(const std::string& text) {
    try {
        if (text.empty()) {
            ExternalOpen::Show();
        } else {
            ExternalOpen::Arrived(ExternalOpen::RequestPath(text));
        }
    } catch (...) {
        ReportUiFailure(std::current_exception());
    }
}

// A copy that is ending hands every request back, also one it carried out meanwhile: what
// it opened closes with it, and the asking copy opens the label once this one has ended.
ChannelServer::Reply Handle(const std::string& text) {
    std::unique_lock<std::mutex> guard(S().lock);
    if (S().ending) {
        return ChannelServer::Reply::Ending;
    }
    if (!S().ui) {
        S().pending.push_back(text);
        return ChannelServer::Reply::Done;
    }
    auto completion = std::make_shared<Completion>();
    S().ui->Post([text, completion] {
        {
            std::lock_guard<std::mutex> check(S().lock);
            if (S().ending) {
                return;
            }
        }
        Carry(text);
        {
            std::lock_guard<std::mutex> done(S().lock);
            completion->finished = true;
        }
        S().changed.notify_all();
    });
    S().changed.wait_for(guard, ExternalOpen::kAnswerWindow,
                         [&] { return completion->finished || S().ending; });
    if (S().ending) {
        return ChannelServer::Reply::Ending;
    }
    // Not carried out in time: the copy is taken for hung, and the request is still carried
    // out should its interface thread run again.
    return completion->finished ? ChannelServer::Reply::Done : ChannelServer::Reply::None;
}

bool EndsWithLabelExtension(std::string_view path) {
    if (path.size() < 3) {
        return false;
    }
    const std::string_view end = path.substr(path.size() - 3);
    return end[0] == '.' && (end[1] == 'q' || end[1] == 'Q') && (end[2] == 'x' || end[2] == 'X');
}

}  // namespace

bool ExternalOpen::NamedAsLabel(std::string_view path) {
    return EndsWithLabelExtension(path) && path.find('\0') == std::string_view::npos;
}

bool ExternalOpen::Daduz(std::string_view path) {
    if (!NamedAsLabel(path)) {
        return false;
    }
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ExternalOpen::LabelArguments(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        if (NamedAsLabel(arg)) {
            std::error_code ec;
            const auto full = std::filesystem::absolute(arg, ec);
            if (!ec) {
                paths.push_back(full.lexically_normal().string());
            }
        }
    }
    return paths;
}

std::string ExternalOpen::SocketPath() {
    return ChannelRendezvous::SocketPath(Paths::Root());
}

std::string ExternalOpen::RequestText(const std::string& path) {
    if (Utf8::IsValid(path)) {
        return path;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(kFileAddress);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte >= 0x7F || c == '%') {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

std::string ExternalOpen::RequestPath(const std::string& text) {
    if (text.rfind(kFileAddress, 0) != 0) {
        return text;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string path;
    for (size_t i = kFileAddress.size(); i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            path += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            path += text[i];
        }
    }
    return path;
}

ChannelClient::Outcome ExternalOpen::AskOutcome(const std::string& text,
                                                std::chrono::milliseconds connectLimit) {
    std::string path;
    try {
        path = SocketPath();
    } catch (const std::exception&) {
        return ChannelClient::Outcome::NoServer;
    }
    return ChannelClient::Ask(path, RequestText(text), connectLimit, kAnswerWait);
}

bool ExternalOpen::Ask(const std::string& text, std::chrono::milliseconds connectLimit) {
    return AskOutcome(text, connectLimit) == ChannelClient::Outcome::Answered;
}

void ExternalOpen::StartServer() {
    std::call_once(S().serverOnce, [] {
        // It serves for the life of the process; the socket file it leaves is recognised
        // as stale by the next server.
        auto* server = new ChannelServer(SocketPath(), &Handle, ChannelServer::Timing{});
        const std::string failure = server->Start();
        if (!failure.empty()) {
            // A second copy then says that this one cannot be reached; the log says why.
            ProgramState::WriteStartLog(failure);
        }
    });
}

void ExternalOpen::AttachUi(Executor& ui) {
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        S().ui = &ui;
        pending.swap(S().pending);
    }
    for (const std::string& text : pending) {
        Carry(text);
    }
}

void ExternalOpen::Ending() {
    {
        std::lock_guard<std::mutex> guard(S().lock);
        S().ending = true;
    }
    S().changed.notify_all();
}

void ExternalOpen::DetachUi() {
    {
        std::lock_guard<std::mutex> guard(S().lock);
        S().ui = nullptr;
    }
    Ending();
}

void ExternalOpen::Listen(const std::vector<std::string>& args) {
    for (const std::string& path : LabelArguments(args)) {
        Arrived(path);
    }
}

void ExternalOpen::Ready(ExternalOpenWindow& window) {
    S().window = &window;
    while (!S().queue.empty()) {
        const std::string path = S().queue.front();
        S().queue.pop_front();
        Open(path);
    }
    StartServer();
}

void ExternalOpen::Arrived(const std::string& path) {
    if (S().window) {
        Open(path);
    } else {
        S().queue.push_back(path);
    }
}

void ExternalOpen::Show() {
    if (S().window) {
        S().window->BringToFront();
    }
}

void ExternalOpen::Open(const std::string& path) {
    if (!S().window || !NamedAsLabel(path)) {
        return;
    }
    if (!Daduz(path)) {
        // Nothing is opened: a missing path, a folder or a FIFO named like a label is told
        // by name instead of being passed over in silence.
        struct stat st {};
        const bool missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
        const std::string name = std::filesystem::path(path).filename().string();
        S().window->ShowFailure("Не удалось открыть «" + name + "»: " +
                                    (missing ? "файл не найден." : "это не файл этикетки."),
                                path);
        return;
    }
    S().window->OpenPath(path, [](std::exception_ptr failure) {
        ExternalOpenWindow* window = S().window;
        if (!window) {
            return;
        }
        if (!failure) {
            window->BringToFront();
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const PraloError& e) {
            window->ShowFailure(R::Error(&e), FailureText::Full(failure));
        } catch (const InvalidDataError& e) {
            window->ShowFailure(R::Error(&e), FailureText::Full(failure));
        } catch (const JsonFormatError& e) {
            // A damaged label is the user's file, not a fault of the program.
            window->ShowFailure(R::Error(&e), FailureText::Full(failure));
        } catch (const IoError& e) {
            window->ShowFailure(R::Error(&e), FailureText::Full(failure));
        } catch (const std::filesystem::filesystem_error& e) {
            window->ShowFailure(R::Error(&e), FailureText::Full(failure));
        } catch (...) {
            ReportUiFailure(std::current_exception());
        }
    });
}

void ExternalOpen::ResetForTesting() {
    std::lock_guard<std::mutex> guard(S().lock);
    S().ui = nullptr;
    S().pending.clear();
    S().ending = false;
    S().window = nullptr;
    S().queue.clear();
}

}  // namespace daduz
