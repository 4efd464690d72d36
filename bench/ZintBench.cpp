// Encoding through the shim and its run-time binding, beside libzint called directly on
// the same values (ZBarcode_Encode + ZBarcode_Buffer_Vector, rectangles walked once).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <zint.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "barcode/Zint.h"
#include "barcode/ZintEngine.h"

namespace {

// Entry points of libzint found at run time. Their types come from the declarations in zint.h, so
// the calls are checked against the header without linking the library.
struct Direct {
    decltype(&ZBarcode_Create) create;
    decltype(&ZBarcode_Encode) encode;
    decltype(&ZBarcode_Buffer_Vector) vector;
    decltype(&ZBarcode_Delete) destroy;

    static const Direct& Get() {
        static const Direct d = [] {
            // The handle is not closed, so the pointers stay valid until the process ends. If the
            // library is missing, the throw leaves the static unset and the next call tries again.
            void* lib = dlopen("libzint.so.2.11", RTLD_NOW | RTLD_LOCAL);
            if (!lib) {
                throw std::runtime_error("libzint.so.2.11 not found");
            }
            Direct f{};
            f.create = reinterpret_cast<decltype(f.create)>(dlsym(lib, "ZBarcode_Create"));
            f.encode = reinterpret_cast<decltype(f.encode)>(dlsym(lib, "ZBarcode_Encode"));
            f.vector = reinterpret_cast<decltype(f.vector)>(dlsym(lib, "ZBarcode_Buffer_Vector"));
            f.destroy = reinterpret_cast<decltype(f.destroy)>(dlsym(lib, "ZBarcode_Delete"));
            return f;
        }();
        return d;
    }
};

// Shim uses kind and value; ShimCall and ZintDirect use the remaining fields, which hold the input
// in libzint's own terms.
struct Case {
    const char* kind;
    const char* value;
    int symbology;  // what libzint itself is asked for
    int inputMode;
    const char* data;
    int option3;
    float height;
};

// The EAN height comes to about 69.24. In the last case value carries a separator character where
// data has brackets. Its literal is split after \x1d because the digits and the d that follow are
// hexadecimal too and would be read into the escape.
const Case kCases[] = {
    {"code128", "ABC-12345-XYZ", BARCODE_CODE128, 0, "ABC-12345-XYZ", 0, 0},
    {"ean13", "5901234123457", BARCODE_EANX_CHK, 0, "5901234123457", 0, 22.85f / 0.33f},
    {"gs1128", "(01)09501101530003(10)AB12", BARCODE_GS1_128, 18, "(01)09501101530003(10)AB12", 0,
     0},
    {"qr", "https://example.ru/product?id=1234567890", BARCODE_QRCODE, 1,
     "https://example.ru/product?id=1234567890", 0, 0},
    {"gs1DataMatrix", "0104600000000008215'Qw7!xY9aB3cD\x1d" "93dGVz", BARCODE_DATAMATRIX, 2,
     "[01]04600000000008[21]5'Qw7!xY9aB3cD[93]dGVz", 100, 0},
};

void Shim(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.kind);
    for (auto _ : state) {
        auto record = daduz::Zint::Encode(c.kind, c.value, false, 0.33, 50, 50);
        benchmark::DoNotOptimize(record.Rects().data());
    }
}

// The shim and binding alone: the engine's input as prepared, rectangles read once.
void ShimCall(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    // Bound before the loop, so finding the library is not part of the time.
    const auto& f = daduz::ZintEngine::Default().Bind();
    // The engine is asked for 15 in the EAN case, where ZintDirect passes BARCODE_EANX_CHK; the
    // other cases use the same number in both.
    const int symbology = c.symbology == BARCODE_EANX_CHK ? 15 : c.symbology;
    state.SetLabel(c.kind);
    for (auto _ : state) {
        daduz::ZintEngine::Handle h(
            f, f.encode(symbology, reinterpret_cast<const uint8_t*>(c.data),
                        static_cast<int32_t>(std::strlen(c.data)), c.inputMode, 0, 0, c.option3,
                        0x2800, c.height, 0));
        // Summing the widths makes the loop read every rectangle, as ZintDirect does over the
        // linked list.
        float sum = 0;
        const int32_t n = f.rectangleCount(h.get());
        for (int32_t i = 0; i < n; ++i) {
            float x, y, w, hh;
            f.rectangle(h.get(), i, &x, &y, &w, &hh);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void ZintDirect(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const Direct& z = Direct::Get();
    state.SetLabel(c.kind);
    for (auto _ : state) {
        zint_symbol* s = z.create();
        s->symbology = c.symbology;
        s->input_mode = c.inputMode;
        s->option_3 = c.option3;
        s->output_options = 0x2800;
        s->show_hrt = 0;
        // A height of 0 leaves the default that libzint set when it created the symbol.
        if (c.height > 0) {
            s->height = c.height;
        }
        // Codes below ZINT_ERROR are warnings and let the symbol through. The vector is built only
        // if encoding succeeded.
        if (z.encode(s, reinterpret_cast<const unsigned char*>(c.data),
                     static_cast<int>(std::strlen(c.data))) >= ZINT_ERROR ||
            z.vector(s, 0) >= ZINT_ERROR) {
            state.SkipWithError(s->errtxt);
        }
        float sum = 0;
        for (auto* r = s->vector ? s->vector->rectangles : nullptr; r; r = r->next) {
            sum += r->width;
        }
        benchmark::DoNotOptimize(sum);
        // Frees the symbol together with its vector, so the sum and the error text have to be read
        // before it.
        z.destroy(s);
    }
}

}  // namespace

// Both ends of the range count, so 0 to 4 covers the five cases. A new case needs a higher end in
// all three lines.
BENCHMARK(Shim)->DenseRange(0, 4);
BENCHMARK(ShimCall)->DenseRange(0, 4);
BENCHMARK(ZintDirect)->DenseRange(0, 4);
BENCHMARK_MAIN();
