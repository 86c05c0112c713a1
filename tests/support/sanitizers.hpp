#pragma once

// Whether the code under test was built with a sanitizer, whose runtime changes what a test may
// expect of memory and threads.
namespace testsupport {

#if defined(__SANITIZE_THREAD__)
constexpr bool builtWithThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool builtWithThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool builtWithThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool builtWithSanitizer = true;
#elif defined(__has_feature)
constexpr bool builtWithSanitizer = __has_feature(address_sanitizer) || builtWithThreadSanitizer;
#else
constexpr bool builtWithSanitizer = builtWithThreadSanitizer;
#endif

}  // namespace testsupport
