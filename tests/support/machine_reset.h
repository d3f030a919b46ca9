// The program's one machine powered on afresh between tests; its hooks stay.
#pragma once

#include "machine/machine.h"

namespace pc98 {

inline void reset_machine() { machine().power(); }

}  // namespace pc98
