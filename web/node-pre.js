// The tests under node: the repository as it is on disk, at its own path and its content at
// /content, so fixtures and the game's content read as they do natively.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var src = process.env.VEZU_SOURCE_DIR;
  if (!src) return;
  FS.mkdirTree(src);
  FS.mount(NODEFS, { root: src }, src);
  FS.mkdir('/content');
  FS.mount(NODEFS, { root: src + '/content' }, '/content');
  FS.mkdirTree('/tmp');
});
