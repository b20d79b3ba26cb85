// Reads one sheet description the way a PixiJS 7 game does: PixiJS's own Spritesheet class
// parses it over a stand-in texture of the sheet image's size (no image is decoded; a frame
// that does not fit the texture is an error there). Prints what the game gets, as JSON:
//   { "frames": { name: { "x", "y", "w", "h" } ... }, "animations": { name: [frame names] ... } }
// with the frames and each animation's textures in the order PixiJS holds them.
//   node tools/pixi-check/read_sheet.js SHEET.json WIDTH HEIGHT
// Exit status: 0 when parsed, 1 when PixiJS refused the description, 2 when the file cannot be
// read or PixiJS is not installed (scripts/setup.sh installs it).
'use strict';

const fs = require('fs');

let core, spritesheet;
try {
  core = require('@pixi/core');
  spritesheet = require('@pixi/spritesheet');
} catch (e) {
  console.error('read_sheet.js: @pixi/core and @pixi/spritesheet are not installed in ' + __dirname +
                ' (run scripts/setup.sh)');
  process.exit(2);
}

const [file, width, height] = process.argv.slice(2);
if (!file || !(Number(width) > 0) || !(Number(height) > 0)) {
  console.error('usage: node read_sheet.js SHEET.json WIDTH HEIGHT');
  process.exit(2);
}

let data;
try {
  data = JSON.parse(fs.readFileSync(file, 'utf8'));
} catch (e) {
  console.error('read_sheet.js: cannot read ' + file + ': ' + e.message);
  process.exit(2);
}

async function main() {
  const texture = new core.BaseTexture(null, { width: Number(width), height: Number(height) });
  const sheet = new spritesheet.Spritesheet(texture, data);
  const textures = await sheet.parse();
  const names = new Map();
  const frames = {};
  for (const [name, t] of Object.entries(textures)) {
    names.set(t, name);
    frames[name] = { x: t.frame.x, y: t.frame.y, w: t.frame.width, h: t.frame.height };
  }
  const animations = {};
  for (const [name, list] of Object.entries(sheet.animations)) animations[name] = list.map((t) => names.get(t));
  process.stdout.write(JSON.stringify({ frames, animations }, null, 2) + '\n');
}

main().catch((error) => {
  console.error('read_sheet.js: PixiJS refused ' + file + ': ' + error.message);
  process.exitCode = 1;
});
