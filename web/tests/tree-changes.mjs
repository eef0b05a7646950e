// node tree-changes.mjs URL
// Steps a page through renders that change it in every way, and after each
// compares what the page shows with the whole tree a newly opened stream
// gets: the same elements, attributes and texts, the same values in the
// controls, and the same element for every row and field the host kept.
import { launchBrowser } from './browser.mjs';

const [url] = process.argv.slice(2);
const failures = [];
const check = (condition, message) => condition || failures.push(message);

const browser = await launchBrowser();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  page.setDefaultTimeout(15000);
  await page.goto(url);
  await page.locator('[data-ax="step"]').waitFor();
  const field = page.locator('input[data-input]');
  await field.click();
  await page.evaluate(() => { window.typedInto = document.activeElement; });

  let keptRows = 0;
  for (let step = 1; step <= 24; step++) {
    // Each kept row and the field are marked, to be found the same elements after the change.
    await page.evaluate(() => {
      document.querySelectorAll('#app [data-key]').forEach((row) => { row.tandriMark = row.getAttribute('data-key'); });
    });
    await page.locator('[data-ax="next"]').click();
    await page.waitForFunction((n) => document.querySelector('[data-ax="step"]').textContent === 'step=' + n, step);
    const [problems, kept] = await page.evaluate(async () => {
      const found = [];
      let keptRows = 0;
      const frame = await new Promise((resolve) => {
        const stream = new EventSource('/events' + location.search);
        stream.onmessage = (message) => { stream.close(); resolve(JSON.parse(message.data)); };
      });
      const parsed = document.createElement('div');
      parsed.innerHTML = frame.html;
      const whole = parsed.firstElementChild;
      const shown = document.getElementById('app');
      // The first place where the two differ, by path.
      function differ(a, b, path) {
        if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName) return path + ': ' + a.nodeName + ' is ' + b.nodeName;
        if (a.nodeType === Node.TEXT_NODE) return a.nodeValue === b.nodeValue ? null : path + ': text ' + JSON.stringify(b.nodeValue);
        const names = new Set([...a.getAttributeNames(), ...b.getAttributeNames()]);
        for (const name of names)
          if (a.getAttribute(name) !== b.getAttribute(name))
            return path + ' ' + name + ': ' + JSON.stringify(a.getAttribute(name)) + ' shown as ' + JSON.stringify(b.getAttribute(name));
        if (a.childNodes.length !== b.childNodes.length) return path + ': ' + a.childNodes.length + ' children shown as ' + b.childNodes.length;
        for (let i = 0; i < a.childNodes.length; i++) {
          const inner = differ(a.childNodes[i], b.childNodes[i], path + '/' + i);
          if (inner) return inner;
        }
        return null;
      }
      const difference = differ(whole, shown, '#app');
      if (difference) found.push('the page differs from the whole tree at ' + difference);
      shown.querySelectorAll('[data-key]').forEach((row) => {
        if (row.tandriMark !== undefined && row.tandriMark !== row.getAttribute('data-key'))
          found.push('row ' + row.getAttribute('data-key') + ' is the element of row ' + row.tandriMark);
      });
      keptRows += Array.from(shown.querySelectorAll('[data-key]')).filter((row) => row.tandriMark !== undefined).length;
      if (window.typedInto !== document.activeElement) found.push('the field is not the focused element it was');
      const toggle = shown.querySelector('input[type="checkbox"]');
      if (toggle.checked !== toggle.hasAttribute('checked')) found.push('the switch does not show the host\'s value');
      const menu = shown.querySelector('select');
      const selected = Array.from(menu.options).findIndex((option) => option.hasAttribute('selected'));
      if (menu.selectedIndex !== selected) found.push('the menu shows ' + menu.selectedIndex + ', not ' + selected);
      const input = shown.querySelector('input[data-input]');
      if (input.value !== 'kept') found.push('the field reads ' + JSON.stringify(input.value));
      if (frame.tokens === undefined) found.push('a whole frame without the colour tokens');
      return [found, keptRows];
    });
    keptRows += kept;
    for (const problem of problems) check(false, `step ${step}: ${problem}`);
    if (failures.length) break;
  }
  check(keptRows > 0, 'no row was ever kept');
  const tint = await page.locator('[data-ax="step"]').evaluate((element) => getComputedStyle(element).color);
  check(tint === 'rgb(170, 0, 0)', `the colour tokens of the last change did not apply: ${tint}`);
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
