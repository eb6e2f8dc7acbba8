#pragma once
// TVQ_ASAN is 1 in a build with AddressSanitizer, whichever compiler made it (GCC names it with a
// macro of its own, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define TVQ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVQ_ASAN 1
#endif
#endif
#ifndef TVQ_ASAN
#define TVQ_ASAN 0
#endif
