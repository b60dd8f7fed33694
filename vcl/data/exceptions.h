// The exceptions the program raises and the application's error box shows.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vcl {

// Base of every error the component layer raises; carries the text the error box shows.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// A Windows call failed: "<what failed>. <the system's text>"; `ErrorCode` is the call's GetLastError
// code or HRESULT. Raised through RaiseOSError (sys_error.h).
class EOSError : public Exception {
  public:
    EOSError(std::string message, unsigned long errorCode)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    unsigned long ErrorCode() const noexcept { return errorCode_; }

  private:
    unsigned long errorCode_;
};

// A file could not be opened: "Cannot open file "<full path>". <system text>".
class EFOpenError : public Exception {
  public:
    using Exception::Exception;
};

// A read from a stream fell short: "Stream read error".
class EReadError : public Exception {
  public:
    using Exception::Exception;
};

// A table component was used in a way its state does not allow (for instance, renamed while open).
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// The database engine refused or failed; the message is the engine's. `ErrorCode` is the engine's
// error code (paradox::Errc as an int).
class EDBEngineError : public EDatabaseError {
  public:
    EDBEngineError(std::string message, int errorCode)
        : EDatabaseError(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

  private:
    int errorCode_;
};

}  // namespace vcl
