// node settings.mjs URL PHOTO SCREENSHOTS
// Walks Alice's Us tab in a real page, paired with Bob, in English, then in
// Chinese chosen in its language picker: every section, the history sheet,
// the avatar editor in both modes, the Data & Recovery page with its alert and sharing panel
// and the unpair alert, each in light and dark. A phone photo
// picked in the editor shows turned; the upload endpoint refuses what is too
// big or comes without the token. Unpairing in Chinese leaves the tab unpaired; pairing again
// fails, and its report is copied to the clipboard.
import { checkPage } from './browser.mjs';
import { pickPhotoAndReadPreview, showsTurnedPhoto } from './avatar-photo.mjs';
import { checkRoundAvatars } from './round-avatars.mjs';

const [url, photo, screenshots] = process.argv.slice(2);
const texts = {
  english: { title: 'Us', unpair: 'Unpair', cancel: 'Cancel', unpaired: 'Unpaired.', deleteTitle: 'Delete My iCloud Data?' },
  chinese: { title: '我们', unpair: '解除配对', cancel: '取消', unpaired: '已解除配对。', deleteTitle: '删除我的 iCloud 数据？' },
};
const pairedSections = ['pairing', 'profile', 'language', 'calendarAccess', 'sharingScope', 'more', 'unpair'];
const unpairedSections = ['pairing', 'profile', 'language', 'calendarAccess', 'more'];

await checkPage(url, async (page, check) => {
  const ax = (name) => page.locator(`[data-ax="${name}"]`);
  const shot = async (language, step) => {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: `${screenshots}/settings-${language}-${step}-${scheme}.png` });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  };
  const showsTitle = (title) =>
    page.waitForFunction((expected) => [...document.querySelectorAll('#L0 [role="heading"]')]
      .some((heading) => heading.textContent === expected), title);
  const sectionKeys = () => page.locator('#L0 section.sec').evaluateAll(
    (sections) => sections.map((section) => section.getAttribute('data-key')));
  const alert = page.locator('.modal.alert');
  const answerAlert = async (title) => {
    await alert.locator('button[data-alert]', { hasText: title }).click();
    await alert.waitFor({ state: 'detached' });
  };
  const sections = async (language, expected) => {
    check(JSON.stringify(await sectionKeys()) === JSON.stringify(expected),
      `${language}: the sections are ${await sectionKeys()}`);
    for (const key of expected) {
      await page.locator(`#L0 section.sec[data-key="${key}"]`).scrollIntoViewIfNeeded();
      await shot(language, `section-${key}`);
    }
    await page.locator('#L0 section.sec[data-key="pairing"]').scrollIntoViewIfNeeded();
  };

  const walkPaired = async (language) => {
    const t = texts[language];
    await showsTitle(t.title);
    await shot(language, 'paired');
    await checkRoundAvatars(page, check, `${language}: the pairing card and the profile rows`);
    await sections(language, pairedSections);

    await ax('settings-history-request-button').click();
    await ax('history-request-send').waitFor();
    // The date fields speak the app language; the end goes no later than the day before the pairing.
    const dateText = (name) => ax(name).locator('.dps, .dpl').allTextContents().then((parts) => parts.join(''));
    const [start, end] = language === 'english' ? ['Dec 31, 2024', 'Jan 29, 2025'] : ['2024年12月31日', '2025年1月29日'];
    check(await dateText('history-request-start') === start, `${language}: the start reads ${await dateText('history-request-start')}`);
    await ax('history-request-end').locator('.dps[data-unit="day"]').click();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    // A step of the start after them shows once the host has answered both.
    await ax('history-request-start').locator('.dps[data-unit="day"]').click();
    await page.keyboard.press('ArrowDown');
    const earlier = language === 'english' ? 'Dec 30, 2024' : '2024年12月30日';
    await page.waitForFunction(([name, expected]) => [...document.querySelectorAll(`[data-ax="${name}"] :is(.dps, .dpl)`)]
      .map((part) => part.textContent).join('') === expected, ['history-request-start', earlier]);
    check(await dateText('history-request-end') === end, `${language}: the end reads ${await dateText('history-request-end')}`);
    await shot(language, 'history');
    await ax('history-request-cancel').click();
    await ax('history-request-send').waitFor({ state: 'detached' });

    await ax('settings-my-avatar').click();
    if (language === 'english') {
      const pixels = await pickPhotoAndReadPreview(page, check, photo);
      check(showsTurnedPhoto(pixels), `the preview is not blue left and red right: ${pixels.join(' / ')}`);
    } else {
      await ax('avatarEditor.mode').locator('[data-value="photo"]').click();
    }
    await shot(language, 'editor-photo');
    await ax('avatarEditor.mode').locator('[data-value="text"]').click();
    await ax('avatarEditor.text').waitFor();
    await shot(language, 'editor-text');
    await ax('avatarEditor.cancel').click();
    await ax('avatarEditor.mode').waitFor({ state: 'detached' });

    await ax('settings-data-recovery-link').click();
    await ax('data-recovery-delete-button').waitFor();
    await shot(language, 'data-recovery');
    await ax('data-recovery-delete-button').click();
    await alert.waitFor();
    check((await alert.locator('h2').textContent()) === t.deleteTitle, `${language}: the deletion alert's title`);
    await shot(language, 'data-recovery-alert');
    await answerAlert(t.cancel);
    // The sharing panel comes up over the page; swiping it away leaves the page.
    await ax('shared-people-official-share-button').click();
    await ax('cloud-sharing-copy-link').waitFor();
    await shot(language, 'sharing-panel');
    await page.locator('[data-dismiss]').last().click({ position: { x: 5, y: 5 } });
    await ax('cloud-sharing-copy-link').waitFor({ state: 'detached' });
    await ax('data-recovery-delete-button').waitFor();

    await page.keyboard.press('Escape');
    await ax('data-recovery-delete-button').waitFor({ state: 'detached' });

    await ax('settings-unpair-button').scrollIntoViewIfNeeded();
    await ax('settings-unpair-button').click();
    await alert.waitFor();
    await shot(language, 'unpair-alert');
    await answerAlert(t.cancel);
  };

  await page.locator('[data-ax="settings-list"]').waitFor();
  await walkPaired('english');

  // The upload endpoint: too big is refused before the view sees it, and no token is no entry.
  const statuses = await page.evaluate(async () => {
    const token = new URL(location.href).searchParams.get('token');
    const big = new Uint8Array(33 * 1024 * 1024);
    const tooBig = await fetch(`/upload?token=${token}&node=none`, { method: 'POST', body: big });
    const noToken = await fetch('/upload?node=none', { method: 'POST', body: new Uint8Array(16) });
    return [tooBig.status, noToken.status];
  });
  check(statuses[0] === 413, `33 MiB got ${statuses[0]}, not 413`);
  check(statuses[1] === 403, `an upload without the token got ${statuses[1]}, not 403`);

  await ax('settings-language-picker').locator('select').selectOption('chinese');
  await walkPaired('chinese');

  await ax('settings-unpair-button').click();
  await answerAlert(texts.chinese.unpair);
  await page.waitForFunction((expected) => {
    const line = document.querySelector('[data-ax="settings-error-message"]');
    return line && line.textContent === expected;
  }, texts.chinese.unpaired);
  await shot('chinese', 'unpaired');
  await sections('chinese', unpairedSections);
  await ax('settings-language-picker').locator('select').selectOption('english');
  await showsTitle(texts.english.title);
  await shot('english', 'unpaired');
  await sections('english', unpairedSections);

  // Pairing again fails while the cloud refuses to save: the report it offers reaches the clipboard.
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
  await page.bringToFront();
  await ax('pairing-guide-primary').click();
  await ax('settings-pairing-report').click();
  await page.waitForFunction(() =>
    document.querySelector('[data-ax="settings-pairing-report"]')?.textContent.startsWith('Copied.'));
  let report = '';
  for (let tries = 0; tries < 50 && !report.startsWith('Tandri pairing report'); tries++) {
    report = await page.evaluate(() => navigator.clipboard.readText());
    if (!report.startsWith('Tandri pairing report')) await page.waitForTimeout(100);
  }
  check(report.startsWith('Tandri pairing report'), `the clipboard holds ${JSON.stringify(report.slice(0, 80))}`);
  await shot('english', 'pairing-report');

});
