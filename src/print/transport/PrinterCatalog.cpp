#include "print/transport/PrinterCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/base/WaitingPool.h"

namespace daduz {

namespace {

constexpr std::array<std::string_view, 5> kPpdKeys = {"ModelName", "cupsFilter", "cupsFilter2",
                                                      "DefaultResolution", "DefaultPageSize"};

// The blanks a number's text may have around it: the ASCII controls 9 to 13 and space,
// narrower than Unicode white space (PPD keywords and CUPS options are ASCII).
bool IsNumberSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsNumberSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsNumberSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view TrimQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes that are not UTF-8 (a Latin-1 PPD) become U+FFFD, as a UTF-8 reader shows them.
std::string WellFormed(std::string_view text) {
    if (Utf8::IsValid(text)) {
        return std::string(text);
    }
    std::string out;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { Utf8::Append(out, c); });
    return out;
}

// The program named last on a cupsFilter line: "application/vnd.cups-raster 0
// rastertolabel" gives "rastertolabel".
std::optional<std::string> FilterProgram(std::string_view value) {
    std::string_view last;
    size_t at = 0;
    while (at < value.size()) {
        const size_t end = std::min(value.find(' ', at), value.size());
        if (end > at) {
            last = value.substr(at, end - at);
        }
        at = end + 1;
    }
    if (last.empty()) {
        return std::nullopt;
    }
    const size_t slash = last.rfind('/');
    return std::string(slash == std::string_view::npos ? last : last.substr(slash + 1));
}

const std::string* Option(const PrinterCatalog::Cups::Options& options, const char* key) {
    const auto it = options.find(key);
    return it == options.end() ? nullptr : &it->second;
}

}  // namespace

PrinterCatalog::PrinterCatalog(std::function<Descriptions()> list,
                               std::function<QueueStates()> states)
    : PrinterCatalog(std::move(list), std::move(states), Waits{}) {}

PrinterCatalog::PrinterCatalog(std::function<Descriptions()> list,
                               std::function<QueueStates()> states, Waits waits, Executor& executor)
    : list_(std::move(list), waits, executor), states_(std::move(states), waits, executor) {}

namespace {

PrinterCatalog::Waits& SharedWaits() {
    static PrinterCatalog::Waits waits;
    return waits;
}

}  // namespace

void PrinterCatalog::SetSharedWaitsForTesting(Waits waits) {
    SharedWaits() = waits;
}

PrinterCatalog& PrinterCatalog::Shared() {
    // Questions to CUPS wait on the scheduler: never behind the pool's work, as a run's
    // printer checks would behind its labels.
    static PrinterCatalog catalog(Cups::List, Cups::States, SharedWaits(), WaitingPool::Shared());
    return catalog;
}

PrinterCatalog::Descriptions PrinterCatalog::List() {
    return Shared().ListAnswer().Get({});
}

PrinterCatalog::QueueStates PrinterCatalog::States() {
    return Shared().StatesAnswer().Get({});
}

std::string_view PrinterCatalog::Platform() {
    return "Linux (CUPS)";
}

namespace {

using Facts = PrinterCatalog::Cups::Facts;

// What the scheduler answered for each queue's driver description, and what the queue was
// like then. A listing runs before every job; without this each one asked again for every
// queue whose file cannot be read here (every queue, for a user outside lp).
class SchedulerPpds {
  public:
    std::optional<Facts> Find(const std::string& queue, const std::string& stamp) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = queues_.find(queue);
        if (it == queues_.end() || it->second.first != stamp) {
            return std::nullopt;
        }
        return it->second.second;
    }
    void Keep(const std::string& queue, std::string stamp, Facts facts) {
        std::lock_guard<std::mutex> guard(lock_);
        // Queues come and go on a long-running scheduler; those gone are never looked up again.
        if (queues_.size() >= kMaxQueues && !queues_.count(queue)) {
            queues_.clear();
        }
        queues_[queue] = {std::move(stamp), std::move(facts)};
    }

  private:
    static constexpr size_t kMaxQueues = 1024;
    std::mutex lock_;
    std::map<std::string, std::pair<std::string, Facts>> queues_;
};

SchedulerPpds& Remembered() {
    static SchedulerPpds ppds;
    return ppds;
}

// What changes whenever the queue is configured again (a new driver, a default set in it, a
// device): when the scheduler says it last was, with the device and make and model. None
// when the scheduler gives no time, or one too recent to tell a second change in the same
// second apart: such a queue is asked again.
std::optional<std::string> Stamp(CupsClient& server, const std::string& queue,
                                 const PrinterCatalog::Cups::Options& options) {
    const std::optional<CupsClient::QueueChange> change = server.LastChange(queue);
    if (!change || change->Changed + 1 >= change->Asked) {
        return std::nullopt;
    }
    std::string stamp = std::to_string(change->Changed);
    for (const char* key : {"device-uri", "printer-make-and-model"}) {
        const auto it = options.find(key);
        stamp += '\0';
        stamp += it == options.end() ? std::string("\x01") : it->second;
    }
    return stamp;
}

// `options`: the queue's as listed; with them the scheduler's answer is remembered.
Facts PpdOf(const std::string& queue, CupsClient* server,
            const PrinterCatalog::Cups::Options* options) {
    constexpr size_t kMaxPpdBytes = PrinterCatalog::Cups::kMaxPpdBytes;
    // The name becomes a file name: nothing that could leave the folder.
    if (queue.empty() || Utf8::Utf16Length(queue) >= 128 ||
        queue.find_first_of("/\\") != std::string::npos || queue.find("..") != std::string::npos) {
        return {};
    }
    const char* root = std::getenv("CUPS_SERVERROOT");
    const std::string path =
        std::string(root && *root ? root : "/etc/cups") + "/ppd/" + queue + ".ppd";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > kMaxPpdBytes) {
            return {};
        }
        try {
            const std::string text = FileBytes::ReadAll(path, kMaxPpdBytes + 1);
            return text.size() > kMaxPpdBytes ? Facts{}
                                              : PrinterCatalog::Cups::PpdFacts(text);
        } catch (const IoError&) {
            // AccessError too: asked of the scheduler below.
        }
    }
    // The scheduler's copy: the file is root:lp 0640 on Debian, or the scheduler keeps its
    // PPDs elsewhere (a remote server, another server root). Without it a label queue would
    // look like a sheet printer and be sent a PDF.
    try {
        std::optional<CupsClient> own;
        if (!server) {
            server = &own.emplace();
        }
        std::optional<std::string> stamp;
        const std::string key = server->Server() + '\0' + queue;
        if (options) {
            stamp = Stamp(*server, queue, *options);
            if (stamp) {
                if (std::optional<Facts> known = Remembered().Find(key, *stamp)) {
                    return *known;
                }
            }
        }
        const CupsClient::ServerPpdAnswer answer = server->ServerPpd(queue, kMaxPpdBytes);
        Facts facts = answer.Text ? PrinterCatalog::Cups::PpdFacts(*answer.Text) : Facts{};
        // A failed question is asked again next time; "none" and "too long" stand.
        if (stamp && answer.Answered) {
            Remembered().Keep(key, std::move(*stamp), facts);
        }
        return facts;
    } catch (const IoError&) {
        return {};
    }
}

}  // namespace

PrinterCatalog::Descriptions PrinterCatalog::Cups::List() {
    // One connection for the list and every PPD it has to ask the scheduler for.
    CupsClient client;
    Descriptions out;
    for (const CupsClient::Destination& d : client.Destinations()) {
        out.push_back(Describe(d.Queue, d.IsDefault, d.Options, &client));
    }
    return out;
}

PrinterCatalog::QueueStates PrinterCatalog::Cups::States() {
    QueueStates out;
    for (const CupsClient::Destination& d : Dests()) {
        out[d.Queue] = StateOf(d.Options);
    }
    return out;
}

std::vector<CupsClient::Destination> PrinterCatalog::Cups::Dests() {
    CupsClient client;
    return client.Destinations();
}

PrinterDescription PrinterCatalog::Cups::Describe(const std::string& queue, bool isDefault,
                                                  const Options& options, CupsClient* server) {
    const Facts facts = PpdOf(queue, server, &options);
    const auto fact = [&](const char* key) -> const std::string* {
        const auto it = facts.find(key);
        return it == facts.end() ? nullptr : &it->second;
    };
    PrinterDescription d;
    d.Queue = queue;
    const std::string* info = Option(options, "printer-info");
    d.DisplayName = info && !info->empty() ? *info : queue;
    if (const std::string* model = Option(options, "printer-make-and-model")) {
        d.MakeModel = *model;
    } else if (const std::string* model = fact("ModelName")) {
        d.MakeModel = *model;
    }
    if (const std::string* uri = Option(options, "device-uri")) {
        d.DeviceUri = *uri;
    }
    if (const std::string* filter = fact("cupsFilter")) {
        d.DriverFilter = *filter;
    } else if (const std::string* filter2 = fact("cupsFilter2")) {
        d.DriverFilter = *filter2;
    }
    if (const std::string* resolution = fact("DefaultResolution")) {
        // "203dpi" gives 203; "300x300dpi" gives none.
        d.Dpi = Integer(TextForms::ReplaceAll(*resolution, "dpi", ""));
    }
    if (const std::string* size = fact("DefaultPageSize")) {
        d.DefaultPageSize = *size;
    }
    if (facts.empty()) {
        // No driver description here nor on the scheduler: a label printer that the make and
        // model names must still not be sent a PDF it has no filter for.
        d.ModelLanguage = NamedLanguage(d.MakeModel);
    }
    d.IsDefault = isDefault;
    return d;
}

std::optional<PrinterLanguage> PrinterCatalog::Cups::NamedLanguage(std::string_view makeModel) {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const auto named = [](std::string_view word, std::string_view language) {
        if (word.size() < language.size()) {
            return false;
        }
        for (size_t i = 0; i < language.size(); ++i) {
            const char c = word[i];
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != language[i]) {
                return false;
            }
        }
        // Only a version may follow: "TSPL2", "ZPLII", "ZPL2"; never "ZPLUS".
        const std::string_view rest = word.substr(language.size());
        if (rest == "II" || rest == "ii") {
            return true;
        }
        return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    size_t at = 0;
    while (at < makeModel.size()) {
        while (at < makeModel.size() && !letter(makeModel[at])) {
            ++at;
        }
        size_t end = at;
        while (end < makeModel.size() && letter(makeModel[end])) {
            ++end;
        }
        const std::string_view word = makeModel.substr(at, end - at);
        if (named(word, "TSPL")) {
            return PrinterLanguage::Tspl;
        }
        if (named(word, "ZPL")) {
            return PrinterLanguage::Zpl;
        }
        at = end;
    }
    return std::nullopt;
}

PrinterQueueState PrinterCatalog::Cups::StateOf(const Options& options) {
    PrinterQueueState state;
    if (const std::string* value = Option(options, "printer-state")) {
        state.State = Integer(*value).value_or(0);
    }
    if (const std::string* reasons = Option(options, "printer-state-reasons")) {
        state.Reasons = *reasons;
    }
    const std::string* accepting = Option(options, "printer-is-accepting-jobs");
    state.Accepting = !(accepting && *accepting == "false");
    return state;
}

PrinterCatalog::Cups::Facts PrinterCatalog::Cups::Ppd(const std::string& queue,
                                                      CupsClient* server) {
    return PpdOf(queue, server, nullptr);
}

PrinterCatalog::Cups::Facts PrinterCatalog::Cups::PpdFacts(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    Facts facts;
    size_t at = 0;
    while (at < text.size() && facts.size() < kPpdKeys.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (!line.starts_with('*')) {
            continue;
        }
        for (const std::string_view key : kPpdKeys) {
            if (facts.count(std::string(key)) || line.size() < key.size() + 2 ||
                line.compare(1, key.size(), key) != 0 || line[key.size() + 1] != ':') {
                continue;
            }
            std::string_view value = Trim(line.substr(key.size() + 2));
            if (value.starts_with('"') || value.ends_with('"')) {
                value = TrimQuotes(value);
            }
            if (key.starts_with("cupsFilter")) {
                if (const std::optional<std::string> program = FilterProgram(value)) {
                    facts.emplace(key, WellFormed(*program));
                }
            } else {
                facts.emplace(key, WellFormed(value));
            }
        }
    }
    return facts;
}

std::optional<int32_t> PrinterCatalog::Cups::Integer(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace daduz
