// The apps shelf: the downloaded more-games button, the sliding web-page panel, language changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppsShelf.h"
#include "LocalizationManager.h"
#include "PlayWorld.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/webview/WebView.h"

namespace fs = std::filesystem;

namespace {

class AppsShelfTest : public PlayWorld {
 protected:
  void build() {
    makeEngine();
    shelf_ = AppsShelf::createOnLayer(host_);
    ASSERT_NE(shelf_, nullptr);
    ASSERT_EQ(shelf_->parent(), host_);
  }

  // The menus the shelf has put on the host, oldest first.
  std::vector<engine::Menu*> buttons() const {
    std::vector<engine::Menu*> menus;
    for (engine::Node* child : host_->children()) {
      if (auto* menu = dynamic_cast<engine::Menu*>(child)) menus.push_back(menu);
    }
    return menus;
  }
  static engine::ImageButton* itemOf(engine::Menu* menu) {
    return dynamic_cast<engine::ImageButton*>(menu->children().front());
  }
  bool waitForDownloads() {
    return runUntil([] { return engine::HttpClient::shared().pendingCount() == 0; });
  }
  std::string imagePath() const { return engine::FileSystem::instance().writableDir() + "img.png"; }
  engine::Vec2 closeButton() const { return centreOf(shelf_->getCloseMenu()->children().front()); }

  AppsShelf* shelf_ = nullptr;
};

TEST_F(AppsShelfTest, DownloadedPictureBecomesTheButtonInTheBottomLeftCorner) {
  build();
  EXPECT_EQ(shelf_->position().y, -shelf_->contentSize().height) << "parked below the screen";
  EXPECT_EQ(shelf_->localZOrder(), 100);
  EXPECT_TRUE(buttons().empty()) << "nothing until the picture arrives";
  ASSERT_TRUE(runUntil([&] { return !buttons().empty(); }));

  engine::Menu* menu = buttons().front();
  EXPECT_EQ(menu->localZOrder(), 5);
  EXPECT_EQ(shelf_->getIconMenu(), menu);
  engine::ImageButton* item = itemOf(menu);
  engine::Vec2 lowerLeft = item->convertToWorldSpace({0, 0});
  engine::Vec2 upperRight = item->convertToWorldSpace({item->contentSize().width, item->contentSize().height});
  EXPECT_NEAR(lowerLeft.x, 0, 1e-3);
  EXPECT_NEAR(lowerLeft.y, 0, 1e-3);
  EXPECT_NEAR(upperRight.x / item->contentSize().width, 0.4, 1e-4);
  EXPECT_NEAR(upperRight.y / item->contentSize().height, 0.4, 1e-4);

  engine::Image saved;
  ASSERT_TRUE(saved.initWithFile(imagePath()));
  EXPECT_EQ(saved.width(), 200);
  EXPECT_EQ(saved.height(), 100);
  EXPECT_EQ(server_.hits("/en/icon.png"), 1);
}

TEST_F(AppsShelfTest, NoButtonWhenTheDownloadFailsOrIsNoPictureEvenWithAnOlderFile) {
  for (LoopbackServer::Answer answer : {LoopbackServer::Answer::Failure, LoopbackServer::Answer::NotAPicture}) {
    SCOPED_TRACE(static_cast<int>(answer));
    server_.answer("/en/icon.png", answer);
    fs::create_directories(fs::path(imagePath()).parent_path());
    std::vector<uint8_t> older = pngBytes(30, 30);
    std::ofstream(imagePath(), std::ios::binary).write(reinterpret_cast<const char*>(older.data()),
                                                        static_cast<std::streamsize>(older.size()));
    build();
    ASSERT_TRUE(waitForDownloads());
    step(2);
    EXPECT_TRUE(buttons().empty());
    engine::Image kept;
    ASSERT_TRUE(kept.initWithFile(imagePath()));
    EXPECT_EQ(kept.width(), 30) << "the older file is left as it was";
  }
}

TEST_F(AppsShelfTest, LanguageChangeDownloadsTheNewPictureOverTheOldButton) {
  build();
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
  engine::Menu* first = buttons().front();

  LocalizationManager::changeLocalTo(Local::Russian);
  EXPECT_EQ(shelf_->getIconMenu(), nullptr);
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 2; }));
  EXPECT_EQ(server_.hits("/ru/icon.png"), 1);
  EXPECT_EQ(buttons().front(), first) << "the old button stays under the new one";
  engine::Menu* second = buttons().back();
  EXPECT_EQ(shelf_->getIconMenu(), second);
  EXPECT_FLOAT_EQ(itemOf(second)->contentSize().width / itemOf(first)->contentSize().width, 150.0f / 200.0f)
      << "drawn from the new file, not a cached texture";

  // A failing download in the next language leaves the buttons as they are, still working.
  server_.answer("/en/icon.png", LoopbackServer::Answer::Failure);
  LocalizationManager::changeLocalTo(Local::English);
  ASSERT_TRUE(waitForDownloads());
  step(2);
  EXPECT_EQ(buttons().size(), 2u);
  tap({5, 5});
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Opening);
}

TEST_F(AppsShelfTest, APictureStillOnItsWayWhenTheLanguageChangesNeverCoversTheNewOne) {
  server_.answer("/en/icon.png", LoopbackServer::Answer::Held, 40, 40);
  build();
  ASSERT_TRUE(runUntil([&] { return server_.hits("/en/icon.png") == 1; }));
  LocalizationManager::changeLocalTo(Local::Russian);
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
  server_.release();
  ASSERT_TRUE(waitForDownloads());
  runFor(0.2);
  ASSERT_EQ(buttons().size(), 1u);
  engine::Image saved;
  ASSERT_TRUE(saved.initWithFile(imagePath()));
  EXPECT_EQ(saved.width(), 150) << "the Russian picture";
}

TEST_F(AppsShelfTest, ButtonSlidesThePanelUpWithThePageAndCloseSlidesItAway) {
  build();
  ASSERT_TRUE(runUntil([&] { return !buttons().empty(); }));
  LocalizationManager::changeLocalTo(Local::Russian);  // the page follows the language at the touch
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 2; }));

  tap({5, 5});
  ASSERT_NE(shelf_->getWebView(), nullptr);
  ASSERT_NE(shelf_->getCloseMenu(), nullptr);
  const engine::Size size = shelf_->contentSize();
  engine::WebView* view = shelf_->getWebView();
  EXPECT_EQ(view->url(), server_.baseUrl() + "/ru/games.html");
  EXPECT_TRUE(view->scalesPageToFit());
  EXPECT_EQ(view->localZOrder(), 20);
  EXPECT_EQ(shelf_->getCloseMenu()->localZOrder(), 100);
  auto* closeItem = shelf_->getCloseMenu()->children().front();
  const float b = closeItem->contentSize().height - AppsShelf::kMargin;
  EXPECT_EQ(view->contentSize().width, size.width);
  EXPECT_EQ(view->contentSize().height, size.height - b);
  EXPECT_EQ(view->position().x, size.width / 2);
  EXPECT_EQ(view->position().y, size.height / 2 - b);

  runFor(0.1);
  EXPECT_GT(shelf_->position().y, -size.height);
  EXPECT_LT(shelf_->position().y, 0);
  runFor(0.1);
  EXPECT_EQ(shelf_->position().y, 0);
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Open);
  engine::Vec2 corner = closeItem->convertToWorldSpace({closeItem->contentSize().width, closeItem->contentSize().height});
  EXPECT_FLOAT_EQ(corner.x, size.width - 10);
  EXPECT_FLOAT_EQ(corner.y, size.height - 10);

  tap(closeButton());
  runFor(0.2);
  EXPECT_EQ(shelf_->position().y, -size.height);
  EXPECT_NE(shelf_->getWebView(), nullptr) << "the page stays 0.2 s after the slide";
  runFor(0.2);
  EXPECT_EQ(shelf_->getWebView(), nullptr);
  EXPECT_EQ(shelf_->getCloseMenu(), nullptr);
  EXPECT_TRUE(engine::WebView::liveViews().empty());
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Parked);

  tap({5, 5});
  ASSERT_EQ(engine::WebView::liveViews().size(), 1u);
  EXPECT_EQ(engine::WebView::liveViews().front()->loads().size(), 1u) << "a fresh page";
}

TEST_F(AppsShelfTest, RepeatedTouchesKeepOnePageAndOneCloseButton) {
  build();
  ASSERT_TRUE(runUntil([&] { return !buttons().empty(); }));
  auto closeMenusOnShelf = [&] {
    size_t menus = 0;
    for (engine::Node* child : shelf_->children()) menus += dynamic_cast<engine::Menu*>(child) != nullptr;
    return menus;
  };

  tap({5, 5});
  tap({5, 5});  // while it opens
  runFor(0.3);
  tap({5, 5});  // while it is open
  EXPECT_EQ(engine::WebView::liveViews().size(), 1u);
  EXPECT_EQ(closeMenusOnShelf(), 1u);

  tap(closeButton());
  tap(closeButton());  // while it closes
  runFor(0.1);
  tap({5, 5});  // the button under the panel as it closes
  runFor(0.5);
  EXPECT_TRUE(engine::WebView::liveViews().empty());
  EXPECT_EQ(closeMenusOnShelf(), 0u);
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Parked);

  // Close during the opening slide turns the panel round.
  tap({5, 5});
  runFor(0.1);
  tap(closeButton());
  runFor(0.5);
  EXPECT_EQ(shelf_->position().y, -shelf_->contentSize().height);
  EXPECT_TRUE(engine::WebView::liveViews().empty());
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Parked);
}

TEST_F(AppsShelfTest, LateDownloadAfterTheShelfIsGoneIsDropped) {
  server_.answer("/en/icon.png", LoopbackServer::Answer::Held, 40, 40);
  build();
  step();
  ASSERT_EQ(engine::HttpClient::shared().pendingCount(), 1u);
  host_->removeFromParent();
  host_ = nullptr;
  step();  // the shelf goes with its host
  EXPECT_EQ(engine::HttpClient::shared().pendingCount(), 0u);
  server_.release();
  runFor(0.2);
  EXPECT_FALSE(fs::exists(imagePath()));
}

}  // namespace
