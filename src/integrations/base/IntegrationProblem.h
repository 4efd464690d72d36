#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace daduz {

// A failure of a connection to an outside service whose message is a complete Russian
// sentence, shown to the user as it stands. The failure behind it (a transport's English
// text, a file error) rides along as the inner failure, for logs and reports only.
class IntegrationProblem : public std::runtime_error {
  public:
    explicit IntegrationProblem(const std::string& message, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), inner_(std::move(inner)) {}

    const std::exception_ptr& Inner() const noexcept { return inner_; }

  private:
    std::exception_ptr inner_;
};

}  // namespace daduz
