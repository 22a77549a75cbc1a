#pragma once

#include "run_frame.h"

// The box_locate pipeline on an open frame: the blob box of the hue plane,
// with the annotated photograph as the last stage image. Returns the exit
// status.
int locateBox(RunFrame& frame);
