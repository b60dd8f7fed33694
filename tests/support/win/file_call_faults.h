// Faults in the file stream's system calls, for the paths that a healthy disk never takes.
#pragma once

#include "vcl/data/file_stream_calls.h"

namespace win_test {

// While alive, every TFileStream calls the system through fakes that fail on cue: the `failingMove`-th
// move (counted from 1 over all streams; 0 for none) reports INVALID_SET_FILE_POINTER without moving,
// and the first write does what `firstWrite` says. Reads and the other moves and writes go to the
// system. One at a time.
class FileCallFaults {
  public:
    enum class Write {
        Normal,
        Fails,  // FALSE, nothing written, ERROR_DISK_FULL
        Short,  // all but the last byte written and reported, as a disk that fills up half way
    };
    FileCallFaults(int failingMove, Write firstWrite);
    int Moves() const;  // moves made so far, the failed one included

  private:
    vcl::ScopedFileStreamCalls calls_;
};

}  // namespace win_test
