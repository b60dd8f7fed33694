// What the component layer does with the system's error texts on every system; the one Windows
// call (GetLastError) is in sys_error_win.cpp.
#include "sys_error.h"

#include "base/system_message.h"
#include "exceptions.h"

namespace vcl {

std::string SysErrorMessage(unsigned long code) {
    return paradox::SystemMessage(code);
}

void RaiseOSError(const std::string& what, unsigned long code) {
    const std::string text = code != 0 ? SysErrorMessage(code) : std::string();
    throw EOSError(text.empty() ? what : what + ". " + text, code);
}

}  // namespace vcl
