import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { filterNews, loadNewsMarkdown, newsBodySource } from '../../src/news';
import { BodyBoundary, NewsMarkdown } from '../../src/newsMarkdown';
import { markdownFitsBudget } from '../../src/markdownLimits';
import { host } from './fakeHost';
import { actionState, bootstrap, newsItem } from './fixtures';
import { click, goTo, renderPage, statusText } from './helpers';

vi.mock('../../src/bridge', async () => (await import('./fakeHost')).bridgeModule);

// The page loads its markdown renderer after its first paint; here it has
// arrived before any item is opened (newsLoading.test.tsx opens one sooner).
beforeAll(async () => {
  await loadNewsMarkdown();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function markdownHtml(source: string): string {
  const { container, unmount } = render(<NewsMarkdown source={source} />);
  const html = container.innerHTML;
  unmount();
  return html;
}

describe('search filter', () => {
  const items = [
    newsItem(1, { title: 'Faster Chunks', prBodyMarkdown: 'Uses a **ZSTD** stream' }),
    newsItem(2, { title: 'Audio', prBodyMarkdown: '', prBody: 'plain body mentions Lanterns' }),
    newsItem(3, { title: 'Other', excerpt: 'nothing here', date: '2024-12-31' }),
  ];
  it.each([
    ['', ['pr-1', 'pr-2', 'pr-3']],
    ['   ', ['pr-1', 'pr-2', 'pr-3']],
    ['  zstd ', ['pr-1']],
    ['LANTERN', ['pr-2']],
    ['2024-12', ['pr-3']],
    ['excerpt', ['pr-1', 'pr-2']],
    ['no such thing', []],
  ])('"%s"', (term, ids) => {
    expect(filterNews(items, term).map((i) => i.id)).toEqual(ids);
  });
  it('an empty term gives the list itself', () => {
    expect(filterNews(items, ' ')).toBe(items);
  });
});

describe('home cards, rail, list and detail', () => {
  const items = [
    newsItem(1, { media: [{ type: 'video', url: 'https://cdn.test/a.mp4', alt: null }] }),
    newsItem(2, { media: [{ type: 'image', url: '/relative.png', alt: null }], prNumber: 0 }),
    newsItem(3, { media: [{ type: 'image', url: 'https://cdn.test/c.png', alt: 'Shot' }] }),
    newsItem(4, { media: [{ type: 'video', url: 'javascript:alert(1)', alt: null }] }),
    newsItem(5),
  ];

  beforeEach(() => {
    host.reset();
    host
      .on('get_bootstrap_data', bootstrap({ news: items }))
      .on('get_primary_action_state', actionState())
      .fail('refresh_news_mock', 'offline');
  });

  it('three cards and four rail entries with their media fallbacks', async () => {
    await renderPage();
    const cards = [...document.querySelectorAll('.vx-home-card')];
    expect(cards).toHaveLength(3);
    expect(cards.map((c) => c.querySelector('img')!.getAttribute('src'))).toEqual([
      'https://cdn.test/a.mp4',
      '/images/orvanecover.png',
      'https://cdn.test/c.png',
    ]);
    expect(cards[0].querySelector('.vx-home-card-date')?.textContent).toBe('2025-01-01');
    const rail = [...document.querySelectorAll('.vx-rail-card')];
    expect(rail).toHaveLength(4);
    const media = rail.map((r) => r.querySelector('.vx-rail-media')!);
    expect(media[0].tagName).toBe('VIDEO');
    expect((media[0] as HTMLVideoElement).muted).toBe(true);
    expect(media[0]).toHaveAttribute('preload', 'metadata');
    expect(media[0]).not.toHaveAttribute('controls');
    expect(media[1].tagName).toBe('IMG');
    // a video whose address is unusable shows the cover picture
    expect(media[3].tagName).toBe('IMG');
    expect(media[3]).toHaveAttribute('src', '/images/orvanecover.png');
    expect(rail[2].querySelector('span')?.textContent).toBe('Update number 3');
  });

  it('with no news: no cards, an empty rail and nothing on the news view', async () => {
    host.on('get_bootstrap_data', bootstrap({ news: [] }));
    await renderPage();
    expect(document.querySelector('.vx-home-cards')?.children).toHaveLength(0);
    expect(document.querySelector('.vx-home-rail')?.children).toHaveLength(0);
    await goTo('News');
    expect(document.querySelector('.max-w-5xl')?.children).toHaveLength(0);
  });

  it('a search narrows cards, rail and the news list alike', async () => {
    await renderPage();
    fireEvent.change(screen.getByLabelText('Search...'), { target: { value: 'number 3' } });
    expect(document.querySelectorAll('.vx-home-card')).toHaveLength(1);
    expect(document.querySelectorAll('.vx-rail-card')).toHaveLength(1);
    await goTo('News');
    expect(screen.getAllByRole('button', { name: /Update number/ })).toHaveLength(1);
    await goTo('Home');
    fireEvent.change(screen.getByLabelText('Search...'), { target: { value: 'zzz' } });
    expect(document.querySelectorAll('.vx-home-card, .vx-rail-card')).toHaveLength(0);
  });

  it('the news list: thumbnails only for usable media, PR line unless 0', async () => {
    await renderPage();
    await goTo('News');
    const entries = screen.getAllByRole('button', { name: /Update number/ });
    expect(entries).toHaveLength(5);
    expect(entries[0].querySelector('video')).toHaveAttribute('controls');
    expect(entries[1].querySelector('img, video')).toBeNull();
    expect(entries[1].textContent).not.toContain('PR #');
    expect(entries[2].querySelector('img')).toHaveAttribute('alt', 'Shot');
    expect(entries[2].querySelector('img')).toHaveClass('mt-3', 'h-36', 'w-full', 'border', 'border-black', 'object-cover');
    expect(entries[3].querySelector('img, video')).toBeNull();
    expect(entries[4].textContent).toContain('PR #105');
  });

  it('a card opens the detail on the news view; back returns to the list', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await renderPage();
    await click(document.querySelectorAll('.vx-home-card')[2]);
    expect(document.querySelector('.vx-topbar-title')?.textContent).toBe('News');
    const article = document.querySelector('article')!;
    expect(article.querySelector('h3')?.textContent).toBe('Update number 3');
    expect(article.textContent).toContain('PR #103');
    expect(article.textContent).toContain('Author: builder');
    expect(article.textContent).toContain('Merged: 2025-01-02T03:04:05Z');
    expect(article.querySelector('.vx-news-markdown')?.textContent).toBe('Body of item 3');
    expect(article.querySelector('section img')).toHaveClass('vx-news-markdown-image');
    await click(screen.getByRole('button', { name: 'Open on GitHub' }));
    expect(open).toHaveBeenCalledWith('https://example.test/pull/103', '_blank', 'noopener,noreferrer');
    await click(screen.getByRole('button', { name: 'Back to News' }));
    expect(document.querySelector('article')).toBeNull();
  });

  it('an item without a pull-request address opens nothing', async () => {
    host.on('get_bootstrap_data', bootstrap({ news: [newsItem(1, { prUrl: '' })] }));
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await renderPage();
    await click(document.querySelector('.vx-home-card')!);
    await click(screen.getByRole('button', { name: 'Open on GitHub' }));
    expect(open).not.toHaveBeenCalled();
    expect(statusText()).toBe('Status: No pull request URL available for this item.');
  });

  it('media section: none, or only the usable entries', async () => {
    host.on('get_bootstrap_data', bootstrap({
      news: [
        newsItem(1, { media: [] }),
        newsItem(2, { media: [{ type: 'image', url: 'data:image/png;base64,AA', alt: null }] }),
        newsItem(3, { media: [{ type: 'video', url: 'https://cdn.test/v.mp4', alt: null }, { type: 'image', url: 'https://cdn.test/i.png', alt: null }] }),
      ],
    }));
    await renderPage();
    await click(document.querySelectorAll('.vx-home-card')[0]);
    expect(screen.getByText('No media available')).toHaveClass('text-zinc-300');
    await click(screen.getByRole('button', { name: 'Back to News' }));
    await click(screen.getByRole('button', { name: /Update number 2/ }));
    const grid2 = document.querySelector('article section .grid')!;
    expect(grid2.children).toHaveLength(0);
    expect(screen.queryByText('No media available')).toBeNull();
    await click(screen.getByRole('button', { name: 'Back to News' }));
    await click(screen.getByRole('button', { name: /Update number 3/ }));
    const grid3 = document.querySelector('article section .grid')!;
    expect([...grid3.children].map((c) => c.tagName)).toEqual(['VIDEO', 'IMG']);
    expect(grid3.children[1]).toHaveAttribute('alt', 'PR media');
  });
});

describe('body source', () => {
  it.each([
    [{ prBodyMarkdown: '  # Title  ', prBody: 'plain' }, '# Title'],
    [{ prBodyMarkdown: ' \n ', prBody: ' plain ' }, 'plain'],
    [{ prBodyMarkdown: ' \t', prBody: '\n ' }, 'No description available for this pull request.'],
    [{ prBodyMarkdown: null, prBody: null }, 'No description available for this pull request.'],
  ])('%j', (fields, expected) => {
    expect(newsBodySource(newsItem(1, fields))).toBe(expected);
  });
});

describe('markdown rendering of hostile and ordinary bodies', () => {
  const cases: Array<[string, string, (html: string, root: HTMLElement) => void]> = [
    ['script disappears with its content', 'a<script>alert("x")</script>b', (html) => {
      expect(html).not.toContain('script');
      expect(html).not.toContain('alert');
    }],
    ['iframe is replaced by its content', '<iframe src="https://evil.test">inside</iframe>', (html) => {
      expect(html).not.toContain('iframe');
      expect(html).not.toContain('evil.test');
    }],
    ['data: image is dropped', '![x](data:image/png;base64,AAAA)', (_html, root) => {
      expect(root.querySelector('img')).toBeNull();
    }],
    ['javascript: link becomes text', '[click](javascript:alert(1))', (html, root) => {
      expect(root.querySelector('a')).toBeNull();
      expect(root.textContent).toBe('click');
      expect(html).not.toContain('javascript');
    }],
    ['raw javascript: img and onerror are dropped', '<img src="javascript:alert(1)" onerror="alert(2)">', (html, root) => {
      expect(root.querySelector('img')).toBeNull();
      expect(html).not.toContain('onerror');
    }],
    ['relative link is plain text', '[docs](/docs/readme.md)', (_html, root) => {
      expect(root.querySelector('a')).toBeNull();
      expect(root.querySelector('span')?.textContent).toBe('docs');
    }],
    ['mailto link is plain text', '[mail](mailto:dev@example.test)', (_html, root) => {
      expect(root.querySelector('a')).toBeNull();
    }],
    ['irc link is plain text', '[chat](irc://irc.example.test/room)', (_html, root) => {
      expect(root.querySelector('a')).toBeNull();
    }],
    ['bare web address becomes a link', 'see https://example.test/page now', (_html, root) => {
      const a = root.querySelector('a')!;
      expect(a).toHaveAttribute('href', 'https://example.test/page');
      expect(a).toHaveAttribute('target', '_blank');
      expect(a).toHaveAttribute('rel', 'noopener noreferrer');
      expect(a).toHaveClass('text-[#7fc4ff]', 'underline');
    }],
    ['link classes, target and rel replace the body\'s own', '<a href="https://x.test" class="evil" target="_self" rel="opener">x</a>', (_html, root) => {
      const a = root.querySelector('a')!;
      expect(a.className).toBe('text-[#7fc4ff] underline');
      expect(a).toHaveAttribute('target', '_blank');
      expect(a).toHaveAttribute('rel', 'noopener noreferrer');
    }],
    ['http image kept with lazy loading and fallback alt', '![](https://cdn.test/p.png)', (_html, root) => {
      const img = root.querySelector('img')!;
      expect(img).toHaveAttribute('src', 'https://cdn.test/p.png');
      expect(img).toHaveAttribute('alt', 'PR media');
      expect(img).toHaveAttribute('loading', 'lazy');
      expect(img).toHaveClass('vx-news-markdown-image');
    }],
    ['raw html styling and handlers are removed', '<div style="position:fixed" onclick="x()"><b>bold</b></div>', (html) => {
      expect(html).not.toContain('style');
      expect(html).not.toContain('onclick');
      expect(html).toContain('<b>bold</b>');
    }],
    ['video keeps an http source and gains controls', '<video src="https://cdn.test/v.mp4" autoplay></video>', (_html, root) => {
      const video = root.querySelector('video')!;
      expect(video).toHaveAttribute('src', 'https://cdn.test/v.mp4');
      expect(video).toHaveAttribute('controls');
      expect(video).toHaveAttribute('preload', 'metadata');
      expect(video).not.toHaveAttribute('autoplay');
      expect(video).toHaveClass('vx-news-markdown-video');
    }],
    ['video with sources: only http ones stay', '<video><source src="https://cdn.test/a.webm" type="video/webm"><source src="data:video/mp4;base64,AA"></video>', (_html, root) => {
      const sources = root.querySelectorAll('source');
      expect(sources).toHaveLength(1);
      expect(sources[0]).toHaveAttribute('type', 'video/webm');
    }],
    ['task lists give disabled checkboxes', '- [x] done\n- [ ] open', (_html, root) => {
      const boxes = [...root.querySelectorAll('input')];
      expect(boxes.map((b) => [b.type, b.disabled, b.checked])).toEqual([
        ['checkbox', true, true],
        ['checkbox', true, false],
      ]);
      expect(root.querySelector('ul')).toHaveClass('contains-task-list');
    }],
    ['a raw input becomes a disabled checkbox', '<input type="text" value="x">', (_html, root) => {
      const input = root.querySelector('input')!;
      expect(input.type).toBe('checkbox');
      expect(input.disabled).toBe(true);
    }],
    ['footnotes give the closing section', 'Text[^1]\n\n[^1]: The note.', (_html, root) => {
      const section = root.querySelector('section.footnotes')!;
      expect(section).not.toBeNull();
      expect(section.textContent).toContain('The note.');
      expect(section.querySelector('h2.sr-only')).not.toBeNull();
      // the in-page reference is not an http address, so it is drawn as text
      expect(root.querySelector('a[href^="#"]')).toBeNull();
    }],
    ['tables and strikethrough', '| a | b |\n|---|---|\n| ~~x~~ | ~~~y~~~ |', (html, root) => {
      expect(root.querySelector('table td del')?.textContent).toBe('x');
      expect(html).toContain('~~~y~~~');
    }],
    ['ids get the user-content- prefix', '<p id="top" name="n">x</p>', (_html, root) => {
      expect(root.querySelector('p')).toHaveAttribute('id', 'user-content-top');
    }],
    ['stray table rows lose their element', '<tr><td>cell</td></tr>', (html) => {
      expect(html).not.toContain('<tr');
      expect(html).toContain('cell');
    }],
    ['code keeps only a language class', '```ts\nlet x = 1;\n```\n\n<code class="evil">y</code>', (_html, root) => {
      const codes = root.querySelectorAll('code');
      expect(codes[0]).toHaveClass('language-ts');
      expect(codes[1].className).toBe('');
    }],
    ['comments and forms are removed', '<!-- secret --><form action="https://x.test"><button formaction="javascript:x">b</button></form>', (html) => {
      expect(html).not.toContain('secret');
      expect(html).not.toContain('<form');
      expect(html).not.toContain('javascript');
    }],
  ];

  it.each(cases)('%s', (_name, source, check) => {
    const { container } = render(<NewsMarkdown source={source} />);
    check(container.innerHTML, container);
  });

  it('renders headings, quotes and lists from ordinary markdown', () => {
    const html = markdownHtml('## Changes\n\n> quoted\n\n1. one\n2. two');
    expect(html).toContain('<h2>Changes</h2>');
    expect(html).toContain('<blockquote>');
    expect(html).toContain('<ol>');
  });
});

describe('bodies past the bounds', () => {
  const quotes = (n: number) => `${'>'.repeat(n)} deep`;
  it.each([
    ['an empty body', '', true],
    ['4,000 list items', '- item\n'.repeat(4000), true],
    ['4,001 list items', '- item\n'.repeat(4001), false],
    ['64 quote levels on a line', quotes(64), true],
    ['65 quote levels on a line', quotes(65), false],
    ['32 list levels on a line', `${'- '.repeat(32)}x`, true],
    ['33 list levels on a line', `${'- '.repeat(33)}x`, false],
    ['128 columns of indentation', `${' '.repeat(128)}x`, true],
    ['130 columns of indentation', `${' '.repeat(130)}x`, false],
    ['a blank line of 200 spaces', `a\n${' '.repeat(200)}\nb`, true],
    ['65 quote levels after a carriage return', `a\r${quotes(65)}`, false],
    ['1,414 emphasis runs in a paragraph', `${'*a '.repeat(707)}${' a*'.repeat(707)}`, true],
    ['1,416 emphasis runs in a paragraph', `${'*a '.repeat(708)}${' a*'.repeat(708)}`, false],
    ['two paragraphs of 1,000 runs', `${'[a] '.repeat(500)}\n\n${'~a~ '.repeat(500)}`, true],
    ['three paragraphs of 1,000 runs', `${'[a] '.repeat(500)}\n\n`.repeat(3), false],
    ['65,536 characters', 'a'.repeat(65536), true],
    ['65,537 characters', 'a'.repeat(65537), false],
    ['65,536 characters outside the basic plane', '\u{1F600}'.repeat(65536), true],
    ['65,537 characters outside the basic plane', '\u{1F600}'.repeat(65537), false],
  ])('%s fits: %s', (_name, source, fits) => {
    expect(markdownFitsBudget(source)).toBe(fits);
  });

  const plainText = (source: string) => {
    const { container, unmount } = render(<NewsMarkdown source={source} />);
    const plain = container.querySelector('.vx-news-plain');
    const result = { plain: plain?.textContent ?? null, quotes: container.querySelectorAll('blockquote').length };
    unmount();
    return result;
  };

  it.each([
    ['2,000 nested quotes', quotes(2000)],
    ['63 nested quotes: the tree is 65 levels deep', quotes(63)],
    ['70 nested raw divs', `${'<div>'.repeat(70)}deep${'</div>'.repeat(70)}`],
    ['21,000 nested raw bold elements', `a ${'<b>'.repeat(21000)}`],
    ['24 KB of nested emphasis', `${'*a '.repeat(4000)}${' a*'.repeat(4000)}`],
    ['2,000 nested lists', `${'- '.repeat(2000)}deep`],
    ['a 1 MB body', 'Line with *emphasis* and [a link](https://example.test/).\n'.repeat(18000)],
  ])('%s: drawn as its plain text', (_name, source) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined); // React reports what the boundary caught
    expect(plainText(source)).toEqual({ plain: source, quotes: 0 });
  });

  it('62 nested quotes are still drawn as markdown', () => {
    expect(plainText(quotes(62))).toEqual({ plain: null, quotes: 62 });
  });

  it('ordinary nesting draws unchanged', () => {
    const list = Array.from({ length: 10 }, (_, i) => `${'  '.repeat(i)}- level ${i} with **bold** and [a link](https://example.test/${i})`).join('\n');
    const { container } = render(<NewsMarkdown source={`${'> '.repeat(10)}quoted\n\n${list}`} />);
    expect(container.querySelector('.vx-news-plain')).toBeNull();
    expect(container.querySelectorAll('blockquote')).toHaveLength(10);
    expect(container.querySelectorAll('ul')).toHaveLength(10);
    expect(container.querySelectorAll('a[href^="https://example.test/"]')).toHaveLength(10);
  });

  it('an error while drawing a body shows the fallback in its place only', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const Broken = () => {
      throw new RangeError('Maximum call stack size exceeded');
    };
    const { container } = render(
      <div>
        <p>before</p>
        <BodyBoundary fallback={<span>the plain body</span>}>
          <Broken />
        </BodyBoundary>
      </div>,
    );
    expect(container.innerHTML).toBe('<div><p>before</p><span>the plain body</span></div>');
  });

  it('a hostile stored item opens as plain text, again and again, and the page keeps working', async () => {
    host.reset();
    const hostile = newsItem(1, { title: 'Hostile', prBodyMarkdown: quotes(20000) });
    host
      .on('get_bootstrap_data', bootstrap({ news: [hostile, newsItem(2)] }))
      .on('get_primary_action_state', actionState())
      .fail('refresh_news_mock', 'offline');
    await renderPage();
    const root = document.querySelector('main.vx-launcher-page');
    for (let round = 0; round < 2; round++) {
      await click(screen.getAllByRole('button', { name: /Hostile/ })[0]);
      expect(document.querySelector('article .vx-news-plain')?.textContent).toBe(quotes(20000));
      await click(screen.getByRole('button', { name: 'Back to News' }));
    }
    await click(screen.getByRole('button', { name: /Update number 2/ }));
    expect(document.querySelector('article .vx-news-markdown')?.textContent).toBe('Body of item 2');
    await goTo('Settings');
    expect(document.querySelector('.vx-topbar-title')?.textContent).toBe('Settings');
    expect(document.querySelector('main.vx-launcher-page')).toBe(root);
  });
});
