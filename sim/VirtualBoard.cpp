#include "sim/VirtualBoard.h"
