// POSIX implementation of the platform layer (to be completed).
#include "platform/platform.h"
