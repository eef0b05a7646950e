// node url-reading.mjs CASES
// CASES: a JSON list of {text, serialized, host}, addresses the host's own
// check took, the form it hands on and the host it read. Chromium's URL
// parser and node's read each address and that form with the same host, and
// write the form back unchanged; every disagreement is printed.
import { launchBrowser } from './browser.mjs';

const cases = JSON.parse(process.argv[2]);

function readings(all) {
  const read = (text) => {
    try {
      const url = new URL(text);
      return { href: url.href, hostname: url.hostname };
    } catch {
      return null;
    }
  };
  return all.map((c) => ({ text: read(c.text), serialized: read(c.serialized) }));
}

const failures = [];
const compare = (parser, results) => results.forEach((result, index) => {
  const c = cases[index];
  for (const [what, reading] of Object.entries(result))
    if (!reading || reading.hostname !== c.host || reading.href !== c.serialized)
      failures.push(`${parser} reads the ${what} of ${JSON.stringify(c.text)} as ${JSON.stringify(reading)}`);
});

compare('node', readings(cases));
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  compare('chromium', await page.evaluate(`(${readings.toString()})(${JSON.stringify(cases)})`));
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
