#include "print/transport/CupsClient.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <cstring>

#include "core/base/Errors.h"

namespace daduz {

namespace {

constexpr int kMaxDestinations = 256;
constexpr int kMaxOptions = 512;

bool Failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string PrinterUri(const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    return uri;
}

}  // namespace

struct CupsClient::Connection {
    http_t* http = nullptr;
    std::chrono::milliseconds timeout{};
    std::string server;
    std::optional<std::map<std::string, int64_t>> changed;  // printer-config-change-time
    int64_t changedAsked = 0;
    ~Connection() { httpClose(http); }

    // A body left unread (refused, past its time) would be read as the next answer: the
    // connection is made again instead. Should that fail, the next call fails as it would
    // against a scheduler that is gone.
    void Reopen() const { httpReconnect2(http, static_cast<int>(timeout.count()), nullptr); }
};

CupsClient::CupsClient(std::chrono::milliseconds timeout) : connection_(new Connection) {
    // Back to the scheduler the environment names, whatever this thread was set to before.
    cupsSetServer(nullptr);
    const char* server = cupsServer();
    http_t* const http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                      static_cast<int>(timeout.count()), nullptr);
    if (!http) {
        const int err = errno;
        throw IoError(std::string("CUPS is not reachable: ") + (server ? server : "") + " (" +
                      std::strerror(err) + ")");
    }
    // Without a callback, a read or write that waits this long fails the call.
    connection_->http = http;
    connection_->timeout = timeout;
    connection_->server = std::string(server ? server : "") + ":" + std::to_string(ippPort());
    httpSetTimeout(http, static_cast<double>(timeout.count()) / 1000.0, nullptr, nullptr);
}

CupsClient::~CupsClient() = default;

std::vector<CupsClient::Destination> CupsClient::Destinations() {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(connection_->http, &dests);
    struct Free {
        int n;
        cups_dest_t* dests;
        ~Free() {
            if (n > 0) {
                cupsFreeDests(n, dests);
            }
        }
    } release{n, dests};
    // An empty answer is also what a timed-out or refused request gives: only an answer of
    // the scheduler (no printers is "not found") counts as an empty list.
    if (n <= 0 && (httpError(connection_->http) != 0 ||
                   (Failed(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND))) {
        throw IoError("CUPS did not list the printers: " + LastError());
    }
    std::vector<Destination> out;
    for (int i = 0; i < n && i < kMaxDestinations; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance) {
            continue;
        }
        Destination entry;
        entry.Queue = d.name ? d.name : "";
        for (int j = 0; j < d.num_options && j < kMaxOptions; ++j) {
            const cups_option_t& o = d.options[j];
            if (o.name && o.value) {
                entry.Options[o.name] = o.value;
            }
        }
        entry.IsDefault = d.is_default != 0;
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {

// Reads what is left of a body, at most `limit` bytes more; false when it did not end there
// (or the read failed), so the connection cannot carry another answer.
bool Drain(http_t* http, size_t limit) {
    char buffer[8192];
    size_t total = 0;
    for (;;) {
        const ssize_t n = httpRead2(http, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0 || (total += static_cast<size_t>(n)) > limit) {
            return false;
        }
    }
}

constexpr size_t kMaxDrainedBytes = 65'536;

}  // namespace

CupsClient::ServerPpdAnswer CupsClient::ServerPpd(const std::string& queue, size_t limit) {
    // Read here, not through cupsGetPPD3: that writes the whole answer to a temporary file
    // first, however long the scheduler makes it.
    Connection& c = *connection_;
    http_t* const http = c.http;
    const std::string uri = PrinterUri(queue);
    // A name the scheduler listed but no URI can hold (past 1 KiB once escaped) has no copy
    // to ask for.
    const size_t path = uri.find("/printers/");
    if (path == std::string::npos) {
        return {};
    }
    const std::string resource = uri.substr(path) + ".ppd";
    const auto deadline = std::chrono::steady_clock::now() + c.timeout;
    http_status_t status = HTTP_STATUS_ERROR;
    // Once more after a closed connection, a login or a switch to encryption.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
        if (connection && strcasecmp(connection, "close") == 0) {
            c.Reopen();
        }
        httpClearFields(http);
        if (const char* auth = httpGetAuthString(http)) {
            httpSetField(http, HTTP_FIELD_AUTHORIZATION, auth);
        }
        if (httpGet(http, resource.c_str()) != 0) {
            // A kept-alive connection the scheduler has closed meanwhile.
            status = HTTP_STATUS_ERROR;
            c.Reopen();
            continue;
        }
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_UPGRADE_REQUIRED) {
            if (!Drain(http, kMaxDrainedBytes)) {
                c.Reopen();
            }
            if (status == HTTP_STATUS_UNAUTHORIZED) {
                if (cupsDoAuthentication(http, "GET", resource.c_str()) != 0) {
                    return {};
                }
            } else {
                c.Reopen();
                httpEncryption(http, HTTP_ENCRYPTION_REQUIRED);
            }
            continue;
        }
        break;
    }
    if (status != HTTP_STATUS_OK) {
        if (status == HTTP_STATUS_ERROR || !Drain(http, kMaxDrainedBytes)) {
            c.Reopen();
        }
        return {std::nullopt, status == HTTP_STATUS_NOT_FOUND};
    }
    // A length given up front that is already too long is refused unread.
    std::optional<unsigned long long> declared;
    if (const char* length = httpGetField(http, HTTP_FIELD_CONTENT_LENGTH); length && *length) {
        char* end = nullptr;
        errno = 0;
        declared = std::strtoull(length, &end, 10);
        if (errno != 0 || *end != '\0') {
            declared.reset();
        } else if (*declared > limit) {
            c.Reopen();
            return {std::nullopt, true};
        }
    }
    std::string text;
    char buffer[65'536];
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A scheduler that trickles its answer holds the listing no longer than a stall.
            c.Reopen();
            return {};
        }
        const ssize_t n = httpRead2(http, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            c.Reopen();
            return {};
        }
        if (text.size() + static_cast<size_t>(n) > limit) {
            c.Reopen();
            return {std::nullopt, true};
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    if (declared && text.size() != *declared) {
        // Cut short: the facts past the cut would be missing, a label printer's filter with
        // them.
        c.Reopen();
        return {};
    }
    return {std::move(text), true};
}

std::optional<CupsClient::QueueChange> CupsClient::LastChange(const std::string& queue) {
    Connection& c = *connection_;
    if (!c.changed) {
        c.changedAsked = static_cast<int64_t>(std::time(nullptr));
        std::map<std::string, int64_t>& changed = c.changed.emplace();
        static const char* const kAttributes[] = {"printer-name", "printer-config-change-time"};
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      std::size(kAttributes), nullptr, kAttributes);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ipp_t* response = cupsDoRequest(c.http, request, "/");
        if (response && !Failed(ippGetStatusCode(response))) {
            // One group of attributes per queue, in no fixed order within the group.
            ipp_attribute_t* a = ippFirstAttribute(response);
            while (a) {
                if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
                    a = ippNextAttribute(response);
                    continue;
                }
                // One group per queue; a separator (no group) ends it.
                const char* name = nullptr;
                std::optional<int64_t> time;
                for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
                    const char* attribute = ippGetName(a);
                    if (!attribute) {
                        continue;
                    }
                    if (std::strcmp(attribute, "printer-name") == 0 &&
                        ippGetValueTag(a) == IPP_TAG_NAME) {
                        name = ippGetString(a, 0, nullptr);
                    } else if (std::strcmp(attribute, "printer-config-change-time") == 0 &&
                               ippGetValueTag(a) == IPP_TAG_INTEGER) {
                        time = ippGetInteger(a, 0);
                    }
                }
                if (name && time && changed.size() < size_t{kMaxDestinations} * 4) {
                    changed[name] = *time;
                }
            }
        }
        ippDelete(response);
    }
    const auto it = c.changed->find(queue);
    if (it == c.changed->end()) {
        return std::nullopt;
    }
    return QueueChange{it->second, c.changedAsked};
}

const std::string& CupsClient::Server() const {
    return connection_->server;
}

int CupsClient::CreateJob(const std::string& queue, const std::string& title) {
    // Create-Job on this connection: cupsCreateJob also looks the queue up on the thread's
    // default connection, which has no time limit and hangs on a stalled scheduler.
    const std::string uri = PrinterUri(queue);
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    ipp_t* response =
        cupsDoRequest(connection_->http, request, uri.substr(uri.find("/printers/")).c_str());
    int id = 0;
    if (response) {
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
            id = ippGetInteger(attr, 0);
        }
        ippDelete(response);
    }
    return Failed(cupsLastError()) ? 0 : id;
}

int CupsClient::PrintDocument(const std::string& queue, const std::string& title,
                              const std::string& format,
                              const std::vector<std::pair<std::string, std::string>>& options,
                              std::string_view bytes) {
    const std::string uri = PrinterUri(queue);
    const std::string resource = uri.substr(uri.find("/printers/"));
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.c_str());
    cups_option_t* encoded = nullptr;
    int count = 0;
    for (const auto& [name, value] : options) {
        count = cupsAddOption(name.c_str(), value.c_str(), count, &encoded);
    }
    cupsEncodeOptions2(request, count, encoded, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, encoded, IPP_TAG_JOB);
    cupsFreeOptions(count, encoded);

    http_t* http = connection_->http;
    // The length is the whole body: the encoded request and the document after it.
    constexpr size_t kChunk = 65'536;
    http_status_t status =
        cupsSendRequest(http, request, resource.c_str(), ippLength(request) + bytes.size());
    for (size_t at = 0; status == HTTP_STATUS_CONTINUE && at < bytes.size(); at += kChunk) {
        const size_t n = std::min(kChunk, bytes.size() - at);
        status = cupsWriteRequestData(http, bytes.data() + at, n);
    }
    int id = 0;
    if (status == HTTP_STATUS_CONTINUE) {
        if (ipp_t* response = cupsGetResponse(http, resource.c_str())) {
            ipp_attribute_t* attr = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
            if (!Failed(ippGetStatusCode(response)) && attr) {
                id = ippGetInteger(attr, 0);
            }
            ippDelete(response);
        }
    }
    ippDelete(request);
    return id;
}

bool CupsClient::SheetPaper(std::string_view media) {
    static constexpr std::string_view kPapers[] = {
        "iso_a3_297x420mm", "iso_a4_210x297mm", "iso_a5_148x210mm", "iso_b5_176x250mm",
        "jis_b5_182x257mm", "na_letter_8.5x11in", "na_legal_8.5x14in"};
    return std::find(std::begin(kPapers), std::end(kPapers), media) != std::end(kPapers);
}

std::optional<std::string> CupsClient::Media(double widthMm, double heightMm) {
    // Hundredths of a millimetre, the unit of PWG 5101.1 sizes.
    const auto hundredths = [](double mm) -> std::optional<int> {
        const double v = std::round(mm * 100.0);
        if (!(v >= 1 && v <= std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(v);
    };
    const std::optional<int> w = hundredths(widthMm), h = hundredths(heightMm);
    if (!w || !h) {
        return std::nullopt;
    }
    if (pwg_media_t* m = pwgMediaForSize(*w, *h)) {
        const std::string name = m->pwg ? m->pwg : "";
        if (!name.empty() && !name.starts_with("custom_")) {
            return name;
        }
    }
    // A sheet across its paper (A4 landscape) is that paper, turned by the scheduler: as a
    // size of its own an office printer of A4 only cut a third of it away. Label sizes
    // that match a paper turned (105 × 74, A7 across) stay sizes of their own.
    if (pwg_media_t* m = pwgMediaForSize(*h, *w)) {
        const std::string name = m->pwg ? m->pwg : "";
        if (*w > *h && SheetPaper(name)) {
            return name;
        }
    }
    char size[64];
    pwgFormatSizeName(size, sizeof size, "custom", nullptr, *w, *h, "mm");
    return std::string(size);
}

int CupsClient::StartDocument(const std::string& queue, int jobId, const std::string& name,
                              const std::string& format, bool last) {
    return cupsStartDocument(connection_->http, queue.c_str(), jobId, name.c_str(), format.c_str(),
                             last ? 1 : 0);
}

int CupsClient::WriteRequestData(const uint8_t* bytes, size_t length) {
    return cupsWriteRequestData(connection_->http, reinterpret_cast<const char*>(bytes), length);
}

int CupsClient::FinishDocument(const std::string& queue) {
    return cupsFinishDocument(connection_->http, queue.c_str());
}

int CupsClient::CancelJob(const std::string& queue, int jobId) {
    return cupsCancelJob2(connection_->http, queue.c_str(), jobId, 0);
}

std::optional<int> CupsClient::ActiveJobs(const std::string& queue) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(connection_->http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (n > 0) {
        cupsFreeJobs(n, jobs);
    }
    if (n < 0 || (n == 0 && (httpError(connection_->http) != 0 || Failed(cupsLastError())))) {
        return std::nullopt;
    }
    return n;
}

std::optional<std::vector<std::pair<std::string, int>>> CupsClient::EmptyJobs(
    const std::string& title, int64_t before) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(connection_->http, &jobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
    if (n < 0 || (n == 0 && (httpError(connection_->http) != 0 || Failed(cupsLastError())))) {
        if (n > 0)
            cupsFreeJobs(n, jobs);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, int>> empty;
    for (int i = 0; i < n; ++i) {
        const cups_job_t& job = jobs[i];
        if (job.title != nullptr && title == job.title && job.size == 0 && job.dest != nullptr &&
            (job.state == IPP_JSTATE_PENDING || job.state == IPP_JSTATE_HELD) &&
            int64_t{job.creation_time} < before)
            empty.emplace_back(job.dest, job.id);
    }
    if (n > 0)
        cupsFreeJobs(n, jobs);
    return empty;
}

int CupsClient::ResumePrinter(const std::string& queue) {
    ipp_t* request = ippNewRequest(IPP_OP_RESUME_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(connection_->http, request, "/admin/"));
    return cupsLastError();
}

bool CupsClient::LastWasNotFound() { return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND; }

std::string CupsClient::LastError() const {
    const std::string text = ThreadLastError();
    const int err = httpError(connection_->http);
    // After a time-out libcups is left with only the text of errno 0.
    if (err != 0 && (text.empty() || text == "Success")) {
        return std::strerror(err);
    }
    return text;
}

std::string CupsClient::ThreadLastError() {
    if (!Failed(cupsLastError())) {
        return {};
    }
    const char* text = cupsLastErrorString();
    return text ? text : "";
}

}  // namespace daduz
