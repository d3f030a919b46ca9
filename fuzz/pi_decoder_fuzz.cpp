// libFuzzer target for the Pi decoder and the kit's loader: header parsing, full decoding and
// pi_load of arbitrary bytes. Run with scripts/fuzz.sh pi_decoder; the seed corpus is
// fuzz/corpus/pi_decoder, which the tests replay.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pi_decoder_check.h"

namespace {

// The check works on files in the current directory: a scratch directory of its own, entered
// for each input only, so that paths given to libFuzzer keep their meaning.
int scratch_dir = -1, own_dir = -1;
char scratch_path[] = "/tmp/pemi2-fuzz-XXXXXX";

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(scratch_path)) std::abort();
  std::atexit(remove_scratch);
  scratch_dir = open(scratch_path, O_RDONLY | O_DIRECTORY);
  own_dir = open(".", O_RDONLY | O_DIRECTORY);
  if (scratch_dir < 0 || own_dir < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fchdir(scratch_dir) != 0) std::abort();
  const std::string failure = fuzz_check::check_pi_decoder(data, size);
  if (fchdir(own_dir) != 0) std::abort();
  if (!failure.empty()) {
    std::fprintf(stderr, "pi_decoder: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
