// node avatar-editor.mjs URL PHOTO SCREENSHOTS
// Picks a photo in the avatar editor of a real page through its file input,
// and reads the preview's pixels: the photo must show turned as its EXIF says.
import { checkPage } from './browser.mjs';

const [url, photo, screenshots] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  page.setDefaultTimeout(15000);
  await page.locator('[data-ax="avatarEditor.mode"] [data-value="photo"]').click();
  const input = page.locator('input[type="file"][data-photo]');
  await input.waitFor({ state: 'attached' });
  check((await input.getAttribute('accept')) === 'image/jpeg,image/png', 'the picker offers more than JPEG and PNG');
  await input.setInputFiles(photo);

  const preview = page.locator('[data-ax="avatarEditor.preview"] img');
  await preview.waitFor();
  const [left, right] = await preview.evaluate(async (image) => {
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const at = (x) => Array.from(context.getImageData(x, canvas.height / 2, 1, 1).data.slice(0, 3));
    return [at(Math.round(canvas.width * 0.25)), at(Math.round(canvas.width * 0.75))];
  });
  const isBlue = ([r, g, b]) => b > 180 && r < 80 && g < 80;
  const isRed = ([r, g, b]) => r > 180 && g < 80 && b < 80;
  check(isBlue(left) && isRed(right), `the preview is not blue left and red right: ${left} / ${right}`);
  await page.screenshot({ path: `${screenshots}/avatar-editor-photo-light.png` });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.screenshot({ path: `${screenshots}/avatar-editor-photo-dark.png` });

  // A fourth letter is cut off in the field itself, though the kept text does not change.
  await page.emulateMedia({ colorScheme: 'light' });
  await page.locator('[data-ax="avatarEditor.mode"] [data-value="text"]').click();
  const field = page.locator('[data-ax="avatarEditor.text"] input, input[data-ax="avatarEditor.text"]').first();
  await field.click();
  await page.keyboard.type('ABCD', { delay: 20 });
  try {
    await page.waitForFunction(() => {
      const input = document.querySelector('[data-ax="avatarEditor.text"] input, input[data-ax="avatarEditor.text"]');
      return input && input.value === 'ABC';
    });
  } catch {
    check(false, `the field holds ${await field.inputValue()}, not ABC`);
  }
  await page.screenshot({ path: `${screenshots}/avatar-editor-text-light.png` });
});
