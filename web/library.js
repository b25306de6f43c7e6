// The imports of the web host (web_host.cpp): each hands over to the page's hooks on the
// module object (page.js), so that the page alone knows about canvas, keys and storage.
mergeInto(LibraryManager.library, {
  // first, last: the rows of cells drawn anew into the frame (raster.h).
  vrx_present: function (cells, text, column, row, visible, top, bottom, first, last) {
    Module.vrx.present(HEAPU8.subarray(cells, cells + 4000), UTF8ToString(text),
                       {column: column, row: row, visible: visible !== 0, top: top, bottom: bottom},
                       {first: first, last: last});
  },
  vrx_load_font: function (out) { HEAPU8.set(Module.vrx.font, out); },
  vrx_beep: function () { Module.vrx.beep(); },
  vrx_take_keys: function (out, capacity) {
    var keys = Module.vrx.keys.splice(0, capacity);
    HEAP32.set(keys, out >> 2);
    return keys.length;
  },
  // The two waits: the program is suspended until the promise is resolved.
  vrx_wait_key: function () {
    return Asyncify.handleAsync(function () { return Module.vrx.waitKey(); });
  },
  vrx_sleep_until: function (pageTime) {
    return Asyncify.handleAsync(function () { return Module.vrx.sleepUntil(pageTime); });
  },
});
