/*
 * Loads the library on the first call and looks up a symbol on each call, all under one mutex.
 */
#include "core/base/PlatformBridge.h"

#include <dlfcn.h>

#include <mutex>

#include "core/base/Errors.h"
#include "core/base/LinkCheck.h"
#include "core/base/ProgramFolder.h"

namespace daduz {

void* PlatformBridge::Export(const char* name) {
    static std::mutex lock;
    static void* handle = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // The handle stays null after a refused link or failed load, so the next call tries again.
    if (handle == nullptr) {
        const std::string path = (ProgramFolder::Path() / kLibraryName).string();
        LinkCheck::NoLinks(path);
        // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a
        // later call.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw InvalidDataError("Не удалось загрузить библиотеку платформы " +
                                   std::string(kLibraryName) + ".");
        }
    }
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw InvalidDataError("В библиотеке платформы нет функции " + std::string(name) + ".");
    }
    return symbol;
}

}  // namespace daduz
