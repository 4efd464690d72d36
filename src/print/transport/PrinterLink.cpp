/*
 * Tells whether a queue's printer can be reached, as a state with texts for the user. Check rules
 * out a stopped queue first, then goes by connection: a USB printer is looked up in an inventory
 * text, a network printer has its device URI split into host and port and gets a trial TCP
 * connection. UsbInventoryAt writes that text from sysfs and Devices parses it back, so the two
 * must agree on its line format. The caller takes the inventory beforehand and passes it to Check.
 * The trial connection blocks and so runs on the executor, while the other outcomes come back as
 * futures already filled. Nothing is kept between calls.
 */
#include "print/transport/PrinterLink.h"

#include <cups/http.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/FileBytes.h"
#include "core/base/Utf8.h"
#include "print/transport/TcpConnection.h"

namespace daduz {

namespace {

// 8 MiB. UsbInventoryAt compares it after each device's block, and a longer text is given up
// whole.
constexpr size_t kMaxInventory = 8'388'608;
constexpr size_t kMaxDevices = 1024;
constexpr size_t kMaxAttribute = 4096;

// Opens a device's block, and counts only at the very start of a line. The attribute lines are
// written with two blanks in front, so none of them can be taken for a new block.
constexpr std::string_view kBlock = "+-o ";
// Devices accepts both spellings of a key; UsbInventoryAt writes the first.
constexpr std::string_view kProductKeys[] = {"USB Product Name", "kUSBProductString"};
constexpr std::string_view kSerialKeys[] = {"USB Serial Number", "kUSBSerialNumberString"};
constexpr std::string_view kDeviceIdKey = "IEEE 1284 Device ID";

// Copies both texts, so a caller may pass views of strings that die at the end of its statement,
// as Probe does.
PrinterLinkResult Result(PrinterLinkState state, std::string_view shortText,
                         std::string_view text) {
    return {state, std::string(shortText), std::string(text)};
}

// ASCII letters only and no locale: bytes of UTF-8 text pass through unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which PercentDecoded
// takes as a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX escapes decoded; a broken escape stays as written.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "%41" the last index is 2 and 2 < 3 holds,
        // while "%4" is copied as it stands. "B%201" becomes "B 1".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Gives at least one part and keeps empty ones: "a;b;" yields "a", "b" and "". The parts are views
// into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            return parts;
        }
        at = end + 1;
    }
}

// One attribute of sysfs as one line of text: the kernel's trailing line break dropped,
// controls as blanks, so a value never breaks the inventory's lines.
std::optional<std::string> Attribute(const std::filesystem::path& path) {
    try {
        std::string text = FileBytes::ReadAll(path, kMaxAttribute);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
            text.pop_back();
        }
        std::string out;
        Utf8::ForEachCodePoint(text, [&](char32_t c) { Utf8::Append(out, c < 0x20 ? U' ' : c); });
        return out;
    } catch (const IoError&) {
        // An attribute that cannot be read is simply absent, so a device without a serial, for
        // example, still gets its block in the inventory.
        return std::nullopt;
    }
}

// What one block of the inventory says of its device.
struct Device {
    // A device may be known by several names, its USB product string and the model of its 1284 id,
    // and a match on one of them is enough. The same holds for serials.
    std::vector<std::string> Products;
    std::vector<std::string> Serials;
};

// `"Key" = "Value"`, after any tree drawing before the key.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const size_t open = line.find('"');
    if (open == std::string_view::npos) {
        return false;
    }
    const size_t close = line.find('"', open + 1);
    // Six more characters are the least that can follow the key: blank, equals, blank, quote, an
    // empty value and the closing quote. For "A" = "B" the key's closing quote is at 2 and the
    // size is 9, so the value starts at 7 and is 9 - 2 - 6 = 1 long. Taking the line's last quote
    // as the end lets a value contain quotes itself.
    if (close == std::string_view::npos || line.size() < close + 6 ||
        line.substr(close + 1, 4) != " = \"" || line.back() != '"') {
        return false;
    }
    key = line.substr(open + 1, close - open - 1);
    value = line.substr(close + 5, line.size() - close - 6);
    return true;
}

// The model and serial an IEEE 1284 device id names ("MFG:..;MDL:..;SN:..;").
void ReadDeviceId(std::string_view id, Device& device) {
    for (std::string_view item : Split(id, ';')) {
        // The first colon ends the key, so a value may hold more of them. "MFG:A;MDL:B 1;SN:77;"
        // adds the product "B 1" and the serial "77"; the empty piece after the last semicolon has
        // no colon and is skipped.
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view key = item.substr(0, colon);
        while (!key.empty() && key.front() == ' ') {
            key.remove_prefix(1);
        }
        const std::string name = LowerAscii(key);
        const std::string value(item.substr(colon + 1));
        if (name == "mdl" || name == "model") {
            device.Products.push_back(value);
        } else if (name == "sn" || name == "sern" || name == "serialnumber") {
            device.Serials.push_back(value);
        }
    }
}

std::vector<Device> Devices(std::string_view inventory) {
    // Starts with one nameless device, so that devices.back() is valid even for attribute lines
    // that come before the first block.
    std::vector<Device> devices(1);
    for (std::string_view line : Split(inventory, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with(kBlock)) {
            devices.emplace_back();
            continue;
        }
        std::string_view key, value;
        if (!KeyValue(line, key, value)) {
            continue;
        }
        Device& device = devices.back();
        if (std::find(std::begin(kProductKeys), std::end(kProductKeys), key) !=
            std::end(kProductKeys)) {
            device.Products.emplace_back(value);
        } else if (std::find(std::begin(kSerialKeys), std::end(kSerialKeys), key) !=
                   std::end(kSerialKeys)) {
            device.Serials.emplace_back(value);
        } else if (key == kDeviceIdKey) {
            // The id's model and serial join the same lists as the USB strings, which lets
            // UsbPresent compare a URI with either source.
            ReadDeviceId(value, device);
        }
    }
    return devices;
}

// Exact comparison, case included.
bool Has(const std::vector<std::string>& values, const std::string& wanted) {
    return std::find(values.begin(), values.end(), wanted) != values.end();
}

// Doubles as the list of schemes that can be probed: 0 makes Endpoint refuse the URI. The scheme
// must already be in lower case.
int DefaultPort(const std::string& scheme) {
    if (scheme == "socket") {
        return 9100;
    }
    if (scheme == "ipp" || scheme == "ipps") {
        return 631;
    }
    if (scheme == "http") {
        return 80;
    }
    if (scheme == "https") {
        return 443;
    }
    if (scheme == "lpd") {
        return 515;
    }
    return 0;
}

// Blocks until the connection opens, fails or reaches kConnectLimit, so Check runs it on the
// executor. Ready means no more than that the port accepted a connection.
PrinterLinkResult Probe(const PrinterLink::Address& address) {
    const std::optional<SocketError> error =
        PrinterLink::ConnectNow(address.Host, address.Port, PrinterLink::kConnectLimit);
    if (!error) {
        return Result(PrinterLinkState::Ready, "готов", "Принтер отвечает по сети.");
    }
    // A refusal comes from a host that answered, so the advice is about the address and not about
    // power or cable.
    if (*error == SocketError::ConnectionRefused) {
        return Result(PrinterLinkState::NoAnswer, "не принимает задания",
                      "Порт печати по этому адресу закрыт. Проверьте адрес устройства очереди "
                      "на странице CUPS http://localhost:631.");
    }
    // A name that no server knows is no printer that is off: the address is what to mend.
    if (*error == SocketError::HostNotFound) {
        return Result(PrinterLinkState::NoAnswer, "адрес не найден",
                      "Адрес принтера «" + TextForms::PlainLine(address.Host, 120) +
                          "» не найден в сети. Проверьте адрес устройства очереди на странице CUPS "
                          "http://localhost:631.");
    }
    return Result(
        PrinterLinkState::NoAnswer, "не отвечает",
        std::string("Принтер не отвечает по сети. ") + std::string(PrinterLink::NetworkHint()));
}

// Wraps a known answer in a future that is already fulfilled, so callers of Check treat quick and
// slow outcomes alike.
template <class T>
std::future<T> Ready(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace

std::future<PrinterLinkResult> PrinterLink::Check(const PrinterDescription& printer,
                                                  const std::optional<PrinterQueueState>& state,
                                                  const std::string& inventory, bool probe,
                                                  Executor& executor) {
    // Comes before any look at the device: a stopped queue prints nothing even when its printer is
    // reachable, and this way no connection is tried for it.
    if (Stopped(state)) {
        return Ready(Result(PrinterLinkState::Stopped, "остановлен", StoppedText(state)));
    }
    switch (printer.Connection()) {
        case PrinterConnection::Usb:
            // No inventory means the devices could not be listed, not that the printer is
            // gone.
            if (inventory.empty()) {
                return Ready(Result(PrinterLinkState::Unknown, "не проверено",
                                    "Связь по USB не проверена: список USB-устройств "
                                    "системы недоступен."));
            }
            if (UsbPresent(printer.DeviceUri, inventory)) {
                return Ready(Result(PrinterLinkState::Ready, "готов", "Принтер подключён по USB."));
            }
            return Ready(Result(PrinterLinkState::NotConnected, "не подключён",
                                "Принтер не найден. Проверьте кабель и питание"));
        case PrinterConnection::Network: {
            // Without the caller's consent no connection is attempted, and the answer is Unknown
            // rather than a guess.
            if (!probe) {
                return Ready(Result(PrinterLinkState::Unknown, "связь не проверялась",
                                    "Связь с сетевым принтером проверяется кнопкой «Проверить "
                                    "связь»."));
            }
            const Address address = Endpoint(printer.DeviceUri);
            // A URI without a usable host, scheme or port says nothing about the printer, hence
            // Unknown and not NoAnswer.
            if (!address.Found) {
                return Ready(
                    Result(PrinterLinkState::Unknown, "не проверено", "Связь не проверена"));
            }
            // A promise can be moved but not copied; the shared pointer keeps the task copyable
            // and the promise alive after Check has returned. The address is captured by value for
            // the same reason, since the task may outlive the caller's printer description.
            auto promise = std::make_shared<std::promise<PrinterLinkResult>>();
            std::future<PrinterLinkResult> result = promise->get_future();
            executor.Post([promise, address] {
                try {
                    promise->set_value(Probe(address));
                } catch (...) {
                    // Probe turns socket failures into results; anything else it throws reaches
                    // whoever calls get() on the future.
                    promise->set_exception(std::current_exception());
                }
            });
            return result;
        }
        case PrinterConnection::Other:
            break;
    }
    return Ready(Result(PrinterLinkState::Unknown, "не проверено", "Связь не проверяется"));
}

std::string PrinterLink::UsbInventory() {
    return UsbInventoryAt("/sys");
}

std::string PrinterLink::UsbInventoryAt(const std::string& sysfs) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(sysfs) / "bus" / "usb" / "devices";
    std::map<std::string, std::vector<std::string>> interfaces;
    std::vector<std::string> devices;
    std::error_code error;
    // The error code overloads keep a missing or unreadable folder from throwing. The loop then
    // ends with no devices, the text stays empty, and Check reports Unknown instead of a missing
    // printer.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // sysfs lists devices and their interfaces side by side: "1-2" is a device and "1-2:1.0"
        // one of its interfaces, filed here under "1-2". They may come in either order, so the two
        // are joined after the walk.
        const size_t colon = name.find(':');
        if (colon == std::string::npos) {
            devices.push_back(name);
        } else {
            interfaces[name.substr(0, colon)].push_back(name);
        }
        if (devices.size() > kMaxDevices) {
            break;
        }
    }
    // Directory order is unspecified; sorting gives the same text for the same devices.
    std::sort(devices.begin(), devices.end());
    std::string text;
    // Writes the form that KeyValue reads. Missing and empty values leave no line, so an empty
    // string never becomes a product or serial to match.
    const auto line = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value && !value->empty()) {
            text.append("  \"").append(key).append("\" = \"").append(*value).append("\"\n");
        }
    };
    for (const std::string& name : devices) {
        const fs::path device = folder / name;
        text.append(kBlock).append(name).append("\n");
        line("USB Vendor Name", Attribute(device / "manufacturer"));
        line("USB Product Name", Attribute(device / "product"));
        line("USB Serial Number", Attribute(device / "serial"));
        auto& own = interfaces[name];
        std::sort(own.begin(), own.end());
        // usblp shows the printer's 1284 id, whose model CUPS names usb:// queues after.
        for (const std::string& port : own) {
            line(kDeviceIdKey, Attribute(folder / port / "ieee1284_id"));
        }
        if (text.size() > kMaxInventory) {
            // Empty rather than cut short: from a partial list Check would report a printer that
            // is plugged in as not connected, whereas an empty one gives Unknown.
            return {};
        }
    }
    return text;
}

bool PrinterLink::UsbPresent(std::string_view deviceUri, std::string_view inventory) {
    if (!StartsWithNoCase(deviceUri, "usb://") || inventory.empty()) {
        return false;
    }
    const std::string_view rest = deviceUri.substr(6);
    const size_t question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
    std::vector<std::string_view> parts;
    for (std::string_view part : Split(path, '/')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.size() < 2) {
        return false;
    }
    // Decoded after the split, so an escaped slash in a model name does not cut it in two. The
    // serial is handled likewise with the ampersand.
    const std::string model = PercentDecoded(parts[1]);
    std::string serial;
    for (std::string_view item : Split(query, '&')) {
        if (item.starts_with("serial=")) {
            serial = PercentDecoded(item.substr(7));
            break;
        }
    }
    for (const Device& device : Devices(inventory)) {
        // Without a serial in the URI the model alone decides, and two printers of one model
        // cannot be told apart. With one, a device that shows no serial does not match.
        if (Has(device.Products, model) && (serial.empty() || Has(device.Serials, serial))) {
            return true;
        }
    }
    return false;
}

// Gives an Address with Found unset when the URI cannot be parsed, names no host, has a scheme
// DefaultPort does not know, or a port above 65535.
PrinterLink::Address PrinterLink::Endpoint(std::string_view deviceUri) {
    const std::string uri(deviceUri);
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    const http_uri_status_t status =
        httpSeparateURI(HTTP_URI_CODING_MOST, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource);
    if (status < HTTP_URI_STATUS_OK || host[0] == '\0') {
        return {};
    }
    const int standard = DefaultPort(LowerAscii(scheme));
    if (standard == 0) {
        return {};
    }
    // libcups fills in the standard port only for a scheme in lower case.
    if (port <= 0) {
        port = standard;
    }
    if (port > 65535) {
        return {};
    }
    return {true, host, port};
}

// ConnectNow as a background task. Host, port and limit are copied into it, so the caller's string
// need not live until it runs; an empty optional in the future means the connection opened.
std::future<std::optional<SocketError>> PrinterLink::Connect(const std::string& host, int port,
                                                             Executor& executor,
                                                             std::chrono::milliseconds limit) {
    auto promise = std::make_shared<std::promise<std::optional<SocketError>>>();
    std::future<std::optional<SocketError>> result = promise->get_future();
    executor.Post([promise, host, port, limit] {
        try {
            promise->set_value(ConnectNow(host, port, limit));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return result;
}

// Opens a connection and closes it at once. Nothing means success, otherwise the socket's error
// code; exceptions other than SocketFailure pass to the caller.
std::optional<SocketError> PrinterLink::ConnectNow(const std::string& host, int port,
                                                   std::chrono::milliseconds limit) {
    try {
        TcpConnection::Connect(host, port, limit).Close();
        return std::nullopt;
    } catch (const SocketFailure& failure) {
        return failure.Code();
    }
}

// An unknown queue state does not count as stopped, so Check goes on to the device itself.
bool PrinterLink::Stopped(const std::optional<PrinterQueueState>& state) {
    return state && (state->State == 5 || !state->Accepting);
}

std::string_view PrinterLink::StoppedText(const std::optional<PrinterQueueState>& state) {
    // A missing state is worded as a stopped queue, though Check calls this only after Stopped has
    // found one. The returned views point at string literals and stay valid.
    const bool paused = !state || state->State == 5;
    const bool rejecting = state && !state->Accepting;
    // Tested first because each fault needs its own command: a queue that is both paused and
    // rejecting takes cupsenable as well as cupsaccept.
    if (paused && rejecting) {
        return "Очередь печати CUPS остановлена и не принимает задания. Включите её на странице "
               "CUPS http://localhost:631 или командами cupsenable и cupsaccept с именем очереди "
               "(для этого нужно состоять в группе lpadmin).";
    }
    if (rejecting) {
        return "Очередь печати CUPS не принимает задания. Включите приём на странице CUPS "
               "http://localhost:631 или командой cupsaccept с именем очереди (для этого нужно "
               "состоять в группе lpadmin).";
    }
    return "Очередь печати CUPS остановлена. Включите её на странице CUPS http://localhost:631 "
           "или командой cupsenable с именем очереди (для этого нужно состоять в группе "
           "lpadmin).";
}

std::string_view PrinterLink::NetworkHint() {
    return "Проверьте, что принтер включён и в той же сети. Проверьте также, что брандмауэр "
           "компьютера не закрывает соединения с принтером.";
}

}  // namespace daduz
