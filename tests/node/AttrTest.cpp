// Attribute objects and input holders as value objects.

#include "TestSupport.h"
