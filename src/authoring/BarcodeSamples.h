#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

class Executor;

// The small pictures of the kind chooser: one PNG of 224 × 96 pixels per kind, drawn once
// per process and kept. Drawing happens off the interface thread; the cache is shared.
class BarcodeSamples {
  public:
    static constexpr int32_t kWidth = 224;
    static constexpr int32_t kHeight = 96;
    using Png = std::shared_ptr<const std::vector<uint8_t>>;

    // The cached picture, or none when it was not drawn yet.
    static Png Cached(std::string_view kind);
    // Draws the kind's sample value (for "opc", which cannot be encoded, an Interleaved
    // 2 of 5 of "1234567897") and caches it. Any thread; none when it cannot be encoded.
    static Png Make(std::string_view kind);
    // The kinds of every group in group order, each once: the order samples are made in.
    static std::vector<std::string> AheadOrder();

    // Makes the samples of `kinds` one at a time on `pool`, handing each to `done` on
    // `ui`; stops for good once `go` says no (checked on `ui` before each next kind). One
    // sample at a time keeps the pool free for print and recovery work.
    static void MakeAhead(std::vector<std::string> kinds, Executor& pool, Executor& ui,
                          std::function<bool()> go,
                          std::function<void(const std::string&, Png)> done);
    // For tests: forget every picture.
    static void ClearForTesting();
};

}  // namespace daduz
