// Every avatar on the page is round in a phone's window and in a wide one: its frame, its disc, its
// picture's clip and its ring are each as wide as they are high, and none has collapsed.
export async function checkRoundAvatars(page, check, where) {
  const before = page.viewportSize();
  for (const width of [390, 1280]) {
    await page.setViewportSize({ width, height: before.height });
    const avatars = await page.locator('[data-ax="member-avatar"]').evaluateAll((frames) => frames.map((frame) => {
      const size = (element) => {
        const box = element.getBoundingClientRect();
        return { width: box.width, height: box.height };
      };
      const parts = [frame, ...frame.querySelectorAll('.shape, .z, [style*="clip-path"]')];
      return { frame: size(frame), parts: parts.map(size) };
    }));
    check(avatars.length > 0, `${where} at ${width}px: no avatar shown`);
    for (const { frame, parts } of avatars) {
      const oval = parts.find((part) => Math.abs(part.width - part.height) > 0.5 || part.width < frame.width / 2);
      check(!oval, `${where} at ${width}px: a ${frame.width}px avatar holds a ${JSON.stringify(oval)} part`);
    }
  }
  await page.setViewportSize(before);
}
