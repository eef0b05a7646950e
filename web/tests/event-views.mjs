// node event-views.mjs URL LANGUAGE SCREENSHOT_DIR
// Talks about an event and answers invitations in a real page: the comment
// composer by real key events (English) or single input events (Chinese),
// edits, a composition, a comment arriving mid-typing, stale clicks, and the
// invites tab's answers; light and dark screenshots of each screen.
import { launchBrowser, watchPage } from './browser.mjs';
import { checkRoundAvatars } from './round-avatars.mjs';

const [url, language, screenshots] = process.argv.slice(2);
const chinese = language === 'chinese';
const texts = chinese
  ? { edit: '编辑', del: '删除', edited: '已编辑', done: '完成', inviteAnyway: '仍然邀请', sent: '邀请已发送。',
      accept: '接受，加入日历', decline: '拒绝', withdraw: '撤销邀请', sample: '八点在门口见', midA: '我会晚', midB: '一点到',
      arrived: '我已经出发了', editedBody: '好的，还有饮料', long: '日程'.repeat(150), notice: '对方还看不到这条日程',
      quickA: '绳子我来', quickB: '带', pushed: '太好了' }
  : { edit: 'Edit', del: 'Delete', edited: 'Edited', done: 'Done', inviteAnyway: 'Invite anyway', sent: 'Invitation sent.',
      accept: 'Accept & Add', decline: 'Decline', withdraw: 'Withdraw invitation', sample: 'See you at the gate at eight',
      midA: 'Running a bit', midB: ' late, sorry', arrived: 'On my way', editedBody: 'Yes, and drinks',
      long: 'abcdefghij'.repeat(30), notice: "Your partner can't see this event yet",
      quickA: 'I will bring', quickB: ' the ropes', pushed: 'Perfect' };

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const browser = await launchBrowser();
const page = browser.context.pages()[0] || (await browser.context.newPage());
try {
  const watched = watchPage(page);
  await page.goto(url);
  page.setDefaultTimeout(15000);

  const route = (path, options) => page.evaluate(async ({ path, options }) => {
    const response = await fetch(path + location.search, options);
    return response.headers.get('content-type')?.includes('json') ? response.json() : response.text();
  }, { path, options });
  const storedComments = () => route('/test/comments');
  const storedInvitations = () => route('/test/invitations');
  // Sends an event as a page one render behind would; its status.
  const staleEvent = (event) => page.evaluate(async (event) =>
    (await fetch('/event' + location.search, { method: 'POST', body: JSON.stringify(event) })).status, event);
  // A deadline for waiting, not for speed: under the sanitizers the 300 inputs
  // before a send take the host several seconds to answer.
  async function until(condition, message) {
    for (let tries = 0; tries < 600; ++tries) {
      if (await condition()) return;
      await page.waitForTimeout(50);
    }
    throw new Error(typeof message === 'function' ? await message() : message);
  }
  async function shoot(name) {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: `${screenshots}/event-views-${name}-${language}-${scheme}.png` });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  }
  async function open(screen) {
    await page.locator(`[data-ax="show-${screen}"]`).click();
  }
  async function closeSheet() {
    await page.locator('.sheet').getByText(texts.done, { exact: true }).click();
    await page.locator('.sheet').waitFor({ state: 'detached' });
  }
  async function type(text) {
    if (chinese) await page.keyboard.insertText(text);
    else await page.locator('.sheet [data-input]').pressSequentially(text);
  }
  const field = page.locator('.sheet [data-input]');
  const send = page.locator('[data-ax="comment-send"]');
  const row = (text) => page.locator('[data-ax="comment-row"]').filter({ hasText: text });
  const fieldValue = () => field.evaluate((element) => element.value);
  const fieldFocused = () => field.evaluate((element) => element === document.activeElement);
  async function storedOnce(body) {
    await until(async () => (await storedComments()).filter((comment) => comment.body === body).length === 1,
      async () => `${body.slice(0, 40)} is not stored once: ${JSON.stringify(await storedComments()).slice(0, 600)}`);
  }

  // Typed the moment the sheet is up, while the sync its opening asks for redraws it, a push stores the
  // partner's comment and its notification takes the window's focus for a moment: every key goes in, the field
  // keeps the focus, and Send stores the text once.
  await open('partner');
  await field.click();
  await type(texts.quickA);
  const pushed = route('/test/partner-comment', { method: 'POST', body: texts.pushed });
  await field.evaluate((element) => {
    window.dispatchEvent(new FocusEvent('blur'));
    element.dispatchEvent(new FocusEvent('blur'));
    element.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
  await pushed;
  // Where the focus is now: a locator's own typing would focus the field first.
  if (chinese) await page.keyboard.insertText(texts.quickB);
  else await page.keyboard.type(texts.quickB);
  await row(texts.pushed).waitFor();
  await send.click();
  await storedOnce(texts.quickA + texts.quickB);
  await until(async () => (await fieldValue()) === '', 'the composer kept the sent text');
  check(await fieldFocused(), 'the composer lost the focus while the sheet opened');
  await closeSheet();

  // A thread of both partners; the partner's markup stays text.
  await open('partner');
  await row('Great, see you there').waitFor();
  check(!watched.scripted && (await page.locator('.sheet b').count()) === 0, "the partner's markup ran");
  await row('<b>both</b>').waitFor();
  await shoot('thread');
  await checkRoundAvatars(page, check, 'the comment rows');
  // The composer's field takes the row's free width; the send button ends at the row's inset.
  const boxes = await page.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    return { sheet: box('.sheet'), field: box('.sheet [data-input]'), send: box('[data-ax="comment-send"]') };
  });
  check(Math.abs(boxes.sheet.right - 16 - boxes.send.right) < 2, `the send button ends at ${boxes.send.right} in a sheet ending at ${boxes.sheet.right}`);
  check(boxes.field.width > boxes.sheet.width / 2, `the composer field is ${boxes.field.width}px wide in a ${boxes.sheet.width}px sheet`);

  // Send empties the composer and leaves the focus in it.
  await field.click();
  await type(texts.sample);
  await send.click();
  await storedOnce(texts.sample);
  await row(texts.sample).waitFor();
  await until(async () => (await fieldValue()) === '', 'the composer kept the sent text');
  check(await fieldFocused(), 'Send took the focus from the composer');

  // A comment stored while the user types costs no key and no focus.
  await type(texts.midA);
  await route('/test/partner-comment', { method: 'POST', body: texts.arrived });
  await row(texts.arrived).waitFor();
  await type(texts.midB);
  check(await fieldFocused(), 'an arriving comment took the focus');
  check((await fieldValue()) === texts.midA + texts.midB, `the composer holds ${await fieldValue()}`);
  await send.click();
  await storedOnce(texts.midA + texts.midB);
  // Keys typed before the emptied field is back would go on from the sent text.
  await until(async () => (await fieldValue()) === '', 'the composer kept the sent text');

  // Typed at full speed and sent at once: stored exactly once, whole.
  if (chinese) for (const character of texts.long) await page.keyboard.insertText(character);
  // 300 real key events, each answered by the host: generous on a loaded machine.
  else await field.pressSequentially(texts.long, { timeout: 60000 });
  await send.click();
  await storedOnce(texts.long);
  const partial = (await storedComments()).filter((comment) => texts.long.startsWith(comment.body) && comment.body !== texts.long);
  check(partial.length === 0, `part of the fast text was stored: ${JSON.stringify(partial).slice(0, 200)}`);

  // Edit fills and focuses the composer; Save marks the row and lets the focus go.
  await row('Yes, and snacks').hover();
  await row('Yes, and snacks').locator('button.swa', { hasText: texts.edit }).click();
  await until(async () => (await fieldValue()) === 'Yes, and snacks', 'Edit did not fill the composer');
  await until(fieldFocused, 'Edit did not focus the composer');
  await field.scrollIntoViewIfNeeded();
  await shoot('edit');
  await page.keyboard.press('Control+A');
  await type(texts.editedBody);
  await send.click();
  await row(texts.editedBody).getByText(texts.edited, { exact: false }).waitFor();
  await until(async () => !(await fieldFocused()), 'Save left the focus in the composer');
  check((await fieldValue()) === '', 'Save left the text in the composer');
  const edited = (await storedComments()).find((comment) => comment.id === 'c2');
  check(edited.body === texts.editedBody && edited.edited, `the edit stored ${JSON.stringify(edited)}`);

  // A delete clicked again from a page one render behind reaches no other row.
  await row(texts.sample).hover();
  const deleteButton = row(texts.sample).locator('button.swa', { hasText: texts.del });
  const staleDelete = { node: await deleteButton.getAttribute('data-swipe'), kind: 'swipeAction',
    index: Number(await deleteButton.getAttribute('data-index')) };
  await deleteButton.click();
  await row(texts.sample).waitFor({ state: 'detached' });
  const afterDelete = await storedComments();
  const answer = await staleEvent(staleDelete);
  check(answer === 404 || answer === 410, `a delete of a gone row answered ${answer}`);
  check(JSON.stringify(await storedComments()) === JSON.stringify(afterDelete), 'a stale delete changed the store');

  // A composition: only the committed text is stored.
  await field.click();
  const cdp = await page.context().newCDPSession(page);
  for (const text of ['n', 'ni', 'nih', 'niha', 'nihao'])
    await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await cdp.send('Input.insertText', { text: '你好' });
  await until(async () => (await fieldValue()) === '你好', async () => `the composition left ${await fieldValue()}`);
  await send.click();
  await storedOnce('你好');
  const composed = (await storedComments()).filter((comment) => /^n/.test(comment.body));
  check(composed.length === 0, `text under composition was stored: ${JSON.stringify(composed)}`);
  await closeSheet();

  // A comment that cannot be uploaded shows why and stays.
  await open('unshared');
  await field.click();
  await type(texts.sample);
  await send.click();
  await page.locator('[data-ax="comment-error"]').getByText('CKError 11', { exact: false }).waitFor();
  await page.locator('[data-ax="comment-error"]').scrollIntoViewIfNeeded();
  await shoot('error-line');
  await closeSheet();

  await open('early');
  await page.locator('.sheet').getByText(texts.notice, { exact: false }).waitFor();
  await shoot('notice');
  await closeSheet();

  // Inviting over the partner's own event asks first.
  await open('own');
  await page.locator('[data-ax="invite-partner"]').click();
  await page.getByText(texts.inviteAnyway, { exact: true }).waitFor();
  await shoot('conflict-alert');
  await page.getByText(texts.inviteAnyway, { exact: true }).click();
  await page.locator('.sheet').getByText(texts.sent, { exact: true }).waitFor();
  await closeSheet();

  await open('joint');
  await row('I booked the train').waitFor();
  await shoot('joint');
  await closeSheet();

  // The invites tab's answers by clicks; a repeated accept from a stale page does nothing.
  await open('invites');
  const ticket = (title) => page.locator('[data-ax="invitation-ticket"]').filter({ hasText: title });
  await ticket('Museum').waitFor();
  await shoot('invites');
  const acceptButton = ticket('Picnic').getByText(texts.accept, { exact: true });
  const staleAccept = { node: await acceptButton.evaluate((element) => element.closest('[data-tap]').getAttribute('data-tap')),
    kind: 'tap' };
  await acceptButton.click();
  await until(async () => (await storedInvitations()).picnic === 'accepted', 'Accept did not accept');
  await ticket('Movie night').getByText(texts.decline, { exact: true }).click();
  await until(async () => (await storedInvitations()).movie === 'declined', 'Decline did not decline');
  await ticket('Museum').getByText(texts.withdraw, { exact: true }).click();
  await until(async () => (await storedInvitations()).museum === 'canceled', 'Withdraw did not withdraw');
  const answered = await storedInvitations();
  check(answered.kovaltEvents === 1, `accepting made ${answered.kovaltEvents} events`);
  const replayed = await staleEvent(staleAccept);
  check(replayed === 404 || replayed === 410, `an accept of a gone button answered ${replayed}`);
  check(JSON.stringify(await storedInvitations()) === JSON.stringify(answered), 'a stale accept changed the store');

  await open('activity');
  await page.locator('[data-ax="activity-row"]').first().waitFor();
  // Each feed card takes the list's width less the rows' insets, whatever its text.
  const cards = await page.locator('[data-ax="activity-row"]').evaluateAll((rows) => rows.map((row) => (row.closest('button.b') || row.querySelector('button.b')).firstElementChild.getBoundingClientRect().width));
  const list = await page.locator('[data-ax="activity-list"]').evaluate((element) => element.getBoundingClientRect().width);
  check(cards.every((width) => Math.abs(width - (list - 32)) < 2), `feed cards ${cards} wide in a ${list}px list`);
  await shoot('activity');
  await checkRoundAvatars(page, check, 'the activity rows');
  console.log(`event views in ${language}: all checks passed`);
} catch (error) {
  console.error('page at failure:', (await page.content()).slice(0, 3000));
  throw error;
} finally {
  await browser.close();
}
