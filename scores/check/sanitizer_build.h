// Whether this is an address-sanitizer build, whose children need their own settings: its
// shadow takes terabytes of address space, and its leak check traces the process from a
// cloned thread, which the system-call filter refuses.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PEMI2_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMI2_ADDRESS_SANITIZED 1
#endif
#endif

namespace scores {

#ifdef PEMI2_ADDRESS_SANITIZED
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace scores
