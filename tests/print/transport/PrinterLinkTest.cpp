// The printer link: USB presence from the system's USB devices, network endpoints and
// probes against listeners on 127.0.0.1, and the results a printers window shows.
#include "print/transport/PrinterLink.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "print/LoopbackListener.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An inventory block the way UsbInventory writes one.
std::string Device(const std::string& name, const std::string& product, const std::string& serial,
                   const std::string& deviceId = {}) {
    std::string text = "+-o " + name + "\n  \"USB Product Name\" = \"" + product + "\"\n";
    if (!serial.empty()) {
        text += "  \"USB Serial Number\" = \"" + serial + "\"\n";
    }
    if (!deviceId.empty()) {
        text += "  \"IEEE 1284 Device ID\" = \"" + deviceId + "\"\n";
    }
    return text;
}

TEST(UsbPresentTest, ModelAndSerialOfOneDevice) {
    const std::string macStyle =
        "+-o XP-365B@01100000\n"
        "  | {\n"
        "  |   \"kUSBProductString\" = \"XP-365B\"\n"
        "  |   \"kUSBSerialNumberString\" = \"ABC\"\n"
        "  | }\n";
    const std::string hubAndPrinter =
        Device("usb1", "xHCI Host Controller", "0000:00:14.0") +
        Device("1-1", "Printer", "ABC", "MFG:Xprinter;MDL:XP-365B;CMD:TSPL;CLS:PRINTER;") +
        Device("1-2", "Label Printer 4 Inch", "Z1");
    const struct {
        const char* uri;
        std::string inventory;
        bool present;
    } cases[] = {
        {"USB://Xprinter/XP-365B?serial=ABC", macStyle, true},
        {"usb://Xprinter/XP-365B?serial=XYZ", macStyle, false},
        {"usb://Xprinter/XP-365B", macStyle, true},
        {"usb://Xprinter/XP-365B?serial=", macStyle, true},
        {"usb://Xprinter", macStyle, false},  // no model part
        {"usb://Xprinter//XP-365B?serial=ABC", macStyle, true},
        {"usb://Xprinter/XP-365B?serial=ABC", "", false},
        {"socket://XP-365B", macStyle, false},
        // The 1284 model, which CUPS names queues after, where the product string differs.
        {"usb://Xprinter/XP-365B?serial=ABC&interface=1", hubAndPrinter, true},
        {"usb://Unknown/Label%20Printer%204%20Inch?serial=Z1", hubAndPrinter, true},
        {"usb://Unknown/Label%20Printer%204%20Inch?serial=Z2", hubAndPrinter, false},
        // Model of one device and serial of another are not one printer.
        {"usb://Xprinter/XP-365B?serial=Z1", hubAndPrinter, false},
        {"usb://Xprinter/xp-365b?serial=ABC", hubAndPrinter, false},    // exact comparison
        {"usb://X/%ZZ?serial=ABC", Device("1-3", "%ZZ", "ABC"), true},  // broken escape kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterLink::UsbPresent(c.uri, c.inventory), c.present) << c.uri;
    }
}

TEST(UsbInventoryTest, DevicesOfSysfsWithTheirPrinterIds) {
    char pattern[] = "/tmp/daduz-sysfs-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const fs::path root = pattern;
    const fs::path devices = root / "bus" / "usb" / "devices";
    const auto put = [&](const std::string& device, const std::string& file,
                         const std::string& text) {
        fs::create_directories(devices / device);
        std::ofstream(devices / device / file, std::ios::binary) << text;
    };
    put("usb1", "product", "xHCI Host Controller\n");
    put("1-1", "manufacturer", "Xprinter\n");
    put("1-1", "product", "Printer\n");
    put("1-1", "serial", "ABC\n");
    put("1-1:1.0", "ieee1284_id", "MFG:Xprinter;MDL:XP-365B;CMD:TSPL;");
    // A value with a line break cannot start a line of its own.
    put("2-1", "product", "Bad\n+-o 1-1\n");
    put("2-1", "serial", "XYZ\n");

    const std::string inventory = PrinterLink::UsbInventoryAt(root);
    EXPECT_EQ(inventory,
              "+-o 1-1\n"
              "  \"USB Vendor Name\" = \"Xprinter\"\n"
              "  \"USB Product Name\" = \"Printer\"\n"
              "  \"USB Serial Number\" = \"ABC\"\n"
              "  \"IEEE 1284 Device ID\" = \"MFG:Xprinter;MDL:XP-365B;CMD:TSPL;\"\n"
              "+-o 2-1\n"
              "  \"USB Product Name\" = \"Bad +-o 1-1\"\n"
              "  \"USB Serial Number\" = \"XYZ\"\n"
              "+-o usb1\n"
              "  \"USB Product Name\" = \"xHCI Host Controller\"\n");
    EXPECT_TRUE(PrinterLink::UsbPresent("usb://Xprinter/XP-365B?serial=ABC", inventory));
    EXPECT_FALSE(PrinterLink::UsbPresent("usb://Xprinter/XP-365B?serial=XYZ", inventory));
    EXPECT_TRUE(PrinterLink::UsbPresent("usb://Xprinter/Printer?serial=ABC", inventory));

    EXPECT_EQ(PrinterLink::UsbInventoryAt(root / "missing"), "");
    fs::remove_all(root);
    // The machine's own devices: whatever there is, it is read without failing.
    (void)PrinterLink::UsbInventory();
}

// A tree that is not what the kernel makes: FIFOs, link loops, a huge attribute, a folder
// linked into itself and more devices than any machine has. Listing it neither waits nor
// fails nor grows without bound.
TEST(UsbInventoryTest, HostileTreeIsListedPromptly) {
    char pattern[] = "/tmp/daduz-sysfs-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const fs::path root = pattern;
    const fs::path devices = root / "bus" / "usb" / "devices";
    fs::create_directories(devices / "1-1");
    ASSERT_EQ(::mkfifo((devices / "1-1" / "product").c_str(), 0600), 0);
    fs::create_symlink("serial", devices / "1-1" / "serial");  // a loop
    std::ofstream(devices / "1-1" / "manufacturer", std::ios::binary)
        << std::string(size_t(8) << 20, 'A');
    fs::create_directories(devices / "1-2");
    fs::create_directory_symlink(".", devices / "1-2" / "product");
    fs::create_directory_symlink("../1-3", devices / "1-3");  // links to itself
    const auto start = std::chrono::steady_clock::now();
    const std::string inventory = PrinterLink::UsbInventoryAt(root);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(std::count(inventory.begin(), inventory.end(), '+'), 3) << inventory;
    // The huge manufacturer is cut at the attribute's cap; the FIFO and loops are left out.
    const size_t vendor = inventory.find("\"USB Vendor Name\" = \"");
    ASSERT_NE(vendor, std::string::npos);
    const size_t end = inventory.find('\n', vendor);
    EXPECT_LE(end - vendor, 4'096u + 40u);
    EXPECT_EQ(inventory.find("USB Product Name"), std::string::npos);
    EXPECT_EQ(inventory.find("USB Serial Number"), std::string::npos);
    EXPECT_FALSE(PrinterLink::UsbPresent("usb://X/x?serial=1", inventory));

    // More devices than any machine has: the listing stops at its cap.
    for (int i = 0; i < 1'100; ++i) {
        fs::create_directory(devices / ("9-" + std::to_string(i)));
    }
    const std::string many = PrinterLink::UsbInventoryAt(root);
    EXPECT_LE(std::count(many.begin(), many.end(), '\n'), 1'030);
    fs::remove_all(root);
}

TEST(EndpointTest, HostAndPortByScheme) {
    using Address = PrinterLink::Address;
    const struct {
        const char* uri;
        Address address;
    } cases[] = {
        {"socket://10.0.0.5", {true, "10.0.0.5", 9100}},
        {"SOCKET://10.0.0.5", {true, "10.0.0.5", 9100}},
        {"socket://host:9101", {true, "host", 9101}},
        {"ipp://printer.local/ipp/print", {true, "printer.local", 631}},
        {"IPPS://printer.local", {true, "printer.local", 631}},
        {"lpd://10.1.1.1/queue", {true, "10.1.1.1", 515}},
        {"http://10.1.1.1", {true, "10.1.1.1", 80}},
        {"https://10.1.1.1", {true, "10.1.1.1", 443}},
        {"socket://[::1]:9100", {true, "::1", 9100}},
        {"usb://Xprinter/XP-365B", {}},
        {"dnssd://Printer._pdl-datastream._tcp.local/", {}},
        {"socket://", {}},        // no host
        {"socket://:9100", {}},   // no host
        {"socket:///queue", {}},  // no host
        {"socket://host:99999", {}},
        {"socket://host:0", {}},
        {"socket://host:abc", {}},
        {"not a uri", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterLink::Endpoint(c.uri), c.address) << c.uri;
    }
}

// A port on 127.0.0.1 that answers nothing: a listener whose accept queue the test has
// filled, so the kernel drops further connection requests.
class SilentPort {
  public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~SilentPort() {
        ::close(filler_);
        ::close(fd_);
    }
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

PrinterDescription Printer(const std::string& uri) {
    PrinterDescription d;
    d.Queue = "Q";
    d.DeviceUri = uri;
    return d;
}

TEST(PrinterLinkTest, ResultsWithoutAProbe) {
    const std::string inventory = Device("1-1", "XP-365B", "ABC");
    const PrinterQueueState idle{3, "none", true};
    const struct {
        const char* uri;
        std::optional<PrinterQueueState> state;
        std::string inventory;
        PrinterLinkResult result;
    } cases[] = {
        {"usb://Xprinter/XP-365B?serial=ABC",
         PrinterQueueState{5, "paused", true},
         inventory,
         {PrinterLinkState::Stopped, "остановлен", std::string(PrinterLink::StoppedText())}},
        // Enabled but rejecting jobs: cupsaccept, not cupsenable, lets it print.
        {"socket://10.0.0.5",
         PrinterQueueState{3, "", false},
         {},
         {PrinterLinkState::Stopped, "остановлен",
          "Очередь печати CUPS не принимает задания. Включите приём на странице CUPS "
          "http://localhost:631 или командой cupsaccept с именем очереди (для этого нужно "
          "состоять в группе lpadmin)."}},
        {"socket://10.0.0.5",
         PrinterQueueState{5, "paused", false},
         {},
         {PrinterLinkState::Stopped, "остановлен",
          "Очередь печати CUPS остановлена и не принимает задания. Включите её на странице CUPS "
          "http://localhost:631 или командами cupsenable и cupsaccept с именем очереди (для "
          "этого нужно состоять в группе lpadmin)."}},
        {"usb://Xprinter/XP-365B?serial=ABC",
         idle,
         inventory,
         {PrinterLinkState::Ready, "готов", "Принтер подключён по USB."}},
        {"usb://Xprinter/XP-365B?serial=XYZ",
         std::nullopt,
         inventory,
         {PrinterLinkState::NotConnected, "не подключён",
          "Принтер не найден. Проверьте кабель и питание"}},
        // No inventory: the devices could not be listed, so nothing was checked.
        {"usb://Xprinter/XP-365B?serial=ABC",
         idle,
         {},
         {PrinterLinkState::Unknown, "не проверено",
          "Связь по USB не проверена: список USB-устройств системы недоступен."}},
        {"socket://10.0.0.5",
         idle,
         {},
         {PrinterLinkState::Unknown, "связь не проверялась",
          "Связь с сетевым принтером проверяется кнопкой «Проверить связь»."}},
        {"capture:/tmp/x",
         idle,
         {},
         {PrinterLinkState::Unknown, "не проверено", "Связь не проверяется"}},
        {"", std::nullopt, {}, {PrinterLinkState::Unknown, "не проверено", "Связь не проверяется"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterLink::Check(Printer(c.uri), c.state, c.inventory, false).get(), c.result)
            << c.uri;
    }
    // A probe without an address to probe.
    EXPECT_EQ(PrinterLink::Check(Printer("socket://:9100"), idle, {}, true).get(),
              (PrinterLinkResult{PrinterLinkState::Unknown, "не проверено", "Связь не проверена"}));
    EXPECT_EQ(PrinterLink::StoppedText(),
              "Очередь печати CUPS остановлена. Включите её на странице CUPS "
              "http://localhost:631 или командой cupsenable с именем очереди (для этого нужно "
              "состоять в группе lpadmin).");
}

TEST(PrinterLinkTest, ProbesAnsweredRefusedAndSilent) {
    test::LoopbackListener listener;
    const std::string open = "socket://127.0.0.1:" + std::to_string(listener.Port());
    EXPECT_EQ(PrinterLink::Check(Printer(open), std::nullopt, {}, true).get(),
              (PrinterLinkResult{PrinterLinkState::Ready, "готов", "Принтер отвечает по сети."}));

    const std::string closed = "socket://127.0.0.1:" + std::to_string(ClosedPort());
    const PrinterLinkResult refused =
        PrinterLink::Check(Printer(closed), std::nullopt, {}, true).get();
    EXPECT_EQ(refused.State, PrinterLinkState::NoAnswer);
    EXPECT_EQ(refused.Short, "не принимает задания");
    EXPECT_EQ(refused.Text,
              "Порт печати по этому адресу закрыт. Проверьте адрес устройства очереди на "
              "странице CUPS http://localhost:631.");

    // A name no server knows: the address is what to mend, not a printer that is off.
    const PrinterLinkResult unknown =
        PrinterLink::Check(Printer("socket://no-such-printer.invalid:9100"), std::nullopt, {}, true).get();
    EXPECT_EQ(unknown.State, PrinterLinkState::NoAnswer);
    EXPECT_EQ(unknown.Short, "адрес не найден");
    EXPECT_EQ(unknown.Text,
              "Адрес принтера «no-such-printer.invalid» не найден в сети. Проверьте адрес устройства "
              "очереди на странице CUPS http://localhost:631.");

    SilentPort silent;
    const Clock::time_point start = Clock::now();
    const PrinterLinkResult none =
        PrinterLink::Check(Printer("SOCKET://127.0.0.1:" + std::to_string(silent.Port())),
                           std::nullopt, {}, true)
            .get();
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(none.State, PrinterLinkState::NoAnswer);
    EXPECT_EQ(none.Short, "не отвечает");
    EXPECT_EQ(none.Text, "Принтер не отвечает по сети. " + std::string(PrinterLink::NetworkHint()));
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 6.0);

    EXPECT_EQ(PrinterLink::Connect("127.0.0.1", listener.Port()).get(), std::nullopt);
    EXPECT_EQ(PrinterLink::Connect("127.0.0.1", ClosedPort()).get(),
              SocketError::ConnectionRefused);
    EXPECT_EQ(PrinterLink::ConnectNow("127.0.0.1", silent.Port(), 300ms), SocketError::TimedOut);
    EXPECT_EQ(PrinterLink::ConnectNow("", 9100, 300ms), SocketError::HostNotFound);
}

}  // namespace
}  // namespace daduz
