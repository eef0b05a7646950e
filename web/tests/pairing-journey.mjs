// node pairing-journey.mjs STAGE LANGUAGE SCREENSHOT_DIR URL...
// Two people pairing through their own tandri programs, in one browser whose
// clipboard carries the letters between their pages. Each stage is one run of
// the browser.
//   link ALICE BOB      letters both ways by the clipboard: both "Day 1 paired"
//   history ALICE BOB TITLE
//                       Bob has asked to see Alice's last month: she grants it
//                       in her Invites tab and taps sync, and her event TITLE
//                       of the 15th of last month shows in his calendar
//   live ALICE BOB ALICE_CALENDAR
//                       an event Alice adds to her calendar's folder, on the
//                       15th of next month, reaches Bob's calendar once she
//                       taps sync on her pairing card
//   refused URL WALK TEXT
//                       the person's cloud server is out of reach or not the
//                       one they enrolled with: they tap sync, and their
//                       calendar tab shows the error, which holds TEXT;
//                       screenshots named NetworkCloudFaults-WALK
//   returned URL WALK   with the server back they tap sync again, and the
//                       error leaves their calendar tab once the sync ended
//   region CAROL DAN    China-region shares: Dan's look-up asks to join, and
//                       Carol approves him; his letter back makes her ask in
//                       turn, and his program lets her in: both "Day 1 paired".
//                       Carol's page has no clipboard and copies her letter by
//                       hand
import { writeFileSync } from 'node:fs';
import { launchBrowser } from './browser.mjs';
import { phone } from './tandri-program-layout.mjs';

const [stage, language, screenshots, ...rest] = process.argv.slice(2);
const texts = {
  english: {
    alice: 'Alice', bob: 'Bob', carol: 'Carol', dan: 'Dan',
    found: 'Invite link found', open: 'Open', sendBack: 'send your own link back', finishes: 'finishes pairing', paired: 'Day 1 paired',
    approve: 'Approve', wantsToJoin: 'wants to join', copyByHand: 'Press Ctrl+C to copy', allow: 'Allow',
    skip: 'Skip', continue: 'Continue', wantsToView: 'wants to view', sync: 'Sync', live: 'Dinner at the lake',
    locale: 'en-US',
  },
  chinese: {
    alice: '爱丽丝', bob: '鲍勃', carol: '卡萝尔', dan: '丹',
    found: '已识别到邀请链接', open: '收下', sendBack: '把你的邀请回发给', finishes: '配对完成了', paired: '配对第 1 天',
    approve: '同意', wantsToJoin: '请求加入', copyByHand: '按 Ctrl+C 拷贝', allow: '允许',
    skip: '跳过', continue: '继续', wantsToView: '想查看', sync: '同步', live: '湖边晚餐',
    locale: 'zh-CN',
  },
}[language];

const browser = await launchBrowser();
const failures = [];
const check = (condition, message) => condition || failures.push(message);
let step = 0;
let shots = `pairing-${language}-${stage}`;

async function snap(page, name) {
  step += 1;
  await page.screenshot({ path: `${screenshots}/${shots}-${String(step).padStart(2, '0')}-${name}.png` });
}

async function openPage(url, { clipboard = true } = {}) {
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  page.setDefaultTimeout(90000); // the machine may be busy with other builds
  if (clipboard)
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  else
    await page.addInitScript(() => Object.defineProperty(navigator, 'clipboard', { value: undefined }));
  await page.setViewportSize(phone);
  await page.goto(url);
  await page.locator('.tabbar').waitFor();
  return page;
}

const node = (page, identifier) => page.locator(`[data-ax="${identifier}"]`);
const tab = (page, name) => page.locator(`.tabbar .tab[data-value="${name}"]`);
const enabled = (page, identifier) => page.waitForFunction(
  (id) => { const element = document.querySelector(`[data-ax="${id}"]`); return element && !element.disabled; },
  identifier, { timeout: 120000 });

// The first-run prompt asks for the nickname; its field and its Save button.
async function setNickname(page, name) {
  const field = page.locator('.sheet input[data-input]');
  await field.waitFor();
  await field.fill(name);
  const save = page.locator('.sheet .navbar .nr button');
  await page.waitForFunction(() => !document.querySelector('.sheet .navbar .nr button').disabled);
  await save.click();
  await page.locator('.modal').waitFor({ state: 'detached' });
}

// The open letter's link goes out through the share panel's Copy; without a
// clipboard the panel selects its text, and a copy of the field completes it.
async function sendLetter(page, name, { byHand = false } = {}) {
  await enabled(page, 'pairing-invite-send');
  await snap(page, `${name}-letter`);
  await node(page, 'pairing-invite-send').click();
  const panel = page.locator('.share-panel');
  await panel.waitFor();
  const letter = await page.locator('.share-text').inputValue();
  await page.bringToFront();
  await page.locator('[data-share-copy]').click();
  if (byHand) {
    await page.locator('.share-hint').waitFor();
    check((await page.locator('.share-hint').textContent()) === texts.copyByHand, 'no hint for copying by hand');
    await snap(page, `${name}-copy-by-hand`);
    await page.evaluate(() => document.execCommand('copy'));
  }
  await panel.waitFor({ state: 'detached' });
  await page.locator('.modal').waitFor({ state: 'detached' });
  return letter;
}

// The accept sheet, from the card: its paste button reads the clipboard.
async function pasteLetter(page, name, letter) {
  // A tap while the card redraws after a sync can be lost on a busy machine; tap again then.
  for (let tap = 0; tap < 3 && !(await node(page, 'accept-invite-input').count()); tap += 1) {
    await node(page, 'paste-invite-link').click();
    await node(page, 'accept-invite-input').waitFor({ timeout: 20000 }).catch(() => {});
  }
  await node(page, 'accept-invite-input').waitFor();
  await page.bringToFront();
  const field = page.locator('[data-ax="accept-invite-input"] textarea');
  if (letter !== undefined)
    await field.fill(letter);
  else
    await page.locator('.sheet [data-paste]').click();
  await page.waitForFunction((found) => document.querySelector('[data-ax="accept-invite-status"]')
    ?.textContent.includes(found), texts.found);
  await snap(page, `${name}-pasted`);
  await enabled(page, 'accept-invite-open');
  await node(page, 'accept-invite-open').click();
}

async function confirmAlert(page, name, { messageHas }) {
  const alert = page.locator('.modal.alert');
  await alert.waitFor();
  const message = await alert.locator('p').textContent();
  check(message.includes(messageHas), `${name}'s alert says ${message}`);
  await snap(page, `${name}-alert`);
  await alert.locator('[data-alert]').filter({ hasText: texts.open }).click();
  await alert.waitFor({ state: 'detached' });
}

async function waitForDayOne(page, name) {
  try {
    await page.waitForFunction((paired) => document.querySelector('[data-ax="pairing-day-count"]')
      ?.textContent.includes(paired), texts.paired, { timeout: 120000 });
  } catch {
    check(false, `${name} never shows ${texts.paired}`);
  }
  await snap(page, `${name}-paired`);
}

async function link([aliceURL, bobURL]) {
  const alice = await openPage(aliceURL);
  await setNickname(alice, texts.alice);
  const bob = await openPage(bobURL);
  await setNickname(bob, texts.bob);

  await alice.bringToFront();
  await tab(alice, 'settings').click();
  await node(alice, 'pairing-guide-primary').click();
  const first = await sendLetter(alice, 'alice');
  check(first.includes('/share/'), 'letter 1 holds no link');

  await tab(bob, 'settings').click();
  await pasteLetter(bob, 'bob');
  await confirmAlert(bob, 'bob', { messageHas: texts.sendBack });
  await enabled(bob, 'share-back-prompt-send');
  await snap(bob, 'bob-share-back');
  await node(bob, 'share-back-prompt-send').click();
  const second = await sendLetter(bob, 'bob');
  check(second.includes('/share/') && !second.includes('apps.apple.com'), 'letter 2 is not the link alone');

  await pasteLetter(alice, 'alice');
  await confirmAlert(alice, 'alice', { messageHas: texts.finishes });
  await waitForDayOne(alice, 'alice');
  await waitForDayOne(bob, 'bob');
}

// What a pairing asks once done: a note for the partner, skipped, and the
// safety notice, read.
async function answerPairingSheets(page) {
  await page.locator('.sheet .navbar button').filter({ hasText: texts.skip }).click();
  await page.locator('.sheet button').filter({ hasText: texts.continue }).click();
  await page.locator('.modal').waitFor({ state: 'detached' });
}

// The sheets a pairing leaves, answered on both pages before anything else is done there.
async function sheets([aliceURL, bobURL]) {
  for (const url of [aliceURL, bobURL])
    await answerPairingSheets(await openPage(url));
}

// Noon on the 15th of a month some months from this one, in local time.
const fifteenth = (months) => {
  const today = new Date();
  return new Date(today.getFullYear(), today.getMonth() + months, 15, 12);
};

// The calendar tab's day of the 15th of a month some months from this one,
// reached from today through the date picker's month pages.
async function showFifteenth(page, months) {
  await tab(page, 'calendar').click();
  // The top bar offers Today only away from today.
  await node(page, 'compact-date-picker-button').waitFor();
  if (await node(page, 'compact-today-button').count())
    await node(page, 'compact-today-button').click();
  await node(page, 'compact-date-picker-button').click();
  const sheet = page.locator('.sheet');
  const month = new Intl.DateTimeFormat(texts.locale, { month: 'long' }).format(fifteenth(months));
  for (let paged = 0; paged < Math.abs(months); paged += 1)
    await sheet.locator(`[data-symbol="chevron.${months < 0 ? 'left' : 'right'}"]`).first().click();
  await sheet.getByText(month, { exact: true }).waitFor();
  await sheet.locator('button[data-tap]').getByText('15', { exact: true }).first().click();
  await sheet.waitFor({ state: 'detached' });
}

// The pairing card's sync button, tapped once a running sync has let it go.
async function syncNow(page, name) {
  await tab(page, 'settings').click();
  await page.locator(`button[aria-label="${texts.sync}"]`).click();
  await snap(page, `${name}-sync`);
}

// An event block of the shown day, found by the start of its label.
const block = (page, title) => page.locator(`[aria-label^="${title}, "]`);
async function waitForBlock(page, title, failure) {
  try {
    await block(page, title).first().waitFor({ timeout: 120000 });
  } catch {
    check(false, failure);
  }
}

// Bob, asking to see Alice's last month, looks at its 15th: nothing of hers
// before the pairing day shows. Her program hears of his request, she grants
// it in her Invites tab and taps sync, and her event of that day shows in his
// calendar with nothing more done in his page.
async function history([aliceURL, bobURL, title]) {
  const alice = await openPage(aliceURL);
  await answerPairingSheets(alice);
  const bob = await openPage(bobURL);
  await answerPairingSheets(bob);
  await showFifteenth(bob, -1);
  check((await block(bob, title).count()) === 0, "Bob sees Alice's last month before she grants it");
  await snap(bob, 'bob-last-month-asked');

  await tab(alice, 'invites').click();
  const request = alice.locator('[data-ax="invites-list"]').getByText(texts.wantsToView);
  await request.first().waitFor({ timeout: 120000 });
  await snap(alice, 'alice-request');
  await alice.locator('[data-ax="invites-list"] button').filter({ hasText: texts.approve }).click();
  await request.first().waitFor({ state: 'detached' });
  await snap(alice, 'alice-granted');
  // A grant goes up alone; what it opens goes up with her next sync.
  await syncNow(alice, 'alice');

  await waitForBlock(bob, title, "Bob's calendar never shows Alice's event of last month");
  await snap(bob, 'bob-last-month-granted');
}

// An event written into Alice's calendar folder as her calendar program
// would write it.
function addToCalendar(folder, title, start) {
  const stamp = (date) => date.toISOString().replace(/[-:]/g, '').replace(/\.\d+/, '');
  writeFileSync(`${folder}/live.ics`, ['BEGIN:VCALENDAR', 'VERSION:2.0', 'BEGIN:VEVENT', 'UID:live',
    `DTSTAMP:${stamp(new Date())}`, `DTSTART:${stamp(start)}`, `DTEND:${stamp(new Date(start.getTime() + 3600000))}`,
    `SUMMARY:${title}`, 'END:VEVENT', 'END:VCALENDAR', ''].join('\r\n'));
}

// Nothing watches Alice's calendar folder: the event she adds goes up when
// she taps sync on her pairing card, and Bob's program, told by the cloud,
// fetches it with nothing done in his page.
async function live([aliceURL, bobURL, aliceCalendar]) {
  const alice = await openPage(aliceURL);
  const bob = await openPage(bobURL);
  await showFifteenth(bob, 1);
  await snap(bob, 'bob-next-month');

  addToCalendar(aliceCalendar, texts.live, fifteenth(1));
  await syncNow(alice, 'alice');
  await waitForBlock(bob, texts.live, "Bob's calendar never shows the event Alice added");
  await snap(bob, 'bob-live');
}

const syncButton = (page) => page.locator(`button[aria-label="${texts.sync}"]:not([disabled])`);
// The calendar tab's banner of the last sync's error is the one row with a warning sign.
const warning = (page) => page.locator('[data-symbol="exclamationmark.triangle.fill"]');

// The calendar tab, once the person tapped sync (when a sync already running
// has let the button go).
async function syncedToCalendar(page) {
  await tab(page, 'settings').click();
  await syncButton(page).waitFor({ timeout: 120000 });
  await syncNow(page, 'person');
  await tab(page, 'calendar').click();
}

async function refused([url, walk, text]) {
  shots = `NetworkCloudFaults-${walk}-${stage}`;
  const page = await openPage(url);
  await syncedToCalendar(page);
  try {
    await page.getByText(text).first().waitFor({ timeout: 120000 });
  } catch {
    check(false, `the calendar tab never says "${text}"`);
  }
  check((await warning(page).count()) === 1, 'the error shows without its warning sign');
  await snap(page, 'refused');
}

async function returned([url, walk]) {
  shots = `NetworkCloudFaults-${walk}-${stage}`;
  const page = await openPage(url);
  await syncedToCalendar(page);
  await tab(page, 'settings').click();
  await syncButton(page).waitFor({ timeout: 120000 });
  await tab(page, 'calendar').click();
  check((await warning(page).count()) === 0, 'the error stays once the server is back');
  await snap(page, 'returned');
}

// Region shares take nobody by link alone: Dan's look-up asks to join, and
// Carol approves him by his e-mail; her look-up of his letter back asks in
// turn, and his program lets her in unasked. Carol's page has no clipboard.
async function region([carolURL, danURL]) {
  const carol = await openPage(carolURL, { clipboard: false });
  await setNickname(carol, texts.carol);
  const dan = await openPage(danURL);
  await setNickname(dan, texts.dan);

  await tab(carol, 'settings').click();
  await node(carol, 'pairing-guide-primary').click();
  await sendLetter(carol, 'carol', { byHand: true });

  await tab(dan, 'settings').click();
  await pasteLetter(dan, 'dan');
  await node(dan, 'share-access-request-waiting').waitFor();
  await snap(dan, 'dan-waiting');

  const request = carol.locator('[data-ax="settings-list"]').getByText(texts.wantsToJoin);
  await request.first().waitFor({ timeout: 120000 });
  check((await carol.getByText('dan@localhost', { exact: true }).count()) === 1, "Dan's e-mail is not on his request");
  await snap(carol, 'carol-request');
  await node(carol, 'share-access-approve').click();
  await request.first().waitFor({ state: 'detached' });
  await snap(carol, 'carol-approved');

  await enabled(dan, 'share-back-prompt-send');
  await snap(dan, 'dan-share-back');
  await node(dan, 'share-back-prompt-send').click();
  const back = await sendLetter(dan, 'dan');
  check(back.includes('/share/'), 'the letter back holds no link');
  await pasteLetter(carol, 'carol', back);
  await node(carol, 'share-access-request-waiting').waitFor();
  await snap(carol, 'carol-waiting');
  await waitForDayOne(dan, 'dan');
  await waitForDayOne(carol, 'carol');
}

try {
  await { link, sheets, history, live, refused, returned, region }[stage](rest);
} catch (error) {
  failures.push(error.message.split('\n')[0]);
  for (const [index, page] of browser.context.pages().entries())
    await page.screenshot({ path: `${screenshots}/pairing-${language}-${stage}-failed-${index}.png` }).catch(() => {});
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
