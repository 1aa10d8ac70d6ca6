// The game's data directory in the browser: an in-memory directory whose files are kept in
// IndexedDB. Loaded before main starts; afterwards persist() copies what changed.
//
// Why a tab closed during a save never leaves a broken session: persist() takes its copy of
// every changed file synchronously, between two of the game's tasks, so each file is whole
// (the game writes by temporary-and-rename, and never across tasks); then it writes all of them
// in ONE IndexedDB transaction, which the browser commits whole or not at all. A tab closed
// before the commit keeps the previous copy: the old session or the new, never a mix.
// One transaction runs at a time, and at most one more is asked for while it runs.
//
// Only the tab that holds the profile's lock (TabLock.js) loads and writes: main waits until
// this tab holds it.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  addRunDependency('orbvane-storage');
  var load = Module['orbvaneStorage'].load;
  if (Module['orbvaneTabLock']) Module['orbvaneTabLock'].acquire(load); else load();
});

Module['orbvaneStorage'] = (function () {
  var DIR = '/data';
  var DB = 'orbvane';
  var STORE = 'files';
  var db = null;
  var saved = {};        // name -> {id, size}: what IndexedDB holds
  var savedAt = 0;       // Date.now() when that copy was taken
  var running = false;   // a transaction is in flight
  var again = false;     // and another was asked for meanwhile
  var complained = false;
  var retryAt = 0;       // after a failed save, routine checks wait until then
  var stopped = false;   // the game moved to another tab: nothing more is written

  function log(text) { (Module['printErr'] || console.warn)(text); }

  // Temporaries of atomic writes, SQLite's shared-memory index and the lock are rebuilt at
  // every start, and the log is the console's in a page: only the game's own files are kept.
  function kept(name) {
    return name.indexOf('.tmp.') < 0 && !/-shm$/.test(name) && !/-journal$/.test(name) &&
      name !== 'orbvane.lock' && name !== 'orbvane.log';
  }

  // name (relative to DIR) -> MEMFS node, for every regular file under DIR.
  function files() {
    var out = {};
    var walk = function (dir, prefix) {
      FS.readdir(dir).forEach(function (entry) {
        if (entry === '.' || entry === '..') return;
        var path = dir + '/' + entry;
        var node = FS.lookupPath(path).node;
        if (FS.isDir(node.mode)) walk(path, prefix + entry + '/');
        else if (FS.isFile(node.mode) && kept(prefix + entry)) out[prefix + entry] = node;
      });
    };
    try { walk(DIR, ''); } catch (e) { log('Storage: cannot list ' + DIR + ': ' + e); }
    return out;
  }

  function state(node) { return {id: node.id, size: node.usedBytes}; }

  // Files written, replaced or removed since the saved copy was taken. A file written in the
  // same millisecond as that copy counts as changed, so no write is ever missed.
  function changes(now) {
    var put = [];
    var removed = [];
    Object.keys(now).forEach(function (name) {
      var node = now[name];
      var before = saved[name];
      if (!before || before.id !== node.id || before.size !== node.usedBytes || node.timestamp >= savedAt)
        put.push(name);
    });
    Object.keys(saved).forEach(function (name) { if (!now[name]) removed.push(name); });
    return {put: put, removed: removed};
  }

  function mkdirs(path) {
    var parts = path.split('/');
    parts.pop();
    if (parts.length) FS.mkdirTree(DIR + '/' + parts.join('/'));
  }

  // Main waits on the run dependency 'orbvane-storage' (added by the preRun above) until done.
  function load() {
    FS.mkdirTree(DIR);
    var finished = false;
    var finish = function (problem) {
      if (finished) return;
      finished = true;
      if (problem) log('Storage: ' + problem + '; the game keeps its data for this visit only');
      var now = files();
      saved = {};
      Object.keys(now).forEach(function (name) { saved[name] = state(now[name]); });
      savedAt = Date.now() + 1;
      removeRunDependency('orbvane-storage');
    };
    var request;
    try {
      request = indexedDB.open(DB, 1);
    } catch (e) {
      finish('IndexedDB is not available (' + e + ')');
      return;
    }
    request.onupgradeneeded = function () { request.result.createObjectStore(STORE); };
    request.onerror = function () { finish('IndexedDB cannot be opened (' + request.error + ')'); };
    request.onblocked = function () { finish('IndexedDB is held by another copy of the game'); };
    request.onsuccess = function () {
      var opened = request.result;
      var tx;
      try {
        tx = opened.transaction(STORE, 'readonly');
      } catch (e) {
        finish('IndexedDB cannot be read (' + e + ')');
        return;
      }
      var loaded = 0;
      var cursor = tx.objectStore(STORE).openCursor();
      cursor.onsuccess = function () {
        var c = cursor.result;
        if (!c) return;
        try {
          mkdirs(c.key);
          FS.writeFile(DIR + '/' + c.key, c.value);
          loaded++;
        } catch (e) {
          log('Storage: cannot restore ' + c.key + ': ' + e);
        }
        c.continue();
      };
      tx.oncomplete = function () {
        db = opened;
        // Another tab upgrading the database closes ours; this one then stops saving.
        db.onversionchange = function () { db.close(); db = null; };
        if (loaded) log('Storage: ' + loaded + ' file(s) restored');
        finish(null);
      };
      tx.onerror = function () { finish('IndexedDB read failed (' + tx.error + ')'); };
    };
  }

  // Copies every changed file into IndexedDB, in one transaction. Cheap when nothing changed:
  // it only lists the directory. After a failed save (a full quota) the per-frame checks rest
  // for a few seconds; an urgent one (pause, quit) tries at once.
  function persist(urgent) {
    if (!db || stopped) return;
    if (running) {
      if (urgent) again = 'urgent';
      else if (!again) again = true;
      return;
    }
    if (!urgent && Date.now() < retryAt) return;
    var now = files();
    var diff = changes(now);
    if (!diff.put.length && !diff.removed.length) return;
    var takenAt = Date.now();
    var copies = {};
    var next = {};
    Object.keys(now).forEach(function (name) { next[name] = state(now[name]); });
    diff.put.forEach(function (name) { copies[name] = FS.readFile(DIR + '/' + name); });
    var tx;
    try {
      tx = db.transaction(STORE, 'readwrite');
      var store = tx.objectStore(STORE);
      diff.put.forEach(function (name) { store.put(copies[name], name); });
      diff.removed.forEach(function (name) { store.delete(name); });
      // Commit now rather than when the page next idles: a page that is being closed may
      // not get that far.
      if (tx.commit) tx.commit();
    } catch (e) {
      // Nothing of a half-made transaction may land: all of it or none.
      if (tx) { try { tx.abort(); } catch (ignored) {} }
      if (!complained) log('Storage: cannot save (' + e + ')');
      complained = true;
      retryAt = Date.now() + 5000;
      return;
    }
    running = true;
    var settle = function (ok) {
      running = false;
      if (ok) {
        saved = next;
        savedAt = takenAt;
      } else {
        retryAt = Date.now() + 5000;
        if (!complained) log('Storage: saving failed (' + tx.error + '); the previous copy is kept');
        complained = true;
      }
      if (again) {
        var urgentAgain = again === 'urgent';
        again = false;
        persist(urgentAgain);
      }
    };
    tx.oncomplete = function () { settle(true); };
    tx.onabort = function () { settle(false); };
  }

  // The last copy (with what changed until now) committed or failed, then no more writes:
  // the game is handed to another tab, which loads what this one leaves.
  function flush(done) {
    persist(true);
    var check = function () {
      if (running || again) { setTimeout(check, 10); return; }
      stop();
      done();
    };
    check();
  }

  function stop() {
    stopped = true;
    if (db) { db.close(); db = null; }
  }

  return {load: load, persist: persist, flush: flush, stop: stop, busy: function () { return running; }};
})();
