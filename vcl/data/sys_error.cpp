#include "sys_error.h"

#include "exceptions.h"

namespace vcl {

void RaiseOSError(const std::string& what, unsigned long code) {
    const std::string text = code != 0 ? SysErrorMessage(code) : std::string();
    throw EOSError(text.empty() ? what : what + ". " + text, code);
}

}  // namespace vcl
