/*
 * Sends one request byte, then waits up to kSeatAnswerTime for one byte back; anything but
 * kSeatGiven means no seat.
 */
#include "classroom/seat_request.h"

#include <poll.h>
#include <sys/socket.h>

namespace szamolas {

bool askForSeat(int channel) {
    if (send(channel, &kSeatRequest, 1, MSG_NOSIGNAL) != 1) return false;
    pollfd answer{channel, POLLIN, 0};
    if (poll(&answer, 1, static_cast<int>(kSeatAnswerTime.count())) != 1) return false;
    char given = 0;
    return recv(channel, &given, 1, MSG_DONTWAIT) == 1 && given == kSeatGiven;
}

}  // namespace szamolas
