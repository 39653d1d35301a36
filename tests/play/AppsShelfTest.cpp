// The apps shelf: the downloaded more-games button, the sliding web-page panel, language changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppsShelf.h"
#include "LocalizationManager.h"
#include "PlayWorld.h"
#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/ImageButton.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/textures/TextureCache.h"
#include "engine/webview/WebView.h"

namespace fs = std::filesystem;

namespace {

// Runs the shelf on a host layer against a loopback HTTP server and checks what a player would
// see. Each test chooses the server's answers, calls build(), then steps the engine until
// downloads or slides have run their course. Results are read back from the host's and shelf's
// children, the saved picture, the server's hit counts, the log journal and the live web views.
// Answers and string tables are set before the build or language change that asks for them,
// because that is when the shelf reads the addresses and sends its request.
class AppsShelfTest : public PlayWorld {
 protected:
  // Some tests call this once per round, and each call points shelf_ at a new shelf. A failed
  // ASSERT returns from build() only, so the calling test carries on after it.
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
  // Needs a menu with at least one child, and gives null if the first child is no ImageButton;
  // callers use the result unchecked.
  static engine::ImageButton* itemOf(engine::Menu* menu) {
    return dynamic_cast<engine::ImageButton*>(menu->children().front());
  }
  // Counts requests of the whole shared client, not just the shelf's. Tests that look for a button
  // afterwards step a few more frames first.
  bool waitForDownloads() {
    return runUntil([] { return engine::HttpClient::shared().pendingCount() == 0; });
  }
  // One path serves all languages, so a download for one language can overwrite another's file;
  // several tests read the picture's width to tell whose it is.
  std::string imagePath() const { return engine::FileSystem::instance().writableDir() + "img.png"; }
  // Valid only while the panel has its close menu, so after a tap on the button and before the
  // page is taken away.
  engine::Vec2 closeButton() const { return centreOf(shelf_->getCloseMenu()->children().front()); }

  // Not owned: the shelf goes with its host, and the pointer must not be used after that.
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
  // World position divided by unscaled size gives the drawn scale, since the lower left corner
  // sits at the origin. A 200 x 100 picture is thus drawn at 80 x 40.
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
    // 30 pixels differs from the 200 of the server's usual picture, so the width read back tells
    // whether the older file survived.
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

TEST_F(AppsShelfTest, LanguageChangeReplacesTheButtonOnceTheNewPictureHasLanded) {
  build();
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
  engine::Menu* first = buttons().front();
  const float firstWidth = itemOf(first)->contentSize().width;

  LocalizationManager::changeLocalTo(Local::Russian);
  // Compares pointers, so a rebuilt button that merely looks the same would fail.
  EXPECT_EQ(buttons(), std::vector<engine::Menu*>{first}) << "the old button stays until the new one lands";
  ASSERT_TRUE(runUntil([&] { return server_.hits("/ru/icon.png") == 1; }));
  ASSERT_TRUE(waitForDownloads());
  step(2);
  ASSERT_EQ(buttons().size(), 1u) << "one button at a time";
  engine::Menu* second = buttons().front();
  EXPECT_EQ(shelf_->getIconMenu(), second);
  // The Russian picture is 150 wide and the English 200, so the ratio is 0.75. Both are saved
  // under the same path; a texture still cached for that path would give 1.
  EXPECT_FLOAT_EQ(itemOf(second)->contentSize().width / firstWidth, 150.0f / 200.0f)
      << "drawn from the new file, not a cached texture";

  // A failing download in the next language leaves the button as it is, still working.
  server_.answer("/en/icon.png", LoopbackServer::Answer::Failure);
  LocalizationManager::changeLocalTo(Local::English);
  ASSERT_TRUE(waitForDownloads());
  step(2);
  // The same object as before the failed download, not a replacement.
  EXPECT_EQ(buttons(), std::vector<engine::Menu*>{second});
  tap({5, 5});
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Opening);
}

// A child can press the language button again and again: one button, one picture held.
TEST_F(AppsShelfTest, ManyLanguageChangesKeepOneButtonAndOnePicture) {
  // 1024 is accepted, while a side of 1025 is refused in the size test below, so this is the
  // heaviest picture a button can hold.
  server_.answer("/en/icon.png", LoopbackServer::Answer::Picture, 1024, 1024);
  server_.answer("/ru/icon.png", LoopbackServer::Answer::Picture, 1000, 1000);
  build();
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
  // Taken with one button up, so an equal count after the loop shows that each replaced picture's
  // texture was let go.
  const size_t textures = engine::TextureCache::instance().size();
  for (int change = 0; change < 60; ++change) {
    LocalizationManager::changeLocalTo(change % 2 == 0 ? Local::Russian : Local::English);
    ASSERT_TRUE(waitForDownloads());
    step(2);
    ASSERT_EQ(buttons().size(), 1u) << "after change " << change;
  }
  // One request from build() and one for each of the 60 changes: 31 English and 30 Russian.
  EXPECT_EQ(server_.hits("/en/icon.png") + server_.hits("/ru/icon.png"), 61);
  EXPECT_EQ(engine::TextureCache::instance().size(), textures);
}

// Whatever the picture's size the button fits a small corner box, drawn at 40 % or less; a
// picture far larger than any button is refused before it is decoded.
TEST_F(AppsShelfTest, TheButtonFitsTheCornerWhateverThePicturesSize) {
  struct Case {
    int width, height;
    bool refused;
  };
  // At 40 % a 1000 x 500 picture would be 400 x 200, so its scale drops to 0.16 and it is drawn at
  // 160 x 80; 300 x 1000 becomes 48 x 160. 1025 x 10 is refused for its one long side, however few
  // pixels it has.
  for (const Case& c : {Case{200, 100, false}, Case{1000, 500, false}, Case{300, 1000, false}, Case{1025, 10, true},
                        Case{3000, 3000, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    server_.answer("/en/icon.png", LoopbackServer::Answer::Picture, c.width, c.height);
    build();
    ASSERT_TRUE(waitForDownloads());
    step(2);
    if (c.refused) {
      EXPECT_TRUE(buttons().empty());
      EXPECT_NE(journalLines("image").find("pixels a side"), std::string::npos) << journalLines("image");
      continue;
    }
    ASSERT_EQ(buttons().size(), 1u);
    engine::ImageButton* item = itemOf(buttons().front());
    const engine::Vec2 upperRight =
        item->convertToWorldSpace({item->contentSize().width, item->contentSize().height});
    if (c.width == 200) {
      EXPECT_FLOAT_EQ(item->scale(), 0.4f) << "a small picture keeps its 40 %";
    } else {
      // With the lower left corner at the origin, the larger coordinate is the longer drawn side.
      EXPECT_FLOAT_EQ(std::max(upperRight.x, upperRight.y), 160) << "a large one is scaled down to the box";
    }
    EXPECT_LE(upperRight.x, 160.01f);
    EXPECT_LE(upperRight.y, 160.01f);
    EXPECT_LE(buttons().front()->contentSize().width, 160.01f) << "the menu claims no more than the button";
  }
}

// Addresses the tables leave empty (as they ship) or fill with something no address is: no
// request and no button, in one line; a button of the language before goes.
TEST_F(AppsShelfTest, EmptyOrOverlongAddressesMeanNoRequestAndNoButton) {
  using engine::LogPriority;
  struct Case {
    const char* key;
    std::string value;
    LogPriority priority;
    const char* says;
  };
  // Over the shelf's 4 KiB, and short enough for a string table to keep.
  const std::string huge(6000, 'a');
  // An empty address is ordinary and logged at Debug, an overlong one at Warn. The long values are
  // 6000 letters plus a short address, so the logged size begins with 60 and its last two digits
  // are left open.
  const Case cases[] = {
      {"APPS_SHELF_ICON_URL_ANDROID", "", LogPriority::Debug, "APPS_SHELF_ICON_URL_ANDROID is empty"},
      {"APPS_SHELF_SITE_URL_ANDROID", "", LogPriority::Debug, "APPS_SHELF_SITE_URL_ANDROID is empty"},
      {"APPS_SHELF_ICON_URL_ANDROID", "@SERVER@/ru/icon.png?" + huge, LogPriority::Warn,
       "APPS_SHELF_ICON_URL_ANDROID is 60"},
      {"APPS_SHELF_SITE_URL_ANDROID", "@SERVER@/ru/games.html?" + huge, LogPriority::Warn,
       "APPS_SHELF_SITE_URL_ANDROID is 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.value.size()) + " bytes");
    // Only the Russian table gets the bad value; the English one still yields a button, which the
    // change must then remove.
    writeStringTable("ru", {{c.key, c.value}});
    // The round before ended in Russian, so the language is put back before the shelf is built.
    LocalizationManager::changeLocalTo(Local::English);
    build();
    ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
    const int hits = server_.hits("/ru/icon.png");
    // Drops the lines logged while building, so that only those of the language change are
    // counted.
    engine::logClearJournal();
    LocalizationManager::changeLocalTo(Local::Russian);
    step(2);
    EXPECT_EQ(engine::HttpClient::shared().pendingCount(), 0u);
    EXPECT_TRUE(buttons().empty()) << "the English button would open the Russian page";
    EXPECT_EQ(server_.hits("/ru/icon.png"), hits);
    std::vector<engine::LogRecord> lines;
    // Takes the shelf's own lines at any priority and everybody's warnings, so a stray warning
    // from another part also breaks the count of one.
    for (const engine::LogRecord& record : engine::logJournal())
      if (record.tag == "AppsShelf" || record.priority >= LogPriority::Warn) lines.push_back(record);
    ASSERT_EQ(lines.size(), 1u) << lines.front().message.substr(0, 200);
    EXPECT_EQ(lines.front().priority, c.priority);
    EXPECT_EQ(lines.front().message.find(std::string("no more-games button: ") + c.says), 0u)
        << lines.front().message;
  }
}

TEST_F(AppsShelfTest, APictureStillOnItsWayWhenTheLanguageChangesNeverCoversTheNewOne) {
  server_.answer("/en/icon.png", LoopbackServer::Answer::Held, 40, 40);
  build();
  // Makes sure the English request has reached the server and is held there before the language
  // changes.
  ASSERT_TRUE(runUntil([&] { return server_.hits("/en/icon.png") == 1; }));
  LocalizationManager::changeLocalTo(Local::Russian);
  ASSERT_TRUE(runUntil([&] { return buttons().size() == 1; }));
  server_.release();
  ASSERT_TRUE(waitForDownloads());
  // Gives the released English answer time to do harm, if it were still listened to. A saved width
  // of 40 would mean it had overwritten the Russian file.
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
  ASSERT_TRUE(runUntil([&] { return server_.hits("/ru/icon.png") == 1; }));
  ASSERT_TRUE(waitForDownloads());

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
  // The close button's height less the margin is taken off the page's height and also lowers its
  // position, keeping the page clear of the button.
  const float b = closeItem->contentSize().height - AppsShelf::kMargin;
  EXPECT_EQ(view->contentSize().width, size.width);
  EXPECT_EQ(view->contentSize().height, size.height - b);
  EXPECT_EQ(view->position().x, size.width / 2);
  EXPECT_EQ(view->position().y, size.height / 2 - b);

  // Halfway through the slide, which is over by 0.2 s, the panel must be strictly between parked
  // and open.
  runFor(0.1);
  EXPECT_GT(shelf_->position().y, -size.height);
  EXPECT_LT(shelf_->position().y, 0);
  runFor(0.1);
  EXPECT_EQ(shelf_->position().y, 0);
  EXPECT_EQ(shelf_->getPanelState(), AppsShelf::PanelState::Open);
  // World coordinates match the panel's own only once it rests at y 0, so this is checked after
  // the slide.
  engine::Vec2 corner = closeItem->convertToWorldSpace({closeItem->contentSize().width, closeItem->contentSize().height});
  EXPECT_FLOAT_EQ(corner.x, size.width - 10);
  EXPECT_FLOAT_EQ(corner.y, size.height - 10);

  tap(closeButton());
  // Covers the slide down only; the next 0.2 s covers the wait before the page and the close menu
  // are removed.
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
  // A single load shows a new view, as a reused one would have counted two.
  EXPECT_EQ(engine::WebView::liveViews().front()->loads().size(), 1u) << "a fresh page";
}

TEST_F(AppsShelfTest, RepeatedTouchesKeepOnePageAndOneCloseButton) {
  build();
  ASSERT_TRUE(runUntil([&] { return !buttons().empty(); }));
  // Looks at the shelf's children rather than getCloseMenu(), which could not reveal a second menu
  // left behind.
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
  // The close menu outlives the first tap until the page goes, so its centre can still be asked
  // for.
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
  // The button is still moving, so its centre is worked out at the moment of the tap.
  tap(closeButton());
  // Long enough for the slide back and the 0.2 s the page stays after it.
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
  // The server still holds its answer, so the count can only reach zero because the request was
  // dropped with the shelf.
  EXPECT_EQ(engine::HttpClient::shared().pendingCount(), 0u);
  server_.release();
  runFor(0.2);
  // No file at all shows that the late answer was not even saved.
  EXPECT_FALSE(fs::exists(imagePath()));
}

}  // namespace
