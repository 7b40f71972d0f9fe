// STRMINE_SANITIZED is defined when the code is built with AddressSanitizer or ThreadSanitizer,
// whose shadow memory rules out address-space limits and similar probes of the real process.
#ifndef STRMINE_TESTS_SANITIZER_BUILD_H
#define STRMINE_TESTS_SANITIZER_BUILD_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STRMINE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STRMINE_SANITIZED 1
#endif
#endif

#endif
