/* Preloaded into a program under test (LD_PRELOAD): every malloc of more than
   PEMI2_FAIL_MALLOC_ABOVE bytes fails as if memory had run out, so a test can make one large
   allocation fail without limiting the whole address space. glibc's own allocator serves
   everything else, so free() and realloc() stay consistent. */
#include <errno.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);

static size_t limit(void) {
  static size_t cached = 0;
  if (cached == 0) {
    const char* text = getenv("PEMI2_FAIL_MALLOC_ABOVE");
    cached = text && *text ? (size_t)strtoull(text, NULL, 10) : (size_t)-1;
    if (cached == 0) cached = (size_t)-1;
  }
  return cached;
}

void* malloc(size_t size) {
  if (size > limit()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}
