// node text-fields.mjs URL
// Types into a comment field of a real page, with key events, pasted and
// composed text, while rows arrive above it and the host clears it.
import { launchBrowser } from './browser.mjs';

const [url] = process.argv.slice(2);

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const browser = await launchBrowser();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  // The page's own style policy is kept by the page itself: a redraw breaks none of it.
  const policyBreaks = [];
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    console.error(`console: ${message.text()}`);
    if (message.text().includes('Content Security Policy')) policyBreaks.push(message.text());
  });
  await page.goto(url);
  page.setDefaultTimeout(15000);
  const field = page.locator('input[data-input]');
  const draft = page.locator('[data-ax="draft"]');
  const heard = page.locator('[data-ax="heard"]');
  await field.waitFor();

  // The renderer's colour tokens apply under a policy that admits no inline style element.
  const tint = await page.locator('[data-ax="tinted"]').evaluate((element) => getComputedStyle(element).color);
  check(tint === 'rgb(0, 170, 0)', `a token colour did not apply: ${tint}`);
  async function draftIs(text) {
    try {
      await page.waitForFunction((expected) => document.querySelector('[data-ax="draft"]').textContent === 'draft=' + expected, text);
    } catch {
      throw new Error(`the host has ${(await draft.textContent()).slice(0, 80)} and heard ${(await heard.textContent()).slice(-200)}, not draft=${text.slice(0, 80)}`);
    }
  }
  // The host's tap, sent as an arriving change would come, not by a click.
  async function hostTaps(identifier) {
    await page.evaluate(async (identifier) => {
      const marked = document.querySelector(`[data-ax="${identifier}"]`);
      const button = marked.matches('[data-tap]') ? marked : marked.querySelector('[data-tap]');
      await fetch('/event' + location.search, { method: 'POST', body: JSON.stringify({ node: button.getAttribute('data-tap'), kind: 'tap' }) });
    }, identifier);
  }
  async function sameFieldFocused() {
    return page.evaluate(() => window.typedInto === document.activeElement);
  }

  // Real key events, with a partner's comment arriving above the field mid-word.
  await field.click();
  await page.evaluate(() => { window.typedInto = document.activeElement; });
  await page.keyboard.type('hello wor', { delay: 15 });
  await hostTaps('partner');
  await page.getByText('from partner0', { exact: true }).waitFor();
  await page.keyboard.type('ld', { delay: 15 });
  await draftIs('hello world');
  check(await sameFieldFocused(), 'the field lost its focus when a row arrived above it');
  check(policyBreaks.length === 0, `a redraw broke the page's policy: ${policyBreaks[0]}`);

  // The window loses the focus (another window, a desktop notification) while a row arrives: the field keeps the
  // page's focus, as it keeps the keyboard on a phone, and what is typed once the window is back goes in.
  await page.keyboard.type(' and', { delay: 15 });
  await page.evaluate(() => {
    const field = document.activeElement;
    window.dispatchEvent(new FocusEvent('blur'));
    field.dispatchEvent(new FocusEvent('blur'));
    field.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
  await hostTaps('partner');
  await page.getByText('from partner1', { exact: true }).waitFor();
  await page.keyboard.type(' more', { delay: 15 });
  await draftIs('hello world and more');
  check(await sameFieldFocused(), 'the field lost its focus when the window lost it');
  check(await page.locator('[data-ax="focused"]').textContent() === 'focused=true', 'the host let the field go');

  // Send clears the field; the click leaves the focus in it and the next key starts afresh.
  await page.locator('[data-ax="send"]').click();
  await page.getByText('hello world and more', { exact: true }).waitFor();
  await page.waitForFunction(() => document.querySelector('input[data-input]').value === '');
  check(await sameFieldFocused(), 'clicking Send took the focus from the field');
  await page.keyboard.type('x');
  await draftIs('x');

  // Chinese as one input event, and a paste of 6,000 characters.
  await page.keyboard.press('Backspace');
  await draftIs('');
  await page.keyboard.insertText('你好世界');
  await draftIs('你好世界');
  await page.locator('[data-ax="send"]').click();
  await draftIs('');
  const pasted = '日程'.repeat(3000);
  await page.keyboard.insertText(pasted);
  await draftIs(pasted);
  await page.locator('[data-ax="send"]').click();
  await draftIs('');

  // A composition: only the committed text reaches the host.
  const cdp = await page.context().newCDPSession(page);
  const before = await heard.textContent();
  for (const text of ['n', 'ni', 'nih', 'niha', 'nihao']) {
    await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  }
  await page.waitForTimeout(100);
  await cdp.send('Input.insertText', { text: '你好' });
  await draftIs('你好');
  const after = (await heard.textContent()).slice(before.length);
  check(!/[a-z]/.test(after), `text under composition reached the host: ${after}`);
  check(await sameFieldFocused(), 'the composition lost the focus');

  // The host's focus binding moves the page's focus, both ways.
  await hostTaps('unfocus');
  await page.waitForFunction(() => document.activeElement === document.body);
  await hostTaps('focus');
  await page.waitForFunction(() => document.activeElement === document.querySelector('input[data-input]'));
  // A click through the page lets the focus go as the host says, though its tree came before the click's answer.
  await page.keyboard.type('y');
  await page.locator('[data-ax="unfocus"]').click();
  await page.waitForFunction(() => document.activeElement === document.body);
  await field.click();

  // Too much for one event: the page says so instead of dropping it.
  await page.keyboard.insertText('长'.repeat(800000));
  await page.locator('#refused').waitFor({ state: 'visible' });
  check((await page.locator('#refused').textContent()).length > 0, 'the refusal is not shown');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('ok');
  await draftIs('ok');
  await page.locator('#refused').waitFor({ state: 'hidden' });
  check(policyBreaks.length === 0, `redraws broke the page's policy: ${policyBreaks[0]}`);
} finally {
  await browser.close();
}
