// box_locate IMAGE [PREFIX]
//
// Finds the largest high-hue region of a photograph and prints its rotated
// bounding box as JSON. With a PREFIX, every stage is also written as PNG.
#include "pipeline.h"
#include "run_frame.h"

namespace {

const LocatorProgram kBoxLocate{
    "box_locate",
    "Finds the largest region of the photograph whose hue is above 100 (of 0-179),\n"
    "thinned by two pixels and clear of the border, and prints its minimum-area\n"
    "rotated rectangle as JSON.",
    "the box report (JSON) on standard output", locateBox};

}  // namespace

int main(int argc, char** argv) { return runLocator(kBoxLocate, argc, argv); }
