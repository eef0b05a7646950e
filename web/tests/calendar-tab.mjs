// node calendar-tab.mjs URL LANGUAGE SCREENSHOT_DIR
// Drives the calendar tab in a real page on Wednesday 11 March 2026: the
// crowded day's lanes and joint columns, the night band, a joint sheet, a
// pointer swipe and the week agenda, with a screenshot of each mode.
import { checkPage } from './browser.mjs';

const [url, language, screenshots] = process.argv.slice(2);
const chinese = language === 'chinese';
const texts = chinese
  ? { me: '我', day: '3月11日', nextDay: '3月12日', week: '3月 9-15', band: '00:00 – 08:00 · 双方都空闲', titleField: '标题' }
  : { me: 'Me', day: 'Mar 11', nextDay: 'Mar 12', week: 'Mar 9-15', band: '00:00 – 08:00 · Both free', titleField: 'Title' };
const markupTitle = 'Call <b>Mum</b> & <script>alert(1)</script>';

await checkPage(url, async (page, check) => {
  let scripted = false;
  page.on('dialog', async (dialog) => { scripted = true; await dialog.dismiss(); });

  const showsTitle = (text) =>
    page.waitForFunction((expected) => {
      const button = document.querySelector('[data-ax="compact-date-picker-button"]');
      return button && button.textContent.includes(expected);
    }, text);
  // A block by the start of its accessibility label: its title, then its time.
  const block = (name) => page.locator(`[aria-label^="${name}, "]`);
  const box = async (name) => {
    const found = await block(name).first().boundingBox();
    if (!found) throw new Error(`no block for ${name}`);
    return found;
  };
  const overlaps = (a, b) => a.y < b.y + b.height && b.y < a.y + a.height;
  const side = (a, b) => a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5;
  const screenshot = async (mode) => {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: `${screenshots}/calendar-${mode}-${language}-${scheme}.png`, fullPage: true });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  };

  await showsTitle(texts.day);
  await page.getByText(texts.me, { exact: true }).waitFor();
  await page.getByText('Bo', { exact: true }).first().waitFor();

  // Each lane's overlapping events, the own ones left of the partner's.
  const standup = await box('Standup');
  const review = await box('Design review');
  const gym = await box('Gym');
  const call = await box(markupTitle.replace(/"/g, '\\"'));
  check(overlaps(standup, review) && overlaps(gym, call), 'overlapping events of a lane do not share their hours');
  check(Math.max(standup.x + standup.width, review.x + review.width) <= Math.min(gym.x, call.x) + 0.5,
    'an own event reaches into the partner lane');

  // The partner's title is text: nothing of it ran or became an element.
  await page.getByText(markupTitle, { exact: true }).waitFor();
  check(!scripted && (await page.locator('#app b, #app script').count()) === 0, 'a partner title ran as markup');

  // Busy-only events show as "Busy" in the partner lane.
  check((await block('Busy').count()) === 2, 'the two busy-only events are not both shown as Busy');
  check((await box('Busy')).x >= gym.x - 0.5, 'a busy block is outside the partner lane');

  // All-day events on both sides and a joint one.
  for (const name of ['Conference', 'Holiday', 'Anniversary']) await box(name);
  check((await box('Conference')).x < (await box('Holiday')).x, 'the all-day events sit in the wrong lanes');

  // The three mutual joint events sit in columns side by side, and the lane
  // events beside them narrow.
  const dinner = await box('Dinner');
  const cinema = await box('Cinema');
  const walk = await box('Walk');
  check(side(dinner, cinema) && side(cinema, walk) && side(dinner, walk), 'joint columns overlap');
  const drinks = await box('Drinks');
  const lateShift = await box('Late shift');
  check(drinks.width < standup.width - 1 && lateShift.width < gym.width - 1,
    `lane events beside joint ones are not narrowed: ${drinks.width}, ${lateShift.width}`);

  // Each block's card fills the block's frame, clipped to it, rather than keeping its content's size.
  for (const name of ['Standup', 'Gym', 'Dinner', 'Cinema', 'Walk']) {
    const frame = await box(name);
    const card = await block(name).first().locator('.layer.bg > .shape').first().boundingBox();
    const fills = card && ['x', 'y', 'width', 'height'].every((edge) => Math.abs(card[edge] - frame[edge]) <= 0.5);
    check(fills, `the ${name} card is ${JSON.stringify(card)} in its frame ${JSON.stringify(frame)}`);
  }

  // The time chip on the now line keeps to one line, and shrinks its text before cutting it.
  const chipText = page.locator('span.t.one', { hasText: /^10:00/ }).first();
  const chip = await chipText.boundingBox();
  check(chip && chip.height <= 18.5, `the now chip is ${chip && chip.height}px high`);
  const fit = await chipText.evaluate((text) => ({
    cut: text.scrollWidth > text.clientWidth, zoom: Number(text.style.zoom || 1),
    floor: Number(text.getAttribute('data-min-scale')),
  }));
  check(!fit.cut || fit.zoom === fit.floor, `the now chip's text is cut at scale ${fit.zoom}`);

  // The timeline scrolled to its target within itself: every container above it, the window too, stays put, so
  // the top bar is still in view.
  const scrolled = await page.locator('[data-scroll-to]').first().evaluate((scroller) => {
    let above = 0;
    for (let element = scroller.parentElement; element; element = element.parentElement) above += element.scrollTop;
    return { own: scroller.scrollTop, above: above + window.scrollY };
  });
  check(scrolled.own > 0 && scrolled.above === 0, `the timeline scrolled ${JSON.stringify(scrolled)}`);
  const topBar = await page.locator('[data-ax="compact-date-picker-button"]').boundingBox();
  check(topBar && topBar.y >= 0, `the top bar is off-screen at ${topBar && topBar.y}`);

  await screenshot('day');

  // The night band folds the hours before the first one shown and opens them.
  const band = page.locator('[data-ax="timeline-night-band"]');
  check((await band.textContent()).includes(texts.band), `the night band reads ${await band.textContent()}`);
  check((await page.getByText('03:00', { exact: true }).count()) === 0, 'the folded hours show');
  await band.click();
  await page.getByText('03:00', { exact: true }).waitFor();
  await page.locator('[data-ax="timeline-night-band"] [data-symbol="chevron.up"]').waitFor();

  // A joint block opens its sheet; the backdrop closes it.
  await block('Dinner').first().click();
  const sheet = page.locator('.sheet');
  await sheet.getByText('Dinner', { exact: true }).first().waitFor();
  await page.locator('.backdrop').click({ position: { x: 10, y: 10 } });
  await sheet.waitFor({ state: 'detached' });

  // A pointer swipe left shows the next day, one right comes back.
  const swipe = async (dx) => {
    const main = await page.locator('[data-key="main"]').boundingBox();
    const x = main.x + main.width / 2;
    const y = Math.max(main.y, 0) + 40;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 8 });
    await page.mouse.up();
  };
  await swipe(-120);
  await showsTitle(texts.nextDay);
  await page.getByText('Lunch', { exact: true }).waitFor();
  await swipe(120);
  await showsTitle(texts.day);

  // The mode toggle shows the week as an agenda.
  await page.locator('[data-ax="compact-mode-week-button"]').click();
  await showsTitle(texts.week);
  // The agenda lists the week's events day by day.
  const agendaY = async (name) => (await page.getByText(name, { exact: true }).first().boundingBox()).y;
  const ys = [];
  for (const name of ['Anniversary', 'Lunch', 'Dentist', 'Brunch']) ys.push(await agendaY(name));
  check(ys.every((y, i) => i === 0 || ys[i - 1] < y), `the agenda is out of day order: ${ys}`);
  await screenshot('week');
  await page.locator('[data-ax="compact-mode-day-button"]').click();
  await showsTitle(texts.day);

  // The top bar's form adds an event of the user's own: it shows in the own lane.
  await page.locator('[data-ax="compact-create-invite-button"]').click();
  const form = page.locator('.sheet');
  await form.locator('[data-ax="create-invite-partner-toggle"] input, input[data-ax="create-invite-partner-toggle"]')
    .first().uncheck();
  await form.getByPlaceholder(texts.titleField).fill('Packing');
  await form.locator('[data-ax="create-invite-send-button"]').click();
  await form.waitFor({ state: 'detached' });
  await showsTitle(texts.day);
  const packing = await box('Packing');
  check(packing.x + packing.width <= Math.min(gym.x, call.x) + 0.5, `the new event is not in the ${texts.me} lane`);

  console.log(`calendar tab in ${language}: all checks passed`);
});
