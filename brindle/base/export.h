#pragma once
// The export marks. The library exports exactly what BRINDLE_API marks (the public classes and functions);
// BRINDLE_LOCAL keeps a private member of an exported class out of the exported symbols.

#if defined(BRINDLE_STATIC)
#define BRINDLE_API
#define BRINDLE_LOCAL
#elif defined(_WIN32)
#if defined(BRINDLE_BUILDING)
#define BRINDLE_API __declspec(dllexport)
#else
#define BRINDLE_API __declspec(dllimport)
#endif
#define BRINDLE_LOCAL
#else
#define BRINDLE_API __attribute__((visibility("default")))
#define BRINDLE_LOCAL __attribute__((visibility("hidden")))
#endif
