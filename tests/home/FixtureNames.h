/*
 * Holds two distinct GUID strings as compile-time constants for tests.
 */
#pragma once

namespace daduz::testing {

inline constexpr const char* Guid1 = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
inline constexpr const char* Guid2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

}  // namespace daduz::testing
