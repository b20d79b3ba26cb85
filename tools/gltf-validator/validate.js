// Validates one .gltf file, with the buffers and images it names, using the Khronos
// glTF-Validator, and prints the validator's report as JSON on standard output.
//   node tools/gltf-validator/validate.js FILE.gltf
// Exit status: 0 when the report lists no errors, 1 when it does, 2 when the file cannot be
// read or the validator is not installed (scripts/setup.sh installs it).
'use strict';

const fs = require('fs');
const path = require('path');

let validator;
try {
  validator = require('gltf-validator');
} catch (e) {
  console.error('validate.js: the gltf-validator package is not installed in ' + __dirname +
                ' (run scripts/setup.sh)');
  process.exit(2);
}

const file = process.argv[2];
if (!file) {
  console.error('usage: node validate.js FILE.gltf');
  process.exit(2);
}

let bytes;
try {
  bytes = fs.readFileSync(file);
} catch (e) {
  console.error('validate.js: cannot read ' + file + ': ' + e.message);
  process.exit(2);
}

const dir = path.dirname(file);
const options = {
  uri: path.basename(file),
  format: 'gltf',
  maxIssues: 0,  // every issue, not the first hundred
  writeTimestamp: false,
  externalResourceFunction: (uri) =>
    fs.promises.readFile(path.resolve(dir, decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
};

validator.validateBytes(new Uint8Array(bytes), options).then(
  (report) => {
    process.stdout.write(JSON.stringify(report, null, 2) + '\n');
    process.exitCode = report.issues.numErrors > 0 ? 1 : 0;
  },
  (error) => {
    console.error('validate.js: the validator refused ' + file + ': ' + error);
    process.exitCode = 2;
  });
