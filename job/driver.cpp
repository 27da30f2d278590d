// Placeholder for the driver operations.
#include "job/driver.h"
