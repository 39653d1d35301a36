/*
 * Holds the process-wide application pointer: the first object constructed claims it.
 */
#include "engine/app/Application.h"

#include "engine/base/Log.h"

namespace engine {
namespace {

Application* current = nullptr;

}  // namespace

Application::Application() {
  ENGINE_CHECK(current == nullptr, "a second Application was created; the first one stays the application");
  if (!current) current = this;
}

Application::~Application() {
  // An extra object going away must not unregister the first one.
  if (current == this) current = nullptr;
}

Application* Application::instance() { return current; }

}  // namespace engine
