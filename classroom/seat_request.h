// A session's seat in the class, asked for over the process's socketpair
// with the listener: one datagram of one byte each way. The listener counts
// the sessions, since only it sees them all; it reads nothing a browser
// sent, only this byte from its own child.
#pragma once

#include <chrono>

namespace szamolas {

inline constexpr char kSeatRequest = 'S';
inline constexpr char kSeatGiven = 'Y';
inline constexpr char kClassFull = 'F';

// The listener answers at once from its one wait; a listener that does not
// answer in this long is busy ending, and the class counts as full.
inline constexpr std::chrono::milliseconds kSeatAnswerTime{2000};

// In a connection's process: asks the listener on `channel` for a seat.
// False when the class is full, when no answer comes in time, or when a
// signal interrupts the wait (the caller looks for an ending signal).
bool askForSeat(int channel);

}  // namespace szamolas
