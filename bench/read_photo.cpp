// read_photo IMAGE
//
// What both programs do before their own stages, and nothing else: start,
// apply their OpenCV settings, read and check the file, decode it and make
// the hue plane. The floor under either program's time on a photograph.
#include "run_frame.h"

namespace {

int readOnly(RunFrame&) { return kExitReport; }

const LocatorProgram kReadPhoto{"read_photo", "Reads the photograph as both programs do, and stops there.",
                                "nothing", readOnly};

}  // namespace

int main(int argc, char** argv) { return runLocator(kReadPhoto, argc, argv); }
