// Makes a script of the page smaller for transfer: its code compressed and the names inside
// its functions shortened; the names at its top (the module's factory) stay.
//   node minify.js IN OUT   (terser found on NODE_PATH: Debian's node-terser)
'use strict';
const fs = require('fs');
const { minify } = require('terser');

const [input, output] = process.argv.slice(2);
minify(fs.readFileSync(input, 'utf8'), { ecma: 2020, compress: { passes: 2 }, mangle: true })
  .then((result) => fs.writeFileSync(output, result.code))
  .catch((error) => {
    console.error(input + ': ' + error.message);
    process.exit(1);
  });
