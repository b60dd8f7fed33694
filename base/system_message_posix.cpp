// The system's error texts on POSIX systems: strerror's, for errno values.
#include <cstring>

#include "base/system_message.h"

namespace paradox {

std::string SystemMessage(unsigned long code) {
    return TrimSystemMessage(std::strerror(static_cast<int>(code)));
}

}  // namespace paradox
