/*
 * Defines the special members of Backends here, where the included headers complete the types its
 * unique_ptr slots own, as deleting them requires.
 */
#include "engine/backends/Backends.h"

#include "engine/audio/AudioBackend.h"
#include "engine/net/HttpTransport.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderBackend.h"
#include "engine/webview/WebViewBackend.h"

namespace engine {

Backends::Backends() = default;
Backends::~Backends() = default;
Backends::Backends(Backends&&) noexcept = default;
Backends& Backends::operator=(Backends&&) noexcept = default;

}  // namespace engine
