// The system's last error on Windows: GetLastError, read right after the call that failed.
#include <windows.h>

#include "sys_error.h"

namespace vcl {

void RaiseLastOSError(const std::string& what) {
    RaiseOSError(what, ::GetLastError());
}

}  // namespace vcl
