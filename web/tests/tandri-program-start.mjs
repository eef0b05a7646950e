// node tandri-program-start.mjs URL SCREENSHOT_DIR
// A newcomer's first page: refused without the token; the nickname sheet
// over the tab bar, its rows padded and stacked; Save only for a name, and
// saving closes the sheet; an empty tab's notice in the middle of the page.
import { checkPage } from './browser.mjs';
import { phone, checkShellLayout, screenshotBothSchemes } from './tandri-program-layout.mjs';

const [url, screenshots] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  await page.setViewportSize(phone);

  for (const refused of [url.replace(/\?token=.*/, ''), url.replace(/token=[0-9a-f]+/, 'token=0000')]) {
    const answer = await page.goto(refused);
    check(answer.status() === 403, `${refused.replace(/token=.*/, 'token=…')} answered ${answer.status()}`);
  }

  await page.goto(url);
  const sheet = page.locator('.sheet');
  await sheet.getByText('Set Your Nickname', { exact: true }).waitFor();
  const labels = (await page.locator('.tabbar .tab').allInnerTexts()).map((label) => label.trim());
  check(labels.join('|') === 'Calendar|Activity|Invites|Us', `the tab bar shows ${labels.join('|')}`);
  await checkShellLayout(page, check);

  // Each of the form's rows is a row of its own, inset from the sheet's edges.
  const rows = await page.evaluate(() => {
    const sheet = document.querySelector('.sheet').getBoundingClientRect();
    const explanation = [...document.querySelectorAll('.sheet .secb > .t')]
      .find((row) => row.textContent.startsWith('This name helps'));
    const field = document.querySelector('.sheet input[data-input]');
    const text = document.createRange();
    text.selectNodeContents(explanation);
    return { sheetLeft: sheet.left, sheetRight: sheet.right, text: text.getBoundingClientRect(),
      explanation: explanation.getBoundingClientRect(), field: field.getBoundingClientRect() };
  });
  check(rows.text.left - rows.sheetLeft >= 16 && rows.sheetRight - rows.text.right >= 16,
    `the explanation runs from ${rows.text.left}px to ${rows.text.right}px in a sheet of ${rows.sheetLeft}px to ${rows.sheetRight}px`);
  check(rows.field.top >= rows.explanation.bottom, 'the nickname field is not a row below the explanation');
  await screenshotBothSchemes(page, screenshots, 'shell-start');

  const save = sheet.getByRole('button', { name: 'Save' });
  const field = sheet.getByLabel('My Nickname');
  await field.fill('   ');
  check(await save.isDisabled(), 'Save took a blank name');
  await field.fill('  Alice  ');
  await page.waitForFunction(() => ![...document.querySelectorAll('.sheet button')]
    .find((button) => button.textContent === 'Save').disabled);
  await save.click();
  await page.locator('.modal').waitFor({ state: 'detached' });
  await checkShellLayout(page, check);
  // The selected mode's label is bold, so the widest.
  await page.locator('[data-ax="compact-mode-week-button"]').click();
  await page.locator('[data-ax="compact-mode-week-button"][aria-pressed="true"]').waitFor();
  await checkShellLayout(page, check);
  await screenshotBothSchemes(page, screenshots, 'shell-tabs');

  // An empty tab's notice sits in the middle of the page, under the tab's header, not over it.
  await page.locator('.tabbar .tab', { hasText: 'Invites' }).click();
  const empty = page.getByText('No invitations', { exact: true });
  await empty.waitFor();
  const header = await page.locator('.tabc .t', { hasText: /^Invites$/ }).first().boundingBox();
  const notice = await empty.boundingBox();
  const content = await page.locator('.tabc').boundingBox();
  check(notice.y >= header.y + header.height,
    `the empty notice starts at ${notice.y}px, inside the header ending at ${header.y + header.height}px`);
  const middle = content.y + content.height / 2;
  check(Math.abs(notice.y + notice.height / 2 - middle) < content.height / 4,
    `the empty notice is centred at ${notice.y + notice.height / 2}px in content centred at ${middle}px`);
  await screenshotBothSchemes(page, screenshots, 'shell-invites-empty');
});
