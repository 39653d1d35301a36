#pragma once
// Keeps the key-value store's database file in the browser's storage. The module's files live
// in memory; SQLite syncs the file at every commit, and this layer answers each sync by saving
// the whole file (a few pages) to localStorage, which the browser holds once the call returns.
// So a write that the store has acknowledged survives a closed or killed tab. The file is put
// back from the browser's storage before the store opens it. Main thread only.
#include <string>

namespace engine {

class BrowserStore {
 public:
  // Copies the saved file at `databasePath` back into the module's file system (when one was
  // saved) and makes SQLite save every file it syncs under `directory`. Call once, before the
  // store opens. False when the browser gives the page no storage (the game then keeps its
  // settings for this visit only).
  static bool install(const std::string& directory, const std::string& databasePath);
  // Syncs answered by saving, and saves that the browser refused.
  static long savedCount();
  static long failedCount();
  // "saves,total ms,longest ms,bytes of the last file saved" since the last call.
  static std::string takeSaveCosts();
};

}  // namespace engine
