/*
 * Draws one untextured quad over the node's content size in the node's colour. The colour given at
 * creation is split up: red, green and blue become the node's colour and alpha its opacity, so
 * later changes to either show at the next draw.
 */
#include "engine/render/DisplayMetrics.h"
#include "engine/scene/ColorLayer.h"

#include <new>

#include "engine/base/StateWriting.h"
#include "engine/scene/RenderQueue.h"

namespace engine {

ColorLayer* ColorLayer::create(Color4B color) {
  return autoreleasedIfInitialised(new (std::nothrow) ColorLayer(),
                                   [&](ColorLayer& layer) { return layer.initWithColor(color); });
}

ColorLayer* ColorLayer::create(Color4B color, float width, float height) {
  return autoreleasedIfInitialised(new (std::nothrow) ColorLayer(),
                                   [&](ColorLayer& layer) { return layer.initWithColor(color, width, height); });
}

bool ColorLayer::initWithColor(Color4B color) {
  // The visible size is read once, so the layer does not follow a later change of it.
  Size visible = DisplayMetrics::current().visibleSize;
  return initWithColor(color, visible.width, visible.height);
}

bool ColorLayer::initWithColor(Color4B color, float width, float height) {
  if (!Layer::init()) return false;
  setColor({color.r, color.g, color.b});
  setOpacity(color.a);
  // Has to come after Layer::init, which sets the content size to the visible size.
  setContentSize({width, height});
  return true;
}

void ColorLayer::draw(RenderQueue& queue) {
  Size size = contentSize();
  // The node's opacity is already in the queue's opacity, so the colour goes in opaque.
  queue.addQuad(nullptr, Rect(0, 0, size.width, size.height), Rect(0, 0, 1, 1), Color4B(color(), 255));
}

void ColorLayer::writeStateFields(JsonWriter& writer) const { writeColorField(writer, color()); }

}  // namespace engine
