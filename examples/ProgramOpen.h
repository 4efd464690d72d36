#pragma once
// The program keeps the libraries of its profile while it runs and checks, before each change,
// that nobody wrote them since it read them: a tool that wrote under it left the program
// refusing every later change of that library until a restart.
#include <exception>
#include <string>

#include "core/base/Errors.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/culture/R.h"

namespace daduz::examples {

inline void RefuseWhileProgramOpen() {
    if (InstanceLock::HeldByAnother(Paths::At(InstanceLock::kFile)))
        throw InvalidDataError(
            "Daduz Dorvane открыта и сама ведёт эту библиотеку: закройте программу и повторите команду.");
}

// A tool's refusal as it prints it. A store locked by another writer while no program
// window is open was locked by another run of a tool: the program's own text would send
// the user to a window that is not there.
inline std::string RefusalLine(const std::exception& e) {
    std::string line = R::Line(e);
    if (line == PrivateStorage::kAlreadyOpen && !InstanceLock::HeldByAnother(Paths::At(InstanceLock::kFile)))
        return PrivateStorage::kToolBusy;
    return line;
}

}  // namespace daduz::examples
