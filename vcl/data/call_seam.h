// A seam for tests in front of the system calls a part of the component layer makes: a table of the
// calls, the system's own unless a test has put another in force. The file stream
// (file_stream_calls.h) and the folder listing (folder_listing_calls.h) each have one. The program
// never changes a table: it always calls the system.
#pragma once

#include <utility>

namespace vcl {

// `Calls` is a table of function pointers; `System` is the table of the system's own calls.
template <typename Calls, const Calls& System>
class CallSeam {
  public:
    // The table in force: `System` unless a Scoped is alive.
    static const Calls& InForce() noexcept { return *active_; }

    // Puts `calls` in force for its lifetime and restores the table before it on destruction. Single
    // thread only, nested in stack order, as tests use it.
    class Scoped {
      public:
        explicit Scoped(const Calls& calls) noexcept
            : calls_(calls), previous_(std::exchange(active_, &calls_)) {}
        ~Scoped() { active_ = previous_; }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

      private:
        Calls calls_;
        const Calls* previous_;
    };

  private:
    static inline const Calls* active_ = &System;
};

}  // namespace vcl
