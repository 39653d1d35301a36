/*
 * Builds small scenes, steps one frame and inspects the draw calls the recording backend received.
 * The first test follows a coloured layer from points to pixel vertices and blended alpha; the
 * second counts how sprites and shapes are grouped into calls. The recorded draws are those of the
 * latest frame, so each change to the scene needs another step before it is checked.
 */
#include <gtest/gtest.h>

#include "engine/image/Image.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Node.h"
#include "engine/scene/ShapeNode.h"
#include "engine/scene/Sprite.h"
#include "engine/textures/Texture.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

using engine::Node;

TEST_F(EngineFixture, PointsBecomePixelsWithYDownAndOpacityMultipliesDownTheTree) {
  makeEngine(1920, 1080);  // 1.40625 pixels per point
  Node* parent = Node::create();
  parent->setOpacity(128);
  auto* square = engine::ColorLayer::create({10, 20, 30, 128}, 100, 50);
  square->setPosition(10, 20);
  parent->addChild(square);
  scene_->addChild(parent);
  step();
  ASSERT_EQ(backend_->draws.size(), 1u);
  const auto& v = backend_->draws[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  // Bottom-left corner (10, 20) in points.
  EXPECT_FLOAT_EQ(v[0].x, 10 * 1.40625f);
  // Points count up from the bottom and pixels down from the top: 1080 - 28.125 = 1051.875.
  EXPECT_FLOAT_EQ(v[0].y, 1080 - 20 * 1.40625f);
  // Top-right corner (110, 70).
  EXPECT_FLOAT_EQ(v[2].x, 110 * 1.40625f);
  EXPECT_FLOAT_EQ(v[2].y, 1080 - 70 * 1.40625f);
  // Red keeps its full value because opacity goes into alpha alone.
  EXPECT_EQ(v[0].r, 10);
  EXPECT_EQ(v[0].a, 64);  // 255 * 128/255 * 128/255
  // Hiding the parent must also take its child out of the frame.
  parent->setVisible(false);
  step();
  EXPECT_TRUE(backend_->draws.empty());
}

TEST_F(EngineFixture, ConsecutiveDrawsOfOneTextureShareACallAndShapesBreakTheBatch) {
  engine::Image picture;
  picture.initWithPixels(8, 8, std::vector<uint8_t>(8 * 8 * 4, 255));
  engine::Texture* texture = engine::Texture::create(*backend_, picture, "");
  ASSERT_NE(texture, nullptr);
  for (int i = 0; i < 3; ++i) {
    auto* sprite = engine::Sprite::create();
    sprite->initWithTexture(texture);
    scene_->addChild(sprite, i < 2 ? 0 : 2);  // two, then a shape, then one more
  }
  auto* shapes = engine::ShapeNode::create(1);
  shapes->drawDisc({50, 50}, 8, {1, 0, 0, 1});
  const engine::Vec2 hidden[3] = {{0, 0}, {10, 0}, {0, 10}};
  shapes->drawPolygon(hidden, {1, 0, 0, 0}, 0, {1, 0, 0, 0});  // transparent: counted, not drawn
  // Added last but drawn between the sprites, because z order 1 lies between 0 and 2.
  scene_->addChild(shapes, 1);
  step();
  ASSERT_EQ(backend_->draws.size(), 3u);
  EXPECT_EQ(backend_->draws[0].indices.size(), 12u);  // two quads
  EXPECT_EQ(backend_->draws[1].texture, nullptr);
  EXPECT_EQ(backend_->draws[2].indices.size(), 6u);
  // The disc is not counted as a polygon.
  EXPECT_EQ(shapes->polygonCount(), 1);
  shapes->clear();
  step();
  EXPECT_EQ(backend_->draws.size(), 1u) << "the two batches of sprites meet again";
}

}  // namespace
}  // namespace enginetest
