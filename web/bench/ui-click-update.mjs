// node ui-click-update.mjs URL BASELINE_URL CLICKS
// In-page time from a click to the updated text: the date picker's next-month
// chevron against a page whose click makes one fetch round trip and then sets
// the same text. Prints the two medians in milliseconds as JSON.
import { launchBrowser } from '../tests/browser.mjs';

const [url, baselineUrl, clicksText] = process.argv.slice(2);
const clicks = Number(clicksText || 50);

// Runs in the page: clicks and waits until the watched text changes.
async function measure(page, clickSelector, textSelector, clicks) {
  return page.evaluate(async ({ clickSelector, textSelector, clicks }) => {
    const times = [];
    for (let i = 0; i < clicks; i++) {
      const before = document.querySelector(textSelector).textContent;
      const changed = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          const now = document.querySelector(textSelector);
          if (now && now.textContent !== before) {
            observer.disconnect();
            resolve(performance.now());
          }
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      const start = performance.now();
      document.querySelector(clickSelector).click();
      times.push((await changed) - start);
    }
    return times;
  }, { clickSelector, textSelector, clicks });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const browser = await launchBrowser();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  await page.goto(url);
  await page.locator('.sheet [data-symbol="chevron.right"]').waitFor();
  const titleSelector = '.sheet .navc button .t';
  const ui = await measure(page, '.sheet button:has([data-symbol="chevron.right"])', titleSelector, clicks);

  await page.goto(baselineUrl);
  await page.locator('#next').waitFor();
  const baseline = await measure(page, '#next', '#month', clicks);
  console.log(JSON.stringify({ ui: median(ui), baseline: median(baseline), clicks }));
} finally {
  await browser.close();
}
