#pragma once

#include <exception>
#include <stdexcept>
#include <stop_token>

namespace daduz {

// The error a PDF operation ends with when its caller's stop token was triggered. It is
// neither a PraloError nor an InvalidDataError, so callers can tell a cancellation from a
// failure and stay silent about it.
class PdfCancelled : public std::runtime_error {
  public:
    PdfCancelled();

    // Throws PdfCancelled when a stop was requested on `token`.
    static void ThrowIfRequested(const std::stop_token& token);
    // A stopped PDF operation or a cancelled flow: what callers end silently.
    static bool Stopped(const std::exception_ptr& failure) noexcept;
};

}  // namespace daduz
