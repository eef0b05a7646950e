// node tandri-program-page.mjs URL PID SCREENSHOT_DIR
// alice's page with a calendar of her own, as a newcomer walks it at a phone's
// width and in a wide window, in English and then in Chinese: nothing cut or
// covered, the platform's controls, every time in the app language, the app's
// icon and no console error on any screen; then its program stops, and the
// page says so once.
import { launchBrowser } from './browser.mjs';
import { phone } from './tandri-program-layout.mjs';

const [url, pid, screenshots] = process.argv.slice(2);
const failures = [];
const check = (condition, message) => condition || failures.push(message);

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(15000);
  let running = true;
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (running && message.type() === 'error') errors.push(message.text()); });
  page.on('response', (response) => {
    if (running && response.status() >= 400) errors.push(`${response.status()} ${new URL(response.url()).pathname}`);
  });
  await page.setViewportSize(phone);
  await page.goto(url);

  const icon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const answer = link && await fetch(link.href);
    return answer ? { status: answer.status, type: answer.headers.get('content-type') } : null;
  });
  check(icon && icon.status === 200 && icon.type.startsWith('image/svg+xml'), `the icon answered ${JSON.stringify(icon)}`);

  const tab = async (name) => {
    await page.locator(`.tabbar .tab[data-value="${name}"]`).click();
    await page.locator(`.tabbar .tab[data-value="${name}"][aria-selected="true"]`).waitFor();
  };
  const shoot = async (name) => {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: `${screenshots}/program-${name}-${scheme}.png` });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  };
  // One-line texts that their box cuts after shrinking, and texts one covers another's.
  const cutTexts = () => page.evaluate(() => {
    const glyphs = document.createRange();
    return [...document.querySelectorAll('#app .t.one')].filter((text) => {
      if (!text.getClientRects().length) return false;
      glyphs.selectNodeContents(text);
      return glyphs.getBoundingClientRect().width > text.getBoundingClientRect().width + 0.5;
    }).map((text) => text.textContent);
  });
  for (const language of ['english', 'chinese']) {
    await tab('calendar');
    await page.locator('[data-ax="compact-create-invite-button"]').waitFor();
    check((await cutTexts()).length === 0, `${language}: the calendar cuts ${await cutTexts()}`);
    await shoot(`calendar-${language}`);
    for (const name of ['activity', 'invites', 'settings']) {
      await tab(name);
      await page.waitForTimeout(300);
      check((await cutTexts()).length === 0, `${language}: the ${name} tab cuts ${await cutTexts()}`);
      await shoot(`${name}-${language}`);
    }
    // The Us tab: its calendar's colour dot shows, its toggles are switches and its pickers menu buttons.
    const controls = await page.evaluate(() => {
      const dot = document.querySelector('[data-ax="settings-calendar-dot"]');
      const filled = dot && [dot, ...dot.querySelectorAll('*')].some((element) =>
        !['rgba(0, 0, 0, 0)', 'transparent'].includes(getComputedStyle(element).backgroundColor));
      const toggle = document.querySelector('.tg input[type="checkbox"]');
      const picker = document.querySelector('.pk select');
      return { dot: !!filled, toggle: toggle && { appearance: getComputedStyle(toggle).appearance, width: toggle.getBoundingClientRect().width },
        picker: picker && { appearance: getComputedStyle(picker).appearance, border: getComputedStyle(picker).borderTopWidth } };
    });
    check(controls.dot, `${language}: the calendar's colour dot does not show`);
    check(controls.toggle && controls.toggle.appearance === 'none' && controls.toggle.width === 51,
      `${language}: a toggle is drawn as ${JSON.stringify(controls.toggle)}, not a switch`);
    check(controls.picker && controls.picker.appearance === 'none' && controls.picker.border === '0px',
      `${language}: a picker is drawn as ${JSON.stringify(controls.picker)}, not a menu button`);
    if (language === 'english') {
      await page.locator('[data-ax="settings-language-picker"] select').selectOption('chinese');
      await page.locator('.tabbar .tab[data-value="settings"]', { hasText: '我们' }).waitFor();
    } else {
      // Every time the page writes follows the app language, whatever the device's locale.
      for (const name of ['calendar', 'activity', 'settings']) {
        await tab(name);
        await page.waitForTimeout(300);
        const english = await page.evaluate(() => document.getElementById('app').innerText.match(/.{0,12}\b[AP]M\b/g));
        check(!english, `chinese: the ${name} tab writes ${english}`);
      }
    }
  }

  // A wide window: the app is a phone's column in the middle, its sheets and tab bar inside it.
  await page.setViewportSize({ width: 1280, height: 800 });
  await tab('calendar');
  await page.locator('[data-ax="compact-create-invite-button"]').click();
  await page.locator('.sheet').waitFor();
  const wide = await page.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    return { app: box('#app'), sheet: box('.sheet'), tabbar: box('.tabbar'), modal: box('.modal') };
  });
  check(wide.app.width === 430 && Math.abs(wide.app.left - (1280 - 430) / 2) <= 1,
    `the app runs from ${wide.app.left}px, ${wide.app.width}px wide`);
  for (const part of ['sheet', 'tabbar', 'modal'])
    check(wide[part].left >= wide.app.left - 0.5 && wide[part].right <= wide.app.right + 0.5,
      `the ${part} runs from ${wide[part].left}px to ${wide[part].right}px, out of the app's column`);
  await shoot('wide-sheet');
  await page.setViewportSize(phone);
  check(errors.length === 0, `the page met errors: ${errors.join('; ')}`);

  // The program stops: the next tap brings up the banner, in the page's language, and nothing else.
  running = false;
  process.kill(Number(pid), 'SIGTERM');
  await page.waitForFunction(async () => {
    try {
      await fetch('/favicon.ico' + location.search);
      return false;
    } catch {
      return true;
    }
  });
  await page.locator('.tabbar .tab[data-value="settings"]').click({ force: true });
  const banner = page.locator('#stopped .stopped-banner');
  await banner.waitFor();
  check((await banner.textContent()) === 'Tandri 未在运行。请重新启动后刷新此页面。', `the banner reads ${await banner.textContent()}`);
  await page.locator('.tabbar .tab[data-value="calendar"]').click({ force: true });
  check((await page.locator('#stopped').count()) === 1 && (await page.locator('#refused').isHidden()),
    'a later tap said more than the banner');
  await shoot('stopped-chinese');
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
