#pragma once

namespace daduz {

// How a serializer entry reads and writes. The context's own set is `Default`; the recent
// documents are read under `Strict`; other owners make their own (the appearance profile
// writes indented and refuses unknown members).
struct HostJsonOptions {
    int maxDepth = 64;
    bool refuseUnknown = false;  // an unknown member fails the read instead of being skipped
    bool indented = false;       // two-space indentation instead of compact output

    static constexpr HostJsonOptions Default() { return {}; }
    static constexpr HostJsonOptions Strict() { return {8, true, false}; }

    bool operator==(const HostJsonOptions&) const = default;
};

}  // namespace daduz
