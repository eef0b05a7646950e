// node clipboard.mjs URL SCREENSHOTS
// The share panel and the paste button against the page's real clipboard:
// with the permissions, Copy writes the clipboard and completes once, and
// Paste reads it; without a clipboard, the panel selects its text for a copy
// by hand, which completes it, and Paste leaves the person in the editor.
// A text too long for the host is refused and the editor shows the host's again.
// What the host puts on its pasteboard reaches the clipboard, each time.
import { checkPage } from './browser.mjs';

const [url, screenshots] = process.argv.slice(2);
const letter = '<b>key</b> & letter';
await checkPage(url, async (page, check) => {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  const copies = page.locator('[data-ax="copies"]');
  const pastes = page.locator('[data-ax="pastes"]');
  const shows = async (locator, text) => {
    try {
      await page.waitForFunction(([selector, expected]) => document.querySelector(selector).textContent === expected,
        [`[data-ax="${await locator.getAttribute('data-ax')}"]`, text]);
    } catch {
      check(false, `shows ${await locator.textContent()}, not ${text}`);
    }
  };
  await page.locator('[data-ax="offer"]').click();
  const panel = page.locator('.share-panel');
  await panel.waitFor();
  check((await page.locator('.share-text').inputValue()) === letter, 'the panel does not hold the text as text');
  await page.screenshot({ path: `${screenshots}/share-panel.png` });
  await page.locator('[data-share-copy]').click();
  await shows(copies, 'copies 1');
  await panel.waitFor({ state: 'detached' });
  check((await page.evaluate(() => navigator.clipboard.readText())) === letter, 'Copy did not write the clipboard');

  await page.locator('[data-ax="paste"]').click();
  await shows(pastes, 'pastes 1');
  check((await page.locator('textarea[data-input]').inputValue()) === letter, 'Paste did not reach the editor');
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.locator('[data-ax="paste"]').click();
  await shows(pastes, 'pastes 1 0');

  // The host's own pasteboard: every write reaches the clipboard, markup as text.
  const report = 'Tandri pairing report\n<b>x</b> · 日';
  for (const round of [1, 2]) {
    await page.evaluate(() => navigator.clipboard.writeText(''));
    await page.locator('[data-ax="copy-report"]').click();
    let copied = '';
    for (let tries = 0; tries < 100 && copied !== report; ++tries) {
      await page.waitForTimeout(50);
      copied = await page.evaluate(() => navigator.clipboard.readText());
    }
    check(copied === report, `the pasteboard write ${round} did not reach the clipboard`);
  }

  await page.locator('[data-ax="offer"]').click();
  await page.locator('[data-share-cancel]').click();
  await panel.waitFor({ state: 'detached' });
  await page.waitForTimeout(100);
  await shows(copies, 'copies 1');

  // A page without the clipboard API.
  await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined }));
  await page.locator('[data-ax="offer"]').click();
  await page.locator('[data-share-copy]').click();
  await page.locator('.share-hint').waitFor();
  check((await page.locator('.share-hint').textContent()) === 'Press Ctrl+C to copy', 'no hint for copying by hand');
  await page.screenshot({ path: `${screenshots}/share-panel-copy-by-hand.png` });
  const selected = await page.evaluate(() => {
    const field = document.activeElement;
    return field.classList.contains('share-text') && field.selectionEnd - field.selectionStart === field.value.length;
  });
  check(selected, 'the text is not selected for copying by hand');
  await page.evaluate(() => document.execCommand('copy'));
  await shows(copies, 'copies 2');
  await panel.waitFor({ state: 'detached' });

  await page.locator('[data-ax="paste"]').click();
  await page.waitForFunction(() => document.activeElement && document.activeElement.matches('textarea[data-input]'));
  await shows(pastes, 'pastes 1 0');

  // A text beyond what the host takes is refused, and the editor shows the host's text again.
  const editor = page.locator('textarea[data-input]');
  await editor.fill('x'.repeat(2 * 1024 * 1024 + 16));
  await page.locator('#refused').waitFor();
  await page.waitForFunction((expected) => document.querySelector('textarea[data-input]').value === expected, letter);
  await editor.fill('kept');
  await page.waitForFunction(() => document.querySelector('#refused').hidden);
  await page.waitForFunction(() => document.querySelector('[data-ax="draft"]').textContent === 'draft=kept');
});
