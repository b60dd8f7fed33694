// A folder's lock files read for what they record (engine/lock_file.h), by path.
#pragma once

#include <string>

#include "engine/lock_file.h"

namespace vcl {

// The lock file of `kind` at `path`. Raises EDBEngineError when it cannot be opened or read; a file of
// another size or shape reads as one whose layout is unknown.
paradox::LockFile ReadLockFile(paradox::LockKind kind, const std::string& path);

}  // namespace vcl
