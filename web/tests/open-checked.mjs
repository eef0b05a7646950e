// node open-checked.mjs URL
// An address that a browser reads with another host than the host's own
// check is neither a link nor opened; a sound one opens in the form the host
// wrote it.
import { checkPage } from './browser.mjs';

const [url] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  // Nothing leaves the machine: every https page is answered here.
  await page.context().route((url) => url.protocol === 'https:', (route) => route.fulfill({ contentType: 'text/html', body: '<p>ok</p>' }));
  const tap = (id) => page.locator(`[data-ax="${id}"] [data-tap], [data-ax="${id}"][data-tap]`).first().click();
  await page.locator('[data-ax="open-sound"]').waitFor();
  check((await page.locator('a.ln').count()) === 0, 'a hostile address became a link');

  const tabs = page.context().pages().length;
  await tap('open-hostile');
  await page.getByText('asked 1').waitFor();
  const [tab] = await Promise.all([page.context().waitForEvent('page'), tap('open-sound')]);
  await tab.waitForLoadState();
  check(tab.url() === 'https://github.com/x.dmg', `the sound address opened ${tab.url()}`);
  check(page.context().pages().length === tabs + 1, 'the hostile address opened a tab');
});
