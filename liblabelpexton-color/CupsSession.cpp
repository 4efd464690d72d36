#include "CupsSession.h"

#include <cups/cups.h>

#include <algorithm>

namespace labelpexton {

namespace {

constexpr int kConnectMs = 5'000;
constexpr double kIoSeconds = 30.0;
constexpr int kMaxDestinations = 4'096;
constexpr size_t kChunk = 65'536;

bool Failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// IPP "name" values stop at 255 octets; the cut never splits a UTF-8 sequence.
std::string IppName(const std::string& text) {
    if (text.size() <= 255) {
        return text;
    }
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return text.substr(0, n);
}

}  // namespace

struct CupsSession::Connection {
    http_t* http = nullptr;
};

CupsSession::CupsSession() : connection_(new Connection) {
    // The scheduler the environment names, whatever this thread was pointed at before.
    cupsSetServer(nullptr);
    connection_->http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                     1, kConnectMs, nullptr);
    if (connection_->http) {
        // Without a callback, a read or write that waits this long fails the request.
        httpSetTimeout(connection_->http, kIoSeconds, nullptr, nullptr);
    }
}

CupsSession::~CupsSession() {
    httpClose(connection_->http);
    delete connection_;
}

bool CupsSession::Connected() const {
    return connection_->http != nullptr;
}

std::optional<std::vector<CupsSession::Destination>> CupsSession::Destinations() {
    if (!Connected()) {
        return std::nullopt;
    }
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(connection_->http, &dests);
    if (n <= 0) {
        if (n == 0 && dests) {
            cupsFreeDests(n, dests);
        }
        // No printers is an answer; a failed request is not.
        if (httpError(connection_->http) != 0 ||
            (Failed(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)) {
            return std::nullopt;
        }
        return std::vector<Destination>{};
    }
    std::vector<Destination> out;
    for (int i = 0; i < n && i < kMaxDestinations; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance || !d.name) {
            continue;
        }
        Destination entry;
        entry.Queue = d.name;
        if (const char* info = cupsGetOption("printer-info", d.num_options, d.options)) {
            entry.Info = info;
        }
        entry.IsDefault = d.is_default != 0;
        out.push_back(std::move(entry));
    }
    cupsFreeDests(n, dests);
    return out;
}

bool CupsSession::PrintPdf(const std::string& queue, const std::string& title,
                           const std::string& media, const std::string& bytes,
                           bool turnsOntoPaper) {
    if (!Connected()) {
        return false;
    }
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.c_str()) != HTTP_URI_STATUS_OK) {
        return false;
    }
    const std::string resource = "/printers/" + queue;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 IppName(title).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/pdf");
    // The page as drawn: its own media, no scaling to the printable area. A page of an
    // office paper is turned onto it when it lies across it; labels are never turned.
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("media", media.c_str(), count, &options);
    count = cupsAddOption("print-scaling", "none", count, &options);
    if (!turnsOntoPaper) {
        count = cupsAddOption("pdfAutoRotate", "false", count, &options);
    }
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);

    http_t* http = connection_->http;
    // The length is the whole body: the encoded request and the document after it.
    http_status_t status =
        cupsSendRequest(http, request, resource.c_str(), ippLength(request) + bytes.size());
    for (size_t at = 0; status == HTTP_STATUS_CONTINUE && at < bytes.size(); at += kChunk) {
        const size_t n = std::min(kChunk, bytes.size() - at);
        status = cupsWriteRequestData(http, bytes.data() + at, n);
    }
    bool ok = false;
    if (status == HTTP_STATUS_CONTINUE) {
        if (ipp_t* response = cupsGetResponse(http, resource.c_str())) {
            ok = !Failed(ippGetStatusCode(response)) &&
                 ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) != nullptr;
            ippDelete(response);
        }
    }
    ippDelete(request);
    return ok;
}

}  // namespace labelpexton
