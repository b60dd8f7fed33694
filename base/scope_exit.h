// Undoing one thing when a scope ends, however it ends: the action runs from the destructor, also
// while an exception passes.
#pragma once

#include <utility>

namespace paradox {

// Runs `action` once when it goes out of scope. Not copyable or movable: it belongs to the scope it
// was declared in. The action must not throw (it may run during unwinding).
//
//   const HCURSOR previous = ::SetCursor(wait);
//   const ScopeExit restore([previous] { ::SetCursor(previous); });
template <typename Action>
class [[nodiscard]] ScopeExit {
  public:
    explicit ScopeExit(Action action) noexcept(noexcept(Action(std::move(action))))
        : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }

    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    Action action_;
};

}  // namespace paradox
