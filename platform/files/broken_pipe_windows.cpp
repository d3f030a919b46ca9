#include "files/broken_pipe.h"

namespace files {

void keep_running_on_broken_pipe() {}

}  // namespace files
