// One game per browser profile. Two tabs that both played would each write only the files
// they changed, so the stored data would become a mix of the two (one tab's session, the
// other's best score, either's event log). So only the tab holding the profile's lock loads
// the stored data, runs the game and writes anything (its files, the service worker).
//
// The lock is a Web Lock, which the browser releases when its tab closes or crashes. Where
// there are no Web Locks, the holder writes a heartbeat into localStorage instead, and a
// heartbeat older than a few seconds counts as released.
//
// A second tab shows a panel instead of the game. Its button asks the holder (over a
// BroadcastChannel) to hand the game over: the holder quits as a closed page would (saving the
// game, its preferences and its pending records), waits until its copy in IndexedDB is
// committed, stops writing and releases the lock; the waiting tab then loads and plays. A
// holder that does not answer (a frozen background tab, which saved when it was hidden) has the
// lock taken from it after a while. A waiting tab whose holder closes or crashes starts by itself.
Module['orbvaneTabLock'] = (function () {
  var NAME = 'orbvane-game';
  var HEARTBEAT_KEY = 'orbvane.holder';
  var MESSAGE_KEY = 'orbvane.message';
  var LOOK_KEY = 'orbvane.look';
  var TAKEOVER_KEY = 'orbvane.takeover';   // sessionStorage: "play here" from the moved panel
  var HEARTBEAT_MS = 1000;
  var STALE_MS = 4000;
  var ANSWER_MS = 5000;                     // how long a takeover waits for the holder

  var id = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  var held = false;
  var moved = false;
  var started = false;                      // the game's main has run
  var handOverWhenStarted = false;
  var release = null;                       // ends our hold of the lock
  var queued = null;                        // AbortController of the waiting lock request
  var onHeld = [];
  var channel = null;
  var panel = null;
  var looks = null;

  function log(text) { (Module['printErr'] || console.warn)(text); }
  var useHeartbeat = false;
  function locks() {
    return !useHeartbeat && typeof navigator !== 'undefined' && navigator.locks && navigator.locks.request ? navigator.locks : null;
  }

  // --- messages between the tabs of this profile
  function send(message) {
    message.from = id;
    if (channel) { channel.postMessage(message); return; }
    try { localStorage.setItem(MESSAGE_KEY, JSON.stringify(message) + '\n' + Math.random()); } catch (e) {}
  }
  function receive(message) {
    if (!message || message.from === id) return;
    if (message.type === 'takeover' && held) handOver();
    else if (message.type === 'hello' && held) send({type: 'look', look: currentLook()});
    else if (message.type === 'look' && panel && message.look) dress(message.look);
  }
  function listen() {
    document.addEventListener('visibilitychange', function () {
      if (held && document.visibilityState === 'hidden') storeLook();
    });
    if (typeof BroadcastChannel === 'function') {
      channel = new BroadcastChannel('orbvane');
      channel.onmessage = function (e) { receive(e.data); };
    }
    window.addEventListener('storage', function (e) {
      if (!channel && e.key === MESSAGE_KEY && e.newValue) {
        try { receive(JSON.parse(e.newValue.split('\n')[0])); } catch (ignored) {}
      }
      // The fallback's heartbeat taken by another tab: this one no longer holds the game.
      if (!locks() && held && e.key === HEARTBEAT_KEY && heartbeatOwner() !== id) lost();
    });
  }

  // --- the holder
  function hold() {
    if (held || moved) return;
    held = true;
    hidePanel();
    var steps = onHeld;
    onHeld = [];
    steps.forEach(function (step) { step(); });
  }

  // The lock is gone without a hand-over (taken from a tab that did not answer): nothing of
  // this tab may reach the stored data any more.
  function lost() {
    if (moved) return;
    var wasHeld = held;
    moved = true;
    held = false;
    if (Module['orbvaneStorage']) Module['orbvaneStorage'].stop();
    if (wasHeld) {
      log('Tab: the game was taken over by another tab');
      if (started && Module['_orbvane_hand_over']) Module['_orbvane_hand_over']();
    }
    showPanel('moved');
  }

  function handOver() {
    if (!held || moved) return;
    if (!started) { handOverWhenStarted = true; return; }
    moved = true;
    storeLook();
    log('Tab: handing the game over to another tab');
    try { Module['_orbvane_hand_over'](); } catch (e) { log('Tab: the game did not quit cleanly: ' + e); }
    var storage = Module['orbvaneStorage'];
    var done = function () {
      held = false;
      releaseLock();
      showPanel('moved');
    };
    if (storage) storage.flush(done); else done();
  }

  function releaseLock() {
    if (release) { release(); release = null; }
    if (!locks()) {
      try { if (heartbeatOwner() === id) localStorage.removeItem(HEARTBEAT_KEY); } catch (e) {}
    }
  }

  // --- Web Locks
  function request(options, granted) {
    var answered = false;
    var ask = function (lock) {
      answered = true;
      if (!lock) { granted(false); return undefined; }
      return new Promise(function (resolve) {
        release = resolve;
        granted(true);
      });
    };
    var refused = function (e) {
      // Taken by a tab that asked with steal, or the waiting request called off.
      if (e && e.name === 'AbortError') { if (held) lost(); return; }
      // The browser refuses locks here (an opaque origin, say): the heartbeat instead.
      if (!answered && !held && !moved) {
        log('Tab: no Web Lock (' + e + '); using the heartbeat');
        useHeartbeat = true;
        claim(!!options.steal, granted);
      }
    };
    try {
      navigator.locks.request(NAME, options, ask).catch(refused);
    } catch (e) {
      refused(e);
    }
  }
  function queue() {
    queued = typeof AbortController === 'function' ? new AbortController() : null;
    var options = queued ? {signal: queued.signal} : {};
    request(options, function (ok) { if (ok) hold(); });
  }
  function steal() {
    if (held || moved) return;
    if (queued) queued.abort();
    log('Tab: the other tab does not answer; taking the game over');
    request({steal: true}, function (ok) { if (ok) hold(); });
  }

  // --- the fallback: a heartbeat in localStorage
  function heartbeat() {
    try { return JSON.parse(localStorage.getItem(HEARTBEAT_KEY) || 'null'); } catch (e) { return null; }
  }
  function heartbeatOwner() { var b = heartbeat(); return b && b.id; }
  // False when localStorage refuses the write.
  function beat() {
    try { localStorage.setItem(HEARTBEAT_KEY, JSON.stringify({id: id, at: Date.now()})); return true; } catch (e) { return false; }
  }
  function claim(force, granted) {
    var b = heartbeat();
    if (!force && b && b.id !== id && Date.now() - b.at < STALE_MS) { granted(false); return; }
    if (!beat()) {
      // Nothing to coordinate with: this tab plays, as a page with one tab would.
      log('Tab: no lock and no localStorage; this tab plays without one');
      granted(true);
      return;
    }
    // Two tabs claiming at once: the last write wins, and both see which one it was.
    setTimeout(function () {
      if (heartbeatOwner() !== id) { granted(false); return; }
      var timer = setInterval(function () {
        if (!held) { if (moved) clearInterval(timer); return; }
        if (heartbeatOwner() !== id) { clearInterval(timer); lost(); return; }
        beat();
      }, HEARTBEAT_MS);
      window.addEventListener('pagehide', releaseLock);
      granted(true);
    }, 50);
  }
  function poll() {
    if (held || moved) return;
    claim(false, function (ok) { if (ok) hold(); else setTimeout(poll, HEARTBEAT_MS); });
  }

  // --- waiting
  function wait(takeNow) {
    showPanel('waiting');
    send({type: 'hello'});
    if (locks()) queue(); else setTimeout(poll, HEARTBEAT_MS);
    if (takeNow) takeOver();
  }
  function takeOver() {
    if (held || moved) return;
    send({type: 'takeover'});
    setTimeout(function () {
      if (held || moved) return;
      if (locks()) steal();
      else claim(true, function (ok) { if (ok) hold(); });
    }, ANSWER_MS);
    if (panel) {
      panel.button.disabled = true;
      panel.button.textContent = 'Moving the game here…';
    }
  }

  // --- the panel, in the colours of the holder's theme
  function readLooks() {
    if (looks) return looks;
    try { looks = JSON.parse(FS.readFile('/assets/scene.json', {encoding: 'utf8'})).looks.themes; } catch (e) { looks = null; }
    return looks;
  }
  function currentLook() {
    var theme = '';
    try { if (Module['_orbvane_theme']) theme = UTF8ToString(Module['_orbvane_theme']()); } catch (e) {}
    var all = readLooks();
    var look = all && (all[theme] || all['Abstract']);
    if (!look) return null;
    return {theme: theme, backgroundTop: look.backgroundTop, backgroundBottom: look.backgroundBottom,
      boardTop: look.boardTop, boardBottom: look.boardBottom, wall: look.wall, text: look.text};
  }
  // The holder leaves its look behind, so a tab opened later (or this one when moved) matches it.
  function storeLook() {
    var look = currentLook();
    if (look) try { localStorage.setItem(LOOK_KEY, JSON.stringify(look)); } catch (e) {}
  }
  function storedLook() {
    try { return JSON.parse(localStorage.getItem(LOOK_KEY) || 'null'); } catch (e) { return null; }
  }
  var DEFAULT_LOOK = {backgroundTop: '#1A1036', backgroundBottom: '#0B0820', boardTop: '#2A1B5E',
    boardBottom: '#171040', wall: '#9D8CFF', text: '#FFFFFF'};

  function dress(look) {
    if (!panel) return;
    look = look || DEFAULT_LOOK;
    panel.root.style.background = 'linear-gradient(' + look.backgroundTop + ', ' + look.backgroundBottom + ')';
    var card = panel.card.style;
    card.background = 'linear-gradient(' + look.boardTop + ', ' + look.boardBottom + ')';
    card.borderColor = look.wall;
    card.color = look.text;
    if (look.theme) panel.root.setAttribute('data-theme', look.theme);
  }

  function showPanel(kind) {
    if (!panel) {
      var root = document.createElement('div');
      root.id = 'orbvane-tab';
      root.setAttribute('role', 'dialog');
      root.setAttribute('aria-modal', 'true');
      root.style.cssText = 'position:fixed;inset:0;z-index:10;display:flex;align-items:center;' +
        'justify-content:center;touch-action:manipulation;font-family:"DejaVu Sans",Verdana,sans-serif;';
      var card = document.createElement('div');
      card.style.cssText = 'box-sizing:border-box;width:min(86vw,420px);padding:32px 24px 28px;' +
        'border:6px solid;border-radius:28px;text-align:center;box-shadow:0 12px 32px rgba(0,0,0,.45);';
      var title = document.createElement('h1');
      title.style.cssText = 'margin:0 0 14px;font-size:24px;line-height:1.25;font-weight:bold;';
      var text = document.createElement('p');
      text.style.cssText = 'margin:0 0 26px;font-size:16px;line-height:1.4;opacity:.85;';
      var button = document.createElement('button');
      button.type = 'button';
      button.style.cssText = 'min-width:200px;min-height:56px;padding:0 28px;border:4px solid #C9CCF5;' +
        'border-radius:28px;background:#4F57B0;color:#fff;font:bold 20px "DejaVu Sans",Verdana,sans-serif;' +
        'box-shadow:0 4px 0 rgba(0,0,0,.35);cursor:pointer;';
      card.appendChild(title);
      card.appendChild(text);
      card.appendChild(button);
      root.appendChild(card);
      document.body.appendChild(root);
      panel = {root: root, card: card, title: title, text: text, button: button};
    }
    panel.kind = kind;
    panel.root.setAttribute('data-kind', kind);
    panel.root.style.display = 'flex';
    panel.button.disabled = false;
    if (kind === 'moved') {
      panel.title.textContent = 'Orbvane moved to another tab';
      panel.text.textContent = 'Your game is saved and goes on there.';
      panel.button.textContent = 'Play here';
      panel.button.onclick = function () {
        try { sessionStorage.setItem(TAKEOVER_KEY, '1'); } catch (e) {}
        location.reload();
      };
      dress(currentLook() || storedLook());
    } else {
      panel.title.textContent = 'Orbvane is already open in another tab';
      panel.text.textContent = 'Play here, and the other tab saves its game and stops.';
      panel.button.textContent = 'Play here';
      panel.button.onclick = takeOver;
      dress(storedLook());
    }
    var status = document.getElementById('status');
    if (status) status.style.visibility = 'hidden';
  }
  function hidePanel() {
    if (panel) panel.root.style.display = 'none';
    var status = document.getElementById('status');
    if (status) status.style.visibility = '';
  }

  // Runs `then` once this tab holds the game; until then it shows the panel.
  function acquire(then) {
    onHeld.push(then);
    listen();
    Module['postRun'] = [].concat(Module['postRun'] || []);
    Module['postRun'].push(function () {
      started = true;
      if (handOverWhenStarted) handOver();
    });
    var takeNow = false;
    try { takeNow = sessionStorage.getItem(TAKEOVER_KEY) === '1'; sessionStorage.removeItem(TAKEOVER_KEY); } catch (e) {}
    var granted = function (ok) { if (ok) hold(); else wait(takeNow); };
    if (locks()) request({ifAvailable: true}, granted);
    else claim(false, granted);
  }

  // Runs `step` once this tab holds the game (at once when it does already).
  function whenHeld(step) {
    if (held) step(); else if (!moved) onHeld.push(step);
  }

  return {acquire: acquire, whenHeld: whenHeld, held: function () { return held; },
    moved: function () { return moved; }};
})();
