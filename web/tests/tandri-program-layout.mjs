// What the tandri program's page must look like on a phone-sized window,
// shared by its browser scripts.

export const phone = { width: 390, height: 800 };

// The shell fills the window: the tab bar at its bottom with the tab's content
// right above it, and the calendar's mode toggle shows its labels whole.
export async function checkShellLayout(page, check) {
  const shell = await page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect();
    const tabbar = box(document.querySelector('.tabbar'));
    const content = box(document.querySelector('.tabc'));
    // The run of glyphs against the label's box: the rounded scroll width can hide a cut.
    const glyphs = document.createRange();
    const cut = [...document.querySelectorAll('[data-ax^="compact-mode-"] .t')].filter((label) => {
      glyphs.selectNodeContents(label);
      return glyphs.getBoundingClientRect().width > box(label).width + 0.5;
    }).map((label) => label.textContent);
    return { tabbarBottom: tabbar.bottom, tabbarTop: tabbar.top, contentBottom: content.bottom, cut };
  });
  check(Math.abs(shell.tabbarBottom - innerHeight(page)) <= 1,
    `the tab bar ends at ${shell.tabbarBottom}px in a ${innerHeight(page)}px window`);
  check(Math.abs(shell.contentBottom - shell.tabbarTop) <= 1,
    `the tab's content ends at ${shell.contentBottom}px, the tab bar starts at ${shell.tabbarTop}px`);
  check(shell.cut.length === 0, `the mode toggle cuts ${shell.cut.join(', ')}`);
}

function innerHeight(page) {
  return page.viewportSize().height;
}

export async function screenshotBothSchemes(page, screenshots, name) {
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: `${screenshots}/${name}-${scheme}.png` });
  }
  await page.emulateMedia({ colorScheme: 'light' });
}
