#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/ChannelClient.h"
#include "app/shell/ExternalOpenWindow.h"
#include "core/base/Executor.h"

namespace daduz {

// Requests to open a label file or to come to the front, from the command line of this copy
// and from second copies over the open channel, carried to the main window on the interface
// thread. Requests that come before the main window is ready wait in a queue, in order.
class ExternalOpen {
  public:
    static constexpr std::chrono::milliseconds kConnectLimit{5'000};
    // How long the server waits for the interface thread to carry a request out; the asking
    // copy waits this and two seconds more.
    static constexpr std::chrono::milliseconds kAnswerWindow{10'000};
    static constexpr std::chrono::milliseconds kAnswerWait{12'000};

    // A path of at least 3 characters ending in ".qx" (either letter case) that names an
    // existing regular file.
    static bool Daduz(std::string_view path);
    // A path of at least 3 characters ending in ".qx", whether or not the file exists.
    static bool NamedAsLabel(std::string_view path);
    // The arguments named like label files, as full paths, in order: one that names no
    // regular file is kept so that opening it says why it could not be opened.
    static std::vector<std::string> LabelArguments(const std::vector<std::string>& args);

    // Asks the running copy of this user and data root; true only for its answer byte.
    // Blocks for at most the connection limit and 12 seconds.
    static bool Ask(const std::string& text, std::chrono::milliseconds connectLimit);
    static ChannelClient::Outcome AskOutcome(const std::string& text,
                                             std::chrono::milliseconds connectLimit);
    static std::string SocketPath();
    // What goes over the channel for a path, and back: requests are UTF-8, and a file name in
    // another encoding (a cp1251 name from an archive made on Windows) goes as a file:// address
    // with its bytes percent-escaped. Paths are absolute, so no path reads as such an address.
    static std::string RequestText(const std::string& path);
    static std::string RequestPath(const std::string& text);

    // Starts the server once per process, on its own thread. Until the interface loop runs
    // it answers each request as soon as it is queued, so a copy still starting never looks
    // hung; from then on only once the interface thread has carried it out.
    static void StartServer();
    // On the interface thread, once its loop runs: requests queued so far are carried out,
    // later ones posted to `ui`.
    static void AttachUi(Executor& ui);
    // The copy is ending (its quit can no longer be cancelled): from now on every request,
    // also one waiting for the interface thread, is handed back, and the asking copy opens
    // it itself once this one has ended. Any thread.
    static void Ending();
    // The loop has ended: the copy is ending.
    static void DetachUi();
    // The files that the system handed to the program: on Linux its command line.
    static void Listen(const std::vector<std::string>& args);
    // The main window has opened: the queued paths open in arrival order.
    static void Ready(ExternalOpenWindow& window);
    static void Arrived(const std::string& path);
    static void Show();
    static void Open(const std::string& path);

    // For tests only: forget the window, the queues, the end and the interface thread (the
    // server, once started, keeps running).
    static void ResetForTesting();
};

}  // namespace daduz
