// Traces the octopus for a fixed number of frames (default 1200), for counting instructions
// per frame under callgrind (tests/perf/run.sh collects only inside Engine::frame).
// usage: perf_frame_probe [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "NullRenderBackend.h"
#include "OctopusTracer.h"
#include "PerfGame.h"

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1200;
  PerfGame game(std::make_unique<NullRenderBackend>(1366, 768), {OctopusTracer::kOctopus});
  OctopusTracer tracer(game);
  if (!tracer.ok()) {
    std::fprintf(stderr, "perf_frame_probe: the octopus was not dealt\n");
    return 1;
  }
  long tracings = 0;
  for (long i = 0; i < frames; ++i) {
    if (tracer.step()) {
      tracer.dealAgain();
      ++tracings;
    }
  }
  std::printf("{\"frames\": %ld, \"tracings\": %ld}\n", frames, tracings);
  return 0;
}
