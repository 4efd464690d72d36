#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Executor.h"
#include "print/jobs/PrinterDescription.h"
#include "print/transport/PrinterLinkResult.h"
#include "print/transport/PrinterQueueState.h"
#include "print/transport/SocketError.h"

namespace daduz {

// Whether a label printer can be reached: a USB printer by the system's USB devices, a
// network printer by a TCP connection to the port of its device address, any printer by
// the state of its queue.
class PrinterLink {
  public:
    static constexpr std::chrono::milliseconds kConnectLimit{2'000};

    struct Address {
        bool Found = false;
        std::string Host;
        int Port = 0;

        bool operator==(const Address&) const = default;
    };

    // A stopped queue first, then by connection: USB against `inventory` (what UsbInventory
    // gave; empty means the devices could not be listed, so the link is not checked), a
    // network printer by a connection only when `probe` is set (at most kConnectLimit).
    static std::future<PrinterLinkResult> Check(const PrinterDescription& printer,
                                                const std::optional<PrinterQueueState>& state,
                                                const std::string& inventory, bool probe,
                                                Executor& executor = Executor::Pool());

    // The system's USB devices from sysfs, one block a device with its vendor, product and
    // serial strings and the IEEE 1284 device id of a printer interface; empty when there
    // are none or they cannot be read.
    static std::string UsbInventory();
    static std::string UsbInventoryAt(const std::string& sysfs);

    // Whether one device of the inventory is the usb:// URI's printer: its model (the
    // second path part) as the USB product or the 1284 model, and with a serial in the
    // query, that serial too.
    static bool UsbPresent(std::string_view deviceUri, std::string_view inventory);

    // Host and port of a socket, ipp, ipps, http, https or lpd device address, the scheme's
    // port when it names none.
    static Address Endpoint(std::string_view deviceUri);

    // None when a TCP connection was made within `limit`.
    static std::future<std::optional<SocketError>> Connect(
        const std::string& host, int port, Executor& executor = Executor::Pool(),
        std::chrono::milliseconds limit = kConnectLimit);
    // The same, on the calling thread.
    static std::optional<SocketError> ConnectNow(const std::string& host, int port,
                                                 std::chrono::milliseconds limit);

    // A queue in IPP state 5 or not accepting jobs.
    static bool Stopped(const std::optional<PrinterQueueState>& state);
    // What to do about a stopped queue: enable a paused one, let a rejecting one accept jobs.
    static std::string_view StoppedText(const std::optional<PrinterQueueState>& state = std::nullopt);
    static std::string_view NetworkHint();
};

}  // namespace daduz
