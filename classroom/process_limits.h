// The kernel's limits on the server's open files and processes. The
// listener holds one descriptor for each of its children, and every child
// is a process of the same user, so a school needs more of both than a
// login's soft limits give: the server raises them to the hard limits at
// its start and fits its own bounds within what it got.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <optional>

#include "classroom/admission.h"

namespace szamolas {

struct ProcessLimits {
    rlim_t openFiles = RLIM_INFINITY;
    rlim_t processes = RLIM_INFINITY;
};

// Raises the soft limits of open files and processes to their hard limits;
// returns the soft limits as they are then.
ProcessLimits raiseProcessLimits();

// `wanted` made to fit `limits`: the listener's descriptors beside one for
// each child, the user's other processes beside `tasksPerChild` for each
// child (the process limit counts threads: a session that keeps a record
// has its writer's too). Where the sessions do not fit, the other
// connections get a quarter of what there is.
AdmissionLimits fitAdmission(const AdmissionLimits& wanted, const ProcessLimits& limits,
                             size_t tasksPerChild = 1);

}  // namespace szamolas
