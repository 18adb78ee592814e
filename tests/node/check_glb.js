// Validates a binary glTF with the Khronos validator. Prints a one-line JSON
// summary; exit 0 when the file has no errors, 1 when it has, 2 when it
// cannot be read.
const fs = require('fs');
const validator = require('gltf-validator');
let data;
try {
  data = new Uint8Array(fs.readFileSync(process.argv[2]));
} catch (e) {
  console.error(String(e));
  process.exit(2);
}
validator.validateBytes(data).then((r) => {
  const errors = r.issues.messages.filter((m) => m.severity === 0).slice(0, 5);
  console.log(JSON.stringify({
    errors: r.issues.numErrors,
    warnings: r.issues.numWarnings,
    meshes: r.info ? r.info.meshCount : 0,
    vertices: r.info ? r.info.totalVertexCount : 0,
    messages: errors,
  }));
  process.exit(r.issues.numErrors === 0 ? 0 : 1);
}, (e) => {
  console.error(String(e));
  process.exit(2);
});
