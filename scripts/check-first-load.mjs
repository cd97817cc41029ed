// Holds the page's first load (build/first-load.json, written by the page build) to its budget
// in brotli bytes; writes one JUnit case so the run's summary counts it.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

// 320 KiB.
export const BUDGET_BYTES = 320 * 1024;

export function firstLoadSize(distFolder, files) {
  return files.map((file) => {
    const bytes = readFileSync(join(distFolder, "assets", file.replace(/^assets\//, "")));
    const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
    return { file, raw: bytes.length, brotli: brotli.length };
  });
}

function escapeXml(text) {
  return text.replace(/[<>&"]/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" })[c]);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [reportPath = "build/first-load.json", junitPath, distFolder = "dist", caseName = "first load within budget"] = process.argv.slice(2);
  let message;
  let sizes = [];
  try {
    sizes = firstLoadSize(distFolder, JSON.parse(readFileSync(reportPath, "utf8")).files);
  } catch (error) {
    message = `no first-load report to check (${error.message}); build the page with npm run build`;
  }
  const total = sizes.reduce((sum, size) => sum + size.brotli, 0);
  for (const size of sizes) console.log(`${String(size.brotli).padStart(9)}  ${size.file}`);
  if (!message) {
    console.log(`${String(total).padStart(9)}  first load, brotli (budget ${BUDGET_BYTES})`);
    if (total > BUDGET_BYTES) message = `first load is ${total} bytes brotli, over the ${BUDGET_BYTES} budget`;
  }
  if (message) console.error(message);
  if (junitPath) {
    const failure = message ? `<failure message="${escapeXml(message)}"/>` : "";
    writeFileSync(
      junitPath,
      `<testsuite name="page size"><testcase name="${escapeXml(caseName)}">${failure}</testcase></testsuite>\n`,
    );
  }
  process.exit(message ? 1 : 0);
}
