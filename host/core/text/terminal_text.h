// Text that a program's message repeats from outside (an option's value, a path, a command
// word) made safe to print: nothing in it can move the cursor, retitle the window or make the
// terminal answer.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with every control character written as an escape and the rest as it is: C0 bytes
// and DEL as \xNN, the C1 controls U+0080 to U+009F as \uNNNN, and each byte that is not part
// of well-formed UTF-8 (raw bytes 80h to FFh among them) as \xNN.
std::string terminal_safe(std::string_view text);

}  // namespace host
