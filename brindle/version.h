#pragma once
// The library's version. The build reads it from here, so this is the one place to change it.

#define BRINDLE_VERSION_MAJOR 0
#define BRINDLE_VERSION_MINOR 1
#define BRINDLE_VERSION_PATCH 0
/// The version as text, "MAJOR.MINOR.PATCH".
#define BRINDLE_VERSION_STRING "0.1.0"
/// The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in `#if`.
#define BRINDLE_VERSION (BRINDLE_VERSION_MAJOR * 10000 + BRINDLE_VERSION_MINOR * 100 + BRINDLE_VERSION_PATCH)
