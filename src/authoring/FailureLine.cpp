/*
 * Maps one failure to the text of the error line and to two flags saying what else to do about it.
 * The overloads without a catalogue use the current table, and the pointer overloads rethrow to
 * get a std::exception reference, so the real decision sits in the overload taking an exception
 * and a catalogue.
 */
#include "authoring/FailureLine.h"

#include <stdexcept>
#include <typeinfo>

#include "core/base/Errors.h"
#include "core/culture/R.h"

namespace daduz {

bool FailureLine::IsInvalidOperation(const std::exception& failure) {
    // A runtime_error stops here, since it is no logic_error; an out_of_range passes this test and
    // is excluded by the next one.
    if (!dynamic_cast<const std::logic_error*>(&failure))
        return false;
    return !dynamic_cast<const std::invalid_argument*>(&failure) &&
           !dynamic_cast<const std::domain_error*>(&failure) &&
           !dynamic_cast<const std::length_error*>(&failure) &&
           !dynamic_cast<const std::out_of_range*>(&failure);
}

FailureLineChoice FailureLine::Choose(const std::exception& failure) {
    return Choose(failure, R::Table());
}

FailureLineChoice FailureLine::Choose(const std::exception& failure, const Catalogue& texts) {
    FailureLineChoice choice;
    // typeid demands the exact class, so a type derived from InvalidDataError gets the catalogue
    // text, while the dynamic_cast below still counts it as expected.
    const bool ownMessage =
        typeid(failure) == typeid(InvalidDataError) || IsInvalidOperation(failure);
    // An I/O failure's message names the file; the general file text never does.
    if (ownMessage && PraloError::HasBasicCyrillic(failure.what()))
        choice.Text = failure.what();
    else
        choice.Text = R::Error(texts, &failure);
    const bool expected = dynamic_cast<const InvalidDataError*>(&failure) ||
                          dynamic_cast<const PraloError*>(&failure);
    // The two flags are opposites here: a failure either asks for memory back or goes to the log.
    choice.ReleaseMemory = expected;
    choice.Remember = !expected;
    return choice;
}

FailureLineChoice FailureLine::Choose(const std::exception_ptr& failure) {
    return Choose(failure, R::Table());
}

FailureLineChoice FailureLine::Choose(const std::exception_ptr& failure, const Catalogue& texts) {
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // The choice holds its own copy of the text, so it stays valid after the exception is
            // gone.
            return Choose(e, texts);
        } catch (...) {
        }
    }
    FailureLineChoice choice;
    choice.Text = R::Error(texts, nullptr);
    // A null pointer leaves nothing to log, whereas a thrown object outside std::exception also
    // ends up here and is remembered.
    choice.Remember = failure != nullptr;
    return choice;
}

}  // namespace daduz
