#pragma once
// Memory that runs out inside the library reaches its callers as error 7, like every other failure.

#include <brindle/object/Error.h>

#include <new>

/// Ends the body of a member of the library's API written as a function-try-block
/// (`int32_t clsX::Member() try { ... } BRINDLE_OUT_OF_MEMORY_IS_ERROR_7`): std::bad_alloc thrown anywhere inside
/// it becomes error 7. A handler of a function-try-block costs nothing until something is thrown.
#define BRINDLE_OUT_OF_MEMORY_IS_ERROR_7 \
  catch (const std::bad_alloc&) {        \
    ::brindle::RaiseOutOfMemory();       \
  }
