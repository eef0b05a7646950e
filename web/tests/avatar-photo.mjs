// Picks a photo in the avatar editor on the page through its file input and
// reads the preview's pixels a quarter and three quarters across its middle row.
export async function pickPhotoAndReadPreview(page, check, photo) {
  await page.locator('[data-ax="avatarEditor.mode"] [data-value="photo"]').click();
  const input = page.locator('input[type="file"][data-photo]');
  await input.waitFor({ state: 'attached' });
  check((await input.getAttribute('accept')) === 'image/jpeg,image/png', 'the picker offers more than JPEG and PNG');
  await input.setInputFiles(photo);

  const preview = page.locator('[data-ax="avatarEditor.preview"] img');
  await preview.waitFor();
  return preview.evaluate(async (image) => {
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const at = (x) => Array.from(context.getImageData(x, canvas.height / 2, 1, 1).data.slice(0, 3));
    return [at(Math.round(canvas.width * 0.25)), at(Math.round(canvas.width * 0.75))];
  });
}

// The phone photo is stored red over blue and turned a quarter clockwise on show.
export function showsTurnedPhoto([left, right]) {
  const isBlue = ([r, g, b]) => b > 180 && r < 80 && g < 80;
  const isRed = ([r, g, b]) => r > 180 && g < 80 && b < 80;
  return isBlue(left) && isRed(right);
}
