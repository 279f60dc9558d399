#pragma once
// BRINDLE_API marks the classes and functions the library exports; everything else in it stays hidden.

#if defined(BRINDLE_STATIC)
#define BRINDLE_API
#elif defined(_WIN32)
#if defined(BRINDLE_BUILDING)
#define BRINDLE_API __declspec(dllexport)
#else
#define BRINDLE_API __declspec(dllimport)
#endif
#else
#define BRINDLE_API __attribute__((visibility("default")))
#endif
