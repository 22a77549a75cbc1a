// circle_locate IMAGE [PREFIX]
//
// Reports the one circle of low hue in a photograph; when there is not exactly
// one, falls back to the rotated box of the largest high-hue region. With a
// PREFIX, every stage is also written as PNG.
#include "pipeline.h"
#include "run_frame.h"

namespace {

const LocatorProgram kCircleLocate{
    "circle_locate",
    "Looks for circles in the photograph's low-hue mask (hue 100 or less, of 0-179)\n"
    "and prints the one circle it finds as JSON; when it finds none or several, it\n"
    "prints the rotated rectangle of the largest high-hue region instead. Without\n"
    "a PREFIX a run mostly takes about as long as box_locate's, at most about\n"
    "twice, on camera frames too; a busy photograph with exactly one circle, or\n"
    "an upright one whose circles lie close together, takes a few times longer.\n"
    "With a PREFIX its circle search estimates every candidate circle, which\n"
    "takes minutes on large, busy photographs (with progress shown on a\n"
    "terminal).",
    "the report (JSON) on standard output: the one circle found, with its\n"
    "       radius as width and height, or else the box",
    locateCircle};

}  // namespace

int main(int argc, char** argv) { return runLocator(kCircleLocate, argc, argv); }
