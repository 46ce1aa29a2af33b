// The one kind of error the tool reports: a message for the user, printed as
// one line, and the command's exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace morvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // an input could not be read, decoded or written
inline constexpr int kExitUsage = 2;   // the command line was wrong

class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const std::string &message, int status = kExitFailed)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// "cannot open x: No such file or directory", from errno.
std::string system_message(const std::string &what, int error_number);

}  // namespace morvel::cli
