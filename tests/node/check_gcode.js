// Reads a G-code file with gcode-toolpath and prints its moves as one JSON
// object: {"moves": [[motion, tool, x0, y0, z0, x1, y1, z1, cx, cy], ...]}
// in millimetres (inch programs are converted by the reader), motion "G0",
// "G1", "G2" or "G3", tool the T word loaded, cx and cy only for arcs.
// Exit 0 when read, 2 when the file cannot be read. Output to a pipe is
// written asynchronously, so the script never calls process.exit(): an
// error is written synchronously and the status set as process.exitCode.
const fs = require('fs');
const Toolpath = require('gcode-toolpath').default || require('gcode-toolpath');

function fail(e) {
  fs.writeSync(2, String(e) + '\n');
  process.exitCode = 2;
}

function main() {
  let text;
  try {
    text = fs.readFileSync(process.argv[2], 'utf8');
  } catch (e) {
    fail(e);
    return;
  }
  const moves = [];
  const toolpath = new Toolpath({
    addLine: (modal, v1, v2) => {
      moves.push([modal.motion, modal.tool, v1.x, v1.y, v1.z, v2.x, v2.y, v2.z]);
    },
    addArcCurve: (modal, v1, v2, v0) => {
      moves.push([modal.motion, modal.tool, v1.x, v1.y, v1.z, v2.x, v2.y, v2.z, v0.x, v0.y]);
    },
  });
  try {
    toolpath.loadFromStringSync(text);
  } catch (e) {
    fail(e);
    return;
  }
  console.log(JSON.stringify({ moves }));
}

main();
