/*
 * Loads the encoder library once per ZintEngine and hands out its function table. Construction
 * only stores the path; the first Bind opens the library and resolves the functions, and later
 * calls reuse that outcome, good or bad. The table is valid only while the engine object lives,
 * because the destructor closes the library.
 */
#include "barcode/ZintEngine.h"

#include <dlfcn.h>

#include "core/base/Errors.h"
#include "core/base/ProgramFolder.h"

namespace daduz {

namespace {

template <class F>
bool BindOne(void* module, const char* name, F& out) {
    // Only the name is looked up; the signature in Functions must match the library, as nothing
    // checks it.
    out = reinterpret_cast<F>(dlsym(module, name));
    return out != nullptr;
}

}  // namespace

ZintEngine::ZintEngine(std::filesystem::path library) : library_(std::move(library)) {}

ZintEngine::~ZintEngine() {
    if (module_) {
        dlclose(module_);
    }
}

const ZintEngine& ZintEngine::Default() {
    static const ZintEngine engine(ProgramFolder::Path() / kFileName);
    return engine;
}

const ZintEngine::Functions& ZintEngine::Bind() const {
    // A failed attempt returns normally, so call_once counts it as done and it is never retried.
    std::call_once(once_, [this] {
        // Opened by its full path: the library search path must not pick another copy.
        void* module = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            failure_ = why ? why : "dlopen failed";
            return;
        }
        // Filled locally so that functions_ and module_ are set only when every name was found.
        Functions f{};
        const bool ok = BindOne(module, "qx_zint_encode", f.encode) &&
                        BindOne(module, "qx_zint_delete", f.destroy) &&
                        BindOne(module, "qx_zint_status", f.status) &&
                        BindOne(module, "qx_zint_error", f.error) &&
                        BindOne(module, "qx_zint_rows", f.rows) &&
                        BindOne(module, "qx_zint_width", f.width) &&
                        BindOne(module, "qx_zint_vector_width", f.vectorWidth) &&
                        BindOne(module, "qx_zint_vector_height", f.vectorHeight) &&
                        BindOne(module, "qx_zint_rectangle_count", f.rectangleCount) &&
                        BindOne(module, "qx_zint_rectangle", f.rectangle) &&
                        BindOne(module, "qx_zint_text", f.text) &&
                        BindOne(module, "qx_zint_text_length", f.textLength) &&
                        BindOne(module, "qx_zint_height", f.height);
        if (!ok) {
            failure_ = "missing function in " + library_.string();
            dlclose(module);
            return;
        }
        module_ = module;
        functions_ = f;
    });
    // A null module_ marks failure; the reason stays in failure_ and is not in the exception.
    if (!module_) {
        throw PraloError("BARCODE_ALLOCATION", "Native encoder library unavailable");
    }
    return functions_;
}

}  // namespace daduz
