/*
 * Carries an engine error's text and numeric code over into EDBEngineError.
 */
#include "engine_error.h"

namespace vcl {

void RaiseDBEngineError(const paradox::Error& error) {
    throw EDBEngineError(error.what(), static_cast<int>(error.code()));
}

}  // namespace vcl
