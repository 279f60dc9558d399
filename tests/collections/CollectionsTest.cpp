// Node lists, named node maps and the keyed collection behind them.

#include "TestSupport.h"
