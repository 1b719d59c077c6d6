// Browser tests of the built page (dist/) in Chromium, served from a small
// static server on 127.0.0.1, with a fake host behind the message protocol.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const dist = path.join(root, 'dist');
const results = path.join(root, 'test-results');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.otf': 'font/otf',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
};

async function serveFile(res, file) {
  const body = await readFile(file);
  res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
  res.end(body);
}

function startServer() {
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? '/', 'http://127.0.0.1');
      const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
      const file = path.join(dist, rel);
      if (rel && file.startsWith(dist) && (await stat(file).catch(() => null))?.isFile()) {
        await serveFile(res, file);
      } else {
        await serveFile(res, path.join(dist, 'index.html'));
      }
    } catch {
      res.writeHead(500);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const longText = (n) =>
  Array.from({ length: n }, (_, i) => `Downloading block ${i} of the nightly release archive`).join(' / ');

const newsItems = [1, 2, 3, 4, 5].map((n) => ({
  id: `pr-${n}`,
  title: ['Faster chunk loading', 'Controller remapping', 'New biome palette', 'Save slot fixes', 'Audio mixer'][n - 1],
  date: `2025-02-0${n}`,
  excerpt: 'Merged changes from the community build, with notes from the pull request.',
  prNumber: 200 + n,
  prUrl: `https://example.test/pull/${200 + n}`,
  prBody: null,
  prBodyMarkdown:
    n === 1
      ? '## What changed\n\n- [x] Chunks stream in the background\n- [ ] Profiling overlay\n\n| Before | After |\n|---|---|\n| 41 ms | 12 ms |\n\n> Tested on three machines.\n\n`load_chunk()` is now async. See https://example.test/notes.\n\n<script>alert(1)</script><img src="javascript:alert(1)">'
      : `Notes for change ${n}.`,
  media: [],
  prAuthor: 'builder',
  mergedAt: `2025-02-0${n}T10:00:00Z`,
}));

const baseScenario = {
  get_bootstrap_data: {
    ok: true,
    value: {
      data: {
        profiles: [
          { id: 'p-1', name: 'Tobrin', avatarPath: null, createdAt: '2025-01-01' },
          { id: 'p-2', name: 'Maple', avatarPath: null, createdAt: '2025-01-05' },
        ],
        settings: {
          autoUpdate: false,
          closeOnLaunch: false,
          installPath: 'C:/VoxhollowConsoles/.voxhollow',
          releaseChannel: 'nightly',
          updateUrl: '',
          releaseApiUrl: '',
          worldExportPaths: ['D:/VoxhollowBackups'],
        },
        news: newsItems,
        launcher: { status: 'Ready to launch', activeProfileId: 'p-1', isPlaying: false },
      },
    },
  },
  get_primary_action_state: {
    ok: true,
    value: {
      action: 'play',
      label: 'play',
      installed: true,
      updateAvailable: true,
      installedVersion: 'nightly-41',
      latestVersion: 'nightly-42',
    },
  },
  refresh_news_mock: { ok: true, value: newsItems },
  download_nightly_release: { ok: true, value: { downloaded: true, version: 'x', filePath: 'x', status: 'done' }, hang: true },
};

// Installed before the page's scripts: answers each posted call from the
// scenario, asynchronously, the way the real host does.
function fakeHostScript(scenario) {
  let listenerId = 0;
  window.__fakeCalls = [];
  const answer = (id, ok, value) => setTimeout(() => window.__orvaneBridge.resolve(id, ok, value), 0);
  window.webkit = {
    messageHandlers: {
      orvane: {
        postMessage(text) {
          const message = JSON.parse(text);
          window.__fakeCalls.push(message);
          if (message.cmd === 'event.listen') return answer(message.id, true, ++listenerId);
          if (message.cmd === 'event.unlisten') return answer(message.id, true, null);
          const entry = scenario[message.cmd];
          if (!entry) return answer(message.id, false, `Command ${message.cmd} not found`);
          if (entry.hang) return undefined;
          return answer(message.id, entry.ok, entry.value);
        },
      },
    },
  };
}

let server;
let browser;
let baseUrl;

before(async () => {
  await mkdir(results, { recursive: true });
  server = await startServer();
  baseUrl = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--disable-gpu', '--font-render-hinting=none'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args,
  });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

async function openPage(width, height, scenario = baseScenario) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  await page.addInitScript(fakeHostScript, scenario);
  await page.goto(baseUrl);
  await page.waitForFunction(() => window.__fakeCalls?.some((c) => c.cmd === 'refresh_news_mock'));
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(100);
  return { page, context, errors };
}

const box = (page, selector) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { width: r.width, height: r.height, x: r.x, y: r.y };
  });

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 0.51, `${what}: ${actual} is not ${expected}`);

describe('layout sizes', () => {
  for (const [height, topbar, status, footer] of [
    [900, 84.6, 54, 72],
    [600, 72, 46, 70],
  ]) {
    test(`at 1440 by ${height} the rows and the sidebar keep their sizes`, async () => {
      const { page, context, errors } = await openPage(1440, height);
      near((await box(page, '.vx-sidebar')).width, 188, 'sidebar width');
      near((await box(page, '.vx-topbar')).height, topbar, 'top bar height');
      near((await box(page, '.vx-statusbar')).height, status, 'status bar height');
      near((await box(page, '.vx-bottombar')).height, footer, 'bottom bar height');
      const main = await box(page, '.vx-launcher-page');
      near(main.height, height, 'page height');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('narrow windows', () => {
  test('at 1024 wide the compact layout applies', async () => {
    const { page, context } = await openPage(1024, 768);
    near((await box(page, '.vx-sidebar')).width, 76, 'sidebar width');
    const labelShown = await page.$eval('.vx-nav-item > span:not(.vx-nav-icon)', (el) => getComputedStyle(el).display);
    assert.equal(labelShown, 'none');
    const columns = await page.$eval('.vx-home-cards', (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 1);
    const rail = await page.$eval('.vx-home-rail', (el) => getComputedStyle(el).flexDirection);
    assert.equal(rail, 'row');
    // the stacked bottom bar grows so the primary button stays on screen
    const play = await box(page, '.vx-play-button');
    assert.ok(play.y + play.height <= 768, `primary button inside the window (${play.y + play.height})`);
    near((await box(page, '.vx-launcher-page')).height, 768, 'page height');
    await page.screenshot({ path: path.join(results, 'home-1024.png') });
    await context.close();
  });

  test('at 1025 wide it does not', async () => {
    const { page, context } = await openPage(1025, 768);
    near((await box(page, '.vx-sidebar')).width, 188, 'sidebar width');
    const labelShown = await page.$eval('.vx-nav-item > span:not(.vx-nav-icon)', (el) => getComputedStyle(el).display);
    assert.notEqual(labelShown, 'none');
    const columns = await page.$eval('.vx-home-cards', (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 3);
    await context.close();
  });
});

describe('status and progress', () => {
  test('a long detail line ends in an ellipsis on one line', async () => {
    const scenario = {
      ...baseScenario,
      get_primary_action_state: { ok: true, value: { action: 'download', label: 'download', installed: false, updateAvailable: false, installedVersion: null, latestVersion: 'nightly-42' } },
    };
    const second = await openPage(1440, 900, scenario);
    await second.page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
    await second.page.click('.vx-play-button');
    const message = longText(12);
    await second.page.evaluate((text) => {
      window.__orvaneBridge.emit('download-progress', { stage: 'downloading', downloadedBytes: 5, totalBytes: 10, progress: 50, message: text });
    }, message);
    await second.page.waitForSelector('.vx-download-progress-details');
    await second.page.waitForTimeout(400); // the fill's width eases over .2s
    const details = await second.page.$eval('.vx-download-progress-details', (el) => {
      const style = getComputedStyle(el);
      return {
        text: el.textContent,
        overflowing: el.scrollWidth > el.clientWidth,
        whiteSpace: style.whiteSpace,
        textOverflow: style.textOverflow,
        height: el.getBoundingClientRect().height,
        lineHeight: parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.5,
      };
    });
    assert.equal(details.text, message);
    assert.ok(details.overflowing, 'the line is longer than its box');
    assert.equal(details.whiteSpace, 'nowrap');
    assert.equal(details.textOverflow, 'ellipsis');
    assert.ok(details.height <= details.lineHeight + 1, `one line only (${details.height}px)`);
    const track = await box(second.page, '.vx-download-progress-track');
    const fill = await box(second.page, '.vx-download-progress-fill');
    assert.ok(Math.abs(fill.width - (track.width - 2) / 2) < 1, 'fill at half the track');
    await second.page.screenshot({ path: path.join(results, 'download-progress.png') });
    await second.context.close();
  });

  test('a failed update check says it could not check, whatever the host reports', async () => {
    const url = 'https://api.github.com/repos/brackwen/VoxhollowConsoles/releases/tags/nightly';
    const failures = [
      `release endpoint returned error: HTTP status client error (404 Not Found) for url (${url})`,
      `release endpoint returned error: HTTP status server error (500 Internal Server Error) for url (${url})`,
      `release endpoint returned error: HTTP status client error (403 Forbidden) for url (${url})`,
      `failed to fetch release metadata: error sending request for url (${url})`,
    ];
    for (const failure of failures) {
      const scenario = { ...baseScenario, check_for_updates: { ok: false, value: failure } };
      const { page, context, errors } = await openPage(1440, 900, scenario);
      await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
      await page.click('button:has-text("Check Updates")');
      await page.waitForFunction(
        () => !['Status: Ready to launch', 'Status: Checking for updates...'].includes(
          document.querySelector('.vx-status-text')?.textContent ?? '',
        ),
      );
      assert.equal(await page.textContent('.vx-status-text'), 'Status: Unable to check updates right now.', failure);
      assert.ok(await page.isEnabled('button:has-text("Check Updates")'), 'the button is usable again');
      assert.ok(!(await page.textContent('.vx-launcher-page')).includes(failure), 'the host text is not shown');
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a disabled primary button is drawn at 60% opacity', async () => {
    const scenario = {
      ...baseScenario,
      get_primary_action_state: { ok: true, value: { ...baseScenario.get_primary_action_state.value, label: 'playing' } },
    };
    const { page, context } = await openPage(1440, 900, scenario);
    await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
    const look = await page.$eval('.vx-play-button', (el) => ({
      disabled: el.disabled,
      text: el.textContent,
      opacity: getComputedStyle(el).opacity,
      cursor: getComputedStyle(el).cursor,
    }));
    assert.deepEqual(look, { disabled: true, text: 'playing', opacity: '0.6', cursor: 'not-allowed' });
    assert.ok(await page.$('.vx-stop-btn'), 'the stop button shows while the game runs');
    await context.close();
  });
});

describe('edges of the drawing', () => {
  test('the progress fill is invisible at 0% and fills the track exactly at 100%', async () => {
    const scenario = {
      ...baseScenario,
      check_launcher_update: { ok: true, value: { available: true, currentVersion: '1.0.3', version: '1.1.0', notes: null } },
      install_launcher_update: { ok: true, value: null, hang: true },
    };
    const { page, context } = await openPage(1440, 900, scenario);
    await page.click('.vx-sidebar-footer .vx-nav-item');
    await page.click('button:has-text("Check launcher update")');
    await page.click('button:has-text("Install launcher update now")');
    await page.waitForSelector('.vx-download-progress-track');
    const widths = async (progress) => {
      await page.evaluate((p) => {
        window.__orvaneBridge.emit('launcher-update-progress', { downloadedBytes: 1, totalBytes: 1, progress: p, message: 'Downloading launcher update' });
      }, progress);
      await page.waitForTimeout(400);
      return page.evaluate(() => ({
        track: document.querySelector('.vx-download-progress-track').clientWidth,
        fill: document.querySelector('.vx-download-progress-fill').getBoundingClientRect().width,
      }));
    };
    const full = await widths(100);
    assert.equal(full.fill, full.track);
    const empty = await widths(0);
    assert.equal(empty.fill, 0);
    assert.equal(await page.textContent('.vx-status-text'), 'Status: Downloading launcher update');
    await context.close();
  });

  test('a news picture taller than 420px is scaled down, never cropped', async () => {
    const tall = `${baseUrl}images/nav-game.png`;
    const items = [{ ...newsItems[1], id: 'tall', prBodyMarkdown: `![Tall picture](${tall})` }];
    const scenario = {
      ...baseScenario,
      refresh_news_mock: { ok: true, value: items },
    };
    const { page, context } = await openPage(1440, 900, scenario);
    await page.click('.vx-home-card');
    await page.waitForFunction(() => document.querySelector('.vx-news-markdown img')?.complete);
    const img = await page.$eval('.vx-news-markdown img', (el) => ({
      height: el.getBoundingClientRect().height,
      fit: getComputedStyle(el).objectFit,
      natural: el.naturalHeight,
    }));
    assert.equal(img.natural, 1024);
    near(img.height, 420, 'picture height');
    assert.equal(img.fit, 'contain');
    await context.close();
  });
});

describe('views', () => {
  test('screenshots of the five views', async () => {
    const { page, context, errors } = await openPage(1440, 900);
    await page.screenshot({ path: path.join(results, 'view-home.png') });

    await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
    assert.equal(await page.textContent('.vx-topbar-title'), 'Voxhollow Orvane Edition');
    await page.screenshot({ path: path.join(results, 'view-orvane.png') });

    await page.click('.vx-nav-item:has-text("News")');
    assert.equal(await page.textContent('.vx-topbar-refresh'), 'Refresh');
    await page.screenshot({ path: path.join(results, 'view-news.png') });
    await page.click('button:has-text("Faster chunk loading")');
    const markdown = await page.$eval('.vx-news-markdown', (el) => el.innerHTML);
    assert.ok(!markdown.includes('<script'), 'no script survives');
    assert.ok(markdown.includes('<table>'), 'tables are drawn');
    assert.ok(markdown.includes('href="https://example.test/notes."') || markdown.includes('href="https://example.test/notes"'));
    await page.screenshot({ path: path.join(results, 'view-news-detail.png') });

    await page.click('.vx-profile');
    assert.equal(await page.textContent('.vx-topbar-title'), 'Profile');
    assert.equal(await page.getAttribute('.vx-topbar-icon-image', 'src'), '/images/nav-home.png');
    await page.click('button[title="Edit profile"]');
    await page.screenshot({ path: path.join(results, 'view-profile.png') });

    await page.click('.vx-sidebar-footer .vx-nav-item');
    assert.equal(await page.textContent('.vx-play-button'), 'save settings');
    await page.screenshot({ path: path.join(results, 'view-settings.png') });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the document carries the first render and the page takes it over', async () => {
    const html = await readFile(path.join(dist, 'index.html'), 'utf8');
    assert.match(html, /<html lang="it">/);
    assert.match(html, /<body class="font-voxhollow antialiased text-white">/);
    for (const text of ['Tobrin', 'Play Orvane Edition', 'Project Hub', 'Status: <!-- -->Ready to launch', 'Latest Release', 'nightly', 'NOT ASSOCIATED OR APPROVED BY MARROWICK']) {
      assert.ok(html.includes(text), `index.html holds ${text}`);
    }
    const order = ['nav-home.png', 'nav-game.png', 'nav-news.png', 'nav-settings.png', 'orvane.png'].map((name) =>
      html.indexOf(`<link rel="preload" as="image" href="/images/${name}"`),
    );
    assert.ok(order.every((at, i) => at > 0 && (i === 0 || at > order[i - 1])), 'picture preloads in order');

    const { page, context, errors } = await openPage(1440, 900);
    assert.equal(await page.textContent('.vx-profile-name'), 'Tobrin');
    await page.click('.vx-nav-item:has-text("News")');
    assert.equal(await page.textContent('.vx-topbar-title'), 'News');
    assert.deepEqual(errors.filter((e) => /hydrat/i.test(e)), []);
    await context.close();
  });
});

describe('pictures and start-up', () => {
  test('pictures come at the size they are drawn; the picture files the page names are not fetched', async () => {
    const { page, context, errors } = await openPage(1440, 900);
    await page.waitForFunction(() => [...document.images].every((img) => img.complete));
    const shown = await page.evaluate(() =>
      Object.fromEntries(
        ['.vx-nav-icon-image', '.vx-topbar-icon-image', '.vx-hero-image', '.vx-home-card-image', '.vx-rail-media'].map(
          (selector) => [selector, [...document.querySelectorAll(selector)].map((img) => img.currentSrc.replace(/^.*\/images\//, ''))],
        ),
      ),
    );
    assert.deepEqual(shown, {
      '.vx-nav-icon-image': ['nav-home-24.png', 'nav-game-24.png', 'nav-news-24.png', 'nav-settings-24.png'],
      '.vx-topbar-icon-image': ['nav-home-28.png'],
      '.vx-hero-image': ['orvane-1152.png'],
      '.vx-home-card-image': ['orvanecover-455.png', 'orvanecover-455.png', 'orvanecover-455.png'],
      '.vx-rail-media': ['orvanecover-455.png', 'orvanecover-455.png', 'orvanecover-455.png', 'orvanecover-455.png'],
    });
    await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
    await page.waitForFunction(() => document.querySelector('.vx-orvane-image')?.complete);
    assert.equal(await page.$eval('.vx-orvane-image', (img) => img.currentSrc.replace(/^.*\/images\//, '')), 'orvanecover-1365.png');
    // The head's preloads chose the same copies: no picture was fetched whole.
    const fetched = await page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/images/')),
    );
    for (const name of ['nav-home', 'nav-game', 'nav-news', 'nav-settings', 'orvane', 'orvanecover']) {
      assert.ok(!fetched.includes(`/images/${name}.png`), `${name}.png fetched: ${fetched.join(', ')}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the game view draws its picture scaled down to fit the frame, never above its natural size', async () => {
    for (const [width, height] of [
      [1440, 900],
      [3300, 2100],
    ]) {
      const { page, context } = await openPage(width, height);
      await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
      await page.waitForFunction(() => document.querySelector('.vx-orvane-image')?.complete);
      const look = await page.$eval('.vx-orvane-image', (img) => {
        const frame = img.parentElement;
        const box = img.getBoundingClientRect();
        return { box: { width: box.width, height: box.height }, frame: { width: frame.clientWidth, height: frame.clientHeight }, fit: getComputedStyle(img).objectFit };
      });
      assert.equal(look.fit, 'contain');
      near(look.box.width, Math.min(look.frame.width, 2730), `picture box width at ${width}`);
      near(look.box.height, Math.min(look.frame.height, 1536), `picture box height at ${width}`);
      await context.close();
    }
  });

  test('the head preloads the two faces the page draws with, and each is fetched once', async () => {
    const html = await readFile(path.join(dist, 'index.html'), 'utf8');
    for (const font of ['vx.otf', 'vx-ten.ttf']) {
      assert.match(html, new RegExp(`<link rel="preload" as="font" type="font/${font.slice(-3)}" href="/fonts/${font}" crossorigin`));
    }
    assert.ok(html.indexOf('as="font"') < html.indexOf('rel="stylesheet"'), 'the fonts are asked for before the style sheet');
    const { page, context, errors } = await openPage(1440, 900);
    const fetched = await page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/fonts/')),
    );
    assert.deepEqual(fetched.sort(), ['/fonts/vx-ten.ttf', '/fonts/vx.otf']);
    assert.equal(await page.evaluate(() => document.fonts.check('16px Voxhollow') && document.fonts.check('16px "Voxhollow Ten"')), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the markdown renderer is a module of its own, loaded after the page has painted', async () => {
    const html = await readFile(path.join(dist, 'index.html'), 'utf8');
    assert.ok(!/newsMarkdown/.test(html), 'the document names no markdown module');
    const { page, context } = await openPage(1440, 900);
    await page.waitForFunction(() =>
      performance.getEntriesByType('resource').some((e) => e.name.includes('/assets/newsMarkdown-')),
    );
    const timing = await page.evaluate(() => ({
      paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
      load: performance.getEntriesByType('navigation')[0].loadEventEnd,
      markdown: performance.getEntriesByType('resource').find((e) => e.name.includes('/assets/newsMarkdown-')).startTime,
    }));
    assert.ok(timing.paint > 0 && timing.markdown > timing.paint, `painted at ${timing.paint}, renderer asked at ${timing.markdown}`);
    assert.ok(timing.markdown >= timing.load, `loaded at ${timing.load}, renderer asked at ${timing.markdown}`);
    await context.close();
  });
});

// A scenario whose news are `items`, from the start-up answer and from every refresh.
const withNews = (items, extra = {}) => ({
  ...baseScenario,
  get_bootstrap_data: {
    ok: true,
    value: { data: { ...baseScenario.get_bootstrap_data.value.data, news: items, ...extra } },
  },
  refresh_news_mock: { ok: true, value: items },
});

const newsItem = (id, title, prBodyMarkdown, extra = {}) => ({
  ...newsItems[1],
  id,
  title,
  prBodyMarkdown,
  ...extra,
});

// Marks the page's root element, so that a later look can tell whether it
// was ever replaced (React unmounts the root on an uncaught render error).
const markRoot = (page) => page.evaluate(() => {
  document.querySelector('main.vx-launcher-page').dataset.probe = 'kept';
});
const rootKept = (page) =>
  page.evaluate(() => document.querySelector('main.vx-launcher-page')?.dataset.probe === 'kept');

describe('hostile news bodies', () => {
  const megabyte = 'An enormous body with *emphasis*, `code` and [a link](https://example.test/).\n'.repeat(13_500);
  const bodies = [
    ['2,000 nested quotes', `${'>'.repeat(2000)} deep`],
    ['20,000 nested quotes', '>'.repeat(20000)],
    ['2,000 nested divs', `${'<div>'.repeat(2000)}deep${'</div>'.repeat(2000)}`],
    ['24 KB of nested emphasis', `${'*a '.repeat(4000)}${' a*'.repeat(4000)}`],
    ['2,000 nested lists', `${'- '.repeat(2000)}deep`],
    ['a 1 MB body', megabyte],
  ];
  assert.ok(megabyte.length >= 1_000_000);

  for (const [name, body] of bodies) {
    test(`${name}: opens within 2 s as plain text, and the page stays usable`, async () => {
      const items = [
        newsItem('hostile', 'Hostile body', body),
        newsItem('ordinary', 'Ordinary body', '## Fine\n\n> quoted *text*'),
      ];
      const { page, context } = await openPage(1440, 900, withNews(items));
      const pageErrors = [];
      page.on('pageerror', (error) => pageErrors.push(String(error)));
      await markRoot(page);

      // Opening it, twice: the stored item stays harmless.
      for (const round of [1, 2]) {
        const started = performance.now();
        if (round === 1) await page.click('.vx-home-card:has-text("Hostile body")');
        else await page.click('.max-w-5xl > button:has-text("Hostile body")');
        await page.waitForSelector('article .vx-news-markdown .vx-news-plain', { timeout: 2000 });
        const took = performance.now() - started;
        assert.ok(took < 2000, `opened in ${Math.round(took)} ms`);
        const shown = await page.$eval('article .vx-news-plain', (el) => el.textContent);
        assert.equal(shown, body.trim(), 'the body is shown as its plain text');
        assert.equal(await page.textContent('article h3'), 'Hostile body');
        await page.click('button:has-text("Back to News")');
      }

      // The rest of the page works: another item draws its markdown, the
      // other views open.
      await page.click('.max-w-5xl > button:has-text("Ordinary body")');
      await page.waitForSelector('article .vx-news-markdown h2');
      assert.equal(await page.textContent('article .vx-news-markdown blockquote em'), 'text');
      await page.click('.vx-nav-item:has-text("Home")');
      assert.equal(await page.textContent('.vx-topbar-title'), 'Home');
      await page.click('.vx-sidebar-footer .vx-nav-item');
      assert.equal(await page.textContent('.vx-play-button'), 'save settings');
      assert.ok(await rootKept(page), 'the page was never unmounted');
      assert.deepEqual(pageErrors, []);
      await context.close();
    });
  }
});

describe('long content in a news item', () => {
  const longCode = `${`let row = '${'0123456789'.repeat(20)}`.slice(0, 198)}';`;
  const longUrl = `https://example.test/${'very-long-path-segment/'.repeat(8)}${'x'.repeat(200)}`.slice(0, 200);
  assert.equal(longCode.length, 200);
  assert.equal(longUrl.length, 200);
  const body = `Some text before.\n\n\`\`\`js\n${longCode}\n\`\`\`\n\nSee ${longUrl} for more.\n\nA bare ${longUrl.replace('https://', '')} word.`;
  const items = [newsItem('long', 'An item whose body holds a very long code line and a very long address', body)];

  for (const [width, height] of [
    [1440, 900],
    [1280, 800],
    [1024, 700],
    [800, 600],
  ]) {
    test(`at ${width} by ${height} the article stays in its column and the code scrolls`, async () => {
      const { page, context } = await openPage(width, height, withNews(items));
      await page.click('.vx-home-card');
      await page.waitForSelector('article .vx-news-markdown pre');
      const look = await page.evaluate(() => {
        const rect = (el) => el.getBoundingClientRect();
        const article = document.querySelector('article');
        const column = article.parentElement;
        const scroller = column.parentElement;
        const pre = article.querySelector('.vx-news-markdown pre');
        const open = [...article.querySelectorAll('button')].find((b) => b.textContent === 'Open on GitHub');
        return {
          article: rect(article),
          column: rect(column),
          title: rect(article.querySelector('h3')),
          open: rect(open),
          pre: { scrollWidth: pre.scrollWidth, clientWidth: pre.clientWidth, right: rect(pre).right },
          body: { scrollWidth: article.querySelector('.vx-news-markdown').scrollWidth, clientWidth: article.querySelector('.vx-news-markdown').clientWidth },
          scroller: { scrollWidth: scroller.scrollWidth, clientWidth: scroller.clientWidth },
          window: { width: innerWidth, height: innerHeight },
        };
      });
      assert.ok(look.article.width <= look.column.width + 0.5, `article ${look.article.width} in column ${look.column.width}`);
      assert.ok(look.article.right <= look.column.right + 0.5, 'article ends inside its column');
      assert.ok(look.title.right <= look.article.right + 0.5, 'the title stays inside the article');
      assert.ok(look.pre.scrollWidth > look.pre.clientWidth, 'the code block scrolls sideways');
      assert.ok(look.pre.right <= look.article.right, 'the code block stays inside the article');
      assert.ok(look.body.scrollWidth <= look.body.clientWidth, 'the address wraps: nothing else overflows the body');
      assert.ok(look.scroller.scrollWidth <= look.scroller.clientWidth, 'the view does not scroll sideways');
      for (const [what, value] of [
        ['left', look.open.left],
        ['top', look.open.top],
      ]) {
        assert.ok(value >= 0, `"Open on GitHub" ${what} ${value} inside the window`);
      }
      assert.ok(look.open.right <= look.window.width, `"Open on GitHub" ends at ${look.open.right}`);
      assert.ok(look.open.bottom <= look.window.height, `"Open on GitHub" bottom at ${look.open.bottom}`);
      await page.screenshot({ path: path.join(results, `news-long-${width}.png`) });
      await context.close();
    });
  }
});

describe('status texts', () => {
  test('a long error status at 1440 by 900 is shown whole, wrapped', async () => {
    const cause =
      'error sending request for url (https://api.github.com/repos/brackwen/Voxhollow-Orvane-Console-Edition/pulls?state=closed&sort=updated&direction=desc&per_page=100&page=1): client error (Connect): tcp connect error: Connection refused (os error 111)';
    const scenario = { ...baseScenario, refresh_news_mock: { ok: false, value: cause } };
    const { page, context } = await openPage(1440, 900, scenario);
    await page.click('.vx-nav-item:has-text("News")');
    await page.click('.vx-topbar-refresh');
    await page.waitForFunction(() => document.querySelector('.vx-status-text')?.textContent.startsWith('Status: Failed'));
    const look = await page.$eval('.vx-status-text', (el) => {
      const r = el.getBoundingClientRect();
      const bar = el.closest('.vx-statusbar').getBoundingClientRect();
      return {
        text: el.textContent,
        scrollWidth: el.scrollWidth,
        clientWidth: el.clientWidth,
        scrollHeight: el.scrollHeight,
        clientHeight: el.clientHeight,
        bottom: r.bottom,
        barBottom: bar.bottom,
        lines: Math.round(r.height / parseFloat(getComputedStyle(el).lineHeight)),
      };
    });
    assert.equal(look.text, `Status: Failed to load news: ${cause}`);
    assert.ok(look.scrollWidth <= look.clientWidth, 'nothing is cut at the side');
    assert.ok(look.scrollHeight <= look.clientHeight, 'nothing is cut below');
    assert.ok(look.bottom <= look.barBottom, 'the text stays inside the status bar');
    assert.ok(look.lines >= 2, `wrapped to ${look.lines} lines`);
    const footer = await box(page, '.vx-bottombar');
    near(footer.y + footer.height, 900, 'bottom bar still ends at the window edge');
    await page.screenshot({ path: path.join(results, 'status-long.png') });
    await context.close();
  });

  for (const [width, height] of [
    [1280, 800],
    [1440, 600],
  ]) {
    test(`during a download at ${width} by ${height} the status bar shows all of its content`, async () => {
      const scenario = {
        ...baseScenario,
        get_primary_action_state: { ok: true, value: { ...baseScenario.get_primary_action_state.value, action: 'download', label: 'download' } },
      };
      const { page, context } = await openPage(width, height, scenario);
      await page.click('.vx-nav-item:has-text("Voxhollow Orvane Edition")');
      await page.click('.vx-play-button');
      await page.evaluate(() => {
        window.__orvaneBridge.emit('download-progress', { stage: 'downloading', downloadedBytes: 5, totalBytes: 10, progress: 50, message: 'Downloading nightly.zip' });
      });
      await page.waitForSelector('.vx-download-progress-details');
      const look = await page.$eval('.vx-statusbar', (bar) => ({
        scrollHeight: bar.scrollHeight,
        clientHeight: bar.clientHeight,
        bar: bar.getBoundingClientRect().bottom,
        details: bar.querySelector('.vx-download-progress-details').getBoundingClientRect().bottom,
      }));
      assert.ok(look.scrollHeight <= look.clientHeight, `content ${look.scrollHeight}px in ${look.clientHeight}px`);
      assert.ok(look.details <= look.bar, 'the details line is inside the bar');
      const footer = await box(page, '.vx-bottombar');
      near(footer.y + footer.height, height, 'bottom bar still ends at the window edge');
      await context.close();
    });
  }
});

describe('smaller visual faults', () => {
  test('card and rail pictures start at the top of their cards', async () => {
    const items = [1, 2, 3, 4].map((n) =>
      newsItem(`card-${n}`, `Card ${n}`, 'Body', {
        excerpt: n === 1 ? 'A much longer excerpt than the others, '.repeat(6) : 'Short.',
      }),
    );
    // The cards stand in a row at 1440, the rail at 1024.
    for (const [width, height, row] of [
      [1440, 900, 'vx-home-card'],
      [1024, 700, 'vx-rail-card'],
    ]) {
      const { page, context } = await openPage(width, height, withNews(items));
      const offsets = await page.evaluate(() =>
        [...document.querySelectorAll('.vx-home-card, .vx-rail-card')].map((card) => {
          const picture = card.querySelector('img, video').getBoundingClientRect();
          return { kind: card.className, top: picture.top, offset: picture.top - card.getBoundingClientRect().top };
        }),
      );
      assert.equal(offsets.length, 7);
      for (const { kind, offset } of offsets) near(offset, 1, `${kind} picture below its border at ${width}`);
      const cards = offsets.filter((o) => o.kind === row);
      for (const card of cards) near(card.top, cards[0].top, `${row} pictures level at ${width}`);
      await context.close();
    }
  });

  test('a long profile name stays inside the sidebar, on one line', async () => {
    const name = 'Maximilian Alexander Bartholomew von Stonehollow-Underhill the Third';
    const scenario = withNews(newsItems, {
      profiles: [{ id: 'p-1', name, avatarPath: null, createdAt: '2025-01-01' }],
    });
    const { page, context } = await openPage(1440, 900, scenario);
    assert.equal(await page.textContent('.vx-profile-name'), name);
    const look = await page.evaluate(() => {
      const el = document.querySelector('.vx-profile-name');
      return {
        right: el.getBoundingClientRect().right,
        sidebar: document.querySelector('.vx-sidebar').getBoundingClientRect().right,
        height: el.getBoundingClientRect().height,
        line: parseFloat(getComputedStyle(el).lineHeight),
        overflow: getComputedStyle(el).textOverflow,
      };
    });
    assert.ok(look.right <= look.sidebar, `name ends at ${look.right}, sidebar at ${look.sidebar}`);
    assert.ok(look.height <= look.line + 0.5, `one line (${look.height}px)`);
    assert.equal(look.overflow, 'ellipsis');
    await context.close();
  });

  test('at 1280 by 800 the profiles\' dates stay on one line', async () => {
    const { page, context } = await openPage(1280, 800);
    await page.click('.vx-profile');
    const dates = await page.$$eval('p', (ps) =>
      ps
        .filter((p) => p.textContent.startsWith('Created on '))
        .map((p) => ({ text: p.textContent, lines: p.querySelector('span').getClientRects().length })),
    );
    assert.deepEqual(dates, [
      { text: 'Created on 2025-01-01', lines: 1 },
      { text: 'Created on 2025-01-05', lines: 1 },
    ]);
    await page.screenshot({ path: path.join(results, 'profile-1280.png') });
    await context.close();
  });
});
