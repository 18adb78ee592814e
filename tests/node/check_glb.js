// Validates a binary glTF with the Khronos validator. Prints a one-line JSON
// summary; exit 0 when the file has no errors, 1 when it has, 2 when it
// cannot be read.
//
// Output to a pipe is written asynchronously by Node, and process.exit()
// ends the process without waiting for it, so a summary printed just before
// could be lost. The summary and any error are written synchronously, the
// exit status is set as process.exitCode, and the script ends on its own.
const fs = require('fs');
const validator = require('gltf-validator');

function fail(e) {
  fs.writeSync(2, String(e) + '\n');
  process.exitCode = 2;
}

let data;
try {
  data = new Uint8Array(fs.readFileSync(process.argv[2]));
} catch (e) {
  fail(e);
}
if (data !== undefined) {
  validator.validateBytes(data).then((r) => {
    const errors = r.issues.messages.filter((m) => m.severity === 0).slice(0, 5);
    fs.writeSync(1, JSON.stringify({
      errors: r.issues.numErrors,
      warnings: r.issues.numWarnings,
      meshes: r.info ? r.info.meshCount : 0,
      vertices: r.info ? r.info.totalVertexCount : 0,
      messages: errors,
    }) + '\n');
    process.exitCode = r.issues.numErrors === 0 ? 0 : 1;
  }, fail);
}
