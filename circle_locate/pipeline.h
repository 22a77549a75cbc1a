#pragma once

#include "run_frame.h"

// The circle_locate pipeline on an open frame: the one circle of low hue, or
// else the blob box of the hue plane. Returns the exit status.
int locateCircle(RunFrame& frame);
