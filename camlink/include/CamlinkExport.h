// What camlink exports: the library is built with hidden symbols, and only the
// classes and functions of its public headers carry this mark.
#pragma once

#define CAMLINK_API __attribute__((visibility("default")))
