#include "desktop/StopSignals.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <system_error>

#include "engine/base/Log.h"

namespace desktop {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;
// The handler writes a byte here for the watch's thread: writing is all a handler may do.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal) {
  // A second signal of either kind gets its default action, once the handler returns and unblocks
  // it.
  if (receivedSignal != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  receivedSignal = signal;
  const int saved = errno;
  if (signalPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);  // a full pipe already wakes
  }
  // The interrupted code may be about to read errno, which write() can change.
  errno = saved;
}

extern "C" void onBrokenPipe(int) {}

}  // namespace

void StopSignals::install() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A write to a closed pipe or socket then fails with EPIPE where it is made, and the log
  // drops the line. A handler that does nothing rather than SIG_IGN, which a program the game
  // starts (the browser) would inherit.
  struct sigaction ignore = {};
  ignore.sa_handler = onBrokenPipe;
  ignore.sa_flags = SA_RESTART;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignals::received() { return receivedSignal; }

void StopSignals::reraise() {
  const int signal = receivedSignal;
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

StopSignals::Watch::Watch(std::function<void()> wake) {
  if (signalPipe[0] < 0 || pipe2(quit_, O_CLOEXEC) != 0) {
    ENGINE_LOGW("host", "no watch for stop signals: waits are cut short to see them");
    return;
  }
  try {
    thread_ = std::thread([this, wake = std::move(wake)] {
      pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {quit_[0], POLLIN, 0}};
      for (;;) {
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        // Tested first, so a pending stop signal no longer calls `wake` once the destructor has
        // written.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
          char bytes[16];
          while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
          }
          wake();
        }
      }
    });
  } catch (const std::system_error&) {
    ENGINE_LOGW("host", "no watch for stop signals: waits are cut short to see them");
  }
}

StopSignals::Watch::~Watch() {
  if (thread_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(quit_[1], &byte, 1);
    // Joined before the descriptors close, because the thread still polls them.
    thread_.join();
  }
  for (int fd : quit_)
    if (fd >= 0) close(fd);
}

}  // namespace desktop
