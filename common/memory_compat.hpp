#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

// What <memory> lacks in some standard library that a build uses, in its place where the build
// finds it missing (see common/CMakeLists.txt), and the library's own everywhere else.
namespace compat {

#ifdef MISSING_MAKE_UNIQUE_FOR_OVERWRITE
// An array of `size` elements left unset, as std::make_unique_for_overwrite makes it: the libc++
// of clang 14, which the web build uses, has none.
template <class Array>
std::unique_ptr<Array> make_unique_for_overwrite(std::size_t size) {
    static_assert(std::is_unbounded_array_v<Array>, "only an array of a size given at run time");
    return std::unique_ptr<Array>(new std::remove_extent_t<Array>[size]);
}
#else
using std::make_unique_for_overwrite;
#endif

}  // namespace compat
