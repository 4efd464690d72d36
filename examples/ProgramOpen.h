#pragma once
// The program keeps the libraries of its profile while it runs and checks, before each change,
// that nobody wrote them since it read them: a tool that wrote under it left the program
// refusing every later change of that library until a restart.
#include "core/base/Errors.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"

namespace daduz::examples {

inline void RefuseWhileProgramOpen() {
    if (InstanceLock::HeldByAnother(Paths::At(InstanceLock::kFile)))
        throw InvalidDataError(
            "Daduz Dorvane открыта и сама ведёт эту библиотеку: закройте программу и повторите команду.");
}

}  // namespace daduz::examples
