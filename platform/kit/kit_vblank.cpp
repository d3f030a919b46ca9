// The kit's vertical-blank wait: returns when the display reaches its next vertical blank.
#include "kit/kit.h"
#include "machine/machine.h"

void wait_vblank() { pc98::machine().wait_vblank(); }
