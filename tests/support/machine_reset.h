// The program's one machine powered on afresh between tests; its front end stays.
#pragma once

#include "machine/machine.h"

namespace pc98 {

inline void reset_machine() { machine().power(); }

}  // namespace pc98
