// A session manager of the X Session Management Protocol, libSM's own manager side, for the
// display tests: the desktop's logout as a real desktop session asks it of a program.
//
// It listens on ICE and prints "address <SESSION_MANAGER value>". Commands come from the
// FIFO named as its argument (else standard input), one a line: "save any" (a shutdown save that may ask the user), "save none" (one
// that may not), "die". What the client does comes back one line each: "registered",
// "interact-request", "interact-done <cancel 0|1>", "save-done <success 0|1>", "closed".
// A client asking to interact is let do so at once; a cancelled shutdown is told to every
// client, as a session manager does.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SmsConn> clients;
std::vector<IceConn> connections;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Bool AnyHost(char*) {
    return True;
}

Status Register(SmsConn conn, SmPointer, char* previous) {
    if (previous)
        std::free(previous);
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    Say("registered");
    return ok;
}

void InteractRequest(SmsConn conn, SmPointer, int) {
    Say("interact-request");
    SmsInteract(conn);
}

void InteractDone(SmsConn, SmPointer, Bool cancel) {
    Say(std::string("interact-done ") + (cancel ? "1" : "0"));
    if (cancel)
        for (SmsConn client : clients)
            SmsShutdownCancelled(client);
}

void SaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void Phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void SaveDone(SmsConn, SmPointer, Bool success) {
    Say(std::string("save-done ") + (success ? "1" : "0"));
}

void Close(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if (*it == conn) {
            clients.erase(it);
            break;
        }
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    for (auto it = connections.begin(); it != connections.end(); ++it)
        if (*it == ice) {
            connections.erase(it);
            break;
        }
    Say("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}
void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}
void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                 char**) {
    clients.push_back(conn);
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = Register;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveRequest;
    callbacks->save_yourself_phase2_request.callback = Phase2Request;
    callbacks->save_yourself_done.callback = SaveDone;
    callbacks->close_connection.callback = Close;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
            SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

void Command(const std::string& line) {
    for (SmsConn client : clients) {
        if (line == "save any")
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
        else if (line == "save none")
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
        else if (line == "die")
            SmsDie(client);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Opened for writing too, so that the commands' writer closing it is no end of input.
    const int commands = argc > 1 ? ::open(argv[1], O_RDWR | O_CLOEXEC) : STDIN_FILENO;
    if (commands < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char error[256] = {};
    if (!SmsInitialize("daduz-test", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listening = nullptr;
    if (!IceListenForConnections(&count, &listening, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listening[i], AnyHost);
    char* address = IceComposeNetworkIdList(count, listening);
    Say(std::string("address ") + address);
    std::free(address);

    std::string pending;
    for (;;) {
        std::vector<pollfd> watched{{commands, POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            watched.push_back({IceGetListenConnectionNumber(listening[i]), POLLIN, 0});
        for (IceConn conn : connections)
            watched.push_back({IceConnectionNumber(conn), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            char buffer[256];
            const ssize_t n = ::read(commands, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                Command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!watched[size_t(i) + 1].revents)
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listening[i], &status);
            if (!conn)
                continue;
            // The connection's own setup is processed as its messages come.
            connections.push_back(conn);
        }
        const std::vector<IceConn> open = connections;
        for (size_t i = 0; i < open.size(); ++i) {
            if (!watched[size_t(count) + 1 + i].revents)
                continue;
            if (IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
                for (auto it = connections.begin(); it != connections.end(); ++it)
                    if (*it == open[i]) {
                        connections.erase(it);
                        break;
                    }
            }
        }
    }
}
