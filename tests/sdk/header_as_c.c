/* The SDK header stays usable from C. */
#include "sdk/tolvexapi.h"
