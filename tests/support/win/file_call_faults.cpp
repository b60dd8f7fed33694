/*
 * Swaps the file stream's table of system calls for one whose moves and writes pass through
 * counting wrappers. The constructor resets the cues and counts and then installs the table; the
 * wrappers compare their count with the cue and either fail or forward. That state belongs to the
 * whole file and is not synchronised, so streams should run on one thread meanwhile.
 */
#include "file_call_faults.h"

namespace win_test {

namespace {

// The fakes are plain functions (the table holds function pointers), so their cue lives here.
int failingMoveNumber = 0;
int movesMade = 0;
FileCallFaults::Write firstWriteFault = FileCallFaults::Write::Normal;
int writesMade = 0;

DWORD WINAPI MoveFailingOnCue(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    // Counting comes before comparing, so the first move is 1 and a cue of 0 never matches.
    if (++movesMade == failingMoveNumber) {
        ::SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    return ::SetFilePointer(file, distance, distanceHigh, method);
}

BOOL WINAPI
WriteFaultingFirst(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (++writesMade == 1) {
        switch (firstWriteFault) {
            case FileCallFaults::Write::Fails:
                *written = 0;
                ::SetLastError(ERROR_DISK_FULL);
                return FALSE;
            case FileCallFaults::Write::Short:
                // The system itself reports the shorter length, with success. The test for 0 keeps
                // count - 1 from wrapping.
                return ::WriteFile(file, buffer, count > 0 ? count - 1 : 0, written, overlapped);
            case FileCallFaults::Write::Normal:
                break;
        }
    }
    return ::WriteFile(file, buffer, count, written, overlapped);
}

vcl::TFileStreamCalls FaultyCalls(int failingMove, FileCallFaults::Write firstWrite) {
    failingMoveNumber = failingMove;
    movesMade = 0;
    firstWriteFault = firstWrite;
    writesMade = 0;
    return {
        .setFilePointer = &MoveFailingOnCue,
        .readFile = &::ReadFile,
        .writeFile = &WriteFaultingFirst,
        .getFileSizeEx = &::GetFileSizeEx,
    };
}

}  // namespace

FileCallFaults::FileCallFaults(int failingMove, Write firstWrite)
    : calls_(FaultyCalls(failingMove, firstWrite)) {}

int FileCallFaults::Moves() const {
    return movesMade;
}

}  // namespace win_test
