// A teacher's connection, in its own process: the live table that the
// listener keeps, passed on to the teacher's page as it changes, and the
// class record's summary as `--summary` prints it, read again whenever the
// record has taken a run; and the record itself for the download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/page_socket.h"

namespace szamolas {

// Asks the listener for the table with `key` on `channel`, then sends the
// page everything the listener sends, until the page or the listener goes.
// The page's own messages are read and dropped. Returns the process's exit
// status.
int watchClass(PageSocket& socket, int channel, std::string_view key,
               const std::optional<std::string>& logPath);

// {"summary":TEXT,"record":true,"saved":true,"malformed":N}: the summary of
// the record at `logPath` as `--summary` prints it (without the terminal's
// bold). For a server without a record, the summary null and "record"
// false; for a record not yet made, the summary of none and "saved" false;
// for one that cannot be read, the summary null and "problem":WHY.
std::string summaryMessage(const std::optional<std::string>& logPath);

// The record for the teacher's spreadsheet: its header and the runs the
// program could have written, each as the program writes it, so that no
// other line a class folder's members may have put in it goes along. Empty
// when there is no record or it cannot be read (said on standard error).
std::optional<std::string> classRecordFile(const std::optional<std::string>& logPath);

}  // namespace szamolas
