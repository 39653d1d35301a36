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

  // The size of the browser's window in CSS pixels.
  web_window_width: function () { return window.innerWidth | 0; },
  web_window_height: function () { return window.innerHeight | 0; },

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
      return 0;  // storage full or refused (private mode): the caller reports it
    }
  },

  // Copies the saved file back into the module's file system; 0 when none is saved.
  web_store_restore: function (pathPtr) {
    var path = UTF8ToString(pathPtr);
    var saved = null;
    try { saved = localStorage.getItem('dotgame:' + path); } catch (e) { return 0; }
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
