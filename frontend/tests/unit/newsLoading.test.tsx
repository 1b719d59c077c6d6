// The markdown renderer of the news bodies is a module of its own that the
// page loads after its first paint; here an item is opened before it has
// arrived (news.test.tsx lets it arrive first).
import '@testing-library/jest-dom/vitest';
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { host } from './fakeHost';
import { actionState, bootstrap, newsItem } from './fixtures';
import { click, flush } from './helpers';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

afterEach(() => {
  cleanup();
  vi.doUnmock('../../src/newsMarkdown');
  vi.resetModules();
});

const source = '## Heading\n\nSome *text*';

// A page of fresh modules (so nothing has loaded the renderer yet), with one
// news item, its detail open.
async function openItemOnFreshPage() {
  vi.resetModules();
  host.reset();
  host
    .on('get_bootstrap_data', bootstrap({ news: [newsItem(1, { prBodyMarkdown: source })] }))
    .on('get_primary_action_state', actionState())
    .fail('refresh_news_mock', 'offline');
  const { LauncherPage } = await import('../../src/LauncherPage');
  const news = await import('../../src/news');
  render(<LauncherPage />);
  await flush();
  await click(document.querySelector('.vx-home-card')!);
  return news;
}

const body = () => document.querySelector('article .vx-news-markdown')!;

describe('a body opened before the markdown renderer has arrived', () => {
  it('stays empty (never its raw source) until the renderer is there, then is drawn as markdown', async () => {
    const news = await openItemOnFreshPage();
    expect(body().textContent).toBe('');
    await act(async () => {
      await news.loadNewsMarkdown();
    });
    await flush();
    expect(body().querySelector('h2')?.textContent).toBe('Heading');
    expect(body().querySelector('em')?.textContent).toBe('text');
  });

  it('is drawn as its plain text when the renderer cannot be loaded', async () => {
    vi.doMock('../../src/newsMarkdown', () => {
      throw new Error('the renderer is missing');
    });
    const news = await openItemOnFreshPage();
    await act(async () => {
      await news.loadNewsMarkdown().catch(() => undefined);
    });
    await flush();
    expect(body().querySelector('.vx-news-plain')?.textContent).toBe(source);
  });
});
