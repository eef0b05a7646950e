// node avatar-editor.mjs URL PHOTO SCREENSHOTS
// Picks a photo in the avatar editor of a real page through its file input,
// and reads the preview's pixels: the photo must show turned as its EXIF says.
import { checkPage } from './browser.mjs';
import { pickPhotoAndReadPreview, showsTurnedPhoto } from './avatar-photo.mjs';

const [url, photo, screenshots] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  page.setDefaultTimeout(15000);
  const [left, right] = await pickPhotoAndReadPreview(page, check, photo);
  check(showsTurnedPhoto([left, right]), `the preview is not blue left and red right: ${left} / ${right}`);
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
