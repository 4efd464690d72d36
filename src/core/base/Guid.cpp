#include "core/base/Guid.h"

#include <openssl/rand.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "core/base/HexDigit.h"
#include "core/base/HexText.h"

namespace daduz {

namespace {

std::optional<Guid::Bytes> ParseDigits(std::string_view text, bool hyphens) {
    Guid::Bytes out{};
    size_t digit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int v = HexDigit(text[i]);
        if (v < 0 || digit >= 32)
            return std::nullopt;
        out[digit / 2] = static_cast<uint8_t>(out[digit / 2] | (digit % 2 ? v : v << 4));
        ++digit;
    }
    if (digit != 32)
        return std::nullopt;
    return out;
}

// Bumped in the child of every fork: a child must never hand out the ids its parent
// drew into its buffer before the fork.
std::atomic<uint64_t> forks{0};

// The generator's bytes drawn 256 ids at a time: one call per id was a third of the work
// of placing labels. Each thread draws its own; a fork discards what was drawn.
struct Drawn {
    std::array<uint8_t, 4096> bytes{};
    size_t used = sizeof(bytes);
    uint64_t fork = 0;

    void Take(Guid::Bytes& out) {
        static std::once_flag registered;
        std::call_once(registered, [] {
            pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
        });
        const uint64_t now = forks.load(std::memory_order_relaxed);
        if (used + out.size() > bytes.size() || fork != now) {
            if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
                used = bytes.size();
                throw std::runtime_error("random generator failed");
            }
            used = 0;
            fork = now;
        }
        std::memcpy(out.data(), bytes.data() + used, out.size());
        // Handed out once: the buffer keeps no copy of an id given.
        std::memset(bytes.data() + used, 0, out.size());
        used += out.size();
    }
};

}  // namespace

Guid Guid::New() {
    thread_local Drawn drawn;
    Bytes b{};
    drawn.Take(b);
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    return Guid(b);
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::optional<Bytes> bytes;
    if (text.size() == 32) {
        bytes = ParseDigits(text, false);
    } else if (text.size() == 36) {
        bytes = ParseDigits(text, true);
    } else if (text.size() == 38 && ((text.front() == '{' && text.back() == '}') ||
                                     (text.front() == '(' && text.back() == ')'))) {
        bytes = ParseDigits(text.substr(1, 36), true);
    }
    if (!bytes)
        return std::nullopt;
    return Guid(*bytes);
}

std::optional<Guid> Guid::ParseHyphenated(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    auto bytes = ParseDigits(text, true);
    if (!bytes)
        return std::nullopt;
    return Guid(*bytes);
}

std::string Guid::Hex() const {
    return HexText::Bytes(bytes_.data(), bytes_.size());
}

std::string Guid::Hyphenated() const {
    const std::string h = Hex();
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20);
}

}  // namespace daduz
