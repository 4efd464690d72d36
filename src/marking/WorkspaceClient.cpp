#include "marking/WorkspaceClient.h"

#include <chrono>

#include "core/base/Sha256.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

std::mutex configuredLock;
std::optional<WorkspaceService> configured;

int64_t Monotonic() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const JsonValue* Error(const WorkspaceClient::Answer& answer) {
    const JsonValue* error = answer.Body ? answer.Body->Find("error") : nullptr;
    return error != nullptr && error->IsObject() ? error : nullptr;
}

std::string ErrorText(const WorkspaceClient::Answer& answer, std::string_view key) {
    const JsonValue* error = Error(answer);
    const JsonValue* value = error != nullptr ? error->Find(key) : nullptr;
    return value != nullptr && value->IsString() ? value->AsString() : std::string();
}

bool UsableToken(const std::string& token) {
    if (token.empty() || token.size() > WorkspaceClient::kMaxToken) {
        return false;
    }
    for (const char c : token) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

const std::string* Text(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr && value->IsString() ? &value->AsString() : nullptr;
}

}  // namespace

WorkspaceClient::WorkspaceClient(HonestCodeStore store)
    : WorkspaceClient(std::move(store), Options{Configured(), nullptr, {}}) {}

WorkspaceClient::WorkspaceClient(HonestCodeStore store, Options options)
    : store_(std::move(store)),
      service_(std::move(options.Service)),
      identity_(options.Identity != nullptr ? options.Identity : &WorkspaceIdentity::Device()),
      now_(options.Now ? std::move(options.Now) : Clock(&Monotonic)) {}

void WorkspaceClient::Configure(std::optional<WorkspaceService> service) {
    std::lock_guard guard(configuredLock);
    configured = std::move(service);
}

std::optional<WorkspaceService> WorkspaceClient::Configured() {
    std::lock_guard guard(configuredLock);
    return configured;
}

std::string WorkspaceClient::CodeOf(const Answer& answer) {
    std::string code = ErrorText(answer, "code");
    return code.empty() ? "UNAVAILABLE" : code;
}

std::string WorkspaceClient::Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

WorkspaceClient::Answer WorkspaceClient::Send(std::string_view path,
                                              const std::optional<JsonValue>& body,
                                              const std::optional<std::string>& token,
                                              std::stop_token cancellation) {
    if (!service_) {
        throw Failure("FEATURE_OFF");
    }
    std::optional<std::string> text;
    if (body) {
        text = JsonWriter::Compact(*body);
    }
    const WorkspaceHttp::Exchange exchange =
        WorkspaceHttp::Send(*service_, path, text, token, cancellation);
    Answer answer;
    answer.Status = exchange.Status;
    try {
        JsonValue parsed = JsonReader::Parse(exchange.Body);
        if (parsed.IsObject()) {
            answer.Body = std::move(parsed);
        }
    } catch (const JsonFormatError&) {
        // Not JSON: an answer without a body.
    }
    return answer;
}

bool WorkspaceClient::Accept(const Answer& answer, const std::string& workspace,
                             const std::string& station) {
    if (answer.Status != 200 || !answer.Body) {
        return false;
    }
    const JsonValue& body = *answer.Body;
    const JsonValue* space = body.Find("workspace");
    const std::string* token = Text(body, "token");
    const JsonValue* own = body.Find("station");
    if (space == nullptr || !space->IsObject() || token == nullptr || !UsableToken(*token) ||
        own == nullptr || !own->IsObject()) {
        return false;
    }
    const std::string* id = Text(*space, "id");
    const std::string* stationId = Text(*own, "id");
    if (id == nullptr || *id != workspace || stationId == nullptr || *stationId != station) {
        return false;
    }
    const std::string* name = Text(*own, "name");
    std::lock_guard guard(state_);
    stationName_ = name != nullptr ? *name : std::string();
    station_ = station;
    workspace_ = *space;
    token_ = *token;
    tokenUntil_ = now_() + kTokenLife;
    return true;
}

std::string WorkspaceClient::StationOf(const std::string& machine) {
    // The store's shared snapshot answers when the station is there: the store's own call
    // reads the whole store for writing, on every request.
    if (const std::optional<JsonValue> pool = store_.PoolSnapshot(); pool && pool->IsObject()) {
        const std::string* known = Text(*pool, "machine");
        const std::string* station = Text(*pool, "station");
        if (known != nullptr && *known == machine && station != nullptr) {
            return *station;
        }
    }
    return store_.PoolStation(machine, false);
}

bool WorkspaceClient::Connect(std::stop_token cancellation) {
    if (!service_) {
        return false;  // nothing is offered: no identity, store or network work
    }
    const std::optional<WorkspaceIdentity::Identity> identity = identity_->Get();
    if (!identity) {
        throw Failure("AUTH_REQUIRED");
    }
    const std::string& device = ValueRules::S(identity->Object, "deviceId");
    if (device != device_) {
        // A new device never inherits the old one's session or fallback.
        std::lock_guard guard(state_);
        device_ = device;
        token_.reset();
        workspace_.reset();
        localUntil_ = 0;
    }
    if (now_() < localUntil_) {
        return false;
    }
    const std::string machine = Sha256::Hex(ValueRules::S(identity->Object, "fingerprint"));
    std::string station = StationOf(machine);
    if (token_ && station_ == station && now_() < tokenUntil_) {
        return true;
    }
    bool renewed = false;
    while (true) {
        JsonValue request = identity->Object;
        request.Set("station", JsonValue::String(station));
        request.Set("platform", JsonValue::String(std::string(kPlatform)));
        request.Set("version", JsonValue::String(std::to_string(Program::kBuildNumber)));
        const Answer answer = Send("session", request, std::nullopt, cancellation);
        if ((answer.Status == 404 || answer.Status == 405) &&
            ErrorText(answer, "message") != kUnknownDevice) {
            {
                std::lock_guard guard(state_);
                localUntil_ = now_() + kLocalFallback;
                workspace_.reset();
                token_.reset();
            }
            store_.PoolLocalFallback();
            return false;
        }
        if (answer.Status == 409 && ErrorText(answer, "code") == "STATION_MOVED" && !renewed) {
            renewed = true;
            station = store_.PoolStation(machine, true);
            continue;
        }
        if (Accept(answer, identity->Workspace, station)) {
            return true;
        }
        throw Failure(CodeOf(answer));
    }
}

bool WorkspaceClient::Session(std::stop_token cancellation) {
    OneHolderLock::Hold hold(lock_, cancellation);
    return Connect(cancellation);
}

JsonValue WorkspaceClient::Request(std::string_view path, const std::optional<JsonValue>& body,
                                   std::stop_token cancellation) {
    OneHolderLock::Hold hold(lock_, cancellation);
    for (int attempt = 0;; ++attempt) {
        if (!Connect(cancellation)) {
            throw Failure("FEATURE_OFF");
        }
        const Answer answer = Send(path, body, token_, cancellation);
        if (answer.Status == 401 && attempt == 0) {
            std::lock_guard guard(state_);
            token_.reset();
            continue;
        }
        if (answer.Status != 200 || !answer.Body) {
            throw Failure(CodeOf(answer));
        }
        return *answer.Body;
    }
}

JsonValue WorkspaceClient::Changes(std::string_view stream, int64_t since,
                                   std::stop_token cancellation) {
    return Request("changes?stream=" + Escape(stream) + "&since=" + std::to_string(since),
                   std::nullopt, cancellation);
}

JsonValue WorkspaceClient::Ops(std::string_view stream, const JsonValue& ops,
                               std::stop_token cancellation) {
    JsonValue body = JsonValue::MakeObject();
    body.Set("stream", JsonValue::String(std::string(stream)));
    body.Set("ops", ops);
    return Request("ops", body, cancellation);
}

std::optional<JsonValue> WorkspaceClient::Workspace() const {
    std::lock_guard guard(state_);
    return workspace_;
}

std::optional<std::string> WorkspaceClient::Station() const {
    std::lock_guard guard(state_);
    return station_;
}

std::string WorkspaceClient::StationName() const {
    std::lock_guard guard(state_);
    return stationName_;
}

}  // namespace daduz
