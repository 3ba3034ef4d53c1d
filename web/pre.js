// The browser build's start: runner flags from the address, saves on IndexedDB.

// index.html?args=--scene%201%20--seed%207 passes "--scene 1 --seed 7" to the runner, as a shell
// would. Spaces separate the flags; there is no quoting.
if (typeof window !== 'undefined' && typeof location !== 'undefined') {
  var vezuArgs = new URLSearchParams(location.search).get('args');
  var args = vezuArgs ? vezuArgs.split(/\s+/).filter(function (a) { return a.length > 0; }) : [];
  // The page's language is the player's: the texts follow it unless the address names one.
  // Only the language and a region ("zh-Hant-TW" -> "zh-Hant"): the runner takes nothing more.
  var lang = typeof navigator !== 'undefined' && navigator.language ? navigator.language.split('-').slice(0, 2).join('-') : '';
  if (args.indexOf('--lang') < 0 && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})?$/.test(lang)) args.push('--lang', lang);
  if (args.length > 0) Module['arguments'] = args;
}

// The store's folder is an IndexedDB mount: read back before main opens the store, written out
// after each write (one copy in flight at a time; a write during one asks for another after it).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // Files a test hands the page (a script, say), written before main reads its flags.
  var files = typeof window !== 'undefined' && window['vezuFiles'];
  if (files) Object.keys(files).forEach(function (path) {
    FS.mkdirTree(path.substring(0, path.lastIndexOf('/')) || '/');
    FS.writeFile(path, files[path]);
  });
  if (typeof indexedDB === 'undefined') return;
  var dir = '/home/web_user/.local/share/vezu';
  FS.mkdirTree(dir);
  FS.mount(IDBFS, {}, dir);
  addRunDependency('vezu-store');
  FS.syncfs(true, function (err) {
    if (err) console.warn('vezu: the saved progress could not be read (' + err + ')');
    removeRunDependency('vezu-store');
  });
  var busy = false, again = false;
  Module['vezuPersist'] = function () {
    if (busy) { again = true; return; }
    busy = true;
    FS.syncfs(false, function (err) {
      if (err) console.warn('vezu: the progress could not be saved (' + err + ')');
      busy = false;
      Module['vezuSaved'] = (Module['vezuSaved'] || 0) + 1;
      if (again) { again = false; Module['vezuPersist'](); }
    });
  };
});

// A phone's back gesture (or the browser's back button) is the game's back key: it opens the pause
// page in a level, or closes the page that is open, instead of leaving the game. One history entry
// of our own stands in front of the page; each back spends it, and it is put back at once.
if (typeof window !== 'undefined' && typeof history !== 'undefined' && history.pushState) {
  history.pushState({ vezu: true }, '');
  window.addEventListener('popstate', function () {
    history.pushState({ vezu: true }, '');
    ['keydown', 'keyup'].forEach(function (type) {
      window.dispatchEvent(new KeyboardEvent(type, { key: 'Escape', code: 'Escape', bubbles: true }));
    });
  });
}
