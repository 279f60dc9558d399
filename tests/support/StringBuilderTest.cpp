// The string builder: growth by chunks, insertion and removal positions, searching.

#include "TestSupport.h"

#include <brindle/support/clsStringBuilder.h>
