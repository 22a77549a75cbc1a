// circle_locate IMAGE [PREFIX]
//
// Reports the one circle of low hue in a photograph; when there is not exactly
// one, falls back to the rotated box of the largest high-hue region. With a
// PREFIX, every stage is also written as PNG.
#include "pipeline.h"
#include "run_frame.h"

int main(int argc, char** argv) { return runLocator("circle_locate", locateCircle, argc, argv); }
