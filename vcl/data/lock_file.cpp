/*
 * Opens and decodes the file within one EngineCall, so both failures surface alike.
 */
#include "lock_file.h"

#include "engine/file.h"
#include "engine_error.h"

namespace vcl {

paradox::LockFile ReadLockFile(paradox::LockKind kind, const std::string& path) {
    return EngineCall([&] { return paradox::readLockFile(kind, paradox::File(path)); });
}

}  // namespace vcl
