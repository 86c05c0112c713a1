#pragma once

// Whether this build has a sanitizer, whose runtime changes what a program may ask of threads
// and memory, and what a test may expect of them.
namespace build {

#if defined(__SANITIZE_THREAD__)
constexpr bool withThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool withThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool withThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool withSanitizer = true;
#elif defined(__has_feature)
constexpr bool withSanitizer = __has_feature(address_sanitizer) || withThreadSanitizer;
#else
constexpr bool withSanitizer = withThreadSanitizer;
#endif

}  // namespace build
