// Placeholder for the job loop.
#include "job/job.h"

int FilterMain(int, char**) { return 0; }
