/*
 * Starts the opener program as a child process for each address and reaps the children later
 * without blocking. A load first collects the openers that have exited, then spawns a new one and
 * keeps its pid; the destructor makes one last pass.
 */
#include "engine/backends/desktop/DesktopWebViewBackend.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"

extern char** environ;

namespace engine {

DesktopWebViewBackend::DesktopWebViewBackend(std::string opener) : opener_(std::move(opener)) {}

DesktopWebViewBackend::~DesktopWebViewBackend() { collectOpeners(); }

bool DesktopWebViewBackend::load(int, const std::string& url) {
  collectOpeners();
  // An argument vector, not a command line: the address reaches the opener as one argument,
  // whatever quotes, spaces or semicolons it holds.
  std::string program = opener_;
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t child = 0;
  int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    ENGINE_LOGW("webview", "cannot start %s to open %s: %s", program.c_str(), url.c_str(), std::strerror(error));
    return false;
  }
  children_.push_back(child);
  // True says only that the opener was started: its exit status is read later and dropped.
  return true;
}

void DesktopWebViewBackend::collectOpeners() {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t child) {
                                   int status = 0;
                                   pid_t done = waitpid(child, &status, WNOHANG);
                                   // waitpid gives 0 while the child still runs, which keeps it
                                   // listed; a negative result leaves nothing to wait for.
                                   return done == child || done < 0;
                                 }),
                  children_.end());
}

}  // namespace engine
