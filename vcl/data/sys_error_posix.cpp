// The system's error texts on POSIX systems: strerror's, for errno values.
#include <cstring>

#include "base/system_message.h"
#include "sys_error.h"

namespace vcl {

std::string SysErrorMessage(unsigned long code) {
    return paradox::TrimSystemMessage(std::strerror(static_cast<int>(code)));
}

}  // namespace vcl
