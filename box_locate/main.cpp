// box_locate IMAGE [PREFIX]
//
// Finds the largest high-hue region of a photograph and prints its rotated
// bounding box as JSON. With a PREFIX, every stage is also written as PNG.
#include "pipeline.h"
#include "run_frame.h"

int main(int argc, char** argv) { return runLocator("box_locate", locateBox, argc, argv); }
