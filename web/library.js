// The browser's side of the web backends, linked into the module with --js-library.
// Everything here runs on the page's one thread; results go back into C through exported
// functions, never from inside the call that started the work.

mergeInto(LibraryManager.library, {
  // ---- HTTP over fetch() ----
  $webFetches: {},

  // Starts a GET of `url`; calls _web_fetch_finished(id, ok, status, bytes, length, message)
  // exactly once unless web_fetch_cancel(id) comes first. Time-outs: `connectMs` until the
  // response's headers, `totalMs` for the whole transfer. Bodies over `maxBytes` fail.
  web_fetch_start__deps: ['$webFetches'],
  web_fetch_start: function (id, urlPtr, connectMs, totalMs, maxBytes) {
    var url = UTF8ToString(urlPtr);
    var controller = new AbortController();
    var entry = { controller: controller, reason: '' };
    webFetches[id] = entry;
    var abortWith = function (reason) {
      if (!entry.reason) entry.reason = reason;
      controller.abort();
    };
    var connectTimer = setTimeout(function () { abortWith('no response within ' + connectMs + ' ms'); }, connectMs);
    var totalTimer = setTimeout(function () { abortWith('transfer took longer than ' + totalMs + ' ms'); }, totalMs);
    var finish = function (ok, status, bytes, message) {
      clearTimeout(connectTimer);
      clearTimeout(totalTimer);
      if (webFetches[id] !== entry) return;  // cancelled
      delete webFetches[id];
      var length = bytes ? bytes.length : 0;
      var ptr = length ? _malloc(length) : 0;
      if (length) HEAPU8.set(bytes, ptr);
      var messageLength = lengthBytesUTF8(message) + 1;
      var messagePtr = _malloc(messageLength);
      stringToUTF8(message, messagePtr, messageLength);
      _web_fetch_finished(id, ok ? 1 : 0, status, ptr, length, messagePtr);
      if (ptr) _free(ptr);
      _free(messagePtr);
      _web_wake(64 /* WebHost::kDownload */);  // the game sees the outcome on its next frame
    };
    fetch(url, { signal: controller.signal, redirect: 'follow', credentials: 'omit', cache: 'no-store' })
      .then(function (response) {
        clearTimeout(connectTimer);
        // Redirects may only lead to http or https addresses.
        if (!/^https?:/i.test(response.url || url)) throw new Error('redirected to a non-http address');
        var declared = Number(response.headers.get('Content-Length'));
        if (declared > maxBytes) { abortWith('body larger than ' + maxBytes + ' bytes'); throw new Error(entry.reason); }
        var reader = response.body.getReader();
        var chunks = [], received = 0;
        var pump = function () {
          return reader.read().then(function (step) {
            if (step.done) return;
            received += step.value.length;
            if (received > maxBytes) { abortWith('body larger than ' + maxBytes + ' bytes'); throw new Error(entry.reason); }
            chunks.push(step.value);
            return pump();
          });
        };
        return pump().then(function () {
          var body = new Uint8Array(received), at = 0;
          chunks.forEach(function (c) { body.set(c, at); at += c.length; });
          var ok = response.status >= 200 && response.status < 300;
          finish(ok, response.status, body, ok ? '' : 'HTTP status ' + response.status);
        });
      })
      .catch(function (error) {
        finish(false, 0, null, entry.reason || String(error && error.message || error));
      });
  },

  web_fetch_cancel__deps: ['$webFetches'],
  web_fetch_cancel: function (id) {
    var entry = webFetches[id];
    if (!entry) return;
    delete webFetches[id];
    entry.controller.abort();
  },

  // ---- Assets fetched on demand ----
  // The data package holds what the first frame needs; the other assets are single files under
  // the site's assets/ folder, listed in the package's on-demand.json. A file the game opens
  // before it has arrived is fetched there and then (a synchronous request: the frame waits
  // for one small file); the game names what it will need soon and those are fetched ahead in
  // the background. Deferred files (the music) are never waited for.
  // Each file is asked for by its content ('assets/x.png?v=<digest>'), so that the service
  // worker hands over the file of this build and no cache between holds another's. A download
  // that fails is tried again a few times, further apart each time; a file that still cannot be
  // had is not asked for again for a while (the game deals another picture meanwhile).
  $webAssets: { root: '', files: {}, dirs: {}, deferred: {}, inFlight: {}, failed: {}, queue: [], later: [],
                laterTimer: 0, running: 0, installed: 0, quiet: false, waited: [], fetched: [], attempts: {} },
  // Waits before the second, third and fourth try of a download ahead (ms): all four within
  // about ten seconds, however the connection fails.
  $webAssetsRetryMs: [500, 1500, 4000],
  // A file that could not be had is not fetched ahead again before this (ms); the game's own
  // opening waits this long before it blocks on the same file again.
  $webAssetsFailedForMs: 60000,
  $webAssetsFailedSyncForMs: 5000,

  $webAssetsUrl__deps: ['$webAssets'],
  $webAssetsUrl: function (relative) {
    var entry = webAssets.files[relative];
    return 'assets/' + relative + (entry && entry.sha ? '?v=' + entry.sha : '');
  },

  // The copy the service worker kept of `relative` (read by the page before the program ran), taken.
  $webAssetsTakeKept__deps: ['$webAssetsUrl'],
  $webAssetsTakeKept: function (relative) {
    var kept = Module.dotgameKeptAssets;
    if (!kept) return null;
    var key = webAssetsUrl(relative).substring(7);
    var bytes = kept[key];
    if (bytes) delete kept[key];
    return bytes || null;
  },

  // Twice at most: a frame waits for it, so there is no pause between the two.
  $webAssetsFetchSync: function (url) {
    var xhr = null;
    for (var attempt = 0; attempt < 2; ++attempt) {
      xhr = new XMLHttpRequest();
      xhr.open('GET', url, false);
      // Bytes as they come: each character of the text is one byte.
      xhr.overrideMimeType('text/plain; charset=x-user-defined');
      try { xhr.send(null); } catch (e) { xhr = null; continue; }
      if (xhr.status === 200) break;
      xhr = null;
    }
    if (!xhr) return null;
    var text = xhr.responseText;
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  },

  // Puts an arrived file into the file system, unless the game fetched it meanwhile.
  $webAssetsStore__deps: ['$webAssets', '$FS'],
  $webAssetsStore: function (relative, bytes) {
    var path = webAssets.root + '/' + relative;
    webAssets.quiet = true;
    try {
      if (!FS.analyzePath(path).exists) FS.writeFile(path, bytes);
    } finally {
      webAssets.quiet = false;
    }
    _web_wake(32 /* WebHost::kFile */);  // the music waits for its file on a frame
  },

  $webAssetsPump__deps: ['$webAssets', '$webAssetsStore', '$webAssetsUrl', '$webAssetsRetryMs'],
  $webAssetsPump: function () {
    // A few at a time, in the order asked: the next picture before the ones after it. Deferred
    // files wait until the rest is in and the child has had a few seconds: on a slow
    // connection the music must not hold up the first pictures.
    var deferredFrom = webAssets.installed + 5000;
    if (!webAssets.queue.length && webAssets.later.length && !webAssets.running) {
      var wait = deferredFrom - performance.now();
      if (wait > 0) {
        if (!webAssets.laterTimer) webAssets.laterTimer = setTimeout(function () { webAssets.laterTimer = 0; webAssetsPump(); }, wait);
      } else {
        webAssets.queue = webAssets.later;
        webAssets.later = [];
      }
    }
    while (webAssets.running < 4 && webAssets.queue.length) {
      var relative = webAssets.queue.shift();
      webAssets.running++;
      (function (relative) {
        var attempt = webAssets.attempts[relative] || 0;
        webAssets.attempts[relative] = attempt + 1;
        var retry = false;
        fetch(webAssetsUrl(relative))
          .then(function (response) {
            if (!response.ok) throw new Error('HTTP status ' + response.status);
            return response.arrayBuffer();
          })
          .then(function (buffer) {
            delete webAssets.attempts[relative];
            webAssetsStore(relative, new Uint8Array(buffer));
            webAssets.fetched.push(relative);
          })
          .catch(function (error) {
            if (attempt < webAssetsRetryMs.length) {
              retry = true;
              setTimeout(function () {
                (webAssets.deferred[relative] ? webAssets.later : webAssets.queue).push(relative);
                webAssetsPump();
              }, webAssetsRetryMs[attempt]);
              return;
            }
            delete webAssets.attempts[relative];
            webAssets.failed[relative] = performance.now();
            console.warn('W/assets: ' + relative + ' not fetched ahead: ' + error.message);
          })
          .then(function () {
            // A retry keeps its place in flight, so nothing asks for it twice meanwhile.
            if (!retry) delete webAssets.inFlight[relative];
            webAssets.running--;
            webAssetsPump();
          });
      })(relative);
    }
  },

  $webAssetsPresent__deps: ['$webAssets', '$FS'],
  $webAssetsPresent: function (relative) {
    webAssets.quiet = true;
    try { return FS.analyzePath(webAssets.root + '/' + relative).exists; } finally { webAssets.quiet = false; }
  },

  $webAssetsRecentlyFailed__deps: ['$webAssets'],
  $webAssetsRecentlyFailed: function (relative, forMs) {
    var at = webAssets.failed[relative];
    return at !== undefined && performance.now() - at < forMs;
  },

  $webAssetsAhead__deps: ['$webAssets', '$webAssetsPump', '$webAssetsPresent', '$webAssetsStore', '$webAssetsTakeKept',
                          '$webAssetsRecentlyFailed', '$webAssetsFailedForMs'],
  $webAssetsAhead: function (relative) {
    if (!webAssets.files[relative] || webAssets.inFlight[relative] || webAssetsRecentlyFailed(relative, webAssetsFailedForMs) ||
        webAssetsPresent(relative)) return;
    var kept = webAssetsTakeKept(relative);
    if (kept) {
      webAssetsStore(relative, kept);
      webAssets.fetched.push(relative);
      return;
    }
    webAssets.inFlight[relative] = true;
    (webAssets.deferred[relative] ? webAssets.later : webAssets.queue).push(relative);
    webAssetsPump();
  },

  // Reads the list at `indexPath` and answers lookups under `root` from it. 0 without a list.
  web_assets_install__deps: ['$webAssets', '$webAssetsFetchSync', '$webAssetsAhead', '$webAssetsTakeKept', '$webAssetsUrl',
                              '$webAssetsRecentlyFailed', '$webAssetsFailedSyncForMs', '$FS', '$MEMFS'],
  web_assets_install: function (rootPtr, indexPathPtr) {
    var index;
    try { index = JSON.parse(FS.readFile(UTF8ToString(indexPathPtr), { encoding: 'utf8' })); } catch (e) { return 0; }
    var root = UTF8ToString(rootPtr);
    webAssets.root = root;
    webAssets.files = index.files;
    webAssets.installed = performance.now();
    Object.keys(index.files).forEach(function (relative) {
      var parts = relative.split('/');
      for (var i = 1; i < parts.length; ++i) webAssets.dirs[root + '/' + parts.slice(0, i).join('/')] = true;
    });
    (index.deferred || []).forEach(function (relative) { webAssets.deferred[relative] = true; });
    Module.dotgameAssets = webAssets;  // for the tests and the figures

    var dirOps = MEMFS.ops_table.dir.node;
    var lookup = dirOps.lookup;
    dirOps.lookup = function (parent, name) {
      try {
        return lookup(parent, name);
      } catch (e) {
        if (!(e instanceof FS.ErrnoError) || e.errno !== {{{ cDefine('ENOENT') }}}) throw e;
        var path = FS.getPath(parent) + '/' + name;
        if (webAssets.dirs[path]) return MEMFS.createNode(parent, name, {{{ cDefine('S_IFDIR') }}} | 511, 0);
        var relative = path.substring(root.length + 1);
        if (path.lastIndexOf(root + '/', 0) !== 0 || !webAssets.files[relative] || webAssets.quiet) throw e;
        // A kept file is here already, deferred or not: it is served at once.
        var bytes = webAssetsTakeKept(relative);
        if (!bytes && webAssets.deferred[relative]) {
          webAssetsAhead(relative);
          throw e;
        }
        if (!bytes) {
          if (webAssetsRecentlyFailed(relative, webAssetsFailedSyncForMs)) throw e;
          bytes = webAssetsFetchSync(webAssetsUrl(relative));
          if (!bytes) {
            console.warn('W/assets: ' + relative + ' could not be fetched');
            webAssets.failed[relative] = performance.now();
            throw e;
          }
          delete webAssets.failed[relative];
          webAssets.waited.push(relative);
        } else {
          webAssets.fetched.push(relative);
        }
        var node = MEMFS.createNode(parent, name, {{{ cDefine('S_IFREG') }}} | 438, 0);
        node.contents = bytes;
        node.usedBytes = bytes.length;
        return node;
      }
    };
    return 1;
  },

  // Fetches ahead the assets named one a line (relative to the root); a line ending in '/'
  // names every listed file under it.
  web_assets_ahead__deps: ['$webAssets', '$webAssetsAhead'],
  web_assets_ahead: function (listPtr) {
    UTF8ToString(listPtr).split('\n').forEach(function (line) {
      if (!line) return;
      if (line.charAt(line.length - 1) === '/') {
        Object.keys(webAssets.files).forEach(function (relative) {
          if (relative.lastIndexOf(line, 0) === 0) webAssetsAhead(relative);
        });
      } else {
        webAssetsAhead(line);
      }
    });
  },

  // 1 when `name` (a path under the root, or a name a search path would find) is a deferred
  // file still on its way; its fetch is started.
  web_asset_on_its_way__deps: ['$webAssets', '$webAssetsAhead', '$webAssetsPresent', '$webAssetsRecentlyFailed', '$webAssetsFailedForMs'],
  web_asset_on_its_way: function (namePtr) {
    var name = UTF8ToString(namePtr);
    if (name.lastIndexOf(webAssets.root + '/', 0) === 0) name = name.substring(webAssets.root.length + 1);
    var found = Object.keys(webAssets.deferred).filter(function (relative) {
      return relative === name || relative.endsWith('/' + name);
    })[0];
    if (!found || webAssetsRecentlyFailed(found, webAssetsFailedForMs) || webAssetsPresent(found)) return 0;
    webAssetsAhead(found);
    return 1;
  },

  // ---- The page around the game ----
  // A web page for the player, in a tab of its own (publishers' pages often refuse frames).
  web_open_page: function (urlPtr) {
    var opened = window.open(UTF8ToString(urlPtr), '_blank', 'noopener,noreferrer');
    return opened === null ? 0 : 1;
  },

  // Tells the page that frames are on screen, the game's end, and the store's acknowledgements.
  // SDL's audio, built outside emscripten's own ports, calls these two library functions.
  web_page_event__deps: ['$autoResumeAudioContext', '$dynCall'],
  web_page_event: function (namePtr, value) {
    var name = UTF8ToString(namePtr);
    if (Module.onGameEvent) Module.onGameEvent(name, value);
  },

  // The browser's back gesture as the game's back key: one history entry of our own is kept on
  // top, so going back stays on the page and reaches the game instead.
  web_watch_back: function () {
    if (!window.history || !history.pushState) return;
    history.pushState({ dotgame: true }, '');
    window.addEventListener('popstate', function () {
      if (Module.gameEnded) return;
      history.pushState({ dotgame: true }, '');
      _web_back_pressed();
    });
  },

  // The page's touches, mouse and keys wake the frame loop; SDL's own handlers queue them for
  // that frame. A mouse moving with no button down wakes nothing.
  web_watch_input: function () {
    var wake = function () { _web_wake(16 /* WebHost::kInput */); };
    var options = { passive: true, capture: true };
    ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'mousedown', 'mouseup', 'keydown', 'keyup'].forEach(function (type) {
      window.addEventListener(type, wake, options);
    });
    window.addEventListener('mousemove', function (e) { if (e.buttons) wake(); }, options);
  },

  // The frame's size in the device's pixels, as the page chose it for its window (0 when the
  // page chose none).
  web_frame_width: function () { return Module.dotgameFrame ? Module.dotgameFrame[0] | 0 : 0; },
  web_frame_height: function () { return Module.dotgameFrame ? Module.dotgameFrame[1] | 0 : 0; },

  // The browser's preferred language, as the game's locale.
  web_language: function (bufferPtr, size) {
    var language = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
    var params = new URLSearchParams(location.search);
    if (params.get('lang')) language = params.get('lang');
    stringToUTF8(language, bufferPtr, size);
  },

  // ---- The store's file, kept in the browser's storage ----
  // localStorage is written synchronously: once setItem returns, the browser holds the bytes,
  // whatever happens to the tab afterwards.
  web_store_save: function (pathPtr, bytesPtr, length) {
    var path = UTF8ToString(pathPtr);
    var bytes = HEAPU8.subarray(bytesPtr, bytesPtr + length);
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    try {
      localStorage.setItem('dotgame:' + path, btoa(text));
      return 1;
    } catch (e) {
      // Storage full or refused (private mode): the caller logs it, the page tells the parent.
      if (Module.onGameEvent) Module.onGameEvent('store-refused', 0);
      return 0;
    }
  },

  // Copies the saved file back into the module's file system; 0 when none is saved.
  web_store_restore: function (pathPtr) {
    var path = UTF8ToString(pathPtr);
    var saved = null;
    try {
      saved = localStorage.getItem('dotgame:' + path);
    } catch (e) {
      if (Module.onGameEvent) Module.onGameEvent('store-refused', 0);
      return 0;
    }
    if (!saved) return 0;
    var text = atob(saved);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    var dir = path.substring(0, path.lastIndexOf('/'));
    try { FS.mkdirTree(dir); } catch (e) {}
    FS.writeFile(path, bytes);
    return 1;
  },
  web_store_restore__deps: ['$FS'],
});
