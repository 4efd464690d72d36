#pragma once

#include <functional>
#include <string>

#include "core/base/Errors.h"

namespace daduz::test {

// The message of the failure `f` raised, or "no error".
inline std::string FailureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    } catch (const PraloError& e) {
        return e.what();
    } catch (const IoError& e) {
        return std::string("io: ") + e.what();
    }
    return "no error";
}

}  // namespace daduz::test
