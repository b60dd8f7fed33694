// Every error the table engine raises reaches the program as EDBEngineError.
#pragma once

#include <utility>

#include "engine/error.h"
#include "exceptions.h"

namespace vcl {

// Raises EDBEngineError with the engine's message and its code (paradox::Errc as an int).
[[noreturn]] void RaiseDBEngineError(const paradox::Error& error);

// Runs `call`, turning an engine error into EDBEngineError; everything else passes unchanged.
template <typename Call>
decltype(auto) EngineCall(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const paradox::Error& error) {
        RaiseDBEngineError(error);
    }
}

}  // namespace vcl
