#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct qx_zint_result;

namespace daduz {

// The run-time binding of libpralozint: the library is opened by path on first use and
// the functions the program needs are bound by name. A library that is missing or lacks
// a function is reported as PraloError "BARCODE_ALLOCATION" on every use, never as a
// loader failure.
class ZintEngine {
  public:
    struct Functions {
        qx_zint_result* (*encode)(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, float, int32_t);
        void (*destroy)(qx_zint_result*);
        int32_t (*status)(const qx_zint_result*);
        const char* (*error)(const qx_zint_result*);
        int32_t (*rows)(const qx_zint_result*);
        int32_t (*width)(const qx_zint_result*);
        float (*vectorWidth)(const qx_zint_result*);
        float (*vectorHeight)(const qx_zint_result*);
        int32_t (*rectangleCount)(const qx_zint_result*);
        int32_t (*rectangle)(const qx_zint_result*, int32_t, float*, float*, float*, float*);
        const char* (*text)(const qx_zint_result*);
        int32_t (*textLength)(const qx_zint_result*);
        float (*height)(const qx_zint_result*);
    };

    // Owns one encoding; deleted through the library on every path.
    class Handle {
      public:
        Handle(const Functions& f, qx_zint_result* h) : f_(&f), h_(h) {}
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() {
            if (h_) {
                f_->destroy(h_);
            }
        }
        explicit operator bool() const { return h_ != nullptr; }
        qx_zint_result* get() const { return h_; }

      private:
        const Functions* f_;
        qx_zint_result* h_;
    };

    explicit ZintEngine(std::filesystem::path library);
    ~ZintEngine();
    ZintEngine(const ZintEngine&) = delete;
    ZintEngine& operator=(const ZintEngine&) = delete;

    // libpralozint.so.1 in the program's folder.
    static const ZintEngine& Default();
    static constexpr const char* kFileName = "libpralozint.so.1";

    const Functions& Bind() const;
    const std::filesystem::path& Library() const { return library_; }
    // Why the library could not be used, for logs; empty while it works.
    const std::string& LoadFailure() const { return failure_; }

  private:
    std::filesystem::path library_;
    mutable std::once_flag once_;
    mutable void* module_ = nullptr;
    mutable Functions functions_{};
    mutable std::string failure_;
};

}  // namespace daduz
