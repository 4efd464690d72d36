// Draws a ZPL job with zpl-renderer-js (a renderer nobody here wrote) into a PNG.
// Usage: node zpl-render.cjs JOB.zpl WIDTH_MM HEIGHT_MM DOTS_PER_MM OUT.png
// NODE_PATH names the node_modules folder that holds zpl-renderer-js.
"use strict";
const fs = require("fs");
// Debian 12's Node 18 has Web Crypto only as a module; the renderer's Go runtime wants the
// global.
if (!globalThis.crypto) {
  globalThis.crypto = require("crypto").webcrypto;
}
const { ready } = require("zpl-renderer-js");

(async () => {
  const [job, width, height, dpmm, out] = process.argv.slice(2);
  const { api } = await ready;
  const png = await api.zplToBase64Async(fs.readFileSync(job, "latin1"), Number(width),
                                         Number(height), Number(dpmm));
  fs.writeFileSync(out, Buffer.from(png, "base64"));
  process.exit(0);
})().catch((error) => {
  console.error(String(error && error.stack || error));
  process.exit(1);
});
