#include "GameLayer.h"

#include "engine/app/SceneManager.h"

GameLayer* GameLayer::create() { return createLayer<GameLayer>(); }

void GameLayer::doInit() {}

void GameLayer::backKeyPressed() { engine::SceneManager::instance().endProgram(); }
