// The checks' own branches are not what a fuzzer should chase, and tracing them for coverage
// costs as much again as the code under test: the fuzz build leaves them untraced. Whatever
// they call in the game and the platform is traced as ever.
#pragma once

#if defined(__clang__)
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNTRACED
#endif
